// Toolbar buttons, context menus, swipe actions and drags.

#include "core/catalogue/Catalogue.h"
#include "core/validate/CheckActionItems_p.h"
#include "core/validate/CheckWords_p.h"

namespace merrowby {

using CheckWords::joinPath;
using CheckWords::MemberPath;

namespace {

// Shared by checkContextMenu and checkSwipe; checkDrag has its own wording.
const QString notInShowUI = QStringLiteral("show_ui cards have no actions");

// Callers pass phrases such as "a swipe action", which read well inside a sentence; this makes
// them fit to open one. The empty check is needed because front() may not be called on an empty
// string.
QString capitalised(const QString& words)
{
    return words.isEmpty() ? words : words.front().toUpper() + words.mid(1);
}

} // namespace

// The text and button checkers are built on the same context that this class reports its own
// findings to.
ActionItemChecker::ActionItemChecker(CheckContext& context) : m_context(context), m_texts(context), m_buttons(context)
{}

// Checks one entry of a context menu or of a swipe side. `what` names the entry in messages, and
// `implicitArgs` are the args the system passes to the action by itself. A value that is no object
// ends the check at once; after that, a fault in one key doesn't keep the other keys from being
// checked.
void ActionItemChecker::checkActionItem(const JSONValue& item, const MemberPath& path, const QStringList& allowed,
                                        const QString& what, const QStringList& implicitArgs,
                                        const BindingContext& context)
{
    const JSONObject* members = item.objectValue();
    if (!members) {
        m_context.wrongType(path,
                            QStringLiteral("an object like { \"label\": \"Delete\", \"icon\": \"trash\", \"on\": "
                                           "\"remove\" }"),
                            item);
        return;
    }
    const auto at = [&](QStringView key) { return MemberPath(path, key); };

    // `allowed` decides only which keys are reported as unknown. The six keys below are looked up
    // and checked whatever it holds.
    m_context.unknownKeys(*members, allowed, path, what);
    static constexpr QStringView keys[] = {u"label", u"icon", u"hue", u"style", u"on", u"args"};
    // The names on the left must stay in the order of `keys`, since the results are matched by
    // position. A key the item lacks gives null.
    const auto [label, icon, hue, style, on, args] = CheckWords::findEach(*members, keys);
    if (label)
        m_texts.checkTextOrBinding(*label, at(u"label"), context);
    else
        m_context.error(at(u"label"), QStringLiteral("missing_key"),
                        capitalised(what)
                            + QStringLiteral(" needs 'label' (VoiceOver reads it, even when only the icon shows)"));
    if (icon)
        m_texts.checkTextOrBinding(*icon, at(u"icon"), context);
    if (hue)
        m_texts.oneOfOrBinding(*hue, Catalogue::hues(), at(u"hue"), context);
    // Unlike hue, style goes through oneOf rather than oneOfOrBinding, with "destructive" as its
    // single listed value.
    if (style) {
        static const QStringList styles{QStringLiteral("destructive")};
        m_context.oneOf(*style, styles, at(u"style"));
    }

    // Nothing further can be checked without an action, and the code below dereferences `on`.
    if (!on) {
        m_context.error(at(u"on"), QStringLiteral("missing_key"),
                        capitalised(what) + QStringLiteral(" needs \"on\": \"<action name>\""),
                        m_context.declared.actionNames);
        return;
    }

    // Only the action half of the button check applies: the item's own keys are checked above.
    ButtonChecker::Click click;
    click.on = on;
    click.args = args;
    // Declared out here because click.args may point at it, so it has to live until checkClick has
    // run.
    JSONValue filledArgs;
    const std::optional<QString> action = on->stringValue();
    // An `on` that isn't text, or that names an undeclared action, skips the filling and reaches
    // checkClick with the args as written.
    if (!implicitArgs.isEmpty() && action && m_context.declared.declaresAction(*action)) {
        // The names gather per action over the whole check: several swipe buttons may run the same
        // action, and checkDrag adds to the same sets. Repeats change nothing.
        std::set<QString>& handed = m_context.implicitArgs[*action];
        handed.insert(implicitArgs.begin(), implicitArgs.end());
        // The system fills these args itself, so the caller is not asked to pass them.
        const QMap<QString, QString>& declared = m_context.declared.argsOf(*action);
        // Works on a copy, so the document's own args stay as written. Missing args, or args of
        // another type, start from an empty object.
        JSONObject filled = args && args->objectValue() ? *args->objectValue() : JSONObject();
        // Only names that the action declares and the item didn't write are added. For an action
        // declaring item and path, with "path" written and item and index handed over, the result
        // holds path and an empty item, but no index.
        for (const QString& name : implicitArgs) {
            if (declared.contains(name) && !filled.contains(name))
                filled.insert(name, JSONValue());
        }
        // When the object is still empty, click.args keeps pointing at what the item wrote, so
        // args of a wrong type still reach checkClick.
        if (!filled.isEmpty()) {
            // Args that are not an object would vanish here without a word.
            if (args && !args->isObject())
                m_context.warning(at(u"args"), QStringLiteral("ignored_args"),
                                  QStringLiteral("'args' is not an object, so it is left out: '") + *action
                                      + QStringLiteral("' gets only the row's item and index. Write \"args\": { … } "
                                                       "to pass more"));
            filledArgs = JSONValue(std::move(filled));
            click.args = &filledArgs;
        }
    }
    m_buttons.checkClick(click, path, context);
}

// Checks the menu as a whole, then each item through checkActionItem. In show_ui the menu itself
// is the error, so its items aren't looked at.
void ActionItemChecker::checkContextMenu(const JSONValue& menu, const MemberPath& path, const BindingContext& context)
{
    if (m_context.showUI) {
        m_context.error(path, QStringLiteral("not_in_show_ui"), notInShowUI);
        return;
    }
    const JSONArray* items = menu.arrayValue();
    if (!items) {
        m_context.wrongType(path,
                            QStringLiteral("an array of items like [{ \"label\": \"Copy link\", \"icon\": \"link\", "
                                           "\"on\": \"copy\" }]"),
                            menu);
        return;
    }
    // A menu that is too long is reported once and its items are still checked, so their own
    // faults show in the same run.
    if (items->empty() || items->size() > size_t(Catalogue::maxContextItems)) {
        m_context.error(path, QStringLiteral("out_of_range"),
                        QStringLiteral("A context menu has 1 to %1 items, not %2")
                            .arg(Catalogue::maxContextItems)
                            .arg(items->size()));
        if (items->empty())
            return;
    }
    // The system hands nothing to these actions, so the implicit args are empty and checkClick
    // sees the args just as written.
    static const QString what = QStringLiteral("a context menu item");
    for (size_t i = 0; i < items->size(); ++i)
        checkActionItem((*items)[i], MemberPath::element(path, i), Catalogue::contextItemKeys(), what, {}, context);
}

// Checks the sides and then each action on them. An unknown side is reported by unknownKeys and
// otherwise passed over, because the loop asks only for the catalogue's sides.
void ActionItemChecker::checkSwipe(const JSONValue& swipe, const MemberPath& path, const BindingContext& context)
{
    if (m_context.showUI) {
        m_context.error(path, QStringLiteral("not_in_show_ui"), notInShowUI);
        return;
    }
    const JSONObject* sides = swipe.objectValue();
    if (!sides) {
        m_context.wrongType(path,
                            QStringLiteral("an object like { \"leading\": [{ \"label\": \"Done\", \"icon\": "
                                           "\"checkmark\", \"on\": \"complete\" }], \"trailing\": [...] }"),
                            swipe);
        return;
    }
    m_context.unknownKeys(*sides, Catalogue::swipeSides(), path, QStringLiteral("swipe"));
    if (sides->isEmpty())
        m_context.error(path, QStringLiteral("missing_key"),
                        QStringLiteral("swipe needs 'leading', 'trailing' or both"), Catalogue::swipeSides());

    // Swipe actions belong to rows, so their bindings are checked as inside a row template. The
    // flag is set on a copy, which leaves the caller's context unchanged.
    BindingContext rows = context;
    rows.inTemplate = true;
    // What a row passes to its swipe actions. The ignored_args warning in checkActionItem names
    // these two in its text, so the two places have to change together.
    static const QStringList handed{QStringLiteral("item"), QStringLiteral("index")};
    static const QString what = QStringLiteral("a swipe action");
    for (const QString& side : Catalogue::swipeSides()) {
        const JSONValue* value = sides->find(side);
        if (!value)
            continue;
        const MemberPath sidePath(path, side);
        const JSONArray* actions = value->arrayValue();
        // Moves on to the next side instead of returning, so a bad "leading" doesn't hide faults
        // in "trailing".
        if (!actions) {
            m_context.wrongType(sidePath, QStringLiteral("an array of up to %1 actions").arg(Catalogue::maxSwipeItems),
                                *value);
            continue;
        }
        if (actions->empty() || actions->size() > size_t(Catalogue::maxSwipeItems))
            m_context.error(sidePath, QStringLiteral("out_of_range"),
                            QStringLiteral("Each side of a swipe has 1 to %1 actions, not %2")
                                .arg(Catalogue::maxSwipeItems)
                                .arg(actions->size()));
        for (size_t j = 0; j < actions->size(); ++j)
            checkActionItem((*actions)[j], MemberPath::element(sidePath, j), Catalogue::swipeItemKeys(), what, handed,
                            rows);
    }
}

// Takes the whole part because drag and on_dragged are checked against each other. Call it for a
// part that has at least one of them: in show_ui it reports an error without looking whether
// either is there.
void ActionItemChecker::checkDrag(const JSONObject& part, const MemberPath& path, const BindingContext& context)
{
    const QString dragPath = MemberPath(path, u"drag");
    const QString draggedPath = MemberPath(path, u"on_dragged");
    const JSONValue* drag = part.find(QStringLiteral("drag"));
    const JSONValue* dragged = part.find(QStringLiteral("on_dragged"));
    if (m_context.showUI) {
        m_context.error(drag ? dragPath : draggedPath, QStringLiteral("not_in_show_ui"),
                        QStringLiteral("show_ui cards can't be dragged from"));
        return;
    }

    if (drag) {
        if (const std::optional<QString> text = drag->stringValue()) {
            // Text without a "$" can't bind anything, so a fixed path such as "/tmp/a.txt" is
            // refused here, while "$item.path" goes on to the binding check.
            if (!text->contains(u'$'))
                m_context.error(dragPath, QStringLiteral("invalid_value"),
                                QStringLiteral("drag binds a file the app made, was given or may read, like "
                                               "\"$item.path\" (or { \"text\": … } for text)"));
            else
                m_texts.checkTextOrBinding(*drag, dragPath, context);
        } else if (const JSONObject* members = drag->objectValue()) {
            const QStringList kinds{QStringLiteral("files"), QStringLiteral("text")};
            m_context.unknownKeys(*members, kinds, dragPath, QStringLiteral("drag"));
            const JSONValue* files = members->find(QStringLiteral("files"));
            const JSONValue* text = members->find(QStringLiteral("text"));
            // With both present it isn't clear which one is meant, so neither value is checked
            // further.
            if (files && text) {
                m_context.error(dragPath, QStringLiteral("invalid_value"),
                                QStringLiteral("drag carries files or text, not both: { \"files\": \"$tray\" } or "
                                               "{ \"text\": \"$item.text\" }"),
                                kinds);
            } else if (files) {
                const QString filesPath = joinPath(dragPath, QStringLiteral("files"));
                const std::optional<QString> bound = files->stringValue();
                // An array written out in place isn't text, so it gets the same error as text
                // without a "$": the list has to come from state.
                if (bound && bound->contains(u'$'))
                    m_texts.checkTextOrBinding(*files, filesPath, context);
                else
                    m_context.error(filesPath, QStringLiteral("invalid_value"),
                                    QStringLiteral("files binds a list of paths (or file objects) in state, like "
                                                   "\"$tray\""));
            } else if (text) {
                // No "$" is asked for here, since fixed words can be dragged as well as bound
                // ones.
                m_texts.checkTextOrBinding(*text, joinPath(dragPath, QStringLiteral("text")), context);
            } else {
                // Reached by an empty object and by one holding only unknown keys, which
                // unknownKeys has already been given.
                m_context.error(dragPath, QStringLiteral("missing_key"),
                                QStringLiteral("drag is a file path like \"$item.path\", { \"files\": \"$tray\" } or "
                                               "{ \"text\": \"$item.text\" }"),
                                kinds);
            }
        } else {
            m_context.wrongType(dragPath, QStringLiteral("text"), *drag);
        }
    }

    // Only the presence of drag counts here, not whether it passed the checks above. Without it,
    // the action's name isn't checked. The name is recorded in implicitArgs only once
    // checkActionName accepts it, because indexing the map would otherwise create an entry for a
    // refused name.
    if (dragged) {
        if (!drag) {
            m_context.error(draggedPath, QStringLiteral("missing_key"),
                            QStringLiteral("on_dragged runs after a drag out, so the part needs \"drag\" too"),
                            QStringList{QStringLiteral("drag")});
        } else if (const std::optional<QString> action = dragged->stringValue()) {
            // The action runs with the dragged row's item; it is passed no args of its own.
            if (m_texts.checkActionName(*action, draggedPath))
                m_context.implicitArgs[*action].insert(QStringLiteral("item"));
        } else {
            m_context.wrongType(draggedPath, QStringLiteral("text"), *dragged);
        }
    }
}
} // namespace merrowby
