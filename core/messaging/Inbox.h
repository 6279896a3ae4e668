#pragma once

// The rules every way into an app's inbox shares: which sources of a document are inboxes,
// how a posted body is read and turned into the source's new state value, the inbox limits and
// the per-inbox rate limiter; the ports inboxes listen on and the refusals that keep those
// ports to programs on this computer; and the hook line and hook configuration that connect
// an agent's hooks to an inbox. Nothing here does input or output; the callers (the loopback
// endpoint, the port listeners, the running app) bring the bytes, the headers and the time.

#include "core/json/JSONValue.h"
#include "core/messaging/Refusal.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <optional>
#include <vector>

class QDateTime;

namespace merrowby {

namespace Inbox {

// The largest event body an inbox takes, in bytes; a larger one is refused with
// `tooLargeReason` (status 413), and the hook forwarder sends nothing larger.
inline constexpr qsizetype maxPayload = 65536;
inline constexpr char tooLargeReason[] = "Events are at most 64 KB";
// Events per inbox in any one-second window; an event past it is refused with status 429 and
// `tooFastReason`.
inline constexpr int maxPerSecond = 10;
inline constexpr char tooFastReason[] = "More than 10 events a second: dropped";
// How many events a "push" inbox keeps when its source gives no "max".
inline constexpr int defaultMax = 50;

// One inbox source of a document: the state key it fills and the inbox's name.
struct Declared {
    QString key;
    QString name;
    friend bool operator==(const Declared&, const Declared&) = default;
};

// The source's "inbox" when the source is an object and it is a text.
std::optional<QString> name(const JSONValue& source);
// The inbox sources that run on the platform ("macos" or "ios"), ordered by source key.
std::vector<Declared> inboxes(const JSONValue& document, const QString& platform);

// A posted body: JSON of any kind, else the text (ill-formed UTF-8 replaced) trimmed at both
// ends. An empty body is the empty text.
JSONValue payload(const QByteArray& body);
// The source's new state value for a body: the payload, or with "select" an object of the
// selected value (named after the path's last piece) and "received" (whole seconds of `now`);
// with "mode": "push" that value put in front of the current list, which keeps at most "max"
// (default 50, at most 500, below 0 as 0) events.
JSONValue receive(const QByteArray& body, const JSONValue& source, const std::optional<JSONValue>& current,
                  const QDateTime& now);

// The events one inbox allowed within the last second. The caller keeps one per app and inbox
// while the app runs, serialises its calls, and passes times of a clock that never goes back
// (a wall clock set back would otherwise hold the inbox shut for as long as it was set back).
class RateLimit {
public:
    using Clock = std::chrono::steady_clock;

    // Whether an event arriving at `now` may go on; an allowed event is noted, a refused one
    // is not, so refusals don't extend the window.
    bool allow(Clock::time_point now);

    // The times of the allowed events, oldest first.
    std::deque<Clock::time_point> times;
};

// MARK: Ports

// An inbox that listens on a loopback port of its own.
struct Port {
    int port = 0;
    QString inbox;
    friend bool operator==(const Port&, const Port&) = default;
};

// The names a request's host may give for the loopback.
const QStringList& loopbackNames(); // "127.0.0.1", "localhost", "::1"

// The ports a document's inbox sources declare on the platform (only "macos" has any), ordered
// by port; entries with a port that is not a whole number from 1024 to 65535 are left out.
std::vector<Port> ports(const JSONValue& document, const QString& platform);
// 405 for a method other than POST, else what localOnlyRefusal answers.
std::optional<Refusal> portRefusal(const QString& method, const QMap<QString, QString>& headers);
// 403 for a request a web page made (it carries "origin", "sec-fetch-site" or "sec-fetch-mode",
// names in any case), or one whose "host" names something other than the loopback. A request
// without a host is not refused.
std::optional<Refusal> localOnlyRefusal(const QMap<QString, QString>& headers);
// Whether the request is the loopback proof request: GET (in any case) of exactly "/proof".
bool isPortProof(const QString& path, const QString& method);

// MARK: Hooks

// The shell line that forwards a hook's event (on its standard input) to the inbox: the hook
// forwarder of the program installed for the user, else the one installed for everyone, run
// with "<app>/<inbox>" as its one argument; the line always succeeds, so a missing forwarder
// never fails the agent's hook.
QString hookCommand(const QString& app, const QString& inbox);
// The coding agent's hook configuration that runs `command` for each of the (distinct) events:
// {"hooks": {<event>: [{"hooks": [{"type": "command", "command": <command>}]}], ...}}.
JSONValue claudeCodeConfig(const QString& command, const QStringList& events);

} // namespace Inbox
} // namespace merrowby
