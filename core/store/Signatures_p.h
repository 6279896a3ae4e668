#pragma once

// The Ed25519 check under Signatures::check, for the tests' published vectors.

#include <QByteArray>

namespace merrowby::Signatures {

// Whether `signature` (64 bytes) is the RFC 8032 signature of `message` under the raw 32-byte
// public key.
bool verifies(const QByteArray& publicKey, const QByteArray& signature, const QByteArray& message);

} // namespace merrowby::Signatures
