#pragma once

// The relay's names for the user's devices, and the verifier and challenge of a browser sign-in
// with a proof key (method S256): the caller keeps the verifier, sends only the challenge, and
// redeems the code with the verifier. Both the device's sign-in to the relay service and the
// apps' sign-ins use them, so they sit here, below the messaging code.

#include <QString>
#include <QStringView>

namespace merrowby {

namespace Relay {

// "dev_" and six characters of 2-9 and the lower-case letters other than i, l and o, the whole
// text.
bool isDeviceID(QStringView text);

// 32 bytes of the system's random source in base64url without padding (43 characters).
QString newVerifier();
// Base64url without padding of the SHA-256 digest of the verifier's UTF-8 bytes.
QString challenge(const QString& verifier);

} // namespace Relay
} // namespace merrowby
