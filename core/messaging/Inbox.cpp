/*
 * Reads the inboxes and loopback ports that a document's sources declare, and turns a posted body
 * into the source's next value. A request is first judged by its method and headers; an event's
 * body is then parsed, narrowed by the source's "select" and either replaces the value or joins a
 * list of recent ones. The last part builds the shell command and the configuration through which
 * hooks post events. Apart from the rate limiter, which keeps its recent times, the functions work
 * only from their arguments.
 */
#include "core/messaging/Inbox.h"

#include "core/catalogue/Catalogue.h"
#include "core/expr/Bindings.h"
#include "core/messaging/LoopbackProof.h"
#include "core/network/Parse.h"
#include "core/permissions/Permission.h"
#include "core/platform/Platforms.h"
#include "core/text/Unicode.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace merrowby {

namespace Inbox {

namespace {

using Platforms::macos;

// The document's sources that run on the platform.
JSONObject sourcesOn(const JSONValue& document, const QString& platform)
{
    // Missing sources, or sources that aren't an object, give an empty object, so the callers'
    // loops simply find nothing.
    const JSONValue* sources = document.member(QStringLiteral("sources"));
    const JSONObject* all = sources ? sources->objectValue() : nullptr;
    return all ? Platforms::only(*all, platform) : JSONObject();
}

bool isNonEmptyObject(const JSONValue& value)
{
    const JSONObject* object = value.objectValue();
    return object && !object->isEmpty();
}

// Plain QString comparison goes by UTF-16 units and would put characters beyond U+FFFF before
// those from U+E000 to U+FFFF; comparing code points puts them after.
bool lessByCodePoints(const QString& a, const QString& b)
{
    return Unicode::compareCodePoints(a, b) < 0;
}

// The loopback rule for a "host" header's value.
bool isLoopbackHost(const QString& value)
{
    QString host = value.trimmed().toLower();
    if (host.startsWith(u'[')) {
        const qsizetype close = host.indexOf(u']');
        if (close < 0)
            return false;
        // Only a port may follow the bracket: "[::1]:8080" goes on as "::1", while "[::1]x" is
        // refused.
        const QStringView rest = QStringView(host).mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(u':'))
                return false;
            // Number characters by code point, so digits beyond the first plane count too.
            for (const char32_t c : rest.mid(1).toUcs4())
                if (!QChar::isNumber(c))
                    return false;
        }
        host = host.mid(1, close - 1);
    } else if (const qsizetype colon = host.indexOf(u':'); colon >= 0) {
        // Cuts at the first colon, so "localhost:8080" becomes "localhost". An IPv6 address
        // without brackets is cut short too: "::1" becomes empty and is refused.
        host = host.left(colon);
    }
    // One trailing dot marks a fully qualified name, so "localhost." counts as "localhost".
    if (host.endsWith(u'.'))
        host.chop(1);
    return loopbackNames().contains(host);
}

// The single-quoted shell word for a text: each quote closes, is escaped and reopens.
QString shellQuoted(const QString& text)
{
    QString quoted = text;
    // Nothing can be escaped inside single quotes, so it's becomes 'it'\''s', which the shell
    // joins back into one word.
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

} // namespace

std::optional<QString> name(const JSONValue& source)
{
    const JSONValue* inbox = source.isObject() ? source.member(QStringLiteral("inbox")) : nullptr;
    return inbox ? inbox->stringValue() : std::nullopt;
}

std::vector<Declared> inboxes(const JSONValue& document, const QString& platform)
{
    std::vector<Declared> found;
    for (const JSONObject::Member& source : sourcesOn(document, platform))
        if (isNonEmptyObject(source.value))
            if (const std::optional<QString> inbox = name(source.value))
                found.push_back({source.key, *inbox});
    std::stable_sort(found.begin(), found.end(),
                     [](const Declared& a, const Declared& b) { return lessByCodePoints(a.key, b.key); });
    return found;
}

JSONValue payload(const QByteArray& body)
{
    return Parse::output(body, std::nullopt);
}

// `current` is the source's value so far and matters only in "push" mode, where it is the list of
// earlier events, newest first.
JSONValue receive(const QByteArray& body, const JSONValue& source, const std::optional<JSONValue>& current,
                  const QDateTime& now)
{
    JSONValue value = payload(body);
    if (const std::optional<QString> select = source[QStringLiteral("select")].stringValue()) {
        // The last piece of the path names the result: "data.user" is stored under "user". A path
        // of dots alone has no pieces and serves as the key itself.
        const QStringList pieces = select->split(u'.', Qt::SkipEmptyParts);
        const QString key = pieces.isEmpty() ? *select : pieces.last();
        // Rounds down to whole seconds: 1999 ms gives 1.
        const qint64 seconds = qint64(std::floor(double(now.toMSecsSinceEpoch()) / 1000.0));
        JSONObject selected;
        selected.insert(key, Bindings::select(*select, value));
        // A path whose last piece is "received" keeps the time, as a two-key object can't hold both.
        selected.insert(QStringLiteral("received"), JSONValue(double(seconds)));
        value = JSONValue(std::move(selected));
    }
    // Outside "push" mode the new value replaces the old one outright.
    if (source[QStringLiteral("mode")].stringValue() != QStringLiteral("push"))
        return value;
    const std::int64_t asked = source[QStringLiteral("max")].intValue().value_or(defaultMax);
    // A negative "max" never comes from a valid document; it keeps nothing rather than wrapping.
    const std::size_t keep = std::size_t(std::clamp<std::int64_t>(asked, 0, Catalogue::maxInboxEvents));
    JSONArray events;
    // Reserves no more than can be filled: a limit of 50 with 3 earlier events needs 4 places.
    events.reserve(
        std::min<std::size_t>(keep, 1 + (current && current->isArray() ? current->arrayValue()->size() : 0)));
    if (keep > 0)
        events.push_back(std::move(value));
    // The new event is in front, so the oldest fall off the end: with a limit of 3, d added to [c,
    // b, a] gives [d, c, b]. A current value that isn't an array adds no earlier events.
    if (const JSONArray* earlier = current ? current->arrayValue() : nullptr)
        for (std::size_t i = 0; i < earlier->size() && events.size() < keep; ++i)
            events.push_back((*earlier)[i]);
    return JSONValue(std::move(events));
}

// Counts the calls allowed within the last second; `now` is in seconds. Refused calls aren't
// recorded, so a sender that keeps trying doesn't lengthen its own wait.
bool RateLimit::allow(double now)
{
    std::erase_if(times, [now](double at) { return now - at >= 1.0; });
    if (qsizetype(times.size()) >= maxPerSecond)
        return false;
    times.push_back(now);
    return true;
}

// MARK: Ports

const QStringList& loopbackNames()
{
    // The IPv6 address stands without brackets because `isLoopbackHost` strips them before looking
    // here.
    static const QStringList names{QStringLiteral("127.0.0.1"), QStringLiteral("localhost"), QStringLiteral("::1")};
    return names;
}

std::vector<Port> ports(const JSONValue& document, const QString& platform)
{
    std::vector<Port> found;
    if (platform != macos)
        return found;
    for (const JSONObject::Member& source : sourcesOn(document, platform)) {
        if (!isNonEmptyObject(source.value))
            continue;
        const std::optional<QString> inbox = name(source.value);
        const std::optional<double> port = source.value[QStringLiteral("port")].numberValue();
        // These tests must precede the cast to int: 8080.5 or a number out of range skips that
        // source alone, and the others still count.
        if (!inbox || !port || std::round(*port) != *port || std::fabs(*port) >= 9e15
            || *port < Permission::ports.lowest || *port > Permission::ports.highest)
            continue;
        found.push_back({int(*port), *inbox});
    }
    // Sources that share a port are all kept, in the order they were found.
    std::stable_sort(found.begin(), found.end(), [](const Port& a, const Port& b) { return a.port < b.port; });
    return found;
}

std::optional<Refusal> portRefusal(const QString& method, const QMap<QString, QString>& headers)
{
    // The method is judged first, so a GET gets 405 whatever its headers say.
    if (method.toUpper() != QStringLiteral("POST"))
        return Refusal{405, QStringLiteral("POST the event as the body")};
    return localOnlyRefusal(headers);
}

std::optional<Refusal> localOnlyRefusal(const QMap<QString, QString>& headers)
{
    // Browsers set these headers themselves, so their mere presence refuses the request, whatever
    // the value.
    static const QStringList fromPages{QStringLiteral("origin"), QStringLiteral("sec-fetch-site"),
                                       QStringLiteral("sec-fetch-mode")};
    // Held until the loop ends, so a request that also carries a page header gets the message
    // about web pages whichever header comes first.
    bool hostElsewhere = false;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        const QString header = it.key().toLower();
        if (fromPages.contains(header))
            return Refusal{403, QStringLiteral("Web pages can't post here. Send from a program on this computer")};
        // Of two host headers that differ only in case, one that names elsewhere counts.
        if (header == u"host" && !isLoopbackHost(it.value()))
            hostElsewhere = true;
    }
    if (hostElsewhere)
        return Refusal{403, QStringLiteral("Send to 127.0.0.1 or localhost")};
    return std::nullopt;
}

bool isPortProof(const QString& path, const QString& method)
{
    // The path must match exactly, case included; the method may be in any case.
    return path == QLatin1StringView(LoopbackProof::path) && method.toUpper() == QStringLiteral("GET");
}

// MARK: Hooks

QString hookCommand(const QString& app, const QString& inbox)
{
    // The forwarder installed for the user, else the ones of the usual system prefixes.
    return QStringLiteral("h=\"$HOME/.local/bin/merrowby-hook\"; [ -x \"$h\" ] || h=\"/usr/local/bin/merrowby-hook\"; "
                          "[ -x \"$h\" ] || h=\"/usr/bin/merrowby-hook\"; [ -x \"$h\" ] && \"$h\" ")
           + shellQuoted(app + u'/' + inbox) + QStringLiteral(" || true");
}

// Each event name gets the same single entry, which runs the one command; with no events the
// "hooks" object is empty.
JSONValue claudeCodeConfig(const QString& command, const QStringList& events)
{
    const JSONValue hook{{QStringLiteral("type"), QStringLiteral("command")}, {QStringLiteral("command"), command}};
    const JSONValue entry{{QStringLiteral("hooks"), JSONValue(JSONArray{hook})}};
    JSONObject byEvent;
    for (const QString& event : events)
        byEvent.insert(event, JSONValue(JSONArray{entry}));
    return JSONValue{{QStringLiteral("hooks"), JSONValue(std::move(byEvent))}};
}

} // namespace Inbox
} // namespace merrowby
