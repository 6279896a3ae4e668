#pragma once

// Starting the account's encryption over: with every paired device lost there is no other way
// back to its keys. The site forgets the account's end-to-end state (and what waits sealed for
// the devices), this device empties its keyring and turns encryption on again as the first
// device; every other device pairs again with a code from this one. This device keeps its
// public id and its X25519 device key.

#include "core/messaging/E2EPickUp.h"
#include "core/messaging/E2ESite.h"
#include "core/messaging/E2ESync.h"

#include <QCoroTask>
#include <QDateTime>

namespace merrowby::E2ESync {

// This device's new keys: a first epoch numbered one above what the fresh profile names (1
// when it names none) and a roster of this device alone. `me` isn't read: a fresh profile is.
// The steps commit in order: the site's reset; the emptied keys to `save`; the fresh profile;
// turning on, which saves the new keys. Throws the caller's and the status check's failures,
// what `save` throws, E2E::Failure malformed for a profile that doesn't read, and turning on's
// failures; a failure before the site took the reset leaves the stored keys untouched.
QCoro::Task<Keys> reset(SiteCaller site, Me me, Keys keys, QDateTime now, SaveKeys save);

} // namespace merrowby::E2ESync
