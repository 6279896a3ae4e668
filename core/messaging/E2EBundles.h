#pragma once

// An app's bundle as it travels to the user's other devices, offered or uploaded to the account's
// library: its single-JSON bytes sealed in one envelope under the bundle subkey of the current
// epoch, bound to the app, the sending device and the bundle's hash, when the device must seal;
// its plain text otherwise. Opening gives the bytes back, or one of the refusals a receiving
// device gives. Pure functions over values.

#include "core/messaging/E2ESync.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace merrowby::E2ESync {

// The bundle sealed under the keyring's current epoch, bound to `app`, the keys' public id and
// `hash`. Throws Failure::notPaired without a usable current epoch, E2E::Failure (malformed) for a
// field holding "|".
QString sealBundle(QByteArrayView bundle, const Keys& keys, const QString& app, const QString& hash);
// The text to send: sealed when `strict` (paired keys needed, else Failure::notPaired), the plain
// text otherwise, whatever keys are given.
QString bundleText(QByteArrayView bundle, const std::optional<Keys>& keys, bool strict, const QString& app,
                   const QString& hash);
// The bundle bytes of a text that arrived, checked against the app, the sender and the hash the
// site reported. Throws Failure with the codes "not_paired", "malformed", "unknown_epoch",
// "bad_tag" and "not_encrypted".
QByteArray openBundle(const QString& text, const std::optional<Keys>& keys, bool strict, const QString& app,
                      const std::optional<QString>& fromID, const std::optional<QString>& hash);

} // namespace merrowby::E2ESync
