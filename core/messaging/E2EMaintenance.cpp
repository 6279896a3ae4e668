/*
 * Decides whether a paired device's keyring lags behind the account, and runs at most one rotation
 * or pick-up to bring it level. The check and the run test the same pairing conditions, so a
 * needless run returns its input unchanged. The current epoch before and after the run decides
 * what the caller is told.
 */
#include "core/messaging/E2EMaintenance.h"

#include "core/messaging/E2EPickUp.h"
#include "core/messaging/E2EPickUp_p.h"
#include "core/messaging/E2ERotation.h"

#include <algorithm>

namespace merrowby::E2ESync {

bool needsMaintaining(const std::optional<Me>& me, const std::optional<Keys>& keys)
{
    if (!me || !me->paired)
        return false;
    if (!keys || !keys->paired())
        return false;
    if (me->publicID != keys->publicID)
        return false;
    if (me->rotate)
        return true;
    if (!me->epoch)
        return false;
    // A keyring without a current epoch counts as 0 here, so it lags behind any epoch from 1 up.
    return currentNumber(*keys) < *me->epoch;
}

QCoro::Task<Maintained> maintain(SiteCaller site, Me me, Keys keys, QDateTime now)
{
    if (!me.paired || !keys.paired() || me.publicID != keys.publicID)
        co_return Maintained{keys, me, std::nullopt, false};

    Keys after = keys;
    Me updated = me;
    if (me.rotate) {
        after = co_await rotate(site, me, keys, now, SaveKeys());
        updated.rotate = false;
        // The larger number wins: if the site named 5 and the rotation ended at 4, 5 stays here,
        // and the check below sets leftOut and lowers it to 4.
        updated.epoch = std::max<std::int64_t>(me.epoch.value_or(0), currentNumber(after));
    } else if (me.epoch && currentNumber(keys) < *me.epoch) {
        after = co_await pickUpKeys(site, keys, now, SaveKeys());
    } else {
        co_return Maintained{keys, me, std::nullopt, false};
    }

    std::optional<std::int64_t> newEpoch;
    const std::optional<E2E::Epoch> current = after.keyring.current();
    const std::optional<E2E::Epoch> before = keys.keyring.current();
    if (current && (!before || before->epoch != current->epoch))
        newEpoch = current->epoch;

    bool leftOut = false;
    if (updated.epoch && current && current->epoch < *updated.epoch) {
        leftOut = true;
        updated.epoch = current->epoch;
    }
    co_return Maintained{std::move(after), std::move(updated), newEpoch, leftOut};
}

} // namespace merrowby::E2ESync
