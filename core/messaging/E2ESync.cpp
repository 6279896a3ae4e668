#include "core/messaging/E2ESync.h"

#include "core/json/JSONValue.h"

#include <QRandomGenerator>
#include <QSettings>

#include <array>

namespace merrowby {

namespace E2ESync {

namespace {

QString inboxKey(const QString& app, const QString& inbox)
{
    return app + u'/' + inbox;
}

std::int64_t wholeSeconds(const QDateTime& time)
{
    // Toward zero, as a cast of the fractional seconds would.
    return time.toMSecsSinceEpoch() / 1000;
}

} // namespace

QString seenKey(const QString& host)
{
    return QStringLiteral("relaySeen.") + host;
}

void markSeen(Seen& seen, const Relay::Event& event, const QDateTime& now)
{
    if (!event.msgID || event.msgID->isEmpty())
        return;
    seen[inboxKey(event.appID, event.inbox)].insert(*event.msgID, wholeSeconds(now));
}

Seen pruned(const Seen& seen, const QDateTime& now)
{
    const std::int64_t cutoff = (now.toMSecsSinceEpoch() - seenWindow * 1000) / 1000;
    Seen kept;
    for (auto inbox = seen.cbegin(); inbox != seen.cend(); ++inbox) {
        QHash<QString, std::int64_t> ids;
        for (auto id = inbox->cbegin(); id != inbox->cend(); ++id)
            if (*id >= cutoff)
                ids.insert(id.key(), *id);
        if (!ids.isEmpty())
            kept.insert(inbox.key(), std::move(ids));
    }
    return kept;
}

Seen loadSeen(const QString& host, QSettings& defaults, const QDateTime& now)
{
    Seen seen;
    const std::optional<JSONValue> stored = JSONValue::parse(defaults.value(seenKey(host)).toByteArray());
    const JSONObject* inboxes = stored ? stored->objectValue() : nullptr;
    if (!inboxes)
        return seen;
    for (const JSONObject::Member& inbox : *inboxes) {
        const JSONObject* ids = inbox.value.objectValue();
        if (!ids)
            return {};
        QHash<QString, std::int64_t>& kept = seen[inbox.key];
        for (const JSONObject::Member& id : *ids) {
            const std::optional<std::int64_t> time = id.value.intValue();
            if (!time)
                return {};
            kept.insert(id.key, *time);
        }
    }
    return pruned(seen, now);
}

void saveSeen(const Seen& seen, const QString& host, QSettings& defaults)
{
    JSONObject inboxes;
    for (auto inbox = seen.cbegin(); inbox != seen.cend(); ++inbox) {
        JSONObject ids;
        for (auto id = inbox->cbegin(); id != inbox->cend(); ++id)
            ids.insert(id.key(), JSONValue(static_cast<long long>(*id)));
        inboxes.insert(inbox.key(), JSONValue(std::move(ids)));
    }
    defaults.setValue(seenKey(host), JSONValue(std::move(inboxes)).encoded());
}

void forget(const QString& app, const QString& inbox, const QString& host, QSettings& defaults)
{
    Seen seen = loadSeen(host, defaults, QDateTime::currentDateTimeUtc());
    if (seen.remove(inboxKey(app, inbox)))
        saveSeen(seen, host, defaults);
}

QString newMsgID(const QDateTime& now)
{
    static constexpr char alphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
    static constexpr int length = 26;
    static constexpr int timeBytes = 6;
    const std::uint64_t millis = std::uint64_t(std::max<qint64>(now.toMSecsSinceEpoch(), 0));
    std::array<std::uint8_t, 16> bytes{};
    for (int i = 0; i < timeBytes; ++i)
        bytes[i] = std::uint8_t(millis >> (8 * (timeBytes - 1 - i)));
    for (std::size_t i = timeBytes; i < bytes.size(); ++i)
        bytes[i] = std::uint8_t(QRandomGenerator::system()->generate64());
    // 130 bits (two zero bits, then the 128) in groups of five from the most significant end.
    QString id(length, Qt::Uninitialized);
    for (int group = 0; group < length; ++group) {
        int value = 0;
        for (int bit = 0; bit < 5; ++bit) {
            const int index = group * 5 + bit - 2; // bit index into the 128, most significant first
            const int set = index < 0 ? 0 : (bytes[index / 8] >> (7 - index % 8)) & 1;
            value = (value << 1) | set;
        }
        id[group] = QLatin1Char(alphabet[value]);
    }
    return id;
}

bool isAlphanumericID(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')))
            return false;
    }
    return true;
}

} // namespace E2ESync
} // namespace merrowby
