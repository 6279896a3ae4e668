#pragma once

// Files sent with a message and the chunks of kept files, sealed as raw bytes in AES-256-GCM's
// combined form: a fresh 12-byte nonce, the ciphertext as long as the plaintext, the 16-byte tag,
// so a sealed form is always 28 bytes longer than what it holds. A file is bound to nothing but
// being a file (its key is its own); a kept chunk is bound to its file id, its index and the
// number of chunks, so it opens only at the place it was sealed for. The keys are the caller's.

#include "core/sealing/E2E.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace merrowby::E2E {

inline constexpr qsizetype sealedOverhead = nonceSize + tagSize;

// Throw malformed for a key that isn't 256 bits, or sealed bytes shorter than 28; badTag when
// the check fails.
QByteArray sealFile(QByteArrayView file, const Key& key);
QByteArray openFile(QByteArrayView sealed, const Key& key);

// Also throw malformed, before any cipher work, unless 0 <= index < count, and for an id
// holding "|".
QByteArray sealKeptChunk(QByteArrayView chunk, const Key& key, const QString& id, qint64 index, qint64 count);
QByteArray openKeptChunk(QByteArrayView sealed, const Key& key, const QString& id, qint64 index, qint64 count);

} // namespace merrowby::E2E
