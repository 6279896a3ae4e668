#pragma once

// Signed bundles: whether a bundle's manifest carries an Ed25519 signature of a trusted key over
// exactly the files that arrived. A bad signature is reported, never refused: what to do with it
// is the caller's decision. Pure functions; the trusted keys are built once.

#include "core/json/JSONValue.h"

#include <QByteArray>
#include <QMap>
#include <QString>

namespace merrowby {

namespace Signatures {

// A bundle's signature state: a trusted key signed exactly these files (keyID and the key's
// host), signed but not acceptable (reason, one sentence for the user), or not signed.
struct Status {
    enum class State { Verified, Invalid, Unsigned };
    State state = State::Unsigned;
    QString keyID;  // Verified only
    QString host;   // Verified only
    QString reason; // Invalid only

    static Status verified(QString keyID, QString host)
    {
        return {State::Verified, std::move(keyID), std::move(host), {}};
    }
    static Status invalid(QString reason) { return {State::Invalid, {}, {}, std::move(reason)}; }
    static Status unsigned_() { return {}; }

    friend bool operator==(const Status&, const Status&) = default;
};

// A key that signs bundles: its raw 32-byte Ed25519 public key in standard base64 and the web host
// that publishes what it signs.
struct Key {
    QString publicKey;
    QString host;
};

// The one trusted key, under "gallery-1": the Directory's public key and host, both deployment
// values set when the program is built (MERROWBY_GALLERY_KEY and MERROWBY_GALLERY_HOST, CMake
// cache values); an empty key trusts nothing. The signatures are checked with OpenSSL.
const QMap<QString, Key>& trusted();

// The bytes that are signed: the tag line, the app id, the version, then "path\tsha256" for every
// hash in byte order of the paths' UTF-8, every line ended by a line feed.
QByteArray message(const QString& appID, qint64 version, const QMap<QString, QString>& hashes);

// The manifest's signature checked over the hashes of the files that actually arrived (path to
// 64 lowercase hexadecimal digits). Never fails: every problem is an invalid status.
Status check(const JSONValue& manifest, const QMap<QString, QString>& hashes, const QMap<QString, Key>& trusted);

} // namespace Signatures
} // namespace merrowby
