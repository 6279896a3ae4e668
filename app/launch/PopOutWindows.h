#pragma once

// The pop-out windows the program shows: at most one panel per app id, each drawn with the
// library (so its ⋯ menu has the library's items), reused, replaced, placed, shown or closed as
// each way of opening an app asks. Whenever the library's apps change (the keyring's key
// reloading them, an update, a removal) each goes on in its window with the library's new object
// for its id, and one whose app is gone is forgotten. Pop-outs are windows: nothing opens where
// Qt draws on no display.

#include <QSet>
#include <QString>

#include <map>
#include <memory>
#include <optional>

namespace merrowby {

class Library;
class PopOutPanel;
class PopOuts;
class RunningApp;
struct ShellOperations;
struct WindowContext;

class PopOutWindows {
public:
    // `popOuts`: the stored open list and each app's choices; `shell`: the tray's popover and
    // status menu, for an app without a pop-out of its own.
    PopOutWindows(Library& library, WindowContext& windows, PopOuts& popOuts, ShellOperations& shell);
    ~PopOutWindows();
    PopOutWindows(const PopOutWindows&) = delete;
    PopOutWindows& operator=(const PopOutWindows&) = delete;

    // Opens the app's regular pop-out (reused while it shows the same app object and isn't
    // quick) and fronts it.
    void open(RunningApp& app, bool activate);
    // The app's open shortcut: a quick pop-out on the pointer's screen ("pointer": beside it),
    // or closes the quick one that shows; a regular one that shows or was hidden is fronted.
    void openQuick(RunningApp& app, const QString& at);
    // Opens the app the way its document asks: its shortcut's place, its floating view, its
    // tray item's popover, else the status menu at the app.
    void openApp(RunningApp& app);
    // Shows (true), hides (false) or toggles (none) the app's pop-out; an app's pop_out step.
    void setShown(RunningApp& app, std::optional<bool> shown);
    // Closes the app's pop-out and forgets its panel (the app was archived).
    void forget(const QString& id);
    // Reopens the pop-outs of the stored open list, without taking the keyboard; from then on
    // a screen that comes, goes or changes its free area takes them back onto a screen.
    void restore();
    // At quit: every regular pop-out that shows or is hidden for the moment comes back.
    void remember();
    // After the screens changed: every pop-out back on a screen.
    void keepOnScreen();
    // After the library's apps changed: each pop-out shows the library's object for its id, in
    // its window as it was; one whose app the library no longer holds is forgotten.
    void followLibrary();
    // "Show or Hide All": hides every visible pop-out (closing quick ones), or shows those it hid.
    void toggleAll();
    // "Arrange at the Edge": the visible pop-outs in columns from the top right of the first
    // screen, by their apps' names; quick ones are moved but not saved.
    void arrangeAtEdge();
    // Closes and forgets every pop-out, hidden ones too, and loads the apps again.
    void reloadApps();
    // Whether the app shows in one of the program's windows (a visible pop-out or a card host).
    bool isShownElsewhere(const RunningApp& app) const;

    const std::map<QString, std::unique_ptr<PopOutPanel>>& panels() const { return m_panels; }
    // The regular pop-outs "Show or Hide All" hid, shown again by its next press.
    QSet<QString>& hidden() { return m_hidden; }

private:
    // Once: a screen that comes, goes or changes its free area takes the pop-outs back onto a
    // screen.
    void watchScreens();

    Library& m_library;
    WindowContext& m_windows;
    PopOuts& m_popOuts;
    ShellOperations& m_shell;
    std::map<QString, std::unique_ptr<PopOutPanel>> m_panels;
    QSet<QString> m_hidden;
    bool m_watchingScreens = false;
};

} // namespace merrowby
