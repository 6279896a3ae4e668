// The action a countdown timer runs when it reaches zero.

#include "core/text/Unicode.h"
#include "core/validate/CheckValues_p.h"
#include "core/validate/CheckWords_p.h"

namespace merrowby {

// Checks the action a timer runs at zero. Only show_ui ends the check at once; a wrong mode or a
// place inside a template is reported and the check goes on, so one key can gather several
// findings. The action name has to be accepted before its arguments are looked up.
void ValueChecker::checkOnEnd(const JSONValue& value, const QString& path, const JSONObject& timer, bool inTemplate)
{
    if (m_context.showUI) {
        m_context.error(path, QStringLiteral("not_in_show_ui"), QStringLiteral("show_ui cards have no actions"));
        return;
    }
    // A timer with no mode fails too, since a missing text is never equal to "until".
    if (timer.value(QStringLiteral("mode")).stringValue() != QStringLiteral("until"))
        m_context.error(path, QStringLiteral("invalid_value"),
                        QStringLiteral("'on_end' runs when a countdown reaches zero, so it needs \"mode\": \"until\""),
                        QStringList{QStringLiteral("until")});
    // Every row would run it at once.
    if (inTemplate)
        m_context.error(path, QStringLiteral("invalid_value"),
                        QStringLiteral("A timer inside a list template can't have 'on_end' (each row would run it). "
                                       "Put one timer with 'on_end' outside the list, bound to the time that "
                                       "matters, like \"$next.at\""));
    const std::optional<QString> action = value.stringValue();
    if (!action) {
        m_context.wrongType(path, QStringLiteral("text"), value);
        return;
    }
    if (!m_texts.checkActionName(*action, path))
        return;
    // Nothing is handed over at zero, not even a value as with on_change, so a single declared
    // argument is enough for missing_args, and the finding lists them all.
    const QStringList& args = m_context.declared.argNames(*action);
    if (args.isEmpty())
        return;
    m_context.error(path, QStringLiteral("missing_args"),
                    QStringLiteral("on_end runs '") + *action + QStringLiteral("' with no args, but it needs ")
                        + CheckWords::quotedList(args) + QStringLiteral(". Have the action read state instead"),
                    args);
}
} // namespace merrowby
