#pragma once

// The welcome window, "Welcome to Merrowby": core/shell's WelcomeView over the one WelcomeModel,
// both made at the first showing and kept for the run; closing only hides the window, and what
// was added, failed, ticked and chosen is still there at the next showing. It opens by itself
// once, on the first run with nothing installed (the user setting "welcomeShown"), and whenever
// the status menu's "Welcome…" or Settings › General's "Show Setup…" asks for it. Each showing of
// a hidden window loads the starters again (unless the offer is wholly GitHub's already) and
// sizes the window to its screen's free height less 60 (at most 700) and centres it: 620 wide,
// 400 to 4000 tall, titled, closable and resizable but never minimised. Fresh starters come from
// app/cardsources' CardSourceList::starterFiles, a failure worded by CardSourceList::message. It
// redraws on the model, the agent that connected last (app/mcp's AgentActivity), the theme, the
// library's apps and the relay's sign-in.
//
// What it reaches above this folder (the install flow, the relay's sign-in, the status menu) the
// launch hands in as functions.
//
// Main thread only; needs a QGuiApplication.
//
//   showWelcome(library, windows, services);

#include "core/json/JSONValue.h"
#include "core/shell/WelcomeModel.h"

#include <QCoroTask>
#include <QString>

#include <functional>

class QObject;
class QQuickWindow;

namespace merrowby {

class CardSourceList;
class Library;
struct WindowContext;

namespace ui {
class ViewHost;
}

namespace WelcomeWindow {

struct Services {
    // The user settings file (QSettings, ini) holding "welcomeShown".
    QString settingsPath;
    // The folder of the built-in starters.
    QString builtInFolder;
    // A sandbox or test run: only the built-in starters are offered.
    bool sandboxed = false;
    // Where fresh starters are read; none: GitHub isn't read.
    CardSourceList* cardSources = nullptr;
    // The program's install flow with the approval sheet, for the requester's fixed identity.
    std::function<QCoro::Task<JSONValue>(JSONValue arguments, WelcomeModel::Requester requester)> install;
    // Whether an install of the app id waits on its approval sheet now.
    std::function<bool(const QString& id)> installing;
    // The MCP bridge's path for the setup texts.
    QString bridge;
    // The relay: whether it is signed in, its sign-in, and `watch` calling `changed` (in
    // `context`) whenever that changes.
    std::function<bool()> relayConnected;
    std::function<void()> signIn;
    std::function<void(QObject* context, std::function<void()> changed)> watchRelay;
    // The Settings window, and the status menu at an app; none: Show Me only closes.
    std::function<void()> openSettings;
    std::function<void(const QString& id)> showInMenu;

    // MERROWBY_SANDBOX set to any value, even an empty one.
    static bool sandboxRun();
};

// Whether the welcome window was ever shown (the user setting "welcomeShown").
bool wasShown(const QString& settingsPath);

// The window once made (never released), its view host and model; null before.
QQuickWindow* window();
ui::ViewHost* host();
WelcomeModel* model();
// Forgets the window so the next showing makes a new one (tests).
void discard();

} // namespace WelcomeWindow

// Shows the window in front with the keyboard, made with its model on first use. Nothing without
// a GUI application.
void showWelcome(Library& library, const WindowContext& windows, const WelcomeWindow::Services& services);
// Shows it only when it never was and no app is installed.
void showWelcomeIfNeeded(Library& library, const WindowContext& windows, const WelcomeWindow::Services& services);

} // namespace merrowby
