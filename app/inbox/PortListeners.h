#pragma once

// Inboxes that listen on a loopback port of their own. An app may give an inbox source a
// `port`; once the person has granted it "listen:<port>", a LoopbackHTTP server on 127.0.0.1 at
// that port takes a plain POST from any program of this user (no token, any path) and delivers
// it to that inbox through `deliverToInbox`, and answers the loopback proof with the inbox's own
// token. `sync` brings the listeners in line with the library; the library calls it whenever it
// starts or stops an app, archives one or drops vanished ones. Then it also hands the apps
// that can run the inbox events they were sent and don't hold yet (`resumeInboxDeliveries`).
//
// Main thread only. The state lasts for the life of the process; nothing is stored.

#include "app/mcp/HTTP.h"
#include "core/grants/EventLog.h"

#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>

#include <map>
#include <memory>
#include <optional>

namespace merrowby {

class Library;
class LoopbackHTTP;

namespace PortListeners {

struct Listener {
    QString app;
    QString inbox;
    std::shared_ptr<LoopbackHTTP> server;
    QUuid id; // new for every start: tells a late report of an earlier listener apart
    // The library that last brought the listeners in line, whose app it delivers to.
    QPointer<Library> library;
};

struct Claim {
    QString app;
    QString inbox;
    friend bool operator==(const Claim&, const Claim&) = default;
};

// The listeners that exist now, by port.
const std::map<int, Listener>& running();
// The assignment of ports the last sync worked out.
const std::map<int, Claim>& wanted();
// Listener keys ("<port> <app>/<inbox>") that failed for good and are not tried again while
// they stay claimed.
const QSet<QString>& failed();

// Reconciles the listeners with the library's apps that can run and are turned on: each
// granted inbox port goes to the app whose id sorts first; the MCP port of "config.json" is
// never given away. Refusals and failures are written to the activity log ("listen.failed",
// once while they last); never throws.
void sync(Library& library);

// Opens one listener for an app of `library` (attempt 0 from sync; a port another program holds
// is tried twice more, a second apart). Once the library has gone it answers that nothing
// listens.
void start(Library* library, int port, const QString& app, const QString& inbox, const EventLog& events, int attempt);

// The route of every listener, and its answer to the loopback proof, for the apps of `library`
// (none: nothing listens).
QCoro::Task<MCP::HTTPResponse> handle(Library* library, QString path, MCP::HTTPRequest request, int port);
QCoro::Task<MCP::HTTPResponse> proof(Library* library, MCP::HTTPRequest request, int port);

// The port of a live listener of the app's inbox, or none.
std::optional<int> port(const QString& app, const QString& inbox);

// The text of a listener's failure: the port taken by another program, or the error's own.
QString reason(const QString& error, bool portTaken, int port);

} // namespace PortListeners
} // namespace merrowby
