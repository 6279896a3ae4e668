#pragma once

// An app's in-card keyboard shortcuts (scope "app", with an action) as key equivalents of the
// window that shows its card while that window has the keyboard: buttons that take no room and
// are never seen, laid behind the card. Global shortcuts are registered with the desktop instead
// and never get a button here. Rebuilt with every draw, so a changed document changes them at once.

#include "core/cards/Shortcuts.h"
#include "core/json/JSONValue.h"
#include "core/surfaces/ShortcutModel.h"

#include <functional>
#include <vector>

namespace merrowby {

class Scope;

namespace view {
class View;
}

struct AppShortcutButtons {
    JSONValue document;
    // The app's scope at the moment of the press, for the shortcut's arguments.
    std::function<Scope()> scope;
    // Runs the app's action with its arguments.
    std::function<void(const QString& action, const JSONObject& args)> run;
    // Keys the window keeps for itself (its close keys): an app's shortcut never takes them.
    std::vector<Shortcuts::KeyShortcut> reserved;

    // The keys with which a card's window closes (Ctrl+W, Esc): every host reserves them.
    static std::vector<Shortcuts::KeyShortcut> closeKeys();
    // The app-scope suggestions with an action whose keys make a key equivalent other than a
    // reserved one, in order.
    static std::vector<Shortcuts::Suggestion> buttons(const JSONValue& document,
                                                      const std::vector<Shortcuts::KeyShortcut>& reserved = {});
    // What a press does: the arguments evaluated in the scope, then the action run.
    void press(const Shortcuts::Suggestion& suggestion) const;
    view::View body() const;
};

} // namespace merrowby
