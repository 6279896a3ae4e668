#pragma once

// The pure pieces of the relay's realtime socket, which speaks the published Channels protocol,
// version 7: the socket's address from the site's realtime settings, an incoming frame read into
// its event name and data, and the two frames a device sends (its subscription and the pong).
// No key of the socket service is built in: key, host, port and scheme all come from the site.

#include "core/json/JSONValue.h"

#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

namespace merrowby {

namespace Relay {

// The socket address of the realtime settings: "ws" only when their "scheme" is "ws", else
// "wss"; their "host"; their "port" when a whole number, else 80 or 443; the path "/app/" and
// the key; the query protocol=7, client=merrowby, version=1. None for settings that are not an
// object, lack a text "key" or "host", or ask for a plain socket to a host other than loopback
// (the socket carries the device's channel authorisation and its news).
std::optional<QUrl> socketURL(const JSONValue& settings);

// One incoming frame: its text "event" and its data ("data" decoded when it is JSON text inside
// a string, else "data" itself, null without one). None for text that is not JSON or has no
// text "event".
std::optional<std::pair<QString, JSONValue>> frame(const QString& text);

// The subscription frame: {"data":{"auth":…,"channel":…},"event":"pusher:subscribe"}, compact
// with sorted keys and slashes unescaped.
QString subscribe(const QString& channel, const QString& auth);

// The answer to the protocol's ping; fixed text, so its member order is not the sorted one.
inline constexpr char pong[] = R"({"event":"pusher:pong","data":{}})";

} // namespace Relay
} // namespace merrowby
