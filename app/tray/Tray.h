#pragma once

// The program in the desktop's tray: its own item with the status menu, and one item per app
// the library lists as shown in the tray (at most five), made and removed as that list changes.
// Without a tray watcher on the session bus the items wait and appear when one starts; a
// watcher that goes away and comes back gets them again. Qt's own tray icon is not used as a
// fallback: it needs a widget application, and the program draws with Qt Quick alone.
// Main thread only; needs a QGuiApplication.

#include "app/tray/AppStatusItem.h"
#include "app/tray/StatusMenu.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <map>
#include <memory>

namespace merrowby {

class Library;
class RunningApp;

class Tray : public QObject {
    Q_OBJECT
public:
    Tray(Library& library, StatusMenuServices services);
    ~Tray() override;

    StatusMenu& statusMenu() { return *m_menu; }
    const std::map<QString, std::unique_ptr<AppStatusItem>>& items() const { return m_items; }

    // Makes the items of apps newly shown in the tray and removes those no longer shown.
    void syncItems();
    // Opens the popover of the app's own item; false when the app has none.
    bool openStatusItemPopover(RunningApp& app);

    // Whether the program can show a tray here: a display and a session bus.
    static bool available();

private:
    QPointer<Library> m_library;
    StatusMenuServices m_services;
    std::unique_ptr<StatusMenu> m_menu;
    std::map<QString, std::unique_ptr<AppStatusItem>> m_items;
    bool m_syncQueued = false;
};

} // namespace merrowby
