/*
 * Builds the next key epoch from this device's keyring and the site's roster, posts it, and acts
 * on the answer. The rotation catches up with the site first, then loops: read the roster,
 * assemble everything in locals, post. Until the site accepts, neither `keys` nor the store holds
 * the new epoch, so a refused attempt leaves nothing to undo. Inside the loop, picking up another
 * device's newer epoch ends the rotation in place of making one.
 */
#include "core/messaging/E2ERotation.h"

#include "core/async/Cancellation.h"
#include "core/messaging/E2EPickUp_p.h"
#include "core/messaging/E2ERoster.h"
#include "core/sealing/KeyWraps.h"

namespace merrowby::E2ESync {

namespace {

// The entry's X25519 public key, none when its text isn't one.
std::optional<QByteArray> publicKeyOf(const RosterDevice& device)
{
    // Padding and the standard base64 alphabet are refused before decoding, so a key counts only
    // in the unpadded URL form.
    if (device.x25519.contains(u'=') || device.x25519.contains(u'+') || device.x25519.contains(u'/'))
        return std::nullopt;
    std::optional<QByteArray> bytes = E2E::unb64(device.x25519);
    if (!bytes || bytes->size() != E2E::keySize)
        return std::nullopt;
    return bytes;
}

bool epochChanged(const SiteAnswer& answer)
{
    return answer.status == 409 && answer.json["code"].stringValue() == QStringLiteral("epoch_changed");
}

} // namespace

Failure rosterKeptChanging()
{
    return Failure(QStringLiteral("Your devices' keys changed while making a new one. It will try again."),
                   std::nullopt);
}

QCoro::Task<Keys> rotate(SiteCaller site, Me me, Keys keys, QDateTime now, SaveKeys save)
{
    // A device holding epoch 4 while the site names 6 would otherwise propose a successor of 4, a
    // number the site has already taken.
    if (me.epoch && keys.keyring.current() && keys.keyring.current()->epoch < *me.epoch)
        keys = co_await pickUpKeys(site, keys, now, save);

    bool firstAttempt = true;
    while (true) {
        if (!keys.paired())
            throw Failure::notPaired();

        std::optional<Roster> fetched;
        std::exception_ptr rosterFailure;
        try {
            fetched = co_await roster(site, keys);
        } catch (const TaskCancelled&) {
            // A stopped read says nothing of the roster: no pick-up runs in its place.
            throw;
        } catch (...) {
            // A catch handler can't contain co_await, so the failure is kept here and the pick-up
            // runs after the handler ends.
            rosterFailure = std::current_exception();
        }
        if (!fetched) {
            // A roster sealed under an epoch this device lacks: another device may have rotated.
            const Keys picked = co_await pickUpKeys(site, keys, now, save);
            // Only a higher epoch number explains the unreadable roster; with the same number the
            // roster's own failure is the one to report.
            if (currentNumber(picked) > currentNumber(keys))
                co_return picked;
            std::rethrow_exception(rosterFailure);
        }

        // Both limits are checked before anything is made: at the last epoch number or roster
        // version there is no successor, and a wrapped number would reuse one the site has seen.
        const E2E::Epoch epoch = keys.keyring.next(now);
        const std::int64_t version = nextRosterVersion(fetched->version);
        const E2E::Keyring withNew = keys.keyring.adding(epoch);
        const std::optional<E2E::Key> newKey = withNew.key(epoch.epoch);
        if (!newKey)
            throw E2E::Failure::malformed();

        RosterDevice own = ownRosterDevice(me, keys.deviceKey, now);
        for (const RosterDevice& device : fetched->devices) {
            if (device.publicID == me.publicID) {
                own.addedAt = device.addedAt;
                own.addedBy = device.addedBy;
                break;
            }
        }
        // With a roster of A, B, C and D on device A, signed-in others B and C, and only B paired,
        // D drops out, the new roster is B, C, A, and wraps are made for B and A.
        QList<RosterDevice> candidates;
        for (const RosterDevice& device : fetched->devices) {
            if (device.publicID != me.publicID && me.others.contains(device.publicID))
                candidates.append(device);
        }
        candidates.append(own);

        Roster next{version, {}};
        JSONArray wraps;
        for (const RosterDevice& device : candidates) {
            const std::optional<QByteArray> publicKey = publicKeyOf(device);
            if (!publicKey)
                continue;
            next.devices.append(device);
            if (device.publicID != me.publicID && !me.pairedOthers.contains(device.publicID))
                continue;
            wraps.push_back(JSONObject{
                {QStringLiteral("public_id"), device.publicID},
                {QStringLiteral("wrapped"), E2E::wrap(*newKey, *publicKey, device.publicID, epoch.epoch)},
            });
        }
        // The same pruned keyring seals the roster and is later saved, so what this device keeps
        // matches what it sealed with.
        const E2E::Keyring keyring = withNew.pruned(now);
        const QString sealed = sealRoster(next, keyring);

        const JSONValue body(JSONObject{
            {QStringLiteral("epoch"), JSONValue(double(epoch.epoch))},
            {QStringLiteral("keys"), JSONValue(std::move(wraps))},
            {QStringLiteral("roster"), sealed},
            {QStringLiteral("roster_version"), JSONValue(double(version))},
        });
        const SiteAnswer answer = co_await site(QString(keysPath), QStringLiteral("POST"), body);
        // Tested before the general 409: when the epoch number is taken, a fresh roster wouldn't
        // help, and the other device's key has to be fetched.
        if (epochChanged(answer))
            co_return co_await pickUpKeys(site, keys, now, save);
        if (answer.status == 409) {
            if (!firstAttempt)
                throw rosterKeptChanging();
            firstAttempt = false;
            continue;
        }
        checkStatus(answer);

        Keys rotated = keys;
        rotated.keyring = keyring;
        // Saved only after the status check, so the store never gains an epoch the site refused.
        if (save)
            save(rotated);
        co_return rotated;
    }
}

} // namespace merrowby::E2ESync
