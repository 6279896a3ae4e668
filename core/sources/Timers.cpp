#include "core/sources/Timers.h"

#include "core/catalogue/Catalogue.h"
#include "core/expr/Bindings.h"
#include "core/platform/Platforms.h"
#include "core/time/TimeMath.h"
#include "core/time/TimeZones.h"

#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace merrowby {

namespace Timers {

QString End::key() const
{
    const double whole = std::trunc(at);
    return alarm.value_or(action) + u'@' + QString::number(qint64(whole));
}

namespace {

JSONValue evaluated(const JSONValue& value, const Scope& scope)
{
    if (const auto text = value.stringValue())
        return Bindings::evaluate(*text, scope);
    return value;
}

void walk(const JSONValue& part, const Scope& scope, std::vector<End>& out);

void walkEach(const JSONValue* list, const Scope& scope, std::vector<End>& out)
{
    if (!list || !list->arrayValue())
        return;
    for (const JSONValue& child : *list->arrayValue())
        walk(child, scope, out);
}

void walk(const JSONValue& part, const Scope& scope, std::vector<End>& out)
{
    const JSONObject* object = part.objectValue();
    if (!object)
        return;
    if (const JSONValue* platforms = object->find(QStringLiteral("platforms")); platforms && platforms->arrayValue()) {
        const JSONArray& list = *platforms->arrayValue();
        const bool forMac = std::any_of(list.begin(), list.end(),
                                        [](const JSONValue& p) { return p.stringValue() == Platforms::macos; });
        if (!forMac)
            return;
    }
    if (const JSONValue* when = object->find(QStringLiteral("when")); when && when->isString()) {
        if (!evaluated(*when, scope).isTruthy())
            return;
    }
    const JSONValue* timer = object->find(QStringLiteral("timer"));
    const JSONValue* onEnd = object->find(QStringLiteral("on_end"));
    const JSONValue* mode = object->find(QStringLiteral("mode"));
    if (timer && onEnd && onEnd->isString() && mode && mode->stringValue() == QStringLiteral("until")) {
        if (const auto at = TimeMath::date(evaluated(*timer, scope), TimeZones::system()))
            out.push_back(End{*onEnd->stringValue(), *at, {}, std::nullopt, catchUp});
    }
    for (const QString& container : Catalogue::containers())
        walkEach(object->find(container), scope, out);
    walkEach(object->find(QStringLiteral("children")), scope, out);
    for (const JSONValue& child : Catalogue::tabChildren(*object))
        walk(child, scope, out);
    if (const JSONValue* leading = object->find(QStringLiteral("leading")))
        walk(*leading, scope, out);
    if (const JSONValue* trailing = object->find(QStringLiteral("trailing")))
        walk(*trailing, scope, out);
}

} // namespace

std::vector<End> ends(const JSONValue& document, const Scope& scope)
{
    std::vector<End> out;
    const JSONValue* cards = document.member(QStringLiteral("cards"));
    if (!cards || !cards->arrayValue())
        return out;
    for (const JSONValue& card : *cards->arrayValue()) {
        if (!card.isObject())
            continue;
        if (const JSONValue* layout = card.member(QStringLiteral("layout")))
            walk(*layout, scope, out);
        if (const JSONValue* footer = card.member(QStringLiteral("footer")))
            walk(*footer, scope, out);
    }
    return out;
}

std::optional<End> next(const std::vector<End>& ends, Instant after, const QSet<QString>& done)
{
    const End* best = nullptr;
    for (const End& end : ends) {
        if (!(end.at > after) || done.contains(end.key()))
            continue;
        if (!best || end.at < best->at)
            best = &end;
    }
    if (!best)
        return std::nullopt;
    return *best;
}

std::vector<End> missed(const std::vector<End>& ends, std::optional<Instant> since, Instant now,
                        const QSet<QString>& done)
{
    std::vector<End> out;
    if (!since)
        return out;
    for (const End& end : ends) {
        const double from = std::max(*since, now - end.catchUp);
        if (from < end.at && end.at <= now && !done.contains(end.key()))
            out.push_back(end);
    }
    std::stable_sort(out.begin(), out.end(), [](const End& a, const End& b) { return a.at < b.at; });
    return out;
}

std::vector<End> skipped(const std::vector<End>& ends, std::optional<Instant> since, Instant now,
                         const QSet<QString>& done)
{
    std::vector<End> out;
    if (!since)
        return out;
    for (const End& end : ends) {
        if (*since < end.at && end.at <= now - end.catchUp && !done.contains(end.key()))
            out.push_back(end);
    }
    return out;
}

double wait(Instant until, Instant now)
{
    const double seconds = until - now;
    if (std::isnan(seconds))
        return 0;
    return std::clamp(seconds, 0.0, longestWait);
}

} // namespace Timers
} // namespace merrowby
