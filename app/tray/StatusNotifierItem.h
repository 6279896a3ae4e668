#pragma once

// One item in the desktop's tray, as a StatusNotifierItem over D-Bus with its menu
// (`com.canonical.dbusmenu`). Each item has a bus connection and name of its own
// ("org.kde.StatusNotifierItem-<pid>-<n>") and registers with the desktop's
// StatusNotifierWatcher; when the watcher appears later, or goes away and comes back, every item
// registers again. Besides its icon an item carries a text label (the `XAyatanaLabel` property,
// shown by hosts that show labels) and a tooltip whose body is markup.
//
// A left click reaches the item as `Activate(x, y)` with the screen point of the click; a right
// click shows the menu, or, on hosts without menus, comes as `ContextMenu(x, y)`.

#include "app/tray/DBusMenu.h"

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QString>

#include <memory>
#include <vector>

namespace merrowby {

class StatusNotifierItemAdaptor;

class StatusNotifierItem : public QObject {
    Q_OBJECT
public:
    static constexpr const char* watcherService = "org.kde.StatusNotifierWatcher";
    static constexpr const char* itemPath = "/StatusNotifierItem";
    static constexpr const char* menuPath = "/MenuBar";

    // What the host reads; set through the setters, which tell the host what changed.
    struct Look {
        QString id;
        QString category = QStringLiteral("ApplicationStatus");
        QString title;
        QString status = QStringLiteral("Active");
        QString iconName;
        std::vector<QImage> icons;          // the same picture at a few sizes
        std::vector<QImage> attentionIcons; // what hosts show while the status is "NeedsAttention"
        QString toolTipTitle;
        QString toolTipBody; // markup
        QString label;
        QString labelGuide;
    };

    explicit StatusNotifierItem(QString id, QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    const Look& look() const { return m_look; }
    void setTitle(const QString& title);
    void setIcon(const QString& name, std::vector<QImage> pictures);
    void setAttentionIcon(std::vector<QImage> pictures);
    void setToolTip(const QString& title, const QString& bodyMarkup);
    // Whether the host may show the tooltip: not while the item's popover is open, which the
    // host would draw its tooltip over. Hidden, the title reads empty too, since hosts show the
    // title where the tooltip is empty.
    void setToolTipShown(bool shown);
    void setLabel(const QString& label, const QString& guide);
    void setStatus(const QString& status);
    DBusMenu& menu() { return *m_menu; }

    // The item's bus name, and whether the watcher took it.
    const QString& serviceName() const { return m_service; }
    bool isRegistered() const { return m_registered; }
    bool isOnBus() const { return m_onBus; }
    // Asks the watcher to show the item (again); quietly waits when there is no watcher.
    void registerWithWatcher();

    // Whether some tray watcher runs on the session bus now.
    static bool watcherRuns();

Q_SIGNALS:
    void activated(QPoint at);
    void secondaryActivated(QPoint at);
    void contextMenuRequested(QPoint at);
    void registeredChanged(bool registered);
    // Any part of the look changed.
    void lookChanged();

private:
    friend class StatusNotifierItemAdaptor;

    QString m_connectionName;
    QString m_service;
    Look m_look;
    StatusNotifierItemAdaptor* m_adaptor = nullptr;
    std::unique_ptr<DBusMenu> m_menu;
    bool m_onBus = false;
    bool m_toolTipShown = true;
    bool m_registered = false;
};

} // namespace merrowby
