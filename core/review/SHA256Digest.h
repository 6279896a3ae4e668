#pragma once

// The one SHA-256 of the store's pins: fingerprints, trust keys and the hashes of carried files.

#include <QByteArrayView>
#include <QString>

namespace merrowby {

namespace SHA256Digest {

// The digest of the bytes as 64 lowercase hexadecimal digits, most significant first.
QString hexPairs(QByteArrayView bytes);

} // namespace SHA256Digest
} // namespace merrowby
