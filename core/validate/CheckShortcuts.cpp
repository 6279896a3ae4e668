/*
 * Walks an app document's shortcuts and reports what is wrong with them to the shared context.
 * checkShortcuts goes through the opening shortcut and then the actions' entries, and gives each
 * shortcut object to checkShortcut, which settles the scope first because the rules for keys, at
 * and on_release depend on it. The key text ends up in shortcutProblem, which touches no state and
 * returns at most one problem. Whether an action takes args is read from declared.actionArgs in
 * the context, so actions have to be declared before this walk; one that is absent there counts as
 * taking none.
 */
#include "core/catalogue/Catalogue.h"
#include "core/text/Unicode.h"
#include "core/validate/CheckShortcuts_p.h"
#include "core/validate/CheckWords_p.h"

#include <set>

namespace merrowby {

using CheckWords::joinPath;

namespace {

// The punctuation marks a key may be besides letters and digits.
const QString keyPunctuation = QStringLiteral(",./;'[]\\`=-");

// A single grapheme may hold several code points, and then the first one decides: "e" plus a
// combining accent passes as the letter e. The punctuation test asks for exactly one UTF-16 unit
// because it compares only the first. "+" is not among the marks, since shortcutProblem splits on
// it.
bool isKeyCharacter(const QString& key)
{
    if (Unicode::graphemeCount(key) != 1)
        return false;
    if (key.size() == 1 && keyPunctuation.contains(key.front()))
        return true;
    const char32_t c = Unicode::codePointAt(key, 0);
    return Unicode::isAlphabetic(c) || Unicode::hasNumericType(c);
}

} // namespace

// The text and value checkers get the same context, so their findings join this class's own. It is
// held by reference and must outlive the checker.
ShortcutChecker::ShortcutChecker(CheckContext& context) : m_context(context), m_texts(context), m_values(context) {}

// The tests run in a fixed order and the first to fail gives the message: no key, unknown
// modifier, repeated modifier, unknown key, global shortcut without a modifier.
std::optional<QString> ShortcutChecker::shortcutProblem(const QString& keys, bool global)
{
    // Lowercasing makes "Mod+Opt+D" equal to "mod+opt+d", which splits into the modifiers mod and
    // opt and the key d. Even an empty text splits into one empty piece, so last() is valid.
    // "mod+" and "mod++" both leave an empty last piece and are refused for lacking a key.
    const QStringList pieces = Unicode::toLower(keys).split(u'+');
    const QString& key = pieces.last();
    if (key.isEmpty())
        return u'\'' + keys + QStringLiteral("' needs a key after the modifiers, e.g. \"mod+opt+d\"");
    std::set<QString> modifiers;
    bool repeated = false;
    // Stops before the last piece, which is the key. A repeat is only noted here, so an unknown
    // modifier further on is reported ahead of it: "mod+mod+foo+d" is told about foo. "mod++d"
    // fails here too, on its empty middle piece.
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
        if (!Catalogue::shortcutModifiers().contains(pieces[i]))
            // "mod" is Ctrl on this desktop (the Command key elsewhere), so the hint names Ctrl.
            return u'\'' + pieces[i]
                   + QStringLiteral("' is not a modifier. Use mod (Ctrl), ctrl, opt, shift, e.g. \"mod+shift+2\"");
        repeated = repeated || !modifiers.insert(pieces[i]).second;
    }
    if (repeated)
        return u'\'' + keys + QStringLiteral("' repeats a modifier");
    if (!isKeyCharacter(key) && !Catalogue::namedKeys().contains(key))
        return u'\'' + key + QStringLiteral("' is not a key. Use one letter, digit or punctuation mark, or one of: ")
               + Catalogue::namedKeys().join(QStringLiteral(", "));
    // "d" alone is refused as a global shortcut and accepted otherwise, while "shift+d" passes as
    // both. The hint reuses the key that was typed, giving "mod+opt+d" here.
    if (global && modifiers.empty())
        return QStringLiteral("Global shortcut '") + keys
               + QStringLiteral("' needs at least one modifier, e.g. \"mod+opt+") + key + QStringLiteral("\"");
    return std::nullopt;
}

void ShortcutChecker::checkShortcutKeys(const QString& keys, const QString& path, bool global)
{
    if (const std::optional<QString> problem = shortcutProblem(keys, global))
        m_context.error(path, QStringLiteral("invalid_shortcut"), *problem, Catalogue::shortcutModifiers());
}

void ShortcutChecker::checkShortcuts(const JSONValue& shortcuts)
{
    const QString path = QStringLiteral("shortcuts");
    const JSONObject* members = m_context.object(shortcuts, path, QStringLiteral("an object"));
    if (!members)
        return;
    m_context.unknownKeys(*members, {QStringLiteral("open"), QStringLiteral("actions")}, path, path);
    if (const JSONValue* open = members->find(QStringLiteral("open")))
        checkShortcut(*open, QStringLiteral("shortcuts.open"), false, false);
    const JSONValue* actionsValue = members->find(QStringLiteral("actions"));
    if (!actionsValue)
        return;
    const JSONObject* actions =
        m_context.object(*actionsValue, QStringLiteral("shortcuts.actions"), QStringLiteral("an object"));
    if (!actions)
        return;
    // Going by code points keeps the order of findings the same however the document orders its
    // actions.
    for (const JSONObject::Member* member : actions->byCodePoints()) {
        const QString& action = member->key;
        const QString entryPath = QStringLiteral("shortcuts.actions.") + action;
        // For a name that fails this check the args checks below are skipped, but the shortcut
        // itself is still checked.
        const bool exists = m_texts.checkActionName(action, entryPath);
        const JSONValue& entry = member->value;
        if (const JSONArray* list = entry.arrayValue()) {
            // A list of the wrong length is reported once and its elements are checked all the
            // same. The message spells out the 10, so it has to change together with
            // maxShortcutsPerAction.
            if (list->empty() || list->size() > size_t(maxShortcutsPerAction))
                m_context.error(entryPath, QStringLiteral("invalid_value"),
                                QStringLiteral("A list of shortcuts for '") + action
                                    + QStringLiteral("' has 1 to 10 entries, each { \"keys\": …, \"args\": { … } }"));
            for (size_t i = 0; i < list->size(); ++i) {
                const QString elementPath = entryPath + QStringLiteral("[%1]").arg(i);
                const JSONValue& element = (*list)[i];
                checkShortcut(element, elementPath, true, true);
                if (!exists)
                    continue;
                const JSONObject* elementMembers = element.objectValue();
                // The pointer is null when the element has no args or is not an object, which
                // leaves missing args to checkActionArgs. A single shortcut, below, reports them
                // itself so that its message can also suggest a list.
                m_values.checkActionArgs(elementMembers ? elementMembers->find(QStringLiteral("args")) : nullptr,
                                         action, elementPath, {});
            }
            continue;
        }
        if (exists) {
            const JSONObject* entryMembers = entry.objectValue();
            if (const JSONValue* args = entryMembers ? entryMembers->find(QStringLiteral("args")) : nullptr)
                m_values.checkActionArgs(args, action, entryPath, {});
            else if (!m_context.declared.actionArgs.value(action).isEmpty())
                m_context.error(entryPath, QStringLiteral("action_needs_args"),
                                QStringLiteral("Action '") + action
                                    + QStringLiteral("' takes args, so its shortcut needs \"args\": { … } with values "
                                                     "(or give it a list of shortcuts, each with its own args)"));
        }
        checkShortcut(entry, entryPath, true, false);
    }
}

// Keys that don't belong to this kind of shortcut are reported as unknown, yet their values are
// still checked further down if present.
void ShortcutChecker::checkShortcut(const JSONValue& shortcut, const QString& path, bool forAction, bool inList)
{
    const JSONObject* members = m_context.object(
        shortcut, path, QStringLiteral("a shortcut like { \"keys\": \"mod+opt+d\", \"scope\": \"global\" }"));
    if (!members)
        return;
    // Besides keys and scope, the opening shortcut may have at, an action's single shortcut
    // on_release and args, and a list element only args.
    QStringList allowed{QStringLiteral("keys"), QStringLiteral("scope")};
    if (!forAction)
        allowed.append(QStringLiteral("at"));
    else if (!inList)
        allowed.append({QStringLiteral("on_release"), QStringLiteral("args")});
    else
        allowed.append(QStringLiteral("args"));
    m_context.unknownKeys(*members, allowed, path, QStringLiteral("a shortcut"));
    m_context.requireKeys(*members, {QStringLiteral("keys")}, path, QStringLiteral("a shortcut"));

    // A missing scope, or one that isn't text, counts as global. Any other text counts as not
    // global, even one outside the allowed scopes, so at and on_release are then reported as well.
    QString scope = QStringLiteral("global");
    if (const JSONValue* scopeValue = members->find(QStringLiteral("scope"))) {
        m_context.oneOf(*scopeValue, Catalogue::shortcutScopes(), joinPath(path, QStringLiteral("scope")));
        scope = scopeValue->stringValue().value_or(scope);
    }
    const bool global = scope == QStringLiteral("global");

    if (const JSONValue* keys = members->find(QStringLiteral("keys"))) {
        const QString keysPath = joinPath(path, QStringLiteral("keys"));
        if (const std::optional<QString> text = keys->stringValue())
            checkShortcutKeys(*text, keysPath, global);
        else
            m_context.wrongType(keysPath, QStringLiteral("text"), *keys);
    }
    if (const JSONValue* at = members->find(QStringLiteral("at"))) {
        const QString atPath = joinPath(path, QStringLiteral("at"));
        m_context.oneOf(*at, Catalogue::quickPanelPlaces(), atPath);
        if (!global)
            m_context.error(atPath, QStringLiteral("invalid_value"),
                            QStringLiteral("at opens a quick panel from a global shortcut. Remove \"scope\": \"app\" "
                                           "or at"),
                            QStringList{QStringLiteral("global")});
    }
    if (const JSONValue* onRelease = members->find(QStringLiteral("on_release"))) {
        const QString releasePath = joinPath(path, QStringLiteral("on_release"));
        const std::optional<QString> action = m_context.text(*onRelease, releasePath);
        // on_release is the last key looked at, so returning here skips no other check.
        if (!action)
            return;
        if (!global)
            m_context.error(releasePath, QStringLiteral("invalid_value"),
                            QStringLiteral("on_release works only on a global shortcut. Remove \"scope\": \"app\" or "
                                           "on_release"),
                            QStringList{QStringLiteral("global")});
        // The name is checked first, so an unknown action gets no second finding about args.
        // on_release is just a name with no place for values, hence the refusal of actions that
        // take args.
        if (m_texts.checkActionName(*action, releasePath) && !m_context.declared.actionArgs.value(*action).isEmpty())
            m_context.error(releasePath, QStringLiteral("action_needs_args"),
                            QStringLiteral("Action '") + *action
                                + QStringLiteral("' takes args, so a shortcut can't run it"));
    }
}
} // namespace merrowby
