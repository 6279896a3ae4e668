#pragma once

// Where the bridge may send the agent's session: the loopback endpoint named by the store's
// "config.json", used only after the listener on that port has proven it holds the token.
// When nothing listens, the bridge may start the program in the background
// (core/messaging's `AppLaunch`).

#include "core/messaging/LoopbackProof.h"
#include "core/store/MCPConfig.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace merrowby {

class LoopbackExchange;

namespace LoopbackProof {

// What asking gave. `busy`: the listener answered that every connection it takes is busy
// (`Endpoint::busyPause`), and how long it asked to wait; the answer is then `other`.
struct Asked {
    Answer answer = Answer::noAnswer;
    std::optional<std::chrono::seconds> busy;
};

// Asks the listener on 127.0.0.1:`port` for the proof of `token` over a fresh nonce; the token
// itself is never sent. Never throws: a refused connection is `notRunning`, any HTTP answer
// without the right proof `other`, everything else (the time-out included) `noAnswer`.
QCoro::Task<Asked> ask(int port, QString token, double timeout);

} // namespace LoopbackProof

namespace Endpoint {

// The program's answer while every connection its endpoint takes is busy, before it read the
// request: 503 with Retry-After. The pause it asks for, in whole seconds and at least one; none
// for any other answer.
std::optional<std::chrono::seconds> busyPause(const LoopbackExchange& answer);

// The proven endpoint: "/mcp" on 127.0.0.1 and the configured port, and the token to send.
struct Found {
    QUrl url;
    QString token;
};

// What one look gives: the endpoint, or none and the proof's answer (never `merrowby`), with
// the pause the listener asked for when it was busy.
struct Lookup {
    std::optional<Found> endpoint;
    LoopbackProof::Answer answer = LoopbackProof::Answer::notRunning;
    std::optional<std::chrono::seconds> busy;
};

// The time the listener has to prove itself.
static constexpr double proofTimeout = 1.0;

// "config.json" in the store's default root, read whole and decoded; none when it is missing,
// unreadable or does not decode. Never repaired here: only the program writes it.
std::optional<MCPConfig> readConfig();

// Reads the configuration afresh and asks the proof. A missing or undecodable configuration,
// or a port that makes no URL, counts as `notRunning`. Nothing is cached between calls.
QCoro::Task<Lookup> findEndpoint();

} // namespace Endpoint
} // namespace merrowby
