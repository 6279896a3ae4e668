/*
 * Looks up, rotates, prunes and stores the epoch keys held in one list. Rotation takes two calls:
 * next only makes the new epoch, and adding returns a keyring that holds it. A list read from JSON
 * may be unsorted or repeat a number, so current and key scan it in order, while adding and pruned
 * sort a copy. Key text stays base64url in the list and is decoded at lookup, so a bad key shows
 * up there and not while reading.
 */
#include "core/sealing/Keyring.h"

#include <QRegularExpression>
#include <openssl/crypto.h>

#include <algorithm>
#include <cmath>

namespace merrowby::E2E {

namespace {

void sortByNumber(QList<Epoch>& epochs)
{
    // Stable, so epochs that share a number keep their list order.
    std::stable_sort(epochs.begin(), epochs.end(), [](const Epoch& a, const Epoch& b) { return a.epoch < b.epoch; });
}

// An epoch number as JSON holds it: a whole number from 0 to maxEpoch.
std::optional<qint64> readNumber(const JSONValue* value)
{
    const std::optional<double> number = value ? value->numberValue() : std::nullopt;
    // The floor test refuses 2.5 and NaN, and the upper bound refuses infinity. Both come before
    // the cast, which is undefined for a double outside the integer's range.
    if (!number || std::floor(*number) != *number || *number < 0 || *number > double(maxEpoch))
        return std::nullopt;
    return qint64(*number);
}

} // namespace

std::optional<Epoch> Keyring::current() const
{
    const Epoch* best = nullptr;
    for (const Epoch& each : epochs)
        if (!best || each.epoch > best->epoch)
            best = &each;
    return best ? std::optional<Epoch>(*best) : std::nullopt;
}

std::optional<Key> Keyring::key(qint64 epoch) const
{
    for (const Epoch& each : epochs) {
        if (each.epoch != epoch)
            continue;
        std::optional<QByteArray> bytes = unb64(each.key);
        // The first epoch of this number decides: if its text doesn't decode, a later duplicate
        // isn't tried.
        if (!bytes)
            return std::nullopt;
        std::optional<Key> key;
        if (bytes->size() == keySize)
            key = Key(*bytes);
        // Key holds its own bytes by now, so the decoded copy is wiped, also when its length was
        // wrong.
        OPENSSL_cleanse(bytes->data(), size_t(bytes->size()));
        return key;
    }
    return std::nullopt;
}

KeyLookup Keyring::subkey(Purpose purpose) const
{
    return [keyring = *this, purpose](qint64 epoch) -> std::optional<Key> {
        const std::optional<Key> key = keyring.key(epoch);
        // The E2E:: is needed: inside the class the member of the same name hides the free
        // function.
        return key ? std::optional<Key>(E2E::subkey(*key, purpose)) : std::nullopt;
    };
}

Keyring Keyring::adding(const Epoch& epoch) const
{
    QList<Epoch> kept;
    for (const Epoch& each : epochs)
        if (each.epoch != epoch.epoch)
            kept.append(each);
    kept.append(epoch);
    sortByNumber(kept);
    return Keyring(std::move(kept));
}

Epoch Keyring::next(const QDateTime& now) const
{
    const std::optional<Epoch> last = current();
    if (last && last->epoch >= maxEpoch)
        throw Failure::malformed(QStringLiteral("No epoch can follow epoch %1, the last number keys can have: reset "
                                                "end-to-end encryption to start again")
                                     .arg(last->epoch));
    // Whole seconds, because writeDate drops fractions and an epoch read back must equal the one
    // made. Floor rounds down before 1970 too: -1 ms gives second -1, where integer division would
    // give 0.
    const qint64 seconds = std::floor(double(now.toMSecsSinceEpoch()) / 1000.0);
    return Epoch{last ? last->epoch + 1 : 1, b64(newKey().bytes()), QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC)};
}

Keyring Keyring::pruned(const QDateTime& now) const
{
    QList<Epoch> sorted = epochs;
    sortByNumber(sorted);
    QList<Epoch> kept;
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        const bool last = i + 1 == sorted.size();
        // An epoch's age is counted from its successor's creation, not its own. With epochs made
        // on days 0, 10 and 50, on day 60 the first goes (its successor is 50 days old), the
        // second stays (10 days) and the third stays as the last. Testing for the last first keeps
        // i + 1 inside the list.
        if (last || sorted[i + 1].createdAt.msecsTo(now) <= keepOld * 1000)
            kept.append(sorted[i]);
    }
    return Keyring(std::move(kept));
}

JSONValue Keyring::value() const
{
    JSONArray list;
    list.reserve(size_t(epochs.size()));
    for (const Epoch& each : epochs)
        list.push_back(JSONValue{{QStringLiteral("created_at"), writeDate(each.createdAt)},
                                 {QStringLiteral("epoch"), qint64(each.epoch)},
                                 {QStringLiteral("key"), each.key}});
    return JSONValue{{QStringLiteral("epochs"), JSONValue(std::move(list))}};
}

QByteArray Keyring::json() const
{
    return value().encoded(false);
}

std::optional<Keyring> Keyring::fromValue(const JSONValue& value)
{
    const JSONValue* list = value.member(QStringLiteral("epochs"));
    if (!list || !list->arrayValue())
        return std::nullopt;
    Keyring keyring;
    for (const JSONValue& each : *list->arrayValue()) {
        const std::optional<qint64> number = readNumber(each.member(QStringLiteral("epoch")));
        const JSONValue* key = each.member(QStringLiteral("key"));
        const JSONValue* created = each.member(QStringLiteral("created_at"));
        // One faulty entry refuses the whole keyring, so no epoch is dropped silently.
        if (!number || !key || !key->isString() || !created || !created->isString())
            return std::nullopt;
        const std::optional<QDateTime> date = readDate(*created->stringValue());
        if (!date)
            return std::nullopt;
        keyring.epochs.append(Epoch{*number, *key->stringValue(), *date});
    }
    return keyring;
}

std::optional<Keyring> Keyring::fromJSON(QByteArrayView json)
{
    const std::optional<JSONValue> value = JSONValue::parse(json);
    return value ? fromValue(*value) : std::nullopt;
}

QString writeDate(const QDateTime& date)
{
    // Converted first, since the Z is literal text and would be false for a date in another zone.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss'Z'"));
}

std::optional<QDateTime> readDate(QStringView text)
{
    static const QRegularExpression form(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})[Tt](\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?(?:([Zz])|([+-])(\d{2}):(\d{2}))$)"));
    const QRegularExpressionMatch match = form.match(text.toString());
    if (!match.hasMatch())
        return std::nullopt;
    const auto number = [&](int group) { return match.capturedView(group).toInt(); };
    const QDate day(number(1), number(2), number(3));
    const QTime time(number(4), number(5), number(6));
    // The pattern checks only digits and places; month 13, 30 February, hour 24 and second 60 are
    // refused here.
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    int offset = 0;
    if (!match.capturedView(9).isEmpty()) {
        if (number(10) > 23 || number(11) > 59)
            return std::nullopt;
        // Seconds east of UTC: "+05:30" gives 19800 and "-02:00" gives -7200.
        offset = (number(10) * 60 + number(11)) * 60 * (match.capturedView(9) == u"-" ? -1 : 1);
    }
    // Fractions are read to the millisecond, the finest a date holds here.
    const QString fraction = (match.captured(7) + QStringLiteral("000")).left(3);
    // Padding then cutting makes ".5" 500 ms and ".1239" 123 ms, cut rather than rounded.
    const qint64 millis = match.capturedView(7).isEmpty() ? 0 : fraction.toInt();
    const QDateTime local(day, time, Qt::OffsetFromUTC, offset);
    return local.addMSecs(millis).toUTC();
}

} // namespace merrowby::E2E
