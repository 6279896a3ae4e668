#pragma once

// How a command-line tool makes sure that what listens on the loopback port is this program
// before it sends a token there: it sends a fresh nonce, the listener answers with an HMAC of
// the nonce keyed by the token, and the tool checks the answer. The token itself never travels
// in this exchange. This is the pure half (nonce, proof, check); the asking side lives with the
// tool that asks, the answering side with the loopback server.

#include <QString>

namespace merrowby {

namespace LoopbackProof {

// The request is a GET of this path, carrying the nonce in this header.
inline constexpr char path[] = "/proof";
inline constexpr char header[] = "X-Merrowby-Nonce";

// What the asker concluded, in this order.
enum class Answer {
    merrowby,   // the right proof: the listener is the program holding this token
    notRunning, // the connection was refused: nothing listens
    other,      // something answered, but not with the right proof
    noAnswer,   // no usable answer (time-out or any other failure)
};

// 32 bytes of the system's random source as 64 lower-case hexadecimal digits.
QString newNonce();
// Exactly 64 characters, each 0-9 or a-f (upper-case letters make no nonce).
bool isNonce(const QString& text);
// HMAC-SHA256 keyed by the token's UTF-8 bytes over a fixed label and the nonce's UTF-8 bytes,
// as 64 lower-case hexadecimal digits.
QString proof(const QString& token, const QString& nonce);
// Whether a received proof equals the proof for this token and nonce; texts of equal length
// are compared over every byte, so the time taken does not tell where they differ.
bool check(const QString& received, const QString& token, const QString& nonce);

} // namespace LoopbackProof
} // namespace merrowby
