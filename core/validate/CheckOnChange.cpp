// The action a part runs when its value changes (fields, canvases).

#include "core/text/Unicode.h"
#include "core/validate/CheckValues_p.h"
#include "core/validate/CheckWords_p.h"

namespace merrowby {

// Checks the action that a change of value runs, and that the action can do with just the new
// value and the previous one. A show_ui card, a value that isn't text or a refused action name
// ends the check early. A finding about confirm does not, so the arguments are still looked at
// after it.
void ValueChecker::checkOnChange(const JSONValue& value, const QString& path, const JSONObject& part)
{
    if (m_context.showUI) {
        m_context.error(path, QStringLiteral("not_in_show_ui"),
                        QStringLiteral("show_ui fields can't run actions: use a button with \"submit\""));
        return;
    }
    const std::optional<QString> action = m_context.text(value, path);
    if (!action || !m_texts.checkActionName(*action, path))
        return;
    // bind is tested before live, so a field with both gets one finding. A field that uses value
    // and isn't live may run a confirmed action.
    if (m_context.declared.confirmedActions.count(*action)) {
        if (part.contains(QStringLiteral("bind")))
            m_context.error(path, QStringLiteral("confirm_on_change"),
                            u'\'' + *action
                                + QStringLiteral("' has 'confirm', but this field writes its state key before the user "
                                                 "could answer. Use 'value' (it shows the real value again if they "
                                                 "say no), or a button for the confirmed step"));
        else if (part.value(QStringLiteral("live")).boolValue() == true)
            m_context.error(path, QStringLiteral("confirm_on_change"),
                            u'\'' + *action
                                + QStringLiteral("' has 'confirm', which would ask on every step of a live slider. "
                                                 "Drop 'live' or the confirm"));
    }
    // The set belongs to the action, not to this field, so names added by other parts that run the
    // same action stay in it.
    std::set<QString>& implicit = m_context.implicitArgs[*action];
    implicit.insert(QStringLiteral("value"));
    implicit.insert(QStringLiteral("previous"));
    QStringList others;
    // An action that declares value and unit leaves unit in others and fails. One that declares
    // only value passes, as it needn't take previous.
    for (const QString& arg : m_context.declared.actionArgs.value(*action).keys()) {
        if (arg != QStringLiteral("value") && arg != QStringLiteral("previous"))
            others.append(arg);
    }
    if (others.isEmpty())
        return;
    // Sorted so that the message and the attached list name the arguments in the same fixed order.
    others = Unicode::sortedByCodePoints(others);
    m_context.error(path, QStringLiteral("missing_args"),
                    QStringLiteral("on_change runs '") + *action
                        + QStringLiteral("' with only $args.value and $args.previous, but it also needs ")
                        + CheckWords::quotedList(others) + QStringLiteral(". Read other values from state instead"),
                    others);
}
} // namespace merrowby
