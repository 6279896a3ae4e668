#include "core/messaging/E2EPickUp.h"

#include "core/messaging/E2EPickUp_p.h"
#include "core/sealing/KeyWraps.h"

namespace merrowby::E2ESync {

QDateTime wholeSecond(const QDateTime& time)
{
    const qint64 msecs = time.toMSecsSinceEpoch();
    // Down, also before 1970, where a division alone would round up.
    const qint64 seconds = msecs / 1000 - (msecs % 1000 < 0 ? 1 : 0);
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

qint64 currentNumber(const Keys& keys)
{
    const std::optional<E2E::Epoch> current = keys.keyring.current();
    return current ? current->epoch : 0;
}

QCoro::Task<Keys> pickUpKeys(SiteCaller site, Keys keys, QDateTime now, SaveKeys save)
{
    const SiteAnswer answer = co_await site(QString(keysPath), QStringLiteral("GET"), std::nullopt);
    checkStatus(answer);
    // Read before any entry: a device key that can't open anything is a fault of this device,
    // whatever the site holds for it.
    const std::optional<E2E::Key> privateKey = keys.privateKey();
    if (!privateKey)
        throw E2E::Failure::malformed();

    E2E::Keyring keyring = keys.keyring;
    if (const JSONArray* entries = answer.json["keys"].arrayValue()) {
        for (const JSONValue& entry : *entries) {
            if (!entry.isObject())
                continue;
            const std::optional<int64_t> epoch = entry["epoch"].intValue();
            if (!epoch || *epoch < 1)
                continue;
            if (keyring.key(*epoch))
                continue;
            const std::optional<QString> wrapped = entry["wrapped"].stringValue();
            if (!wrapped)
                continue;
            std::optional<E2E::Key> key;
            try {
                key = E2E::unwrap(*wrapped, *privateKey, keys.publicID, *epoch);
            } catch (const E2E::Failure&) {
                // A wrap for another device or epoch, or damaged on the way: not ours to take.
                continue;
            }
            keyring = keyring.adding(E2E::Epoch{*epoch, E2E::b64(key->bytes()), wholeSecond(now)});
        }
    }
    if (keyring.epochs == keys.keyring.epochs)
        co_return keys;
    Keys picked = keys;
    picked.keyring = keyring.pruned(now);
    if (save)
        save(picked);
    co_return picked;
}

std::optional<Keys> receivingKeys(const std::optional<Me>& me, const std::optional<Keys>& keys)
{
    if (!keys)
        return std::nullopt;
    if (me && me->on && !me->paired)
        return std::nullopt;
    if (me && me->publicID != keys->publicID)
        return std::nullopt;
    return keys;
}

} // namespace merrowby::E2ESync
