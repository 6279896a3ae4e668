#pragma once

// The program in the desktop's tray: its own item with the status menu, and one item per app
// the library lists as shown in the tray (at most five), made and removed as that list changes.
// Without a tray watcher on the session bus the program's own item shows through Qt's tray icon
// (the older XEmbed trays, FallbackTrayIcon) in a widget application; the apps' items, which
// need a text label or a wide picture, wait. When a watcher starts, every item registers with it
// and Qt's icon goes; when it goes away, Qt's icon comes back.
//
// The launch makes it when there is a display and a session bus, and hands it the windows'
// WindowContext, which it passes to the status menu and every item: their popovers draw in its
// look and their cards take its card services. It fills the shell's operations that open the
// status menu and an item's popover, and outlines the pills when the desktop asks for more
// contrast. Main thread only; needs a QGuiApplication.

#include "app/tray/AppStatusItem.h"
#include "app/tray/FallbackTrayIcon.h"
#include "app/tray/StatusMenu.h"
#include "app/windows/NextTurn.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <map>
#include <memory>

namespace merrowby {

class Library;
class RunningApp;
struct WindowContext;

class Tray : public QObject {
    Q_OBJECT
public:
    // `windows` (the look, the card services) outlives the tray.
    Tray(Library& library, StatusMenuServices services, const WindowContext& windows);
    ~Tray() override;

    StatusMenu& statusMenu() { return *m_menu; }
    const std::map<QString, std::unique_ptr<AppStatusItem>>& items() const { return m_items; }
    // The program's item as Qt's tray icon while no watcher runs; none otherwise.
    FallbackTrayIcon* fallback() const { return m_fallback.get(); }

    // Makes the items of apps newly shown in the tray and removes those no longer shown.
    void syncItems();
    // Whether the desktop asks for more contrast: the apps' pills are outlined, redrawn at once.
    void setHighContrast(bool on);
    bool highContrast() const { return m_highContrast; }
    // Opens the popover of the app's own item; false when the app has none.
    bool openStatusItemPopover(RunningApp& app);

    // Whether the program can show a tray here: a display and a session bus.
    static bool available();

private:
    // Shows the program's item through Qt's tray icon, or stops.
    void useFallback(bool on);

    QPointer<Library> m_library;
    StatusMenuServices m_services;
    const WindowContext& m_windows;
    std::unique_ptr<StatusMenu> m_menu;
    std::map<QString, std::unique_ptr<AppStatusItem>> m_items;
    std::unique_ptr<FallbackTrayIcon> m_fallback;
    NextTurn m_sync{this, [this] { syncItems(); }};
    bool m_highContrast = false;
};

} // namespace merrowby
