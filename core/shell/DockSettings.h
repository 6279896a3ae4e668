#pragma once

// The Dock panel's settings and the rules for keeping, removing, ordering and status modes of its
// entries. An entry that begins with "/" is a desktop application's entry path and lives in
// `desktopApps`; every other entry is an app id and lives in `apps`. Only app ids have status
// modes: an app with a status entry shows as a status button when it can show a status, else as
// an icon. The stored lists are never pruned (the bar leaves out what is gone) and hold each entry
// once while they change only through the operations here.
//
// Kept in the user settings file under the keys below; a value of the wrong type reads as the
// default. The plain setters change memory only, notifying only on a real change; the operations
// write the whole list, map or flag.
//
// The panel itself is the desktop's: the program registers what showing, hiding and placing it
// do (`setPanel`). An operation that keeps something while the Dock is hidden shows it through
// that registration; without one (or once it says it is gone) nothing is shown.
//
// The desktop's own panels follow the Dock panel when the person asks ("Hide the desktop's
// panel"): while the Dock panel shows, each panel's auto-hide is on; what each had before is kept
// under `macDockAutoHideBeforeKey` (a JSON object of panel → previous value, null where unset),
// whose presence is the only record that a restore is owed. The panels are the desktop's, reached
// through what the program registers (`setPanelHiding`); without a registration the switch
// answers that it isn't available. A sandbox run (MERROWBY_SANDBOX set) leaves the panels alone.
//
// Main thread only.
//
//   DockSettings& dock = DockSettings::shared();
//   dock.toggle(appID);                 // keeps it, showing the Dock when hidden
//   dock.setStatus(appID, Dock::StatusMode::Text);

#include "core/base/Observers.h"
#include "core/base/Result.h"
#include "core/shell/Dock.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace merrowby {

class DockSettings {
public:
    static inline const QString shownKey = QStringLiteral("dockShown");
    static inline const QString edgeKey = QStringLiteral("dockEdge");
    static inline const QString appsKey = QStringLiteral("dockApps");
    static inline const QString desktopAppsKey = QStringLiteral("dockMacApps");
    static inline const QString statusesKey = QStringLiteral("dockStatuses");
    static inline const QString hidesMacDockKey = QStringLiteral("dockHidesMacDock");
    static inline const QString macDockAutoHideBeforeKey = QStringLiteral("macDockAutoHideBefore");

    // What the desktop does with the Dock panel; absent members do nothing.
    struct Panel {
        // Whether what shows the panel is still there; absent: it is.
        std::function<bool()> available;
        // Makes the panel when missing, places it and brings it forward (unless the Dashboard shows).
        std::function<void()> show;
        // Orders the panel out when it exists.
        std::function<void()> hide;
        // Places the panel again when it is visible.
        std::function<void()> place;
    };

    // One auto-hide setting of one of the desktop's panels, as it is now.
    struct PanelSetting {
        QString name;                 // the panel (and setting) it is; its key in the remembered object
        std::optional<QString> value; // its value; none where unset
        bool hides = false;           // the value already hides the panel
        QString hiding;               // the value that hides it
    };
    // The desktop's panels, as the program reaches them; the desktop applies a change at once.
    struct PanelHiding {
        // Every panel's setting; none where the panels can't be read.
        std::function<std::optional<std::vector<PanelSetting>>()> read;
        // Writes a setting (none: back to unset); false when the desktop refused.
        std::function<bool(const QString& name, const std::optional<QString>& value)> write;
    };

    // Reads every key of the settings file at once.
    explicit DockSettings(QString settingsPath);
    ~DockSettings();
    DockSettings(const DockSettings&) = delete;
    DockSettings& operator=(const DockSettings&) = delete;

    // The program's one, on the user settings file, made on first use.
    static DockSettings& shared();

    bool shown() const { return m_shown; }
    Dock::Edge edge() const { return m_edge; }
    const QStringList& apps() const { return m_apps; }
    const QStringList& desktopApps() const { return m_desktopApps; }
    const QMap<QString, QString>& statuses() const { return m_statuses; } // app id → mode text
    bool hidesMacDock() const { return m_hidesMacDock; }

    // Plain setters: memory only, observers told only when the value differs.
    void setShownValue(bool shown);
    void setEdgeValue(Dock::Edge edge);
    void setAppsValue(const QStringList& apps);
    void setDesktopAppsValue(const QStringList& paths);
    void setStatusesValue(const QMap<QString, QString>& statuses);
    void setHidesMacDockValue(bool hides);

    // Called whenever a value above really changes, while the subscription lives.
    Subscription subscribe(std::function<void()> changed);

    // The program registers its panel at launch; tests register their own.
    void setPanel(Panel panel);
    // The program registers the desktop's panels at launch when the desktop has some.
    void setPanelHiding(PanelHiding hiding);

    // Shows or hides the Dock and stores the choice; showing does nothing while the panel's
    // registration is missing or gone.
    void setShown(bool show);
    // Keeps an entry, or removes it (and its status entry) when kept; keeping shows a hidden Dock.
    void toggle(const QString& entry);
    // Sets or clears an app's status mode; a mode also keeps the app and shows a hidden Dock.
    // Entry paths are ignored.
    void setStatus(const QString& appID, std::optional<Dock::StatusMode> mode);
    // An app's status mode: Auto without an entry or with an unknown text.
    Dock::StatusMode mode(const QString& appID) const;
    // Stores the list of the kind `entry` names.
    void setList(const QStringList& list, const QString& entry);
    // Stores the switch and lets the desktop's panels follow; switching on without the desktop's
    // panels answers that it isn't available and changes nothing.
    Result<void> setHidesMacDock(bool hides);
    // The rule the desktop's panels follow: hidden while the Dock panel shows and the switch is
    // on, else put back. Called after every change of either, and at launch; the program's quit
    // puts them back through restoreMacDock.
    void followPanel();
    // Turns on every panel's auto-hide, remembering what each had; nothing while something is
    // remembered. A panel that refuses is not remembered.
    void hideMacDock();
    // Puts back what is remembered, writing only to a panel that still auto-hides; a panel that
    // refuses stays remembered for a later try. Nothing without the desktop's panels.
    void restoreMacDock();
    // Whether the desktop has panels to hide: they are registered and can be read now.
    bool canHideMacDock() const;
    // Stores the edge (always one of the three texts) and places a visible panel.
    void setEdge(Dock::Edge edge);
    // Keeps a desktop entry path, before `before` when given (at the end when that isn't kept);
    // an already kept one only moves. Shows a hidden Dock. Texts not starting with "/" are ignored.
    void addDesktopApp(const QString& path, const std::optional<QString>& before = std::nullopt);
    // Moves an entry before another of its kind (to the end without one, or with one not kept);
    // an app never moves among entry paths, nor the reverse.
    void move(const QString& entry, const std::optional<QString>& before);
    // Moves an entry by -1 or +1 within the order the bar shows, which may leave out stored
    // entries: those keep their places.
    void move(const QString& entry, int offset, const QStringList& shownOrder);

    // The text the "Hide the desktop's panel" switch answers with.
    static inline const QString macDockUnavailable = QStringLiteral("Hiding the desktop's panel isn't available here");

private:
    void changed();
    void write(const QString& key, const QVariant& value);
    void showIfHidden();

    std::unique_ptr<QSettings> m_settings;
    Panel m_panel;
    PanelHiding m_hiding;
    bool m_shown = false;
    Dock::Edge m_edge = Dock::Edge::Bottom;
    QStringList m_apps;
    QStringList m_desktopApps;
    QMap<QString, QString> m_statuses;
    bool m_hidesMacDock = false;
    Observers<> m_subscribers;
};

} // namespace merrowby
