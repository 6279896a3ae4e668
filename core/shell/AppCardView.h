#pragma once

// One installed app shown as a card in a window: the header (icon, name, badges, status,
// recording marks, the sync and close buttons, the ⋯ menu), an optional row of tabs and the
// card content, which gives way to a notice while the app may not run. Pop-outs, the tray's
// popovers and the status menu's tiles all draw an app this way.
//
// Everything here is a view value over plain inputs: `AppFace` (what the app shows now),
// `AppLibraryFace` (what the library knows of it, where the host has a library) and
// `AppHandlers` (what pressing things does). The app side fills all three from the running app
// and the library (app/windows/AppCardHost.h) and draws the tree with ui/view's ViewHost.

#include "core/cards/CardContext.h"
#include "core/platform/AppTab.h"
#include "core/shell/AppLook.h"
#include "core/view/View.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

namespace merrowby {

// One entry of a menu.
struct AppMenuItem {
    enum class Kind { Button, Toggle, Divider, Submenu };
    Kind kind = Kind::Button;
    QString title;
    QString symbol;
    bool disabled = false;
    bool on = false;                // a toggle's state, or the chosen entry of a submenu that picks one
    QString shortcut;               // shown beside the title, e.g. "Ctrl+W"
    std::function<void()> action;   // a button, or the flip of a toggle
    std::vector<AppMenuItem> items; // a submenu's entries
    bool destructive = false;       // drawn as a destructive choice

    static AppMenuItem divider() { return {Kind::Divider, {}, {}, false, false, {}, {}, {}, false}; }
};

// What the library knows of an app; hosts without a library give none, which leaves out the
// library's menu items and the sync button.
struct AppLibraryFace {
    struct Sender {
        QString id;
        QString name; // the installed app's name, else its id
        bool blocked = false;
    };
    // The "Show in Tray" switch; none when the app has no menu-bar label.
    struct MenuBarSwitch {
        bool on = false;
        bool allowed = true; // false: five other apps show already
    };
    struct Directory {
        QString label;
        std::optional<QUrl> url;
    };

    bool isNew = false;          // installed and not yet opened
    bool relayConnected = false; // this device is signed in to the relay
    std::optional<MenuBarSwitch> menuBar{};
    std::optional<QString> agentUpdateBy{}; // the agent whose update can still be undone
    std::vector<Sender> senders{};          // the apps that have sent to it, in the grants' order
    std::optional<Directory> directory{};   // its Directory status
};

// What pressing things in an app's card view does. The app side fills the members it can; an
// empty member leaves out the menu item that needs it, or makes the card's part do nothing.
struct AppHandlers {
    // ---- the card, through its context ----
    CardContext::ActionCall run;              // an action the card runs
    CardContext::ActionCall change;           // a field's change action
    std::function<void(const QUrl&)> openURL; // a link in the card (the app's own opener)
    CardContext::WriteCall write;             // a write into the app's state
    std::function<QCoro::Task<FileInput::FileDropOutcome>(FileInput::FileDrop)> onFiles;
    std::function<QCoro::Task<std::optional<QStringList>>(FilePickRequest)> pickFiles;
    std::function<view::View(const DragPayload& payload, std::function<void()> dragged)> dragSource;
    std::function<bool(const QString& path)> canRead;
    CardContext::PictureCall remoteImage; // the app's remote pictures
    // Map tiles from the server the person chose; none: maps draw without tiles.
    std::function<QCoro::Task<std::optional<QByteArray>>(int z, int x, int y, CancelToken unwanted)> mapTile;
    std::function<view::View(const QString& camera)> cameraPreview;
    // The hidden buttons that carry the app's keyboard shortcuts while its card shows.
    std::function<view::View()> shortcutButtons;

    // ---- notices ----
    std::function<void()> reviewOutsideChange;
    std::function<void()> reviewScriptChange;
    std::function<void()> showSetup; // the setup sheet, brought to the front
    // The sign-in notice; none: the card names what is missing.
    std::function<view::View()> signInNotice;

    // ---- the ⋯ menu and the header's buttons ----
    std::function<void()> refresh;          // runs the app's desktop sources once now
    std::function<void()> undoSystemChange; // puts back the last system change
    std::function<void()> keep;             // keeps a throwaway app
    std::function<void()> toggleMenuBar;    // flips "Show in Tray"
    std::function<QCoro::Task<void>(bool on)> setSync;
    std::function<void(bool on)> setTrusted;
    std::function<void(const QString& sender, bool blocked)> setBlocked;
    std::function<void()> undoAgentUpdate;
    std::function<void()> offerToOtherDevices;
    std::function<void(const QUrl&)> openDirectoryPage;
    std::function<void()> submitToDirectory;
    std::function<void(bool asJSON)> exportApp;
    std::function<void()> showSource;
    std::function<void()> showInFolder;
    std::function<void(const QString& service)> signOut;
    // The entries of the "Keyboard Shortcuts" submenu; none, or no entries: no submenu.
    std::function<std::vector<AppMenuItem>()> shortcutsMenu;
};

// The card view of one app: header, tabs and card content.
struct AppCardView {
    AppFace app;
    AppHandlers handlers;
    std::optional<AppLibraryFace> library;
    std::optional<QString> cardID; // none: the app's default card
    CardWidth width = CardWidth::Default;
    std::function<void()> onPopOut;    // "Pop Out"
    std::optional<bool> pinned;        // none: the window can't be kept on top
    std::function<void()> onTogglePin; // "Keep on Top"
    std::function<void()> onClose;     // the close button and "Close Window"
    bool showsClose = false;           // the close button shows at all times
    bool fillsWindow = false;          // a pop-out: the card fills its window
    std::function<void()> onHideHeader;
    std::vector<AppTab> tabs;
    std::optional<view::Binding<QString>> tabSelection; // the card id of the chosen tab

    view::View body() const;
};

} // namespace merrowby
