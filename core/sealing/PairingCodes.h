#pragma once

// The code a paired device shows and a new device types or scans: a 20-byte random secret in
// lower-case Crockford base32, grouped by four ("xxxx-xxxx-...-xxxx", 39 characters), and its QR
// text "merrowby-pair:<code>". Both devices derive from the secret, without the site's help, the
// pair id that names their exchange on the site and the pairing key that seals it; the two come
// from different derivations, so the pair id the site sees tells nothing about the key.

#include "core/sealing/E2E.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace merrowby::E2E {

// The length of a pairing secret in bytes.
inline constexpr qsizetype secretBytes = 20;
// What starts a pairing code's QR text (exactly, case and all).
inline constexpr QLatin1StringView qrPrefix{"merrowby-pair:"};
// The info word of the pairing key, and the word before the secret in the pair id's digest.
inline constexpr QLatin1StringView pairKeyWord{"pair"};
inline constexpr QLatin1StringView pairIDWord{"pair-id"};

// 20 fresh bytes of the system's secure random source, wiped when they go.
Key newPairingSecret();
// The bytes' bits in symbols of 5, most significant first (fewer than 5 left over are dropped),
// grouped by 4 and joined by "-"; no bytes give the empty text.
QString code(QByteArrayView secret);
// The QR prefix followed by the code.
QString qr(QByteArrayView secret);
// The text after the QR prefix of a scanned text (trimmed, otherwise as scanned), when it reads
// as a code; none without the prefix or when it doesn't read.
std::optional<QString> codeFromQR(QStringView scanned);
// The secret of a typed code or a QR text: trimmed, the prefix removed, read without regard to
// case, with "-", spaces and tabs skipped and "o", "i", "l" read as "0", "1", "1". Throws
// badCode for any other character or a count of symbols other than 32.
Key secretFromCode(QStringView text);
// Base64url of the first 16 bytes of SHA-256 over "<label> pair-id" and the secret.
QString pairID(QByteArrayView secret);
// HKDF-SHA256 over the secret, empty salt, info "<label> pair".
Key pairKey(QByteArrayView secret);

} // namespace merrowby::E2E
