// A cell part: one row with a title, the small parts beside it, its marks, its tick box and the
// action a click on the row runs.

#include "core/catalogue/Catalogue.h"
#include "core/text/Unicode.h"
#include "core/validate/CheckButtons_p.h"
#include "core/validate/CheckControls_p.h"
#include "core/validate/CheckImageSources_p.h"
#include "core/validate/CheckParts_p.h"
#include "core/validate/CheckWords_p.h"

namespace merrowby {

using CheckWords::quotedList;

namespace {

// A value that isn't text is treated as an empty string, which doesn't begin with "$", so 3 or
// true gives false.
bool isBindingText(const JSONValue& value)
{
    return value.stringValue().value_or(QString()).startsWith(u'$');
}

} // namespace

// title is the value of the part's "cell" key, while path is that of the whole part. The row
// action comes last because its branch returns early: a check placed after it would be skipped for
// cells with an 'on'. The part's args can serve two actions, the one in 'on' and the one in
// 'on_check', and are then handed to the checks of both.
void ControlChecker::checkCell(PartChecker& parts, const JSONValue& title, const JSONObject& part,
                               const CheckWords::MemberPath& path, int depth, const BindingContext& context)
{
    // Paths joined only for a finding.
    const auto at = [&](QStringView key) { return CheckWords::MemberPath(path, key); };
    m_texts.checkTextOrBinding(title, at(QStringLiteral("cell")), context);
    if (const JSONValue* subtitle = part.find(QStringLiteral("subtitle")))
        m_texts.checkTextOrBinding(*subtitle, at(QStringLiteral("subtitle")), context);

    // Beside the title: one small part, checked where the cell stands.
    for (const QString& key : {QStringLiteral("leading"), QStringLiteral("trailing")}) {
        const JSONValue* side = part.find(key);
        if (!side)
            continue;
        // Null unless the side is an object. Text is tested first, then cells and sections are
        // refused, then other objects are walked as parts; numbers, booleans, null and lists fall
        // through to wrongType.
        const JSONObject* members = side->objectValue();
        if (side->isString()) {
            m_texts.checkTextOrBinding(*side, at(key), context);
        } else if (members
                   && (members->contains(QStringLiteral("cell")) || members->contains(QStringLiteral("section")))) {
            // The refused part isn't walked, so nothing inside it is reported. If it has both
            // keys, the message names the cell.
            m_context.error(
                at(key), QStringLiteral("not_for_this_kind"),
                QStringLiteral("A cell's '") + key
                    + QStringLiteral("' is one small part (an icon, a badge, a button, a row of buttons, a "
                                     "menu, a toggle), not another ")
                    + (members->contains(QStringLiteral("cell")) ? QStringLiteral("cell") : QStringLiteral("section")));
        } else if (members) {
            // The side part keeps the cell's own depth: beside a cell at depth 2 it is checked at
            // depth 2, not 3.
            parts.checkPart(*side, at(key), depth, context);
        } else {
            m_context.wrongType(at(key),
                                key == u"leading"
                                    ? QStringLiteral("an icon name like \"globe\" or one part like { \"avatar\": … }")
                                    : QStringLiteral("text or one part like { \"badge\": … }"),
                                *side);
        }
    }
    if (const JSONValue* status = part.find(QStringLiteral("status")))
        m_texts.oneOfOrBinding(*status, Catalogue::tones(), at(QStringLiteral("status")), context);
    if (const JSONValue* count = part.find(QStringLiteral("count"))) {
        // A binding is text, so "$item.total" takes the text check, as does a plain "12"; the
        // number check gets whatever isn't text.
        if (count->isString())
            m_texts.checkTextOrBinding(*count, at(QStringLiteral("count")), context);
        else
            m_values.checkNumberOrBinding(*count, at(QStringLiteral("count")), context);
    }
    if (const JSONValue* accessory = part.find(QStringLiteral("accessory")))
        m_texts.oneOfOrBinding(*accessory, Catalogue::cellAccessories(), at(QStringLiteral("accessory")), context);
    if (const JSONValue* selected = part.find(QStringLiteral("selected")))
        ImageSourceChecker(m_context).checkSelected(*selected, at(QStringLiteral("selected")), context);
    checkTickBox(part, path, context);

    if (const JSONValue* on = part.find(QStringLiteral("on"))) {
        // A show_ui card gets this one error for its row action. Returning also keeps args and
        // confirm from being reported on top of it.
        if (m_context.showUI) {
            m_context.error(at(QStringLiteral("on")), QStringLiteral("not_in_show_ui"),
                            QStringLiteral("show_ui cards have no actions: use buttons with \"submit\""));
            return;
        }
        // args and confirm are null pointers when the part lacks them. checkClick gets the cell's
        // path rather than that of 'on', as the click spans three keys.
        ButtonChecker::Click action;
        action.on = on;
        action.args = part.find(QStringLiteral("args"));
        action.confirm = part.find(QStringLiteral("confirm"));
        ButtonChecker(m_context).checkClick(action, path, context);
        return;
    }
    // Reached just when the cell has no 'on'. A "confirm" is then an error even beside 'on_check',
    // while "args" is one only without 'on_check'.
    for (const QString& key : {QStringLiteral("args"), QStringLiteral("confirm")}) {
        // Without a row action, the args are the tick's.
        if (key == u"args" && part.contains(QStringLiteral("on_check")))
            continue;
        if (part.contains(key))
            m_context.error(at(key), QStringLiteral("not_for_this_kind"),
                            u'\'' + key
                                + QStringLiteral("' goes with the cell's 'on': the action a click on the row runs"));
    }
}

// Needs 'check' first, then 'on_check', then compares the args with what that action declares, and
// returns as soon as one of the two keys is lacking. The hue and style are checked before that, so
// a bad value is found even in a part without 'check'.
void ControlChecker::checkTickBox(const JSONObject& part, const CheckWords::MemberPath& path,
                                  const BindingContext& context)
{
    const auto at = [&](QStringView key) { return CheckWords::MemberPath(path, key); };
    if (const JSONValue* hue = part.find(QStringLiteral("check_hue"))) {
        // A binding has no fixed value to compare with the hues, so it takes the text check. Other
        // values, text or not, go to oneOf.
        if (isBindingText(*hue))
            m_texts.checkTextOrBinding(*hue, at(QStringLiteral("check_hue")), context);
        else
            m_context.oneOf(*hue, Catalogue::hues(), at(QStringLiteral("check_hue")));
    }
    if (const JSONValue* style = part.find(QStringLiteral("check_style")))
        m_context.oneOf(*style, Catalogue::checkStyles(), at(QStringLiteral("check_style")));

    const JSONValue* check = part.find(QStringLiteral("check"));
    if (!check) {
        for (const QString& key :
             {QStringLiteral("on_check"), QStringLiteral("check_hue"), QStringLiteral("check_style")}) {
            if (part.contains(key))
                m_context.error(at(key), QStringLiteral("missing_key"),
                                u'\'' + key
                                    + QStringLiteral("' goes with 'check': whether the row's tick box is ticked, e.g. "
                                                     "\"check\": \"$item.done\""));
        }
        return;
    }
    // A literal true or false needs no further check; anything else, numbers included, goes to the
    // text check.
    if (!check->isBool())
        m_texts.checkTextOrBinding(*check, at(QStringLiteral("check")), context);

    const CheckWords::MemberPath onCheckPath(path, u"on_check");
    const JSONValue* onCheck = part.find(QStringLiteral("on_check"));
    // show_ui turns the rule round: there 'check' alone is accepted and 'on_check' is the error
    // below. Elsewhere 'check' needs 'on_check'.
    if (!onCheck) {
        if (!m_context.showUI)
            m_context.error(
                onCheckPath, QStringLiteral("missing_key"),
                QStringLiteral("A tick box needs \"on_check\": the action a tick runs with $args.value (true "
                               "or false), e.g. one with an update step"),
                m_context.declared.actionNames);
        return;
    }
    if (m_context.showUI) {
        m_context.error(onCheckPath, QStringLiteral("not_in_show_ui"),
                        QStringLiteral("show_ui cards have no actions: use a checklist"));
        return;
    }
    const std::optional<QString> action = onCheck->stringValue();
    if (!action) {
        m_context.wrongType(onCheckPath, QStringLiteral("text"), *onCheck);
        return;
    }
    // Returning here leaves the name out of implicitArgs and skips the args, which would have no
    // declaration to be compared with.
    if (!m_texts.checkActionName(*action, onCheckPath))
        return;
    // Notes that a tick hands this action an arg called value, which no cell has to write out. The
    // action's entry is made on first use.
    m_context.implicitArgs[*action].insert(QStringLiteral("value"));

    const CheckWords::MemberPath argsPath(path, u"args");
    QStringList given;
    if (const JSONValue* args = part.find(QStringLiteral("args"))) {
        if (const JSONObject* members = args->objectValue()) {
            given.reserve(members->size());
            for (const JSONObject::Member* member : members->byCodePoints()) {
                given.append(member->key);
                m_texts.checkTextsDeep(member->value, CheckWords::MemberPath(argsPath, member->key), context);
            }
        } else {
            // given stays empty in this case, so an action that needs more than value also gets
            // missing_args below.
            m_context.wrongType(argsPath, QStringLiteral("an object"), *args);
        }
    }
    const QMap<QString, QString>& declared = m_context.declared.argsOf(*action);
    const QStringList& declaredNames = m_context.declared.argNames(*action);
    for (const QString& name : given) {
        // A "value" written in args passes if the action declares one; otherwise it is unknown
        // like any other name.
        if (!declared.contains(name))
            m_context.error(CheckWords::MemberPath(argsPath, name), QStringLiteral("unknown_arg"),
                            QStringLiteral("Action '") + *action + QStringLiteral("' (on_check) has no arg '") + name
                                + QStringLiteral("'. Declare it in the action's \"args\", or leave it out"),
                            declaredNames);
    }
    QStringList missing;
    // value is left out because the tick supplies it. With id, list and value declared and id
    // given, missing holds just list, and the message suggests "list": "$item.list".
    for (const QString& name : declaredNames) {
        if (name != u"value" && !given.contains(name))
            missing.append(name);
    }
    if (missing.isEmpty())
        return;
    // One error covers all the missing names, placed at args even when the part has none. front()
    // relies on the test for an empty list above.
    const QString& first = missing.front();
    m_context.error(argsPath, QStringLiteral("missing_args"),
                    QStringLiteral("A tick runs '") + *action + QStringLiteral("' with $args.value, but it also needs ")
                        + quotedList(missing) + QStringLiteral(", e.g. \"args\": { \"") + first
                        + QStringLiteral("\": \"$item.") + first + QStringLiteral("\" }"),
                    missing);
}
} // namespace merrowby
