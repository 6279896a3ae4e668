// The desktop's look as the program reads it: how the portal's keys and GNOME's settings make one
// look; a portal on a bus of the test's own (python3-dbusmock) read at once and followed through
// SettingChanged; GNOME's settings (GIO's memory backend) for what the portal leaves unsaid or
// when there is none, followed too; and the theme's own look over the desktop's.

#include "core/cards/CardEnvironment.h"
#include "tests/app/server/TestHTTP.h"
#include "tests/app/system/FakePortal.h"
#include "tests/core/async/TestLoop.h"
#include "ui/desktop/Appearance.h"

#include <gio/gio.h>
// The memory backend is declared for backend writers only.
#define G_SETTINGS_ENABLE_BACKEND
#include <QDBusVariant>
#include <QSignalSpy>
#include <gio/gsettingsbackend.h>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestHTTP::spinUntil;
using view::ColorScheme;

// GNOME's settings in a memory backend of their own; nothing of the machine's is read or written.
class GnomeSettings {
public:
    GnomeSettings() : m_backend(g_memory_settings_backend_new()) {}
    ~GnomeSettings() { g_object_unref(m_backend); }
    GnomeSettings(const GnomeSettings&) = delete;
    GnomeSettings& operator=(const GnomeSettings&) = delete;

    GSettingsBackend* backend() const { return m_backend; }

    static bool installed()
    {
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, interface, TRUE) : nullptr;
        const bool has = schema && g_settings_schema_has_key(schema, "color-scheme");
        if (schema)
            g_settings_schema_unref(schema);
        return has;
    }

    // `value` is taken (a floating GVariant, as g_variant_new_* makes it).
    void set(const char* schemaID, const char* key, GVariant* value)
    {
        GSettingsSchema* schema =
            g_settings_schema_source_lookup(g_settings_schema_source_get_default(), schemaID, TRUE);
        GSettings* settings = g_settings_new_full(schema, m_backend, nullptr);
        g_settings_set_value(settings, key, value);
        g_object_unref(settings);
        g_settings_schema_unref(schema);
    }
    void setText(const char* key, const char* text) { set(interface, key, g_variant_new_string(text)); }
    void setFlag(const char* schemaID, const char* key, bool on) { set(schemaID, key, g_variant_new_boolean(on)); }

    static constexpr const char* interface = "org.gnome.desktop.interface";
    static constexpr const char* a11y = "org.gnome.desktop.a11y.interface";

private:
    GSettingsBackend* m_backend;
};

class AppearanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestLoop::ensureApp();
        ASSERT_TRUE(GnomeSettings::installed()) << "GNOME's desktop schemas (gsettings-desktop-schemas) are missing";
    }
    GnomeSettings gnome;
};

using Look = Appearance::Look;
constexpr ColorScheme dark = ColorScheme::Dark;
constexpr ColorScheme light = ColorScheme::Light;

} // namespace

TEST(AppearanceRules, ThePortalsAnswerWinsKeyByKeyAndGnomesFillsTheRest)
{
    using P = Appearance::Portal;
    using G = Appearance::Gnome;
    struct Case {
        P portal;
        G gnome;
        Look look;
    };
    const Case cases[] = {
        {{}, {}, {light, false, false}},
        {{1, 0, 0}, {"prefer-light", {}, false, true}, {dark, false, false}},
        {{2, 1, 1}, {"prefer-dark", "Adwaita-dark", true, false}, {light, true, true}},
        // "No preference", or no key at all: GNOME's colour scheme, then the theme's name.
        {{0, {}, {}}, {"prefer-dark", {}, {}, {}}, {dark, false, false}},
        {{}, {"default", "Adwaita-dark", {}, {}}, {dark, false, false}},
        {{}, {"default", "Yaru-Dark", {}, {}}, {dark, false, false}},
        {{}, {"default", "Darkly", {}, {}}, {light, false, false}},
        {{}, {"prefer-light", "Adwaita-dark", {}, {}}, {light, false, false}},
        // Contrast and motion: the portal's 0 is an answer too; GNOME's when it has none.
        {{{}, {}, {}}, {{}, {}, false, true}, {light, true, true}},
        {{{}, 0, 0}, {{}, {}, false, true}, {light, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        EXPECT_EQ(Appearance::combine(c.portal, c.gnome), c.look);
    }
}

TEST(AppearanceRules, APortalValueIsAWholeNumberTheKeyDefines)
{
    struct Case {
        const char* key;
        QVariant value;
        std::optional<uint> number;
    };
    const Case cases[] = {
        {"color-scheme", QVariant(1u), 1u},
        {"color-scheme", QVariant(2), 2u},
        {"color-scheme", QVariant::fromValue(QDBusVariant(QVariant(1u))), 1u},
        {"color-scheme", QVariant(3u), std::nullopt},
        {"color-scheme", QVariant(-1), std::nullopt},
        {"color-scheme", QVariant(QStringLiteral("1")), std::nullopt},
        {"color-scheme", QVariant(true), std::nullopt},
        {"color-scheme", QVariant(), std::nullopt},
        {"contrast", QVariant(uchar(1)), 1u},
        {"contrast", QVariant(2u), std::nullopt},
        {"reduced-motion", QVariant(qulonglong(0)), 0u},
        {"accent-color", QVariant(1u), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Appearance::portalValue(QString::fromLatin1(c.key), c.value), c.number)
            << c.key << " " << c.value.toString().toStdString();
}

TEST_F(AppearanceTest, ReadsThePortalAndFollowsItsChanges)
{
    FakePortal portal;
    ASSERT_TRUE(portal.start(R"({"color-scheme": 1, "contrast": 1, "reduced-motion": 1, "accent-color": [1, 0, 0]})"));
    // GNOME says otherwise; the portal's answer is the one.
    gnome.setText("color-scheme", "prefer-light");
    Appearance appearance(portal.bus(), gnome.backend());
    EXPECT_EQ(appearance.desktop(), (Look{dark, true, true}));
    const view::Environment env = appearance.environment();
    EXPECT_EQ(env.colorScheme, dark);
    EXPECT_EQ(env.valueOr<bool>(CardEnvironment::reduceMotion, false), true);

    QSignalSpy changed(&appearance, &Appearance::changed);
    ASSERT_TRUE(portal.change("color-scheme", 2u));
    ASSERT_TRUE(spinUntil([&] { return appearance.colorScheme() == light; }));
    EXPECT_EQ(changed.count(), 1);
    ASSERT_TRUE(portal.change("contrast", 0u));
    ASSERT_TRUE(spinUntil([&] { return !appearance.highContrast(); }));

    // Another namespace, a key the look doesn't read, or the same value again: nothing changes.
    // The signals come in order, so once a real change after them is seen, they have been read.
    ASSERT_TRUE(portal.change("color-scheme", 1u, "org.gnome.desktop.interface"));
    ASSERT_TRUE(portal.change("accent-color", 1u));
    ASSERT_TRUE(portal.change("color-scheme", 2u));
    ASSERT_TRUE(portal.change("contrast", 1u));
    ASSERT_TRUE(spinUntil([&] { return appearance.highContrast(); }));
    EXPECT_EQ(appearance.desktop(), (Look{light, true, true}));
    EXPECT_EQ(changed.count(), 3);

    // A value the portal doesn't define leaves the key to GNOME's settings.
    gnome.setFlag(GnomeSettings::interface, "enable-animations", true);
    ASSERT_TRUE(portal.change("reduced-motion", QStringLiteral("yes")));
    ASSERT_TRUE(spinUntil([&] { return !appearance.reduceMotion(); }));
    EXPECT_EQ(appearance.portal().reducedMotion, std::nullopt);
}

TEST_F(AppearanceTest, WhatThePortalLeavesUnsaidComesFromGnomeAndFollowsIt)
{
    // An older portal: no preference for the colour scheme, no contrast and no motion keys.
    FakePortal portal;
    ASSERT_TRUE(portal.start(R"({"color-scheme": 0})"));
    gnome.setText("color-scheme", "prefer-dark");
    gnome.setFlag(GnomeSettings::a11y, "high-contrast", true);
    gnome.setFlag(GnomeSettings::interface, "enable-animations", false);
    Appearance appearance(portal.bus(), gnome.backend());
    EXPECT_EQ(appearance.portal(), (Appearance::Portal{0u, std::nullopt, std::nullopt}));
    EXPECT_EQ(appearance.desktop(), (Look{dark, true, true}));

    QSignalSpy changed(&appearance, &Appearance::changed);
    gnome.setFlag(GnomeSettings::interface, "enable-animations", true);
    ASSERT_TRUE(spinUntil([&] { return !appearance.reduceMotion(); }));
    EXPECT_EQ(changed.count(), 1);
    // The portal comes to say dark or light: its word from then on.
    ASSERT_TRUE(portal.change("color-scheme", 2u));
    ASSERT_TRUE(spinUntil([&] { return appearance.colorScheme() == light; }));
}

TEST_F(AppearanceTest, WithoutAPortalGnomesSettingsSayItAll)
{
    FakePortal none; // a bus with no portal on it
    gnome.setText("gtk-theme", "Adwaita-dark");
    Appearance appearance(none.bus(), gnome.backend());
    EXPECT_EQ(appearance.desktop(), (Look{dark, false, false}));

    QSignalSpy changed(&appearance, &Appearance::changed);
    gnome.setText("color-scheme", "prefer-light");
    ASSERT_TRUE(spinUntil([&] { return appearance.colorScheme() == light; }));
    gnome.setFlag(GnomeSettings::a11y, "high-contrast", true);
    ASSERT_TRUE(spinUntil([&] { return appearance.highContrast(); }));
    EXPECT_EQ(changed.count(), 2);

    // No bus at all reads the same settings.
    Appearance busless(QDBusConnection(QStringLiteral("no such bus")), gnome.backend());
    EXPECT_EQ(busless.desktop(), (Look{light, true, false}));
}

TEST_F(AppearanceTest, TheProgramsOwnLookGoesOverTheDesktopsUntilItIsTakenBack)
{
    FakePortal portal;
    ASSERT_TRUE(portal.start(R"({"color-scheme": 2, "contrast": 0, "reduced-motion": 0})"));
    Appearance appearance(portal.bus(), gnome.backend());
    QSignalSpy changed(&appearance, &Appearance::changed);
    appearance.setOverride(dark);
    EXPECT_EQ(appearance.colorScheme(), dark);
    EXPECT_EQ(appearance.environment().colorScheme, dark);
    EXPECT_EQ(appearance.desktop().scheme, light);
    EXPECT_EQ(changed.count(), 1);
    // The desktop turning dark under a dark theme changes nothing one can see.
    ASSERT_TRUE(portal.change("color-scheme", 1u));
    ASSERT_TRUE(spinUntil([&] { return appearance.desktop().scheme == dark; }));
    EXPECT_EQ(changed.count(), 1);
    appearance.setOverride(light);
    appearance.setOverride(std::nullopt);
    EXPECT_EQ(appearance.colorScheme(), dark);
    EXPECT_EQ(changed.count(), 3);
}

} // namespace merrowby
