/*
 * Keeps one loopback HTTP server running for each port that a runnable app has declared for an
 * inbox and been granted. `sync` works out which inbox owns which port, closes the servers that no
 * longer match and starts the new ones; a start that finds its port taken is retried before it is
 * given up. Requests look their listener up by port in the shared state when they arrive, and
 * again after waiting, because `sync` can change the owner in between. Posted events go on to
 * `deliverToInbox`, and proof requests are answered from the inbox's stored token.
 */
#include "app/inbox/PortListeners.h"

#include "app/inbox/InboxEndpoint.h"
#include "app/library/Library.h"
#include "app/runtime/RunningApp.h"
#include "app/server/LoopbackHTTP.h"
#include "core/async/OffThread.h"
#include "core/grants/Grants.h"
#include "core/messaging/Inbox.h"
#include "core/messaging/Loopback.h"
#include "core/messaging/LoopbackProof.h"
#include "core/permissions/Permission.h"
#include "core/platform/Platforms.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace merrowby::PortListeners {

namespace {

// Keyed by port, `running` and `wanted` allow one inbox per port. `wanted` is the assignment of
// the last `sync`, which a pending retry consults before it starts. `failed` holds the claims
// given up and `reported` the refused claims already logged, both as `key` strings.
struct State {
    std::map<int, Listener> running;
    std::map<int, Claim> wanted;
    QSet<QString> failed;
    QSet<QString> reported;
};

State& state()
{
    static State shared;
    // The listeners close while the application still exists, not among the static destructors.
    static const bool closing = [] {
        qAddPostRoutine([] { shared.running.clear(); });
        return true;
    }();
    Q_UNUSED(closing);
    return shared;
}

// For example "9000 notes/in". The port comes first and ends at the first space, so `sync` can
// read it back whatever the app and inbox are called.
QString key(int port, const QString& app, const QString& inbox)
{
    return QString::number(port) + u' ' + app + u'/' + inbox;
}

void write(const EventLog& events, const QString& type, int port, const QString& app, const QString& inbox,
           std::optional<QString> why = std::nullopt)
{
    JSONObject data{{QStringLiteral("port"), double(port)}};
    if (why)
        data.insert(QStringLiteral("reason"), *why);
    events.append(type, app, inbox, JSONValue(std::move(data)), Origin::listen(port).text());
}

// Gives the listener up for good, writing "listen.failed" the first time.
void giveUp(int port, const QString& app, const QString& inbox, const EventLog& events, const QString& why)
{
    const QString failedKey = key(port, app, inbox);
    if (state().failed.contains(failedKey))
        return;
    // While the key is in here `sync` doesn't start this claim again; it leaves when the claim
    // itself goes away.
    state().failed.insert(failedKey);
    write(events, QStringLiteral("listen.failed"), port, app, inbox, why);
}

MCP::HTTPResponse refuse(int status, const QString& text)
{
    return MCP::HTTPResponse::makeError(status, MCP::Error::invalidRequest(text));
}

MCP::HTTPResponse nothingListens(int port)
{
    return refuse(404, QStringLiteral("Nothing listens on port %1 now").arg(port));
}

// The id tells this listener from a later one on the same port: an error from a server that `sync`
// has already replaced finds another id and changes nothing.
void onFailed(QPointer<Library> library, int port, const QUuid& id, const QString& error, bool portTaken, int attempt,
              const QString& app, const QString& inbox, const EventLog& events)
{
    const auto listener = state().running.find(port);
    if (listener == state().running.end() || listener->second.id != id)
        return;
    // A request still being answered keeps the server; its port must not stay open for it.
    listener->second.server->stop();
    state().running.erase(listener);

    // Attempts count from 0, so a taken port is tried three times, with a second before each new
    // try: 0 and 1 schedule another, 2 gives up.
    if (portTaken && attempt < 2) {
        QTimer::singleShot(1000, [=] {
            // A second is long enough for a `sync` to start a listener here or give the port to
            // another inbox, so the retry goes ahead only if the port is idle and this claim still
            // owns it.
            const auto assigned = state().wanted.find(port);
            if (!state().running.contains(port) && assigned != state().wanted.end()
                && assigned->second == Claim{app, inbox})
                start(library.data(), port, app, inbox, events, attempt + 1);
        });
        return;
    }
    giveUp(port, app, inbox, events, reason(error, portTaken, port));
}

// Logs the start only while this same listener is still registered; one closed before it became
// ready leaves no "listen.started".
void onReady(int port, const QUuid& id, const QString& app, const QString& inbox, const EventLog& events)
{
    const auto listener = state().running.find(port);
    if (listener != state().running.end() && listener->second.id == id)
        write(events, QStringLiteral("listen.started"), port, app, inbox);
}

} // namespace

const std::map<int, Listener>& running()
{
    return state().running;
}

const std::map<int, Claim>& wanted()
{
    return state().wanted;
}

const QSet<QString>& failed()
{
    return state().failed;
}

QString reason(const QString& error, bool portTaken, int port)
{
    return portTaken ? QStringLiteral("another program already listens on port %1").arg(port) : error;
}

// Safe to call repeatedly: listeners whose claim hasn't changed keep their server, and a refusal
// already logged isn't logged again. The order matters: assign the ports, update the shared sets,
// close, and only then start, so that a port changing hands is free when its new owner binds.
void sync(Library& library)
{
    const int mcpPort = library.store().config().port;
    const EventLog events = library.store().events();

    std::vector<RunningApp*> apps;
    for (const std::shared_ptr<RunningApp>& app : library.apps())
        apps.push_back(app.get());
    // The lowest id wins a contested port, whatever order the library lists its apps in. If
    // "alpha" and "beta" both claim 9000, alpha gets it and beta is refused with "port 9000 is
    // already 'alpha's".
    std::stable_sort(apps.begin(), apps.end(),
                     [](const RunningApp* a, const RunningApp* b) { return a->id() < b->id(); });

    std::map<int, Claim> assignment;
    QSet<QString> claimed;
    for (RunningApp* app : apps) {
        if (!app->actions().canRun() || library.disabled().contains(app->id()))
            continue;
        for (const Inbox::Port& declared : Inbox::ports(app->document(), Platforms::macos)) {
            if (!app->approval().grants()->granted.contains(Permission::listen(declared.port).string()))
                continue;
            const QString claimKey = key(declared.port, app->id(), declared.inbox);
            // Refused claims are counted too, so `claimed` holds every granted declaration of the
            // runnable apps, not just the winners.
            claimed.insert(claimKey);
            std::optional<QString> refusal;
            if (const auto holder = assignment.find(declared.port); holder != assignment.end())
                refusal = QStringLiteral("port %1 is already '%2's").arg(declared.port).arg(holder->second.app);
            else if (declared.port == mcpPort)
                refusal = QStringLiteral("port %1 is Merrowby's own MCP port").arg(declared.port);
            else
                assignment[declared.port] = {app->id(), declared.inbox};
            if (refusal && !state().reported.contains(claimKey)) {
                state().reported.insert(claimKey);
                write(events, QStringLiteral("listen.failed"), declared.port, app->id(), declared.inbox, *refusal);
            }
        }
    }

    state().wanted = assignment;
    // A failure is forgotten once its claim disappears, for instance when the app is disabled or
    // the grant withdrawn. When the claim comes back, it is tried afresh.
    state().failed.intersect(claimed);
    QSet<QString> stillRefused;
    // A claim is still refused when its port has no owner or a different one. "9000 beta/in" gives
    // port 9000, whose owner makes the key "9000 alpha/in", so beta's stays in `reported`. Once
    // beta wins the port its key drops out, and a later refusal is logged again.
    for (const QString& claimKey : std::as_const(claimed)) {
        const qsizetype space = claimKey.indexOf(u' ');
        const auto assigned = assignment.find(claimKey.first(space).toInt());
        if (assigned == assignment.end()
            || key(assigned->first, assigned->second.app, assigned->second.inbox) != claimKey)
            stillRefused.insert(claimKey);
    }
    state().reported.intersect(stillRefused);

    for (auto it = state().running.begin(); it != state().running.end();) {
        const auto assigned = assignment.find(it->first);
        if (assigned != assignment.end() && assigned->second == Claim{it->second.app, it->second.inbox}) {
            // The server stays up across the sync, but its requests must reach the library given
            // now.
            it->second.library = &library;
            ++it;
            continue;
        }
        const int port = it->first;
        // A copy, because the event below still needs the names after the entry is erased.
        const Listener stopped = it->second;
        // Closed now, even while a request it took is still being answered, so that the port
        // takes no more connections for this inbox and is free for the next listener at once.
        stopped.server->stop();
        it = state().running.erase(it);
        write(events, QStringLiteral("listen.stopped"), port, stopped.app, stopped.inbox);
    }

    // A failed bind erases its entry from `running` inside `start`; the loop walks the local
    // `assignment`, so that doesn't disturb it.
    for (const auto& [port, claim] : assignment)
        if (!state().running.contains(port) && !state().failed.contains(key(port, claim.app, claim.inbox)))
            start(&library, port, claim.app, claim.inbox, events, 0);

    // The apps that can run now take the events they were sent and don't hold yet (the
    // program ended before they did, or they couldn't run then), whichever door took them.
    resumeInboxDeliveries(library);
}

// Each call makes a new id, and `attempt` is carried into the failure handler so that retries are
// counted across calls.
void start(Library* library, int port, const QString& app, const QString& inbox, const EventLog& events, int attempt)
{
    const QUuid id = QUuid::createUuid();
    LoopbackLimits limits;
    limits.sameUserOnly = true;
    // The server lives in `running`; its handlers find it there by port and id. A failure after
    // the start is never the port being taken: that shows when it binds.
    const QPointer<Library> held(library);
    auto server = std::make_shared<LoopbackHTTP>(
        quint16(port),
        [port](QString path, MCP::HTTPRequest request) {
            // The library is read from the entry for each request instead of being captured, since
            // `sync` may have replaced it after the start.
            const auto listener = state().running.find(port);
            Library* library = listener != state().running.end() ? listener->second.library.data() : nullptr;
            return handle(library, path, request, port);
        },
        [=](const QString& error) { onFailed(held, port, id, error, false, attempt, app, inbox, events); },
        [=] { onReady(port, id, app, inbox, events); }, limits,
        [](const QString&) {
            return refusalAnswer({503, Loopback::busySentence()});
        });
    // Registered before the server starts, because `onReady` and `onFailed` ignore a listener they
    // can't find in `running` with this id.
    state().running[port] = Listener{app, inbox, server, id, held};
    if (const Result<> started = server->start(); !started)
        onFailed(held, port, id, started.error(), server->portTaken(), attempt, app, inbox, events);
}

// Answers one request on an inbox's port. Proof requests branch off first, so the POST rule
// doesn't apply to them; the checks that need only the request itself come before the wait for the
// grants.
QCoro::Task<MCP::HTTPResponse> handle(Library* library, QString path, MCP::HTTPRequest request, int port)
{
    if (Inbox::isPortProof(path, request.method))
        co_return co_await proof(library, std::move(request), port);
    if (request.method.toUpper() != QLatin1String("POST"))
        co_return refuse(405, QStringLiteral("POST the event as the body"));
    if (const std::optional<Refusal> refused = Inbox::localOnlyRefusal(request.headers))
        co_return refuse(refused->status, refused->reason);
    if (request.header(QStringLiteral("Transfer-Encoding")))
        co_return refuse(411, QStringLiteral("Send the body with a Content-Length"));

    // Just after a start the grants may not be verified yet: a short wait, else come back.
    const QPointer<Library> held(library);
    const bool verified = co_await grantsVerified(held);
    // Looked up only after the wait: meanwhile the listener may have closed, the port may have
    // passed to another inbox, or the library may have gone, which leaves `held` null. The event
    // goes to whichever inbox owns the port now.
    const auto listener = state().running.find(port);
    RunningApp* app = listener != state().running.end() && held ? held->app(listener->second.app) : nullptr;
    if (!app || !app->store())
        co_return nothingListens(port);
    const QString appID = listener->second.app;
    const QString inbox = listener->second.inbox;
    if (!verified)
        co_return refusalAnswer(grantsUnverified(appID));

    try {
        // Comes after the `verified` test so that grants not loaded yet answer 503, and 403 is
        // kept for a permission that is really missing.
        Grants::check(app->environment().subject(Origin::listen(port)), Permission::listen(port));
    } catch (const GrantDenied& denied) {
        co_return refuse(403, denied.reason());
    }

    InboxDelivery delivery(Origin::listen(port));
    delivery.app = appID;
    delivery.inbox = inbox;
    delivery.payload = request.body;
    delivery.sender = request.header(QStringLiteral("User-Agent")).value_or(QStringLiteral("127.0.0.1:%1").arg(port));
    if (const std::optional<Refusal> refused = deliverToInbox(*held, delivery))
        co_return refusalAnswer(*refused);
    co_return MCP::HTTPResponse::accepted();
}

// Answers a caller's nonce with a value computed from it and the inbox's token. No event is
// queued, and the grants are neither awaited nor checked.
QCoro::Task<MCP::HTTPResponse> proof(Library* library, MCP::HTTPRequest request, int port)
{
    if (const std::optional<Refusal> refused = Inbox::localOnlyRefusal(request.headers))
        co_return refuse(refused->status, refused->reason);
    const QString header = QString::fromLatin1(LoopbackProof::header);
    const QString nonce = request.header(header).value_or(QString());
    if (!LoopbackProof::isNonce(nonce))
        co_return refuse(400, QStringLiteral("Bad Request: %1 is 64 hex characters").arg(header));

    const auto listener = state().running.find(port);
    if (listener == state().running.end() || !library)
        co_return nothingListens(port);
    // The key and the store are copied before the wait, since afterwards the listener may be
    // erased and the library gone. The lambda's references point into this coroutine's frame,
    // which stays suspended until the read is done.
    const QString inboxKey = listener->second.app + u'/' + listener->second.inbox;

    // The token file is read off the main thread so that nothing waits on the disk.
    QString token;
    const StoreFiles store = library->store();
    co_await offThread([&token, &store, &inboxKey] { token = store.inboxTokens().value(inboxKey); });
    // 503 and not 404, because the port does have a listener; only the token is lacking.
    if (token.isEmpty())
        co_return refuse(503, QStringLiteral("Merrowby listens here, but '%1' has no token yet: open the card's "
                                             "Settings \u203A New token")
                                  .arg(inboxKey));
    co_return MCP::HTTPResponse::makeData(
        JSONValue{{QStringLiteral("proof"), LoopbackProof::proof(token, nonce)}}.encoded(),
        {{QStringLiteral("Content-Type"), QStringLiteral("application/json")}});
}

// With several ports for one inbox this gives the lowest, as the map runs in port order. None
// while no listener is registered, which includes the pause before a retry.
std::optional<int> port(const QString& app, const QString& inbox)
{
    for (const auto& [port, listener] : state().running)
        if (listener.app == app && listener.inbox == inbox)
            return port;
    return std::nullopt;
}

} // namespace merrowby::PortListeners
