// Section, list and menu parts.

#include "core/catalogue/Catalogue.h"
#include "core/text/Unicode.h"
#include "core/validate/CheckActionItems_p.h"
#include "core/validate/CheckButtons_p.h"
#include "core/validate/CheckGroupParts_p.h"
#include "core/validate/CheckLayout_p.h"
#include "core/validate/CheckParts_p.h"
#include "core/validate/CheckWords_p.h"

namespace merrowby {

using CheckWords::didYouMean;

// The three checkers are built from m_context, so it must be declared before them in the class:
// members are initialised in declaration order, whatever the order here.
GroupPartChecker::GroupPartChecker(PartChecker& parts)
    : m_parts(parts),
      m_context(parts.context()),
      m_texts(m_context),
      m_values(m_context),
      m_binds(m_context)
{}

void GroupPartChecker::checkSection(const JSONValue& main, const JSONObject& part, const CheckWords::MemberPath& path,
                                    int depth, const BindingContext& context)
{
    const auto at = [&](QStringView key) { return CheckWords::MemberPath(path, key); };
    m_texts.checkTextOrBinding(main, at(u"section"), context);
    const int inner = depth + 1;
    // Reported once at 'children' and not for each child, and the children are still walked so
    // that their own errors show. If the limit were 3, a section at depth 2 would pass with
    // children at 3, while one at depth 3 would have children at 4 and fail.
    if (inner > Catalogue::maxContainerDepth)
        LayoutChecker::tooDeep(m_context, at(u"children"));
    if (const JSONValue* children = part.find(QStringLiteral("children"))) {
        if (const JSONArray* elements =
                m_context.array(*children, at(u"children"), QStringLiteral("an array of parts")))
            for (size_t i = 0; i < elements->size(); ++i)
                m_parts.checkPart((*elements)[i], CheckWords::MemberPath::element(at(u"children"), i), inner, context);
    } else {
        m_context.error(at(u"children"), QStringLiteral("missing_key"),
                        QStringLiteral("A section needs 'children': an array of parts"));
    }
    const JSONValue* collapsible = part.find(QStringLiteral("collapsible"));
    if (collapsible)
        m_context.boolean(*collapsible, at(u"collapsible"));
    if (const JSONValue* collapsed = part.find(QStringLiteral("collapsed"))) {
        // A literal boolean needs no further check; any other value has to pass as text or a
        // binding, so the starting state can come from data.
        if (!collapsed->isBool())
            m_texts.checkTextOrBinding(*collapsed, at(u"collapsed"), context);
        // 'collapsible' must be a literal true. Missing, false or of another type, it makes
        // 'collapsed' an error, even when 'collapsed' itself is valid.
        if (!collapsible || collapsible->boolValue() != true)
            m_context.error(at(u"collapsed"), QStringLiteral("not_for_this_kind"),
                            QStringLiteral("'collapsed' needs \"collapsible\": true"));
    }
    // A single part and not an array, counted at the same depth as the children.
    if (const JSONValue* trailing = part.find(QStringLiteral("trailing")))
        m_parts.checkPart(*trailing, at(u"trailing"), inner, context);
}

void GroupPartChecker::checkListPart(const JSONValue& main, const JSONObject& part, const CheckWords::MemberPath& path,
                                     int depth, const BindingContext& context)
{
    const auto at = [&](QStringView key) { return CheckWords::MemberPath(path, key); };
    // The list is read once, outside its rows, so it gets the outer context; the row context made
    // further down is for 'group' and 'item'.
    m_values.checkListValue(main, at(u"list"), context);
    if (const JSONValue* limit = part.find(QStringLiteral("limit")))
        m_context.number(*limit, at(u"limit"), 1, maxListRows, true);
    if (const JSONValue* empty = part.find(QStringLiteral("empty")))
        m_texts.checkTextOrBinding(*empty, at(u"empty"), context);
    if (const JSONValue* scroll = part.find(QStringLiteral("scroll")))
        m_context.oneOf(*scroll, {QStringLiteral("end")}, at(u"scroll"));
    if (const JSONValue* height = part.find(QStringLiteral("height")))
        m_context.oneOf(*height, {QStringLiteral("fill")}, at(u"height"));
    if (const JSONValue* style = part.find(QStringLiteral("style")))
        m_context.oneOf(*style, Catalogue::listStyles(), at(u"style"));
    if (const JSONValue* swipe = part.find(QStringLiteral("swipe")))
        ActionItemChecker(m_context).checkSwipe(*swipe, at(u"swipe"), context);
    checkList(part, path);
    if (const JSONValue* refresh = part.find(QStringLiteral("refresh"))) {
        // Tested before the name is read, so a card gets this one error whatever 'refresh' holds.
        // Otherwise the name is looked up only if it is text.
        if (m_context.showUI) {
            m_context.error(at(u"refresh"), QStringLiteral("not_in_show_ui"),
                            QStringLiteral("show_ui cards have no sources"));
        } else if (const std::optional<QString> name = m_context.text(*refresh, at(u"refresh"));
                   name && !m_context.declared.sourceNames.count(*name)) {
            // In ascending order, so that of two names equally near the same one is suggested.
            const std::set<QString>& declared = m_context.declared.sourceNames;
            // The set orders by UTF-16 code units, which differs from code point order beyond the
            // basic plane: U+1F600 is stored from 0xD83D on and so precedes U+FF5E in the set, but
            // follows it here.
            const QStringList sources = Unicode::sortedByCodePoints(QStringList(declared.begin(), declared.end()));
            m_context.error(at(u"refresh"), QStringLiteral("unknown_source"),
                            QStringLiteral("Source '") + *name + QStringLiteral("' doesn't exist.")
                                + didYouMean(*name, sources),
                            sources);
        }
    }
    // A copy marked as a template, because 'group' and 'item' are evaluated for each row and may
    // use $item. The caller's context stays as it was.
    BindingContext row = context;
    row.inTemplate = true;
    if (const JSONValue* group = part.find(QStringLiteral("group")))
        m_texts.checkTextOrBinding(*group, at(u"group"), row);
    const JSONValue* item = part.find(QStringLiteral("item"));
    if (!item) {
        m_context.error(at(u"item"), QStringLiteral("missing_key"),
                        QStringLiteral("A list needs 'item': a part template using $item, e.g. \"item\": { \"text\": "
                                       "\"$item.name\" }"));
        return;
    }
    // The item counts as a level of its own, as a section's children do: a list at depth 1 has its
    // item at depth 2. Going over the limit is reported, yet the item is still checked.
    const int inner = depth + 1;
    if (inner > Catalogue::maxContainerDepth)
        LayoutChecker::tooDeep(m_context, at(u"item"));
    m_parts.checkPart(*item, at(u"item"), inner, row);
}

void GroupPartChecker::checkMenu(const JSONValue& main, const JSONObject& part, const CheckWords::MemberPath& path,
                                 const BindingContext& context)
{
    const auto at = [&](QStringView key) { return CheckWords::MemberPath(path, key); };
    m_texts.checkTextOrBinding(main, at(u"menu"), context);
    // The menu is refused as a whole in a card, so nothing after its label is checked there.
    if (m_context.showUI) {
        m_context.error(path, QStringLiteral("not_in_show_ui"),
                        QStringLiteral("show_ui cards have no actions: use buttons with \"submit\""));
        return;
    }
    static const QString optionalTexts[] = {QStringLiteral("icon"), QStringLiteral("disabled")};
    for (const QString& key : optionalTexts) {
        if (const JSONValue* value = part.find(key))
            m_texts.checkTextOrBinding(*value, at(key), context);
    }
    ButtonChecker buttons(m_context);
    buttons.checkButtonLayout(part, path);
    // With its own "on" the menu is a split button whose main half runs that action.
    if (const JSONValue* on = part.find(QStringLiteral("on"))) {
        // The click borrows pointers into the part, and 'args' is null when the key is absent, so
        // it must not outlive the part.
        ButtonChecker::Click own;
        own.on = on;
        own.args = part.find(QStringLiteral("args"));
        buttons.checkClick(own, path, context);
    } else if (part.contains(QStringLiteral("args"))) {
        m_context.error(at(u"args"), QStringLiteral("not_for_this_kind"),
                        QStringLiteral("'args' go with the menu's own 'on' (a split button). Each item has its own "
                                       "'args'"));
    }
    const JSONValue* items = part.find(QStringLiteral("items"));
    const JSONValue* item = part.find(QStringLiteral("item"));
    if (!items) {
        m_context.error(at(u"items"), QStringLiteral("missing_key"),
                        QStringLiteral("A menu needs 'items': [{ \"label\": \"Copy\", \"on\": \"copy\" }], or a list "
                                       "binding with an 'item' template"));
        return;
    }
    // The form of 'items' decides the rest: an array holds the written items, and anything else is
    // taken as a list binding that needs an 'item' template.
    const JSONArray* written = items->arrayValue();
    if (!written) {
        m_values.checkListValue(*items, at(u"items"), context);
        if (item) {
            // The template is filled in for each element of the list, so $item is allowed in it,
            // as in a list's rows.
            BindingContext row = context;
            row.inTemplate = true;
            buttons.checkMenuItem(*item, at(u"item"), row);
        } else {
            m_context.error(at(u"item"), QStringLiteral("missing_key"),
                            QStringLiteral("With a list binding in 'items', a menu needs 'item': { \"label\": "
                                           "\"$item.name\", \"on\": \"open\", \"args\": { … } }"));
        }
        return;
    }
    // A stray 'item' is reported without stopping, so the written items are still checked.
    if (item)
        m_context.error(at(u"item"), QStringLiteral("not_for_this_kind"),
                        QStringLiteral("'item' goes with a list binding in 'items', not an array"));
    // Written items get the menu's own context unchanged: they have no $item of their own, but in
    // a menu inside a list row they can use that row's.
    for (size_t i = 0; i < written->size(); ++i)
        buttons.checkMenuItem((*written)[i], CheckWords::MemberPath::element(at(u"items"), i), context);
}
} // namespace merrowby
