#pragma once

// Where the loopback endpoint of the agent tools listens and the bearer token it wants: the
// store root's "config.json". The program writes it; the command-line bridge and the hook
// forwarder only read it. The token is a secret: it lives in that file (mode 0600) and nowhere
// else, and is never logged.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <optional>

namespace merrowby {

struct MCPConfig {
    int port = defaultPort;
    QString token;

    static constexpr int defaultPort = 47311;

    MCPConfig(int port, QString token);

    // {"port":<integer>,"token":<text>}, compact, "port" first.
    QByteArray encoded() const;
    // Both keys required: "port" a whole number that fits an int, "token" a text. Other keys
    // are ignored; anything else gives none.
    static std::optional<MCPConfig> decode(const QByteArray& bytes);

    friend bool operator==(const MCPConfig&, const MCPConfig&) = default;
};

size_t qHash(const MCPConfig& config, size_t seed = 0);
} // namespace merrowby
