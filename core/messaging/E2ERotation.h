#pragma once

// Rotating the account's keys: a new epoch with a fresh key that every paired device uses from
// then on, wrapped for this device and each paired device on the roster, with a new roster
// sealed under it, handed to the site in one request. The site takes the first rotation to a
// number and refuses the second, so of two devices rotating at once one epoch wins and the
// other device picks it up.

#include "core/messaging/E2EPickUp.h"
#include "core/messaging/E2ESite.h"
#include "core/messaging/E2ESync.h"

#include <QCoroTask>
#include <QDateTime>

namespace merrowby::E2ESync {

// "Your devices' keys changed while making a new one. It will try again.", no code: the roster
// changed on the site twice while this device rotated.
Failure rosterKeptChanging();

// This device's keys after a rotation: with the new epoch, or with the epoch another device
// made first. Catches up first when the site names a newer epoch than this device holds; a
// roster that doesn't open ends in a pick-up of the newer epoch that explains it, or its
// failure. Devices that left the user's signed-in devices leave the roster; devices whose key
// isn't an X25519 public key are left out; signed-in devices that aren't paired stay on it
// without a wrap. A roster that changes meanwhile is fetched once more, then the rotation fails
// with rosterKeptChanging. Throws Failure::notPaired without a current epoch, the roster's,
// the caller's and the status check's failures, and a sentence when the epoch number or the
// roster version has no successor. Keys go to `save` at each pick-up that adds an epoch and
// once the site took the rotation; an empty `save` stores nothing.
QCoro::Task<Keys> rotate(SiteCaller site, Me me, Keys keys, QDateTime now, SaveKeys save);

} // namespace merrowby::E2ESync
