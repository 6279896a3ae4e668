#pragma once

// An epoch key handed to one of the user's other devices through the site, which must not read
// it: sealed for the device's X25519 public key with an ephemeral agreement, as one line of text
// "wrap1.<ephemeral public key>.<nonce>.<ciphertext and tag>" (base64url without padding, 131
// characters). The device's public id and the epoch number are bound in as associated data but
// not written, so a wrap opens only for the device and epoch it was made for.

#include "core/sealing/E2E.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace merrowby::E2E {

// The info word of the wrap key's derivation, after the label.
inline constexpr QLatin1StringView wrapKeyWord{"wrap"};

// Seals the 256-bit key for the recipient's 32-byte X25519 public key. Every wrap of the same
// key has its own ephemeral key and nonce. Throws malformed for a key of another size, a public
// id holding "|", or a public key the agreement refuses.
QString wrap(const Key& key, QByteArrayView recipientPublicKey, const QString& publicID, qint64 epoch);
// Opens a wrap with this device's X25519 private key, for the same public id and epoch. Throws
// malformed for a text of another shape or a plaintext that isn't 32 bytes, badTag for a wrap
// made for another device, id or epoch, or changed on the way.
Key unwrap(QStringView wrapped, const Key& privateKey, const QString& publicID, qint64 epoch);

} // namespace merrowby::E2E
