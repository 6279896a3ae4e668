#include "core/sources/Alarms.h"
#include "core/store/SyncedState.h"
#include "core/text/Unicode.h"
#include "core/time/TimeMath.h"
#include "core/time/TimeZones.h"
#include "core/validate/CheckAlarms_p.h"
#include "core/validate/CheckWords_p.h"

#include <algorithm>

namespace merrowby {

using CheckWords::isName;
using CheckWords::joinPath;

namespace {

const QString alarmExample =
    QStringLiteral("{ \"at\": \"$events\", \"time\": \"$item.start\", \"before\": 120, \"action\": \"warn\" }");

// The state key a text starting with "$" reads: the letters, digits, '_' and '-' after the "$".
QString rootAfterDollar(const QString& text)
{
    qsizetype end = 1;
    while (end < text.size()) {
        const char32_t c = Unicode::codePointAt(text, end);
        if (!(Unicode::isAlphabetic(c) || Unicode::hasNumericType(c) || c == U'_' || c == U'-'))
            break;
        end += c > 0xFFFF ? 2 : 1;
    }
    return text.mid(1, end - 1);
}

} // namespace

AlarmChecker::AlarmChecker(CheckContext& context) : m_context(context), m_texts(context) {}

void AlarmChecker::checkAlarms(const JSONValue& alarms)
{
    const JSONObject* members =
        m_context.object(alarms, QStringLiteral("alarms"),
                         QStringLiteral("alarms like { \"heads_up\": ") + alarmExample + QStringLiteral(" }"));
    if (!members)
        return;
    for (const JSONObject::Member* member : members->byCodePoints()) {
        const QString& name = member->key;
        const QString path = joinPath(QStringLiteral("alarms"), name);
        if (!isName(name))
            m_context.error(path, QStringLiteral("invalid_name"),
                            QStringLiteral("Alarm names are letters, digits, '_' and '-' (at most 40), like "
                                           "\"heads_up\""));
        const JSONObject* alarm = m_context.object(member->value, path, alarmExample);
        if (!alarm)
            continue;
        m_context.unknownKeys(*alarm, Alarms::keys(), path, QStringLiteral("an alarm"));
        m_context.requireKeys(*alarm, {QStringLiteral("at"), QStringLiteral("action")}, path,
                              QStringLiteral("an alarm"));

        if (const JSONValue* at = alarm->find(QStringLiteral("at"))) {
            const QString atPath = joinPath(path, QStringLiteral("at"));
            const std::optional<QString> text = at->stringValue();
            bool readable = at->isNumber();
            if (text && text->contains(u'$')) {
                readable = true;
                m_texts.checkTextOrBinding(*at, atPath, {});
                // A list of items has no one time: each item's time comes from "time".
                if (text->startsWith(u'$') && !alarm->contains(QStringLiteral("time"))
                    && m_context.declared.stateTypes.value(rootAfterDollar(*text)) == QStringLiteral("list"))
                    m_context.error(joinPath(path, QStringLiteral("time")), QStringLiteral("missing_key"),
                                    QStringLiteral("'at' is a list, so the alarm needs 'time': each item's time, "
                                                   "like \"$item.start\""),
                                    QStringList{QStringLiteral("$item.start")});
            } else if (text) {
                readable = TimeMath::date(*at, TimeZones::system()).has_value();
            }
            if (!readable)
                m_context.error(atPath, QStringLiteral("wrong_type"),
                                QStringLiteral("'at' is a binding to a time or a list (like \"$ends_at\" or "
                                               "\"$events\"), unix seconds, or ISO text like "
                                               "\"2026-12-01T09:00:00Z\""),
                                QStringList{QStringLiteral("$ends_at"), QStringLiteral("$events")});
        }

        if (const JSONValue* time = alarm->find(QStringLiteral("time"))) {
            const QString timePath = joinPath(path, QStringLiteral("time"));
            BindingContext eachItem;
            eachItem.inTemplate = true; // $item and $index are each listed item
            if (time->isString())
                m_texts.checkTextOrBinding(*time, timePath, eachItem);
            else
                m_context.wrongType(timePath, QStringLiteral("text"), *time);
        }

        if (const JSONValue* before = alarm->find(QStringLiteral("before")))
            m_context.number(*before, joinPath(path, QStringLiteral("before")), 0, Alarms::maxBefore);

        if (const JSONValue* action = alarm->find(QStringLiteral("action"))) {
            const QString actionPath = joinPath(path, QStringLiteral("action"));
            const std::optional<QString> actionName = m_context.text(*action, actionPath);
            if (!actionName || !m_texts.checkActionName(*actionName, actionPath))
                continue;
            std::set<QString>& implicit = m_context.implicitArgs[*actionName];
            implicit.insert(QStringLiteral("time"));
            implicit.insert(QStringLiteral("item"));
            QStringList others;
            for (const QString& arg : m_context.declared.actionArgs.value(*actionName).keys()) {
                if (arg != QStringLiteral("time") && arg != QStringLiteral("item"))
                    others.append(arg);
            }
            if (!others.isEmpty())
                m_context.error(actionPath, QStringLiteral("action_needs_args"),
                                QStringLiteral("Action '") + *actionName + QStringLiteral("' takes args (")
                                    + Unicode::sortedByCodePoints(others).join(QStringLiteral(", "))
                                    + QStringLiteral("), but an alarm only gives it $args.time and $args.item"));
        }
    }
}

void AlarmChecker::checkSync(const JSONObject& document, bool syncNever)
{
    const JSONValue* stateValue = document.find(QStringLiteral("state"));
    const JSONObject* state = stateValue ? stateValue->objectValue() : nullptr;
    const JSONValue* sourcesValue = document.find(QStringLiteral("sources"));
    const JSONObject* sources = sourcesValue ? sourcesValue->objectValue() : nullptr;

    QStringList synced;
    if (state) {
        for (const JSONObject::Member* declaration : state->byCodePoints()) {
            const JSONValue* sync = declaration->value.member(QStringLiteral("sync"));
            if (sync && sync->boolValue() == true)
                synced.append(declaration->key);
        }
    }
    for (const QString& key : synced) {
        const QString path = QStringLiteral("state.") + key + QStringLiteral(".sync");
        if (syncNever)
            m_context.error(path, QStringLiteral("sync_never"),
                            QStringLiteral("This app says \"sync\": \"never\", so its state can't sync to other "
                                           "devices. Remove \"sync\": true from '")
                                + key + QStringLiteral("', or the top-level \"sync\" line"),
                            QStringList{QStringLiteral("false")});
        const bool drawn = std::any_of(m_context.canvasBinds.begin(), m_context.canvasBinds.end(),
                                       [&](const CheckContext::CanvasBind& bind) { return bind.key == key; });
        if (drawn)
            m_context.error(path, QStringLiteral("sync_canvas"),
                            u'\'' + key
                                + QStringLiteral("' is a canvas's drawing, whose files stay on this device, so it "
                                                 "can't sync. Send the picture with { \"send\": …, \"file\": \"$")
                                + key + QStringLiteral(".path\" } instead"));
        if (sources && sources->contains(key))
            m_context.error(path, QStringLiteral("sync_source"),
                            u'\'' + key
                                + QStringLiteral("' is filled by a source, which runs on each device by itself, so "
                                                 "it can't sync. Sync a key an action sets instead (like \"set\": "
                                                 "{ \"saved\": \"$")
                                + key + QStringLiteral("\" })"));
    }
    if (synced.size() > SyncedState::maxKeys)
        m_context.error(QStringLiteral("state"), QStringLiteral("too_many_synced"),
                        QStringLiteral("%1 state keys have \"sync\": true; at most %2. Keep related values "
                                       "together in one object or list key")
                            .arg(synced.size())
                            .arg(SyncedState::maxKeys));

    const JSONValue* onSync = document.find(QStringLiteral("on_sync"));
    if (!onSync)
        return;
    const QString path = QStringLiteral("on_sync");
    const std::optional<QString> action = m_context.text(*onSync, path);
    if (!action)
        return;
    if (synced.isEmpty())
        m_context.error(path, QStringLiteral("on_sync_unused"),
                        QStringLiteral("'on_sync' runs when synced state arrives from another device, but no "
                                       "state key has \"sync\": true. Mark the keys to keep the same on every "
                                       "device, like \"cities\": { \"type\": \"list\", \"sync\": true }"));
    if (m_texts.checkActionName(*action, path)) {
        std::set<QString>& implicit = m_context.implicitArgs[*action];
        for (const char* arg : {"keys", "previous", "from", "replay"})
            implicit.insert(QString::fromLatin1(arg));
    }
}
} // namespace merrowby
