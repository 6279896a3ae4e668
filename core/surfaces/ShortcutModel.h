#pragma once

// The model of global keyboard shortcuts: the program's own shell shortcuts, the ones apps
// declare under "shortcuts", which still wait for the user's choice, which are active, clashes
// between them, and the file "shortcuts.json" in the store root that keeps the choices (id to
// keys; the empty text for a skipped one). An app's shortcut is only a suggestion until the user
// confirms it once, with its keys or others, or skips it.
//
// Key text: lower-case names joined by "+", the modifiers first in the order ctrl, opt, shift,
// mod, the key last. Shown the desktop's way: "mod" is Ctrl, "ctrl" is Super, "opt" is Alt.

#include "core/json/JSONValue.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace merrowby {

class Scope;
class StoreFiles;

namespace Shortcuts {

struct Shell {
    QString id;
    QString label;
    QString defaultKeys;
    friend bool operator==(const Shell&, const Shell&) = default;
};

inline const QString dashboardID = QStringLiteral("_shell/dashboard");
inline const QString popOutsToggleID = QStringLiteral("_shell/popouts.toggle");
inline const QString popOutsArrangeID = QStringLiteral("_shell/popouts.arrange");
inline const QString dockToggleID = QStringLiteral("_shell/dock.toggle");
inline const QString dashboardDefault = QStringLiteral("ctrl+opt+space");

// The four shell shortcuts, in order.
const std::vector<Shell>& shell();

inline constexpr int maxPerAction = 10;

struct Suggestion {
    QString id;
    QString app;
    std::optional<QString> action; // none for the open shortcut
    QString keys;                  // normal form
    QString scope;                 // "global" makes it system-wide
    QString label;
    std::optional<QString> release; // action run when the keys are let go
    JSONObject args;                // bindings not yet resolved
    friend bool operator==(const Suggestion&, const Suggestion&) = default;
};

struct Choice {
    enum class Kind { Use, Skipped };
    Kind kind = Kind::Skipped;
    QString keys; // Use: the confirmed keys

    static Choice use(QString keys) { return {Kind::Use, std::move(keys)}; }
    static Choice skipped() { return {Kind::Skipped, {}}; }
    bool isUse() const { return kind == Kind::Use; }
    friend bool operator==(const Choice&, const Choice&) = default;
};

using Choices = QMap<QString, Choice>;

QString normalise(const QString& keys);
// One cap per modifier, in the order Ctrl, Super, Alt, Shift, then one for the key.
QStringList glyphs(const QString& keys);
// The caps joined with "+": "Ctrl+Shift+K".
QString symbols(const QString& keys);
// app + "/open", or app + "/actions." + action (+ "." + index).
QString id(const QString& app, const std::optional<QString>& action, std::optional<int> index);
// The document's suggestions: the open shortcut, then the actions' in ascending name order.
std::vector<Suggestion> declared(const JSONValue& document);
// The suggestion's args resolved in the scope.
JSONObject args(const Suggestion& suggestion, const Scope& scope);
// The global suggestions that have no choice yet.
std::vector<Suggestion> pending(const JSONValue& document, const Choices& choices);
// The global suggestions the user confirmed, with the keys chosen, in the order of the documents.
std::vector<std::pair<Suggestion, QString>> active(const std::vector<JSONValue>& apps, const Choices& choices);
// The title of the active shortcut other than `forID` that already uses the keys, or none.
std::optional<QString> conflict(const QString& keys, const QString& forID, const std::vector<JSONValue>& apps,
                                const Choices& choices);
// The keys to register for a shell shortcut: the user's choice, else its default unless an app
// shortcut, another shell shortcut or the system (`reserved`) holds them.
std::optional<QString> shellKeys(const Shell& shell, const std::vector<JSONValue>& apps, const Choices& choices,
                                 bool reserved);
std::optional<QString> dashboardKeys(const std::vector<JSONValue>& apps, const Choices& choices, bool reserved);

// MARK: The file

inline const QString fileName = QStringLiteral("shortcuts.json");

// The choices of "shortcuts.json"; a missing, unreadable or malformed file (one that is not an
// object of texts) gives none.
Choices choices(const StoreFiles& store);
// Sets (or, with none, removes) one choice and writes every choice back; a failed write leaves
// the old file.
void setShortcut(const StoreFiles& store, const QString& id, const std::optional<Choice>& choice);

} // namespace Shortcuts
} // namespace merrowby
