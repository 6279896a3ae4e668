/*
 * Works out one look from two sources, the desktop portal over D-Bus and GNOME's settings through
 * GIO, and hands it to windows. Portal answers are checked by `portalValue` and kept in
 * `m_portal`; each accepted notice from either source ends in `refresh`, which combines the two
 * afresh instead of patching the old look. `setLook` then stores the result beside the program's
 * override and emits `changed` only if the visible outcome differs. `follow` turns that signal,
 * and the power saver's, into a new environment for a host.
 */
#include "ui/desktop/Appearance.h"

#include "core/cards/CardEnvironment.h"
#include "ui/desktop/DBusSignal.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QPointer>
#include <QQuickWindow>
#include <QVariantMap>
#include <gio/gio.h>

namespace merrowby {

namespace {

// The portal's key names. `portalValue` gives none for a name outside these three, so a new key
// needs its range there as well as its branch in `portalChanged`.
const QString colorSchemeKey = QStringLiteral("color-scheme");
const QString contrastKey = QStringLiteral("contrast");
const QString reducedMotionKey = QStringLiteral("reduced-motion");

// A schema's settings; none when the schema isn't installed (GIO would end the process).
GSettings* openSchema(const char* id, GSettingsBackend* backend)
{
    // The default source is null when no compiled schemas are found at all; TRUE also searches the
    // parent sources.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, id, TRUE) : nullptr;
    if (!schema)
        return nullptr;
    // The settings object takes its own reference to the schema, so the one from the lookup is
    // released right after.
    GSettings* settings = g_settings_new_full(schema, backend, nullptr);
    g_settings_schema_unref(schema);
    return settings;
}

// A key's value when the schema has the key with the type asked for (GIO ends the process on a
// key it doesn't know).
GVariant* keyValue(GSettings* settings, const char* key, const GVariantType* type)
{
    if (!settings)
        return nullptr;
    GSettingsSchema* schema = nullptr;
    // `g_object_get` hands out a new reference, which has to be dropped whether or not the key is
    // known.
    g_object_get(settings, "settings-schema", &schema, nullptr);
    const bool known = schema && g_settings_schema_has_key(schema, key);
    if (schema)
        g_settings_schema_unref(schema);
    if (!known)
        return nullptr;
    GVariant* value = g_settings_get_value(settings, key);
    // The type is checked here because the callers' string and boolean getters accept only a value
    // of their own type. A value that passes belongs to the caller, who must unref it.
    if (value && !g_variant_is_of_type(value, type)) {
        g_variant_unref(value);
        return nullptr;
    }
    return value;
}

std::optional<QString> textKey(GSettings* settings, const char* key)
{
    GVariant* value = keyValue(settings, key, G_VARIANT_TYPE_STRING);
    if (!value)
        return std::nullopt;
    // Copied into a QString first: the characters belong to the variant and may go with its last
    // reference.
    const QString text = QString::fromUtf8(g_variant_get_string(value, nullptr));
    g_variant_unref(value);
    return text;
}

std::optional<bool> flagKey(GSettings* settings, const char* key)
{
    GVariant* value = keyValue(settings, key, G_VARIANT_TYPE_BOOLEAN);
    if (!value)
        return std::nullopt;
    const bool on = g_variant_get_boolean(value);
    g_variant_unref(value);
    return on;
}

} // namespace

// GNOME's two schemas of the look, each followed through its "changed" signal, which GIO
// delivers on the main context that Qt's event loop runs.
struct Appearance::Settings {
    Appearance* owner;
    GSettings* interface = nullptr;
    GSettings* a11y = nullptr;

    Settings(GSettingsBackend* backend, Appearance* owner_)
        : owner(owner_),
          interface(openSchema("org.gnome.desktop.interface", backend)),
          a11y(openSchema("org.gnome.desktop.a11y.interface", backend))
    {
        // The plus sign turns the lambda into a plain function pointer, which `G_CALLBACK` can
        // cast. The key that changed is ignored, since `refresh` reads them all again.
        const auto changed = +[](GSettings*, const char*, gpointer self) { static_cast<Appearance*>(self)->refresh(); };
        for (GSettings* settings : {interface, a11y})
            if (settings)
                g_signal_connect(settings, "changed", G_CALLBACK(changed), owner);
    }
    ~Settings()
    {
        for (GSettings* settings : {interface, a11y})
            if (settings) {
                // Matches the handlers by the same `owner` pointer given when connecting. Unref
                // alone might leave the object alive elsewhere, still calling an owner that is
                // gone.
                g_signal_handlers_disconnect_by_data(settings, owner);
                g_object_unref(settings);
            }
    }
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    Gnome read() const
    {
        return Gnome{textKey(interface, "color-scheme"), textKey(interface, "gtk-theme"),
                     flagKey(interface, "enable-animations"), flagKey(a11y, "high-contrast")};
    }
};

// A colour scheme of 0 or none falls through to GNOME, and a GNOME value such as "default" falls
// through to the theme name: portal 0, "default" and "Adwaita-dark" give Dark.
Appearance::Look Appearance::combine(const Portal& portal, const Gnome& gnome)
{
    Look look;
    if (portal.colorScheme == 1u || portal.colorScheme == 2u) {
        look.scheme = portal.colorScheme == 1u ? view::ColorScheme::Dark : view::ColorScheme::Light;
    } else if (gnome.colorScheme == u"prefer-dark" || gnome.colorScheme == u"prefer-light") {
        look.scheme = gnome.colorScheme == u"prefer-dark" ? view::ColorScheme::Dark : view::ColorScheme::Light;
    } else if (gnome.gtkTheme && gnome.gtkTheme->endsWith(QStringLiteral("-dark"), Qt::CaseInsensitive)) {
        // Desktops older than the colour-scheme key say dark through the theme's name.
        look.scheme = view::ColorScheme::Dark;
    }
    // Unlike the colour scheme, 0 is a real answer here: a portal contrast of 0 wins over GNOME's
    // high-contrast being true. Reduced motion works the same way, with GNOME's flag inverted.
    look.highContrast = portal.contrast ? *portal.contrast == 1u : gnome.highContrast.value_or(false);
    look.reduceMotion = portal.reducedMotion ? *portal.reducedMotion == 1u : !gnome.enableAnimations.value_or(true);
    return look;
}

std::optional<uint> Appearance::portalValue(const QString& key, const QVariant& value)
{
    // Unwraps one layer per call, so a variant nested in another is read too.
    if (value.typeId() == qMetaTypeId<QDBusVariant>())
        return portalValue(key, value.value<QDBusVariant>().variant());
    uint highest = 0;
    if (key == colorSchemeKey)
        highest = 2;
    else if (key == contrastKey || key == reducedMotionKey)
        highest = 1;
    else
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::Int:
    case QMetaType::ULongLong:
    case QMetaType::LongLong: {
        // An unsigned value too large for the signed type turns negative and is refused with the
        // rest. With `highest` at 1, a contrast of 1 passes and 2 gives none.
        const qlonglong number = value.toLongLong();
        if (number >= 0 && number <= qlonglong(highest))
            return uint(number);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

Appearance::Appearance(QDBusConnection bus, GSettingsBackend* gnomeBackend) : m_backend(gnomeBackend)
{
    // Kept because `refresh` may open GNOME's settings long after construction.
    if (m_backend)
        g_object_ref(m_backend);
    if (bus.isConnected()) {
        // Listened to before the first read, so no change falls between the two.
        m_signal = DBusSignal::listen(bus, QString::fromLatin1(portalService), QString::fromLatin1(portalPath),
                                      QString::fromLatin1(settingsInterface), QStringLiteral("SettingChanged"),
                                      [this](const QDBusMessage& message) {
                                          const QList<QVariant> args = message.arguments();
                                          // The signature is tested first: it guarantees the three
                                          // arguments indexed below.
                                          if (message.signature() != u"ssv"
                                              || args[0].toString() != QLatin1String(appearanceNamespace))
                                              return;
                                          portalChanged(args[1].toString(), args[2]);
                                      });
        readPortal(bus);
    }
    refresh();
}

Appearance::~Appearance()
{
    // Reset by hand because members are destroyed only after this body, which would be after the
    // backend's reference is dropped.
    m_gnome.reset();
    if (m_backend)
        g_object_unref(m_backend);
}

void Appearance::readPortal(QDBusConnection bus)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(portalService), QString::fromLatin1(portalPath),
                                       QString::fromLatin1(settingsInterface), QStringLiteral("ReadAll"));
    call << QStringList{QString::fromLatin1(appearanceNamespace)};
    // Blocks the calling thread; a timeout comes back as an error message and leaves `m_portal`
    // empty.
    const QDBusMessage reply = bus.call(call, QDBus::Block, portalWaitMs);
    // No portal, or one that answers in another shape: GNOME's settings say it all.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != u"a{sa{sv}}")
        return;
    // Const on purpose: it selects the reading overloads of `beginMapEntry` and `endMapEntry`
    // instead of the writing ones.
    const QDBusArgument namespaces = reply.arguments().at(0).value<QDBusArgument>();
    namespaces.beginMap();
    while (!namespaces.atEnd()) {
        QString name;
        QVariantMap values;
        namespaces.beginMapEntry();
        namespaces >> name >> values;
        namespaces.endMapEntry();
        if (name != QLatin1String(appearanceNamespace))
            continue;
        // A key missing from the map yields an invalid QVariant, which `portalValue` turns into
        // none.
        m_portal.colorScheme = portalValue(colorSchemeKey, values.value(colorSchemeKey));
        m_portal.contrast = portalValue(contrastKey, values.value(contrastKey));
        m_portal.reducedMotion = portalValue(reducedMotionKey, values.value(reducedMotionKey));
    }
    namespaces.endMap();
}

void Appearance::portalChanged(const QString& key, const QVariant& value)
{
    // An undefined value clears the stored answer, so a contrast of 5 hands that key back to
    // GNOME.
    const std::optional<uint> number = portalValue(key, value);
    if (key == colorSchemeKey)
        m_portal.colorScheme = number;
    else if (key == contrastKey)
        m_portal.contrast = number;
    else if (key == reducedMotionKey)
        m_portal.reducedMotion = number;
    else
        return;
    refresh();
}

void Appearance::refresh()
{
    // A colour scheme of 0 counts as unsaid: answers 1, 0, 0 leave GNOME unread, while 0, 0, 0
    // need it.
    const bool portalSaysAll =
        (m_portal.colorScheme == 1u || m_portal.colorScheme == 2u) && m_portal.contrast && m_portal.reducedMotion;
    // Opened once and then kept, so later GNOME changes still call `refresh` even while the portal
    // says everything.
    if (!portalSaysAll && !m_gnome)
        m_gnome = std::make_unique<Settings>(m_backend, this);
    setLook(combine(m_portal, portalSaysAll ? Gnome{} : m_gnome->read()), m_override);
}

void Appearance::setOverride(std::optional<view::ColorScheme> scheme)
{
    setLook(m_desktop, scheme);
}

void Appearance::setLook(const Look& look, std::optional<view::ColorScheme> override)
{
    // Taken through the getters before anything is stored, so it includes the override. With an
    // override of Dark, a desktop going from Light to Dark emits nothing.
    const Look before{colorScheme(), highContrast(), reduceMotion()};
    m_desktop = look;
    m_override = override;
    if (Look{colorScheme(), highContrast(), reduceMotion()} != before)
        Q_EMIT changed();
}

view::Environment Appearance::environment() const
{
    view::Environment environment;
    environment.colorScheme = colorScheme();
    environment.custom.insert(CardEnvironment::reduceMotion, reduceMotion());
    return environment;
}

void Appearance::follow(Appearance* appearance, QQuickWindow* window, ui::ViewHost* host,
                        std::optional<view::ColorScheme> scheme, LowPower& power)
{
    // The window may be destroyed before the host, so it is held weakly; `host` can stay a plain
    // pointer because it is the context of both connections, which end with it.
    const QPointer<QQuickWindow> shown(window);
    const auto apply = [shown, host, scheme, &power](const Appearance* appearance) {
        view::Environment environment = appearance ? appearance->environment() : view::Environment();
        // Fixes only the colour scheme; reduced motion still follows the appearance.
        if (scheme)
            environment.colorScheme = *scheme;
        environment.custom.insert(CardEnvironment::lowPower, power.isOn());
        // Must come before the environment is moved into the host.
        if (shown)
            shown->setColor(ui::windowColor(environment.colorScheme));
        host->setEnvironment(std::move(environment));
    };
    apply(appearance);
    if (appearance)
        connect(appearance, &Appearance::changed, host, [apply, appearance] { apply(appearance); });
    // With no appearance, or once it is gone, the pointer is null and `apply` uses the default
    // environment, still with the power state added.
    connect(&power, &LowPower::changed, host,
            [apply, appearance = QPointer<Appearance>(appearance)] { apply(appearance); });
}

} // namespace merrowby
