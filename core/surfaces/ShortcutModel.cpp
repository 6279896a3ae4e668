/*
 * Turns the shortcuts that app documents declare into suggestions, pairs them with the user's
 * stored choices and works out which keys to register. `declared` does the parsing, and `pending`
 * and `active` filter what it yields; `conflict` and `shellKeys` build on `active`. Suggestion and
 * choice meet only through the id text, so both sides must form it alike. Keys are compared after
 * `normalise`, because a stored choice may hold them in another form. No choices are cached:
 * `setShortcut` reads the file, changes one entry and writes the whole map back.
 */
#include "core/surfaces/ShortcutModel.h"

#include "core/expr/Bindings.h"
#include "core/expr/Scope.h"
#include "core/platform/Platforms.h"
#include "core/store/StoreFiles.h"
#include "core/text/Unicode.h"

#include <QDir>

#include <algorithm>

namespace merrowby {

namespace Shortcuts {

namespace {

// The modifiers in the order of the normal form, and the cap each shows in the desktop's
// convention, with its place among the caps (Ctrl, Super, Alt, Shift).
struct ModifierWord {
    const char16_t* word;
    const char* cap;
    int capOrder;
};
// The row order decides what `normalise` writes, while capOrder decides what `glyphs` shows. The
// two differ on purpose of display: "mod" stands last here but its cap comes first.
constexpr ModifierWord modifierWords[] = {
    {u"ctrl", "Super", 1},
    {u"opt", "Alt", 2},
    {u"shift", "Shift", 3},
    {u"mod", "Ctrl", 0},
};

// The lookup is exact, so the key must already be in lower case, as the last piece of a normalised
// text is.
QString keyCap(const QString& key)
{
    static const QMap<QString, QString> named{
        {"space", "Space"},      {"return", "Enter"}, {"enter", "Enter"}, {"escape", "Esc"}, {"tab", "Tab"},
        {"delete", "Backspace"}, {"up", "Up"},        {"down", "Down"},   {"left", "Left"},  {"right", "Right"},
    };
    if (const auto it = named.constFind(key); it != named.constEnd())
        return *it;
    // A letter shows in capitals, as printed on the key (the cards' key caps read the same); a
    // character whose capital form is longer (ß) shows as written.
    const QString upper = Unicode::toUpper(key);
    // For ß one grapheme would become the two of SS, so the key itself is returned. A name such as
    // "f5" has two graphemes to begin with, fails the first test and shows as F5.
    return Unicode::graphemeCount(key) == 1 && Unicode::graphemeCount(upper) != 1 ? key : upper;
}

// A member that isn't text gives none, so callers can treat a wrong type like a missing member and
// fall back.
std::optional<QString> textMember(const JSONValue& value, const char* key)
{
    return value[QString::fromLatin1(key)].stringValue();
}

// A shortcut that names no scope counts as global, which is what lets `pending` and `active` pick
// it up.
QString scopeOf(const JSONValue& entry)
{
    return textMember(entry, "scope").value_or(QStringLiteral("global"));
}

JSONObject objectMember(const JSONValue& value, const char* key)
{
    const JSONValue member = value[QString::fromLatin1(key)];
    return member.isObject() ? *member.objectValue() : JSONObject{};
}

// The first document with this app id decides. The id itself stands in when that document has no
// name or no document matches.
QString appName(const std::vector<JSONValue>& apps, const QString& app)
{
    for (const JSONValue& document : apps) {
        if (textMember(document, "app") == app)
            return textMember(document, "name").value_or(app);
    }
    return app;
}

} // namespace

// `dashboardKeys` takes the first row, so the dashboard has to stay at the front. The table is
// built on the first call and then shared by reference.
const std::vector<Shell>& shell()
{
    static const std::vector<Shell> table{
        {dashboardID, QStringLiteral("Open Dashboard"), dashboardDefault},
        {popOutsToggleID, QStringLiteral("Show or Hide Pop-Outs"), QStringLiteral("ctrl+opt+p")},
        {popOutsArrangeID, QStringLiteral("Arrange Pop-Outs at the Edge"), QStringLiteral("ctrl+opt+a")},
        {dockToggleID, QStringLiteral("Show or Hide Dock"), QStringLiteral("ctrl+opt+shift+d")},
    };
    return table;
}

// Takes the last piece as the key and keeps the known modifiers before it, once each and in table
// order: "Shift+Ctrl+Shift+K" becomes "ctrl+shift+k". An unknown modifier drops out without
// notice.
QString normalise(const QString& keys)
{
    const QString lower = Unicode::toLower(keys);
    const QStringList pieces = lower.split(u'+', Qt::SkipEmptyParts);
    // A text such as "+" has no piece to take as the key, and `back` on an empty list would be
    // undefined.
    if (pieces.isEmpty())
        return lower;
    // The key is kept out of the modifier search, so a lone "shift" stays "shift" and isn't
    // written twice.
    const QStringList modifiers = pieces.mid(0, pieces.size() - 1);
    QStringList kept;
    for (const ModifierWord& m : modifierWords) {
        const QString word = QString::fromUtf16(m.word);
        if (modifiers.contains(word))
            kept.append(word);
    }
    kept.append(pieces.back());
    return kept.join(u'+');
}

// For "ctrl+mod+k" the loop collects (1, Super) and (0, Ctrl), the sort puts Ctrl first, and the
// key follows: Ctrl, Super, K.
QStringList glyphs(const QString& keys)
{
    const QStringList pieces = normalise(keys).split(u'+', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return {};
    std::vector<std::pair<int, QString>> caps;
    for (const QString& piece : pieces.mid(0, pieces.size() - 1)) {
        for (const ModifierWord& m : modifierWords) {
            if (piece == QStringView(m.word))
                caps.emplace_back(m.capOrder, QString::fromLatin1(m.cap));
        }
    }
    // Pairs compare by capOrder first. As `normalise` leaves each modifier at most once, the cap
    // names never decide.
    std::sort(caps.begin(), caps.end());
    QStringList result;
    for (const auto& cap : caps)
        result.append(cap.second);
    result.append(keyCap(pieces.back()));
    return result;
}

QString symbols(const QString& keys)
{
    return glyphs(keys).join(u'+');
}

// These texts are the keys of the choices file, so a change in their form would leave stored
// choices unmatched. The index counts from 0: app "notes", action "add" and index 0 give
// "notes/actions.add.0". Without an action the index is ignored.
QString id(const QString& app, const std::optional<QString>& action, std::optional<int> index)
{
    if (!action)
        return app + QStringLiteral("/open");
    QString result = app + QStringLiteral("/actions.") + *action;
    if (index)
        result += u'.' + QString::number(*index);
    return result;
}

// A malformed part is skipped by itself: an entry without keys yields no suggestion, while its
// neighbours still do. Without an app id or a "shortcuts" member the result is empty.
std::vector<Suggestion> declared(const JSONValue& document)
{
    std::vector<Suggestion> result;
    const std::optional<QString> app = textMember(document, "app");
    const JSONValue* shortcuts = document.isObject() ? document.member(QStringLiteral("shortcuts")) : nullptr;
    if (!app || !shortcuts)
        return result;

    const JSONValue open = (*shortcuts)[QStringLiteral("open")];
    if (const std::optional<QString> keys = textMember(open, "keys")) {
        result.push_back({id(*app, std::nullopt, std::nullopt), *app, std::nullopt, normalise(*keys), scopeOf(open),
                          QStringLiteral("Open ") + textMember(document, "name").value_or(*app), std::nullopt,
                          JSONObject{}});
    }

    const JSONValue actions = (*shortcuts)[QStringLiteral("actions")];
    // `byName` points into `actions`, so that value has to outlive the loop below.
    const JSONObject* byName = actions.objectValue();
    if (!byName)
        return result;
    for (const QString& action : Unicode::sortedByCodePoints(byName->keys())) {
        const JSONValue entry = byName->value(action);
        const QString title = Platforms::actionLabel(document, action);
        // An array gives one action several shortcuts, each with its own args. A single object
        // gives one shortcut, and only that form can carry "on_release".
        if (const JSONArray* list = entry.arrayValue()) {
            // Entries past maxPerAction are ignored. The position counts skipped entries too: when
            // the first of two has no keys, the second still gets index 1 and a label ending in 2,
            // so its id doesn't shift.
            for (int i = 0; i < std::min<int>(maxPerAction, int(list->size())); ++i) {
                const JSONValue& item = (*list)[size_t(i)];
                const std::optional<QString> keys = item.isObject() ? textMember(item, "keys") : std::nullopt;
                if (!keys)
                    continue;
                result.push_back({id(*app, action, i), *app, action, normalise(*keys), scopeOf(item),
                                  title + u' ' + QString::number(i + 1), std::nullopt, objectMember(item, "args")});
            }
        } else if (entry.isObject()) {
            if (const std::optional<QString> keys = textMember(entry, "keys")) {
                result.push_back({id(*app, action, std::nullopt), *app, action, normalise(*keys), scopeOf(entry), title,
                                  textMember(entry, "on_release"), objectMember(entry, "args")});
            }
        }
    }
    return result;
}

// `declared` leaves bindings in the args as they are; they get their values here, from the scope
// of this call. A result that isn't an object becomes an empty one.
JSONObject args(const Suggestion& suggestion, const Scope& scope)
{
    const JSONValue resolved = Bindings::resolveDeep(JSONValue(suggestion.args), scope);
    return resolved.isObject() ? *resolved.objectValue() : JSONObject{};
}

// A skipped suggestion also has an entry in the map, so it no longer counts as pending. Removing
// that entry through `setShortcut` makes it pending again.
std::vector<Suggestion> pending(const JSONValue& document, const Choices& choices)
{
    std::vector<Suggestion> result;
    for (Suggestion& s : declared(document)) {
        if (s.scope == u"global" && !choices.contains(s.id))
            result.push_back(std::move(s));
    }
    return result;
}

// The chosen keys travel beside the suggestion because `keys` inside it still holds what the app
// declared. They come as stored, so whoever compares them has to normalise them.
std::vector<std::pair<Suggestion, QString>> active(const std::vector<JSONValue>& apps, const Choices& choices)
{
    std::vector<std::pair<Suggestion, QString>> result;
    for (const JSONValue& document : apps) {
        for (Suggestion& s : declared(document)) {
            const auto choice = choices.constFind(s.id);
            if (s.scope == u"global" && choice != choices.constEnd() && choice->isUse())
                result.emplace_back(std::move(s), choice->keys);
        }
    }
    return result;
}

// `active` yields app shortcuts alone, so only these are compared. `forID` is passed over so that
// confirming a shortcut's present keys again doesn't clash with itself.
std::optional<QString> conflict(const QString& keys, const QString& forID, const std::vector<JSONValue>& apps,
                                const Choices& choices)
{
    const QString wanted = normalise(keys);
    for (const auto& [suggestion, chosen] : active(apps, choices)) {
        if (suggestion.id == forID || normalise(chosen) != wanted)
            continue;
        const QString name = appName(apps, suggestion.app);
        // The open shortcut is titled by the app's name alone, an action by name and label, as in
        // "Notes: Add".
        if (!suggestion.action)
            return name;
        return name + QStringLiteral(": ") + suggestion.label;
    }
    return std::nullopt;
}

std::optional<QString> shellKeys(const Shell& shortcut, const std::vector<JSONValue>& apps, const Choices& choices,
                                 bool reserved)
{
    // A stored choice settles the matter before any clash is looked at. A skipped one gives none
    // and doesn't fall back to the default.
    if (const auto choice = choices.constFind(shortcut.id); choice != choices.constEnd())
        return choice->isUse() ? std::optional<QString>(choice->keys) : std::nullopt;
    if (reserved)
        return std::nullopt;
    const QString wanted = normalise(shortcut.defaultKeys);
    for (const auto& pair : active(apps, choices)) {
        if (normalise(pair.second) == wanted)
            return std::nullopt;
    }
    // Only other shell shortcuts with a confirmed choice can push the default aside: if the dock
    // was given ctrl+opt+space, the dashboard gets none. Defaults aren't compared with each other,
    // so those in the table must differ.
    for (const Shell& other : shell()) {
        const auto choice = choices.constFind(other.id);
        if (other.id != shortcut.id && choice != choices.constEnd() && choice->isUse()
            && normalise(choice->keys) == wanted)
            return std::nullopt;
    }
    return shortcut.defaultKeys;
}

std::optional<QString> dashboardKeys(const std::vector<JSONValue>& apps, const Choices& choices, bool reserved)
{
    return shellKeys(shell().front(), apps, choices, reserved);
}

// One member that isn't text empties the whole result, so a caller gets all the stored choices or
// none, not a part of them.
Choices choices(const StoreFiles& store)
{
    const std::optional<QByteArray> bytes = store.read(QDir(store.root).filePath(fileName));
    const std::optional<JSONValue> json = bytes ? JSONValue::parse(*bytes) : std::nullopt;
    const JSONObject* members = json ? json->objectValue() : nullptr;
    if (!members)
        return {};
    Choices result;
    for (const JSONObject::Member& member : *members) {
        const std::optional<QString> keys = member.value.stringValue();
        if (!keys)
            return {};
        result.insert(member.key, keys->isEmpty() ? Choice::skipped() : Choice::use(*keys));
    }
    return result;
}

void setShortcut(const StoreFiles& store, const QString& id, const std::optional<Choice>& choice)
{
    Choices all = choices(store);
    if (choice)
        all.insert(id, *choice);
    else
        all.remove(id);
    JSONObject members;
    // This runs over every entry, so keys that were read in another form are rewritten in normal
    // form too. A skipped choice goes out as the empty text that `choices` turns back into a skip.
    for (auto it = all.begin(); it != all.end(); ++it)
        members.insert(it.key(), it->isUse() ? normalise(it->keys) : QString());
    store.write(StoreFiles::encodeStored(JSONValue(std::move(members)), false), QDir(store.root).filePath(fileName));
}

} // namespace Shortcuts
} // namespace merrowby
