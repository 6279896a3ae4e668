#pragma once

// Turning encryption on for an account from its first encrypted device: the first epoch key is
// made, the site is told, the keys are kept, and the first roster is written with this device
// alone. Every other device then joins by pairing. Reset ends by running it again.

#include "core/messaging/E2ESite.h"
#include "core/messaging/E2ESync.h"

#include <QCoroTask>
#include <QDateTime>

namespace merrowby::E2ESync {

// How many times the new keys are handed to `save` before turning on gives up: the site already
// counts encryption as on by then, so a keyring that refuses once must not lose the only copy of
// the account's first key.
inline constexpr int turnOnSaveAttempts = 3;

// Makes the epoch after the profile's (1 when it names none) as the only epoch of the new keys,
// posts {"first": true, "epoch"} to devices/e2e/paired, saves the keys and puts the roster of
// version 1 with this device's own entry. Returns the new keys. Throws, before anything is
// posted, when the profile says encryption is already on or names an epoch no next one can
// follow ("epoch_limit"); the status check's failures; and, after the last refused save,
// "Encryption is on for your account, but this device couldn't keep its new keys. Reset
// encryption in Settings and turn it on again" ("keys_not_saved").
QCoro::Task<Keys> turnOn(SiteCaller site, Me me, Keys keys, QDateTime now, SaveKeys save);

} // namespace merrowby::E2ESync
