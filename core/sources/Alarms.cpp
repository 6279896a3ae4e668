/*
 * Turns a document's "alarms" into dated timer ends and picks the ones to arm. ends() evaluates
 * each alarm's "at" in the given scope: a list gives one end per item that can be dated by the
 * alarm's "time", and anything else gives a single end. It returns them sorted by moment, and
 * armed() relies on that order, since it takes from the front until it is full. Alarms without a
 * text action or an "at" are left out silently.
 */
#include "core/sources/Alarms.h"

#include "core/expr/Bindings.h"
#include "core/time/TimeMath.h"
#include "core/time/TimeZones.h"

#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <map>

namespace merrowby {

namespace Alarms {

const QStringList& keys()
{
    static const QStringList names{"at", "time", "before", "action"};
    return names;
}

namespace {

JSONValue evaluated(const JSONValue& value, const Scope& scope)
{
    if (const auto text = value.stringValue())
        return Bindings::evaluate(*text, scope);
    return value;
}

// Whole seconds, halves away from zero.
double roundedSeconds(Instant at)
{
    return std::round(at);
}

} // namespace

std::vector<Timers::End> ends(const JSONValue& document, const Scope& scope, QStringList* undated)
{
    std::vector<Timers::End> out;
    const JSONValue* alarms = document.member(QStringLiteral("alarms"));
    if (!alarms || !alarms->objectValue())
        return out;
    // By name, whatever order the document wrote them in.
    std::map<QString, const JSONValue*> named;
    for (const JSONObject::Member& member : *alarms->objectValue())
        named.emplace(member.key, &member.value);
    const QTimeZone zone = TimeZones::system();
    for (const auto& [name, value] : named) {
        const JSONObject* alarm = value->objectValue();
        if (!alarm || alarm->isEmpty())
            continue;
        const JSONValue* action = alarm->find(QStringLiteral("action"));
        const JSONValue* at = alarm->find(QStringLiteral("at"));
        if (!action || !action->isString() || !at)
            continue;
        const JSONValue* beforeValue = alarm->find(QStringLiteral("before"));
        const std::optional<double> lead = beforeValue ? beforeValue->numberValue() : std::nullopt;
        // A missing, non-numeric or negative lead counts as 0, so an end never falls after its
        // date.
        const double before = lead && *lead >= 0 ? *lead : 0;
        const JSONValue when = evaluated(*at, scope);
        const QString label = QStringLiteral("alarm:") + name;
        if (const JSONArray* items = when.arrayValue()) {
            const JSONValue* time = alarm->find(QStringLiteral("time"));
            if (!time)
                continue;
            for (std::size_t index = 0; index < items->size(); ++index) {
                const JSONValue& item = items->at(index);
                const Scope itemScope =
                    scope.with(JSONObject{{QStringLiteral("item"), item}, {QStringLiteral("index"), double(index)}});
                const std::optional<Instant> date = TimeMath::date(evaluated(*time, itemScope), zone);
                if (!date)
                    continue;
                const JSONValue* id = item.member(QStringLiteral("id"));
                // The identity keeps the ends of one alarm apart. For an alarm "tea", an item with
                // the id "x" gives "alarm:tea:x"; one without an id, dated 1000.7, gives
                // "alarm:tea:1000".
                const QString identity = item.isObject() && id && !id->isNull()
                                             ? id->plainText()
                                             : QString::number(qint64(std::trunc(*date)));
                out.push_back(Timers::End{
                    *action->stringValue(), *date - before,
                    JSONObject{{QStringLiteral("time"), roundedSeconds(*date)}, {QStringLiteral("item"), item}},
                    label + u':' + identity, catchUp});
            }
            continue;
        }
        const std::optional<Instant> date = TimeMath::date(when, zone);
        if (!date) {
            // Only a single alarm is reported here; list items without a date are skipped without
            // a word.
            if (undated)
                undated->append(name);
            continue;
        }
        // The end comes due early by the lead, but the action still gets the date itself: date
        // 1000 with before 60 gives an end at 940 and a time of 1000.
        out.push_back(Timers::End{*action->stringValue(), *date - before,
                                  JSONObject{{QStringLiteral("time"), roundedSeconds(*date)}}, label, catchUp});
    }
    std::stable_sort(out.begin(), out.end(), [](const Timers::End& a, const Timers::End& b) { return a.at < b.at; });
    return out;
}

Armed armed(const std::vector<Timers::End>& ends, Instant now)
{
    Armed out;
    for (const Timers::End& end : ends) {
        // An end less than catchUp seconds past still counts; one exactly that old is out.
        if (!(end.at > now - catchUp))
            continue;
        // Counts each end that passes, also those beyond maxArmed, so live can exceed the number
        // of ends returned.
        ++out.live;
        if (int(out.ends.size()) < maxArmed)
            out.ends.push_back(end);
    }
    return out;
}

} // namespace Alarms
} // namespace merrowby
