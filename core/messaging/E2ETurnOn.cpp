/*
 * Runs turning on as a fixed sequence: check the profile, make the key in memory, announce it to
 * the site, save it, then write the roster. Both profile checks come before the first request, so
 * a refusal there changes nothing at the site or in the keyring.
 */
#include "core/messaging/E2ETurnOn.h"

#include "core/messaging/E2ERoster.h"
#include "core/sealing/Keyring.h"

namespace merrowby::E2ESync {

QCoro::Task<Keys> turnOn(SiteCaller site, Me me, Keys keys, QDateTime now, SaveKeys save)
{
    if (me.on)
        throw Failure(QStringLiteral("Encryption is already on for your account. Pair this device with a code from "
                                     "one of your paired devices"),
                      std::nullopt);
    // A profile without an epoch counts as 0, so the first epoch is 1. Refusing `maxEpoch` itself
    // leaves room for the addition below.
    const std::int64_t previous = me.epoch.value_or(0);
    if (previous < 0 || previous >= E2E::maxEpoch)
        throw Failure(QStringLiteral("The site counts your keys at epoch %1, which no new epoch can follow, so "
                                     "encryption can't be turned on")
                          .arg(previous),
                      QStringLiteral("epoch_limit"));
    // The empty keyring supplies the fresh key, and its epoch number is then replaced: after a
    // reported 4 this one is 5.
    E2E::Epoch first = E2E::Keyring().next(now);
    first.epoch = previous + 1;
    const Keys turned = Keys::make(keys.publicID, keys.deviceKey, E2E::Keyring({first}));

    JSONValue announcement{{QStringLiteral("first"), true},
                           {QStringLiteral("epoch"), JSONValue(static_cast<long long>(first.epoch))}};
    const SiteAnswer announced =
        co_await site(QStringLiteral("devices/e2e/paired"), QStringLiteral("POST"), announcement);
    // A refused announcement ends here, before `save` could replace any stored keys.
    checkStatus(announced);

    for (int attempt = 1;; ++attempt) {
        try {
            save(turned);
            break;
        } catch (const std::exception&) {
            if (attempt >= turnOnSaveAttempts)
                throw Failure(QStringLiteral("Encryption is on for your account, but this device couldn't keep its "
                                             "new keys. Reset encryption in Settings and turn it on again"),
                              QStringLiteral("keys_not_saved"));
        }
    }

    // A failure from here on reaches the caller with the new keys already saved.
    const RosterDevice own = ownRosterDevice(me, turned.deviceKey, now);
    const Roster roster{1, {own}};
    JSONValue body{{QStringLiteral("version"), 1}, {QStringLiteral("blob"), sealRoster(roster, turned.keyring)}};
    const SiteAnswer written = co_await site(QString(rosterPath), QStringLiteral("PUT"), body);
    checkStatus(written);
    co_return turned;
}

} // namespace merrowby::E2ESync
