#pragma once

// The keyboard shortcuts that work whichever program is in front: the program's own (Dashboard,
// pop-outs, Dock panel) and the global ones apps suggest and the user chose, registered on the X
// server through GlobalKeys under "merrowby." names. Also the key text's names, its reading into
// keys and back, the keys another program holds, the keys a program shortcut uses once clashes
// count, and the sentence that names who holds keys already.
//
// Main thread only.

#include "app/shortcuts/GlobalKeys.h"
#include "core/json/JSONValue.h"
#include "core/surfaces/ShortcutModel.h"

#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace merrowby {

class Library;
class RunningApp;

namespace GlobalShortcuts {

// The 69 key names a key text may end in, each with its X key symbol ("enter" is a second name
// of "return"; "delete" is the key that deletes backwards).
const QMap<QString, std::uint32_t>& keyNames();

// The keys of a key text, or none when its key is not a name of the table.
std::optional<KeyCombination> parseShortcutKeys(const QString& keys);
// The key text of recorded keys ("return", never "enter"); none without a modifier or for a
// key outside the table.
std::optional<QString> shortcutKeysText(const KeyCombination& keys);

// The names in the registry: "merrowby." and the suggestion's id, or the program shortcut's id
// without "_shell/". The recorder's name never has a handler.
QString registryName(const QString& id);
inline const QString recordingName = QStringLiteral("merrowby.recording");

// The documents of the turned-on installed apps, in the library's order: only those that
// passed validation (`validOnly`), or all of them.
std::vector<JSONValue> documents(const Library& library, bool validOnly);

// Whether another program holds the keys of the text on the X server (the desktop's own
// shortcuts and any other client's grabs).
bool heldBySystem(const QString& keys, GlobalKeys& registry);

// The keys the program shortcut uses now: its chosen keys, none when turned off, else its
// default keys unless another program holds them or an app's or another program shortcut's
// chosen keys are the same.
std::optional<QString> shellShortcutKeys(const Shortcuts::Shell& shell, const Library& library,
                                         const Shortcuts::Choices& choices, GlobalKeys& registry);
std::optional<QString> shellShortcutKeys(const Shortcuts::Shell& shell, const Library& library, GlobalKeys& registry);
// The Dashboard's keys, which the status menu shows beside its entry.
std::optional<QString> dashboardShortcutKeys(const Library& library, GlobalKeys& registry);

// Who already answers to the keys, as the sentence the rows and menus show; none when they are
// free for the shortcut `id` (a suggestion or a program shortcut).
std::optional<QString> shortcutConflict(const QString& keys, const QString& id, const Library& library,
                                        GlobalKeys& registry);
// The start of the sentence when another program holds the keys. On X any client may hold a
// grab (the desktop's own shortcuts are one client's among others), so the sentence speaks of
// another program, which is true whoever holds them.
inline const QString heldElsewherePrefix = QStringLiteral("Another program already uses ");

// What the program shortcuts do, by id (Shortcuts::shell()); an id without one isn't registered.
using Handlers = QMap<QString, std::function<void()>>;

// Registers exactly the current shortcuts: every handler goes, then the chosen global
// shortcuts of the turned-on, installed, valid apps and the program shortcuts with a handler
// get theirs, and the registry grabs their keys. A press of an app's shortcut runs its action
// with its arguments resolved in the app's scope at that moment (a press while the action still
// runs is turned away by the app), or calls `openCard` for one that names no action; a hold
// shortcut's key-up runs its release action once the latest key-down's run has ended.
void registerGlobalShortcuts(Library& library, std::function<void(RunningApp&)> openCard, const Handlers& handlers,
                             GlobalKeys& registry);

} // namespace GlobalShortcuts
} // namespace merrowby
