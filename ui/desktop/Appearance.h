#pragma once

// The desktop's look: dark or light, high contrast, reduced motion. It is read from the desktop
// portal's Settings (namespace "org.freedesktop.appearance") on the session bus and followed
// through its SettingChanged signal; what the portal doesn't say (no portal, an older one
// without a key, "no preference") comes from GNOME's settings through GIO, followed as well.
// The program's own theme can set the light or dark look over the desktop's (ThemeStore's
// appearance hook). Windows draw their views in it with `follow`.
//
//   Appearance look(QDBusConnection::sessionBus());
//   Appearance::follow(&look, window, host); // the window's colour and its views' environment

#include "core/view/View.h"
#include "ui/desktop/LowPower.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class QQuickWindow;
typedef struct _GSettingsBackend GSettingsBackend;

namespace merrowby {

class DBusSignal;
namespace ui {
class ViewHost;
}

class Appearance : public QObject {
    Q_OBJECT
public:
    static constexpr const char* portalService = "org.freedesktop.portal.Desktop";
    static constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
    static constexpr const char* settingsInterface = "org.freedesktop.portal.Settings";
    static constexpr const char* appearanceNamespace = "org.freedesktop.appearance";
    // The longest wait for the portal's first answer; a window drawn before it would flash.
    static constexpr int portalWaitMs = 1000;

    // What the portal says, key by key: "color-scheme" 0 no preference, 1 dark, 2 light;
    // "contrast" 0 normal, 1 high; "reduced-motion" 0 no, 1 yes. None: it doesn't say (a key it
    // lacks, or a value it doesn't define).
    struct Portal {
        std::optional<uint> colorScheme{};
        std::optional<uint> contrast{};
        std::optional<uint> reducedMotion{};
        bool operator==(const Portal&) const = default;
    };
    // GNOME's settings: org.gnome.desktop.interface "color-scheme", "gtk-theme" and
    // "enable-animations", org.gnome.desktop.a11y.interface "high-contrast". None: no such
    // schema or key.
    struct Gnome {
        std::optional<QString> colorScheme{};
        std::optional<QString> gtkTheme{};
        std::optional<bool> enableAnimations{};
        std::optional<bool> highContrast{};
    };
    struct Look {
        view::ColorScheme scheme = view::ColorScheme::Light;
        bool highContrast = false;
        bool reduceMotion = false;
        bool operator==(const Look&) const = default;
    };

    // The look the two say together: the portal's answer for each key it gives, GNOME's
    // otherwise (a dark colour scheme, or a theme whose name ends in "-dark"; animations turned
    // off reduce motion); light, normal contrast and motion when neither says.
    static Look combine(const Portal& portal, const Gnome& gnome);
    // A value of the portal as the number it defines for `key` (any whole-number type, also
    // inside a variant); none for another key, type or number.
    static std::optional<uint> portalValue(const QString& key, const QVariant& value);

    // Reads the portal on `bus` (waiting at most portalWaitMs) and listens to its changes; GNOME's
    // settings come from `gnomeBackend` (none: GIO's default), read only while the portal leaves
    // a key unsaid. Runs on the thread of the event loop.
    explicit Appearance(QDBusConnection bus, GSettingsBackend* gnomeBackend = nullptr);
    ~Appearance() override;

    // What the desktop says now.
    const Look& desktop() const { return m_desktop; }
    const Portal& portal() const { return m_portal; }
    // The program's own light or dark look, over the desktop's; none: the desktop's.
    void setOverride(std::optional<view::ColorScheme> scheme);
    view::ColorScheme colorScheme() const { return m_override.value_or(m_desktop.scheme); }
    bool highContrast() const { return m_desktop.highContrast; }
    bool reduceMotion() const { return m_desktop.reduceMotion; }
    // The environment windows draw their views in: the colour scheme and reduced motion.
    view::Environment environment() const;

    // Gives the window its background colour and the host its environment from `appearance`
    // (the plain light look without one) and whether `power` saves power, again at every change
    // for as long as the host lives; the appearance and `power` outlive the host. `scheme` keeps
    // the colour scheme fixed; without a window only the host follows.
    static void follow(Appearance* appearance, QQuickWindow* window, ui::ViewHost* host,
                       std::optional<view::ColorScheme> scheme = std::nullopt, LowPower& power = LowPower::shared());

Q_SIGNALS:
    // The colour scheme, high contrast or reduced motion changed.
    void changed();

private:
    struct Settings;
    void readPortal(QDBusConnection bus);
    void portalChanged(const QString& key, const QVariant& value);
    // Reads GNOME's settings when the portal leaves a key unsaid, and the look again.
    void refresh();
    void setLook(const Look& look, std::optional<view::ColorScheme> override);

    GSettingsBackend* m_backend = nullptr;
    std::unique_ptr<Settings> m_gnome;
    std::unique_ptr<DBusSignal> m_signal;
    Portal m_portal;
    Look m_desktop;
    std::optional<view::ColorScheme> m_override;
};

} // namespace merrowby
