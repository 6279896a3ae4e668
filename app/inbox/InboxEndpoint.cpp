#include "app/inbox/InboxEndpoint.h"

#include "app/library/Library.h"
#include "app/library/LibraryGrants.h"
#include "app/runtime/RunningApp.h"
#include "app/runtime/SourceLoop.h"
#include "app/server/LoopbackHTTP.h"
#include "core/async/BootClock.h"
#include "core/async/Cancellation.h"
#include "core/messaging/DeviceSyncRules.h"
#include "core/messaging/Inbox.h"
#include "core/network/Parse.h"
#include "core/platform/Platforms.h"
#include "core/store/SyncedState.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>

namespace merrowby {

namespace {

struct Deliveries {
    QHash<QString, Inbox::RateLimit> limits;
    QHash<QString, int> waiting; // by inbox key: queued and not yet finished
    DeviceFiles::Queue queue;
    InboxRelay relay;
    // The stored entries ("<app>/<name>") of events queued in this run, so that resuming
    // doesn't queue one twice.
    QSet<QString> held;
};

Deliveries& deliveries()
{
    static Deliveries shared;
    return shared;
}

QString inboxKey(const QString& app, const QString& inbox)
{
    return app + u'/' + inbox;
}

// The installed app (one with its store), or none.
RunningApp* installed(const Library& library, const QString& id)
{
    RunningApp* app = library.app(id);
    return app && app->store() ? app : nullptr;
}

bool canRun(const Library& library, const RunningApp& app)
{
    return app.actions().canRun() && !library.disabled().contains(app.id());
}

// The refusal of a delivery whose inbox has that many waiting already, logged as dropped.
std::optional<Refusal> tooManyWaiting(const Library& library, const InboxDelivery& delivery)
{
    if (deliveries().waiting.value(inboxKey(delivery.app, delivery.inbox)) < maxWaiting)
        return std::nullopt;
    library.store().events().append(QStringLiteral("inbox.dropped"), delivery.app, delivery.inbox,
                                    JSONValue({{QStringLiteral("reason"), QStringLiteral("more than 100 waiting")}}),
                                    delivery.via.text());
    return Refusal{429, QString::fromLatin1(tooManyWaitingReason)};
}

// Queues the operation behind the inbox's earlier deliveries.
void enqueue(const InboxDelivery& delivery, std::function<QCoro::Task<void>()> operation)
{
    const QString key = inboxKey(delivery.app, delivery.inbox);
    ++deliveries().waiting[key];
    deliveries().queue.add(key, [key, operation = std::move(operation)]() -> QCoro::Task<void> {
        // Counted down however the operation ends.
        struct Done {
            QString key;
            ~Done()
            {
                if (--deliveries().waiting[key] <= 0)
                    deliveries().waiting.remove(key);
            }
        } done{key};
        co_await operation();
    });
}

std::optional<Refusal> deliverState(Library& library, const InboxDelivery& delivery)
{
    RunningApp* app = installed(library, delivery.app);
    if (app && library.grants().waitsForKeyring())
        return grantsUnverified(delivery.app);
    std::optional<JSONValue> document;
    bool sync = false;
    bool runs = false;
    if (app) {
        document = app->document();
        sync = app->approval().grants() && app->approval().grants()->sync;
        runs = canRun(library, *app);
    }
    if (const std::optional<SyncedState::Refusal> refused =
            SyncedState::refusal(delivery.app, document, sync, runs, delivery.inbox, delivery.payload.size(),
                                 delivery.device.has_value(), delivery.fromApp))
        return Refusal{refused->status, refused->reason};
    if (std::optional<Refusal> dropped = tooManyWaiting(library, delivery))
        return dropped;

    library.store().events().append(
        QStringLiteral("state.received"), delivery.app, std::nullopt,
        JSONValue({{QStringLiteral("size"), double(delivery.payload.size())},
                   {QStringLiteral("sender"), delivery.device.value_or(QStringLiteral("device"))}}),
        delivery.via.text());
    // Looked up again when its turn comes, in the library if it is still there.
    enqueue(delivery, [held = QPointer<Library>(&library), delivery]() -> QCoro::Task<void> {
        RunningApp* target = held ? installed(*held, delivery.app) : nullptr;
        const auto receive = deliveries().relay.receiveState;
        if (target && receive)
            co_await receive(*target, delivery.inbox, delivery.payload, delivery.device, delivery.replay);
    });
    return std::nullopt;
}

QCoro::Task<void> receiveInboxEvent(QPointer<Library> library, QString stateKey, InboxDelivery delivery,
                                    std::optional<QString> fromAppName, std::optional<QString> entry);

// A local event as it is stored until its app holds it. Events from other devices are not
// stored here: the relay keeps them until they are taken.
QByteArray encodePending(const InboxDelivery& delivery, const std::optional<QString>& fromAppName)
{
    JSONObject object{{QStringLiteral("inbox"), delivery.inbox},
                      {QStringLiteral("payload"), QString::fromLatin1(delivery.payload.toBase64())},
                      {QStringLiteral("sender"), delivery.sender},
                      {QStringLiteral("via"), delivery.via.text()},
                      {QStringLiteral("hops"), delivery.hops},
                      {QStringLiteral("replay"), delivery.replay}};
    if (delivery.fromApp)
        object.insert(QStringLiteral("from_app"), *delivery.fromApp);
    if (fromAppName)
        object.insert(QStringLiteral("from_app_name"), *fromAppName);
    return JSONValue(std::move(object)).encoded();
}

struct Pending {
    InboxDelivery delivery;
    std::optional<QString> fromAppName;
};

std::optional<Pending> decodePending(const QString& app, const QByteArray& bytes)
{
    const std::optional<JSONValue> value = JSONValue::parse(bytes);
    if (!value || !value->isObject())
        return std::nullopt;
    const std::optional<QString> inbox = (*value)[QStringLiteral("inbox")].stringValue();
    const std::optional<QString> payload = (*value)[QStringLiteral("payload")].stringValue();
    const std::optional<Origin> via = Origin::parse((*value)[QStringLiteral("via")].stringValue().value_or(QString()));
    if (!inbox || !payload || !via)
        return std::nullopt;
    // Only local events are stored, so one that claims the user's other devices was not written
    // here: the device origins come from authenticated relay events alone.
    if (via->kind() == Origin::Kind::Device || via->kind() == Origin::Kind::Relay)
        return std::nullopt;
    Pending pending{InboxDelivery(*via), (*value)[QStringLiteral("from_app_name")].stringValue()};
    pending.delivery.app = app;
    pending.delivery.inbox = *inbox;
    pending.delivery.payload = QByteArray::fromBase64(payload->toLatin1());
    pending.delivery.sender = (*value)[QStringLiteral("sender")].stringValue().value_or(QString());
    pending.delivery.fromApp = (*value)[QStringLiteral("from_app")].stringValue();
    pending.delivery.hops = int((*value)[QStringLiteral("hops")].intValue().value_or(0));
    pending.delivery.replay = (*value)[QStringLiteral("replay")].boolValue().value_or(false);
    return pending;
}

// The state key the app's document gives the inbox on this platform; empty when none does.
QString stateKeyOf(const RunningApp& app, const QString& inbox)
{
    for (const Inbox::Declared& declared : Inbox::inboxes(app.document(), Platforms::macos))
        if (declared.name == inbox)
            return declared.key;
    return {};
}

} // namespace

void setInboxRelay(InboxRelay relay)
{
    deliveries().relay = std::move(relay);
}

std::optional<Refusal> deliverToInbox(Library& library, const InboxDelivery& delivery)
{
    if (SyncedState::isInbox(delivery.inbox))
        return deliverState(library, delivery);

    RunningApp* app = installed(library, delivery.app);
    // Grants not yet read with the key would refuse as if the person hadn't allowed it.
    if (app && library.grants().waitsForKeyring())
        return grantsUnverified(delivery.app);
    std::optional<JSONValue> document;
    std::optional<GrantSubject> subject;
    bool runs = false;
    QStringList blocked;
    if (app) {
        document = app->document();
        subject = app->environment().subject(delivery.via);
        runs = canRun(library, *app);
        if (app->approval().grants())
            blocked = app->approval().grants()->blockedApps.value_or(QStringList());
    }
    if (std::optional<Refusal> refused =
            DeviceSyncRules::refusal(delivery.app, document, subject, runs, delivery.inbox, delivery.payload.size(),
                                     delivery.fromDevice(), delivery.fromApp, blocked))
        return refused;

    const QString stateKey = stateKeyOf(*app, delivery.inbox);

    // Other devices are held back by the relay; everything local passes the limiter.
    const QString key = inboxKey(delivery.app, delivery.inbox);
    if (!delivery.fromDevice() && !deliveries().limits[key].allow(BootClock::now())) {
        library.store().events().append(
            QStringLiteral("inbox.dropped"), delivery.app, delivery.inbox,
            JSONValue({{QStringLiteral("reason"), QStringLiteral("more than 10 a second")}}), delivery.via.text());
        return Refusal{429, QString::fromLatin1(Inbox::tooFastReason)};
    }

    if (std::optional<Refusal> dropped = tooManyWaiting(library, delivery))
        return dropped;

    std::optional<QString> fromAppName;
    if (delivery.fromApp) {
        library.grants().noteAppSender(*delivery.fromApp, app->id());
        fromAppName = *delivery.fromApp;
        if (const RunningApp* sender = installed(library, *delivery.fromApp))
            if (const JSONValue* name = sender->document().member(QStringLiteral("name")))
                fromAppName = name->stringValue().value_or(*delivery.fromApp);
    }

    // On disk before the poster hears it was accepted: an event accepted just before the
    // program dies is delivered at its next start.
    std::optional<QString> entry;
    if (!delivery.fromDevice()) {
        const Result<QString> saved =
            library.store().savePendingInboxEvent(delivery.app, encodePending(delivery, fromAppName));
        if (!saved)
            return Refusal{503, QStringLiteral("The event couldn't be stored: ") + saved.error()};
        entry = *saved;
        deliveries().held.insert(delivery.app + u'/' + *entry);
    }

    JSONObject data{{QStringLiteral("size"), double(delivery.payload.size())},
                    {QStringLiteral("sender"), delivery.device.value_or(delivery.sender)}};
    if (delivery.fromApp)
        data.insert(QStringLiteral("from_app"), *delivery.fromApp);
    library.store().events().append(QStringLiteral("inbox.received"), delivery.app, delivery.inbox,
                                    JSONValue(std::move(data)), delivery.via.text());
    enqueue(delivery, [held = QPointer<Library>(&library), stateKey, delivery, fromAppName, entry] {
        return receiveInboxEvent(held, stateKey, delivery, fromAppName, entry);
    });
    return std::nullopt;
}

void resumeInboxDeliveries(Library& library)
{
    const StoreFiles& store = library.store();
    for (const QString& id : store.appsWithPendingInboxEvents()) {
        RunningApp* app = library.app(id);
        if (!app) {
            store.dropPendingInboxEvents(id); // the app is gone, and its inboxes with it
            continue;
        }
        // They wait until the app can take them.
        if (!app->store() || !canRun(library, *app))
            continue;
        for (const StoreFiles::PendingInboxEvent& entry : store.pendingInboxEvents(id)) {
            const QString held = id + u'/' + entry.name;
            if (deliveries().held.contains(held))
                continue;
            const std::optional<Pending> pending = decodePending(id, entry.bytes);
            const QString stateKey = pending ? stateKeyOf(*app, pending->delivery.inbox) : QString();
            if (stateKey.isEmpty()) {
                store.removePendingInboxEvent(id, entry.name);
                continue;
            }
            // An event whose effect the state holds already isn't run again: its entry goes
            // when the state that marks it is on disk (at once when it was so at the load).
            const RunningState::Applied applied = app->state().applied(pending->delivery.inbox, entry.name);
            if (applied == RunningState::Applied::Stored)
                store.removePendingInboxEvent(id, entry.name);
            if (applied != RunningState::Applied::No)
                continue;
            deliveries().held.insert(held);
            enqueue(pending->delivery,
                    [kept = QPointer<Library>(&library), stateKey, event = *pending, name = entry.name] {
                        return receiveInboxEvent(kept, stateKey, event.delivery, event.fromAppName, name);
                    });
        }
    }
}

QCoro::Task<void> inboxDeliveriesIdle()
{
    co_await deliveries().queue.idle();
}

QCoro::Task<bool> grantsVerified(QPointer<Library> library)
{
    return LibraryGrants::verified(std::move(library), grantsWait);
}

Refusal grantsUnverified(const QString& app)
{
    return {503, QStringLiteral("Merrowby is still checking what '%1' may do: try again in a moment").arg(app)};
}

MCP::HTTPResponse refusalAnswer(const Refusal& refusal)
{
    MCP::Headers headers;
    if (refusal.status == 503)
        headers.insert(QStringLiteral("Retry-After"), QStringLiteral("1"));
    return MCP::HTTPResponse::makeError(refusal.status, MCP::Error::invalidRequest(refusal.reason), std::nullopt,
                                        std::move(headers));
}

namespace {

// An accepted local event's run on its app's state, from its first change to its end however it
// ends: the state's writes wait meanwhile, and the write after it carries its mark, once which
// is on disk the stored entry goes. When the library holds another object for the app by then
// (it was replaced), the old object's state writes nothing more: the new one, loaded from the
// store, finds the event applied or not, and is offered it again.
class EventRun {
public:
    EventRun(Library& library, RunningApp& app, QString inbox, QString entry)
        : m_library(&library),
          m_app(&app),
          m_store(library.store()),
          m_id(app.id()),
          m_inbox(std::move(inbox)),
          m_entry(std::move(entry))
    {
        app.state().beginInboxEvent(m_inbox, m_entry);
    }
    EventRun(const EventRun&) = delete;
    EventRun& operator=(const EventRun&) = delete;
    ~EventRun()
    {
        deliveries().held.remove(m_id + u'/' + m_entry);
        if (m_app && (!m_library || installed(*m_library, m_id) == m_app)) {
            m_app->state().endInboxEvent(m_inbox, m_entry, [store = m_store, id = m_id, entry = m_entry] {
                store.removePendingInboxEvent(id, entry);
            });
        } else if (m_library) {
            QTimer::singleShot(0, m_library, [library = m_library] {
                if (library)
                    resumeInboxDeliveries(*library);
            });
        }
    }

private:
    QPointer<Library> m_library;
    QPointer<RunningApp> m_app;
    StoreFiles m_store;
    QString m_id;
    QString m_inbox;
    QString m_entry;
};

QCoro::Task<void> receiveInboxEvent(QPointer<Library> library, QString stateKey, InboxDelivery delivery,
                                    std::optional<QString> fromAppName, std::optional<QString> entry)
{
    // A stored event that no app holds goes, and one whose effect the state holds already runs
    // no more. Without a library the program is ending: it stays for the next start.
    const auto settle = [&](bool remove) {
        if (!entry || !library)
            return;
        if (remove)
            library->store().removePendingInboxEvent(delivery.app, *entry);
        deliveries().held.remove(delivery.app + u'/' + *entry);
    };

    // Looked up when its turn comes: an update in between replaced the app's object.
    QPointer<RunningApp> app = library ? installed(*library, delivery.app) : nullptr;
    if (!app) {
        settle(true);
        co_return;
    }
    if (entry)
        if (const RunningState::Applied applied = app->state().applied(delivery.inbox, *entry);
            applied != RunningState::Applied::No) {
            settle(applied == RunningState::Applied::Stored);
            co_return;
        }

    std::optional<QString> saved;
    if (delivery.file && app->store()) {
        const InboxRelay relay = deliveries().relay;
        if (relay.get && relay.post) {
            saved = co_await DeviceFiles::fetch(
                *delivery.file, app->store()->root + QStringLiteral("/received/") + app->id(), relay.get, relay.post);
            if (library)
                library->store().events().append(
                    saved ? QStringLiteral("device.file_received") : QStringLiteral("device.file_failed"), delivery.app,
                    delivery.inbox, JSONValue({{QStringLiteral("size"), double(delivery.file->size)}}),
                    delivery.via.text());
            if (!app)
                co_return;
        }
    }

    const JSONObject sources = Platforms::sources(app->document(), Platforms::macos);
    const JSONValue* source = sources.find(stateKey);
    if (!source) { // the document changed meanwhile
        settle(true);
        co_return;
    }
    const JSONValue sourceValue = *source;
    // From its first change on, the event's effect and its mark go to the disk together.
    std::optional<EventRun> run;
    if (entry && library)
        run.emplace(*library, *app, delivery.inbox, *entry);
    const JSONValue* current = app->state().values().find(stateKey);
    app->state().set(stateKey, Inbox::receive(delivery.payload, sourceValue,
                                              current ? std::optional<JSONValue>(*current) : std::nullopt,
                                              QDateTime::currentDateTime()));
    app->sources().note(stateKey, QStringLiteral("ok"));

    if (const JSONValue* action = sourceValue.member(QStringLiteral("on_receive")))
        if (const std::optional<QString> name = action->stringValue()) {
            RunningActions::Request request;
            request.action = *name;
            request.args.insert(QStringLiteral("event"), Parse::output(delivery.payload, std::nullopt));
            if (delivery.device) {
                request.args.insert(QStringLiteral("from"), *delivery.device);
                request.args.insert(QStringLiteral("from_id"),
                                    delivery.deviceID ? JSONValue(*delivery.deviceID) : JSONValue());
                request.args.insert(QStringLiteral("file"), saved ? JSONValue(*saved) : JSONValue());
            }
            if (delivery.fromApp) {
                request.args.insert(QStringLiteral("from_app"), *delivery.fromApp);
                request.args.insert(QStringLiteral("from_app_name"), fromAppName.value_or(*delivery.fromApp));
            }
            request.via = delivery.device && delivery.fromApp ? Origin::app(*delivery.fromApp) : delivery.via;
            request.hops = delivery.fromApp ? delivery.hops : 0;
            request.replay = delivery.replay;
            co_await app->actions().runRequest(std::move(request));
            if (!app)
                co_return;
        }

    if (auto* loop = dynamic_cast<SourceLoop*>(app->sources().loop()))
        co_await loop->checkOnChange(stateKey, sourceValue, delivery.replay, delivery.fromApp ? delivery.hops : 0);
}

} // namespace

namespace InboxEndpoint {

QCoro::Task<MCP::HTTPResponse> handle(Library* library, QString app, QString inbox, MCP::HTTPRequest request)
{
    const auto refuse = [](int status, const QString& text) { return refusalAnswer({status, text}); };
    if (request.method.toUpper() != QLatin1String("POST"))
        co_return refuse(405, QStringLiteral("POST the event as the body"));

    RunningApp* target = library ? installed(*library, app) : nullptr;
    bool declared = false;
    if (target)
        for (const Inbox::Declared& pair : Inbox::inboxes(target->document(), Platforms::macos))
            declared = declared || pair.name == inbox;
    if (!declared)
        co_return refuse(404, QStringLiteral("No inbox '") + inbox + QStringLiteral("' in an installed app '") + app
                                  + u'\'');

    // Before the body is looked at.
    const QString token = library->store().inboxTokens().value(inboxKey(app, inbox));
    if (token.isEmpty() || !hasBearerToken(request, token))
        co_return refuse(401, QStringLiteral("Unauthorized: use merrowby-hook, which sends the inbox's token"));

    // Just after a start the grants may not be verified yet: a short wait, else come back.
    const QPointer<Library> held(library);
    if (!co_await grantsVerified(held))
        co_return refusalAnswer(grantsUnverified(app));

    InboxDelivery delivery(Origin::inbox(inbox));
    delivery.app = app;
    delivery.inbox = inbox;
    delivery.payload = request.body;
    delivery.sender = request.header(QStringLiteral("User-Agent")).value_or(QStringLiteral("127.0.0.1"));
    if (const std::optional<Refusal> refused = deliverToInbox(*held, delivery))
        co_return refusalAnswer(*refused);
    co_return MCP::HTTPResponse::accepted();
}

} // namespace InboxEndpoint
} // namespace merrowby
