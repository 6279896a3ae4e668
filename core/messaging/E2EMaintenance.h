#pragma once

// Key maintenance keeps a paired device's keyring in step with the account without the user:
// it makes the new epoch the site asks for, or picks up the epochs other devices made while
// this one wasn't looking. It stores nothing; its caller keeps what it returns.

#include "core/messaging/E2ESite.h"
#include "core/messaging/E2ESync.h"

#include <QCoroTask>
#include <QDateTime>

#include <cstdint>
#include <optional>

namespace merrowby::E2ESync {

// What a maintenance run leaves the caller to keep.
struct Maintained {
    Keys keys;
    // The profile brought up to date: no rotation asked once one ran, and the account's newest
    // epoch as this device now holds it.
    Me me;
    // The keys' current epoch number when the run changed it.
    std::optional<std::int64_t> newEpoch;
    // A newer epoch exists for which no wrap for this device could be picked up.
    bool leftOut = false;

    friend bool operator==(const Maintained&, const Maintained&) = default;
};

// Whether `maintain` has work: a paired device, as the site and its keys both say, of the same
// id, for which the site asks a rotation or names a newer epoch than the keys hold. Whether
// encryption is on for the account plays no part.
bool needsMaintaining(const std::optional<Me>& me, const std::optional<Keys>& keys);

// One run: a rotation when the site asks for one, else a pick-up when the site names a newer
// epoch, else nothing and no site call. Nothing is stored, not even by the rotation's own
// pick-ups. A device still short of the newest epoch afterwards is reported in `leftOut`, with
// the returned profile's epoch lowered to what it holds, so `needsMaintaining` on the result
// is always false. Throws what the rotation or the pick-up throws.
QCoro::Task<Maintained> maintain(SiteCaller site, Me me, Keys keys, QDateTime now);

} // namespace merrowby::E2ESync
