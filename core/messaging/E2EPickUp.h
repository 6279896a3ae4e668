#pragma once

// Picking up the epoch keys that other devices wrapped for this one: when a device makes a new
// epoch it leaves the epoch's key on the site wrapped for every paired device, and each of them
// fetches the wraps meant for it, opens those of epochs it doesn't hold with its own X25519
// key, and adds them to its keyring. Also the rule of which keys open what this device receives.

#include "core/messaging/E2ESite.h"
#include "core/messaging/E2ESync.h"

#include <QCoroTask>
#include <QDateTime>

#include <optional>

namespace merrowby::E2ESync {

// The site's resource of epoch keys: wraps left for this device (GET), a new epoch (POST).
inline constexpr QLatin1StringView keysPath{"devices/e2e/keys"};

// The keys after taking every wrap left for this device of an epoch it doesn't hold (or holds
// with a damaged key), each dated `now` to the whole second, the keyring then pruned for
// `now`; the given keys, untouched and unsaved, when nothing new opened. Entries that aren't
// objects, lack a whole epoch of at least 1 or a wrap text, or don't open for this device are
// skipped silently. Changed keys go to `save` before they are returned; an empty `save` stores
// nothing (maintenance leaves the storing to its caller). Throws the caller's
// and the status check's failures, E2E::Failure malformed for a device key that isn't an X25519
// private key (before any entry is looked at), and what `save` throws.
QCoro::Task<Keys> pickUpKeys(SiteCaller site, Keys keys, QDateTime now, SaveKeys save);

// The keys that open received events: none without keys, none when the site counts
// encryption on for the account but not this device as paired, none when the site knows this
// device under another id; otherwise the keys (taken as they are without a profile).
std::optional<Keys> receivingKeys(const std::optional<Me>& me, const std::optional<Keys>& keys);

} // namespace merrowby::E2ESync
