#include "app/inbox/InboxEndpoint.h"
#include "app/library/LibraryGrants.h"
#include "core/async/Cancellation.h"
#include "core/messaging/Inbox.h"
#include "core/services/NotificationService.h"
#include "tests/app/inbox/InboxBodies.h"
#include "tests/app/library/LibraryOpsFixture.h"
#include "tests/core/async/TestLoop.h"
#include "tests/core/grants/HeldKeyring.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

#include <filesystem>

namespace merrowby {
namespace {

using namespace LibraryOps;

// An app with two push inboxes; "events" counts its events with on_receive and keeps the
// event and its sending device from the arguments it was handed.
InboxDelivery delivery(const QString& app, const QString& inbox, const QByteArray& payload, const Origin& via)
{
    InboxDelivery made(via);
    made.app = app;
    made.inbox = inbox;
    made.payload = payload;
    made.sender = QStringLiteral("test");
    return made;
}

QByteArray inboxApp(const QString& id)
{
    return document(id, QStringLiteral(R"("permissions": ["inbox:events", "inbox:other"],
        "state": {"events": {"type": "list"}, "other": {"type": "list"}, "count": {"type": "number", "default": 0},
                  "last": {"type": "text"}, "sender": {"type": "text"}},
        "sources": {"events": {"inbox": "events", "mode": "push", "on_receive": "tally"},
                    "other": {"inbox": "other", "mode": "push"}},
        "actions": {"tally": {"steps": [{"increment": {"count": 1}}, {"set": {"last": "$args.event", "sender": "$args.from"}}]}})"));
}

class InboxEndpointTest : public Fixture {
protected:
    InboxEndpointTest()
    {
        put(id, inboxApp(id), true);
        token = *store.inboxToken(id, QStringLiteral("events"), false);
        open().reload();
    }
    ~InboxEndpointTest() override
    {
        TestLoop::run(inboxDeliveriesIdle());
        setInboxRelay({});
    }

    struct Answer {
        int status = 0;
        QString text;
    };

    Answer post(const QString& inbox, const QByteArray& body, std::optional<QString> bearer = {},
                const QString& method = QStringLiteral("POST"), std::optional<QString> app = {},
                MCP::Headers headers = {})
    {
        const QString target = app.value_or(id);
        if (bearer)
            headers.insert(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + *bearer);
        MCP::HTTPRequest request{method, headers, body, QStringLiteral("/inbox/") + target + u'/' + inbox};
        const MCP::HTTPResponse response = TestLoop::run(InboxEndpoint::handle(library.get(), target, inbox, request));
        if (response.kind == MCP::HTTPResponse::Kind::accepted)
            return {202, response.data};
        EXPECT_EQ(response.kind, MCP::HTTPResponse::Kind::error);
        return {response.errorStatus, response.error.message};
    }

    RunningApp& hooks() { return *library->app(id); }

    // An app of its own per test: the rate limits last as long as the process.
    const QString id = QStringLiteral("hooks-%1").arg(++made);
    QString token;
    static inline int made = 0;
};

TEST_F(InboxEndpointTest, RefusalsOfTheRouteComeBeforeTheBodyIsRead)
{
    const QString missing = QStringLiteral("No inbox 'events' in an installed app 'nope'");
    const QString unauthorized = QStringLiteral("Unauthorized: use merrowby-hook, which sends the inbox's token");
    struct Case {
        const char* name;
        Answer got;
        int status;
        QString text;
    };
    const Case cases[] = {
        {"GET", post("events", "{}", token, "GET"), 405, "POST the event as the body"},
        {"GET anywhere", post("x", "{}", token, "GET", "nope"), 405, "POST the event as the body"},
        {"unknown app", post("events", "{}", token, "POST", "nope"), 404, missing},
        {"undeclared inbox", post("elsewhere", "{}", token), 404,
         "No inbox 'elsewhere' in an installed app '" + id + "'"},
        {"synced-state inbox no source declares", post("state-0123456789abcdef", "{}", token), 404,
         "No inbox 'state-0123456789abcdef' in an installed app '" + id + "'"},
        {"no token made for the inbox", post("other", "{}", token), 401, unauthorized},
        {"no Authorization", post("events", "{}"), 401, unauthorized},
        {"another token", post("events", "{}", QString(token).replace(0, 1, token[0] == u'a' ? "b" : "a")), 401,
         unauthorized},
        {"a token too long", post("events", "{}", token + "0"), 401, unauthorized},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got.status, c.status) << c.name;
        EXPECT_TRUE(c.got.text.endsWith(c.text))
            << c.name << ": " << c.got.text.toStdString() << " / " << c.text.toStdString();
    }
    EXPECT_TRUE(events("inbox.received").empty());
    EXPECT_EQ(hooks().state().values().value("count"), JSONValue(0));
}

TEST_F(InboxEndpointTest, AnAcceptedPostFillsTheKeyAndRunsOnReceiveInOrder)
{
    // Lower-case post is a POST; no User-Agent: the sender is the loopback address.
    const Answer first = post("events", R"({"n": 1})", token, "post");
    EXPECT_EQ(first.status, 202);
    EXPECT_TRUE(first.text.isEmpty());
    EXPECT_EQ(post("events", "", token, "POST", {}, {{"user-agent", "merrowby-hook"}}).status, 202);
    TestLoop::run(inboxDeliveriesIdle());

    EXPECT_EQ(hooks().state().values().value("count"), JSONValue(2));
    EXPECT_EQ(hooks().state().values().value("events"), json(R"(["", {"n": 1}])"));
    // A local post hands the action only its event.
    EXPECT_EQ(hooks().state().values().value("last"), JSONValue(""));
    EXPECT_EQ(hooks().state().values().value("sender"), JSONValue());

    const std::vector<JSONValue> received = events("inbox.received");
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0]["data"], json(R"({"size": 8, "sender": "127.0.0.1"})"));
    EXPECT_EQ(received[0]["via"], JSONValue("inbox:events"));
    EXPECT_EQ(received[1]["data"], json(R"({"size": 0, "sender": "merrowby-hook"})"));
}

// What is on disk the moment the doors have answered is what a program killed then leaves: a
// library opened over it delivers every accepted event once, and keeps nothing stored after.
TEST_F(InboxEndpointTest, AnAcceptedEventOutlivesTheProgram)
{
    constexpr int accepted = 6;
    for (int i = 0; i < accepted; ++i) {
        const InboxDelivery local =
            delivery(id, "events", QByteArray::number(i), Origin::inbox(QStringLiteral("events")));
        ASSERT_EQ(deliverToInbox(*library, local), std::nullopt) << i;
    }
    const std::filesystem::path root = store.root.toStdString();
    const std::filesystem::path left = temp.filePath(QStringLiteral("left")).toStdString();
    // Copied file by file, so once the store's background writer has landed what it was handed
    // (as a kill finds the disk between two of its writes): a copy taken while it removes an
    // entry after a write could hold the entry's absence without the write.
    StoreFiles::flushWrites();
    for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
        std::error_code ignored;
        const std::filesystem::path target = left / std::filesystem::relative(item.path(), root);
        if (item.is_directory(ignored))
            std::filesystem::create_directories(target, ignored);
        else if (item.is_regular_file(ignored))
            std::filesystem::copy_file(item.path(), target, ignored);
    }

    library.reset();
    TestLoop::run(inboxDeliveriesIdle());
    StoreFiles::flushWrites();
    std::filesystem::remove_all(root);
    std::filesystem::rename(left, root);

    open().reload();
    resumeInboxDeliveries(*library);
    // Resuming again while they run queues none twice.
    resumeInboxDeliveries(*library);
    TestLoop::run(inboxDeliveriesIdle());
    // An entry goes once the state that holds its event is on disk.
    StoreFiles::flushWrites();
    const JSONValue held = hooks().state().values().value("events");
    ASSERT_TRUE(held.isArray()) << held.encoded().toStdString();
    QStringList got;
    for (const JSONValue& event : *held.arrayValue())
        got.prepend(QString::fromUtf8(event.encoded()));
    EXPECT_EQ(got, (QStringList{"0", "1", "2", "3", "4", "5"}));
    EXPECT_TRUE(store.pendingInboxEvents(id).isEmpty());
    EXPECT_TRUE(store.appsWithPendingInboxEvents().isEmpty());
}

// A notification server that shows each notice only once the test lets it.
class HeldNotices : public NotificationService {
public:
    QCoro::Task<void> notify(QString, QString) override { co_await shown; }
    Wakeup shown;
};

// An accepted event's run and its done mark reach the disk together: while its on_receive
// action waits on the notification server nothing of it is written and the event stays stored;
// once it ends, the state holds its whole effect with its mark. Its entry left over by a crash
// right after that write (before the entry went) is not run again at the next start.
TEST_F(InboxEndpointTest, AnEventsEffectIsOnDiskWithItsDoneMarkOrNotAtAll)
{
    const auto notices = std::make_shared<HeldNotices>();
    runtime.notifications = [notices](QString, bool) { return notices; };
    const Wakeup answered = notices->shown;
    const QString slow = QStringLiteral("slow-%1").arg(made);
    put(slow, document(slow, QStringLiteral(R"("permissions": ["inbox:events", "notify"],
            "state": {"events": {"type": "list"}, "count": {"type": "number", "default": 0}},
            "sources": {"events": {"inbox": "events", "mode": "push", "on_receive": "tally"}},
            "actions": {"tally": {"steps": [{"increment": {"count": 1}}, {"notify": "Counted"},
                                            {"increment": {"count": 10}}]}})")),
        true);
    open().reload();
    ASSERT_EQ(deliverToInbox(*library, delivery(slow, "events", "7", Origin::inbox(QStringLiteral("events")))),
              std::nullopt);
    const QList<StoreFiles::PendingInboxEvent> stored = store.pendingInboxEvents(slow);
    ASSERT_EQ(stored.size(), 1);
    const auto count = [&] { return library->app(slow)->state().values().value("count"); };
    ASSERT_TRUE(spinUntil([&] { return count() == JSONValue(1); }));

    StoreFiles::flushWrites();
    const std::optional<JSONObject> during = store.state(slow);
    EXPECT_TRUE(!during || during->value("count") == JSONValue(0)) << JSONValue(*during).encoded().toStdString();
    EXPECT_TRUE(!during || during->value("events") != json("[7]"));
    EXPECT_EQ(store.pendingInboxEvents(slow).size(), 1);

    answered.fire();
    TestLoop::run(inboxDeliveriesIdle());
    StoreFiles::flushWrites();
    const std::optional<StoreFiles::SavedState> after = store.savedState(slow);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->values.value("count"), JSONValue(11));
    EXPECT_EQ(after->values.value("events"), json("[7]"));
    EXPECT_EQ(after->applied.value("events"), JSONValue(JSONArray{JSONValue(stored[0].name)}));
    EXPECT_TRUE(store.pendingInboxEvents(slow).isEmpty());

    QFile left(store.root + QStringLiteral("/inbox-pending/") + slow + u'/' + stored[0].name + QStringLiteral(".json"));
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.write(stored[0].bytes);
    left.close();
    open().reload();
    resumeInboxDeliveries(*library);
    TestLoop::run(inboxDeliveriesIdle());
    StoreFiles::flushWrites();
    EXPECT_EQ(count(), JSONValue(11));
    EXPECT_EQ(store.state(slow)->value("count"), JSONValue(11));
    EXPECT_TRUE(store.pendingInboxEvents(slow).isEmpty());
}

// Just after a start the keyring may not have given the key yet, so the grants aren't verified:
// a post waits a moment for them and is then served, or asked to come back; it is never refused
// as not allowed, and no refused grant is logged.
TEST_F(InboxEndpointTest, UntilTheGrantsAreVerifiedAPostWaitsBrieflyAndIsNeverRefusedAsNotAllowed)
{
    const QByteArray key = store.integrity.cachedKey().value_or(QByteArray());
    ASSERT_FALSE(key.isEmpty());
    // The next start over the same store, whose keyring answers only when the test lets it.
    const HeldKeyring keyring(key);
    store = StoreFiles(store.root, keyring.integrity());
    open().reload();
    ASSERT_TRUE(library->grants().waitsForKeyring());

    const MCP::HTTPRequest request{QStringLiteral("POST"),
                                   {{QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token}},
                                   "{}",
                                   QStringLiteral("/inbox/") + id + QStringLiteral("/events")};
    QElapsedTimer waited;
    waited.start();
    const MCP::HTTPResponse later = TestLoop::run(InboxEndpoint::handle(library.get(), id, "events", request));
    EXPECT_GE(waited.elapsed(), grantsWait.count() - 5);
    EXPECT_EQ(later.status(), 503);
    EXPECT_EQ(MCP::findHeader(later.allHeaders(), QStringLiteral("Retry-After")), QStringLiteral("1"));
    EXPECT_TRUE(later.error.message.endsWith(grantsUnverified(id).reason)) << later.error.message.toStdString();
    // Another device's event is held back the same way.
    InboxDelivery fromPhone = delivery(id, "events", "{}", Origin::device());
    fromPhone.device = QStringLiteral("Phone");
    EXPECT_EQ(deliverToInbox(*library, fromPhone), grantsUnverified(id));
    EXPECT_TRUE(events("permission.denied").empty());
    EXPECT_TRUE(events("inbox.received").empty());

    // The key comes while a post waits: the post is served.
    keyring.open();
    // Its answer waits in the event loop, which only the post's own wait lets run.
    for (int tries = 0; !store.integrity.cachedKey() && tries < 500; ++tries)
        QThread::msleep(10);
    ASSERT_TRUE(store.integrity.cachedKey());
    const MCP::HTTPResponse served = TestLoop::run(InboxEndpoint::handle(library.get(), id, "events", request));
    EXPECT_EQ(served.status(), 202) << served.error.message.toStdString();
    EXPECT_FALSE(library->grants().waitsForKeyring());
    TestLoop::run(inboxDeliveriesIdle());
    EXPECT_EQ(hooks().state().values().value("count"), JSONValue(1));
    EXPECT_TRUE(events("permission.denied").empty());
}

TEST_F(InboxEndpointTest, StoredEventsWaitForTheirAppAndGoWithIt)
{
    library->turn(hooks(), false);
    ASSERT_TRUE(store.savePendingInboxEvent(
        id, R"({"inbox": "events", "payload": "Nw==", "sender": "test", "via": "inbox:events", "hops": 0})"));
    ASSERT_TRUE(store.savePendingInboxEvent(id, "not an event"));
    resumeInboxDeliveries(*library);
    TestLoop::run(inboxDeliveriesIdle());
    EXPECT_EQ(store.pendingInboxEvents(id).size(), 2);

    library->turn(hooks(), true);
    resumeInboxDeliveries(*library);
    TestLoop::run(inboxDeliveriesIdle());
    StoreFiles::flushWrites();
    EXPECT_EQ(hooks().state().values().value("events"), json("[7]"));
    EXPECT_TRUE(store.pendingInboxEvents(id).isEmpty());

    // A stored event is a local one: one that claims to come from another device is dropped
    // unread, since only an authenticated relay event may start a run as the user's device.
    for (const char* via : {"device", "relay"}) {
        SCOPED_TRACE(via);
        ASSERT_TRUE(store.savePendingInboxEvent(
            id, QStringLiteral(R"({"inbox": "events", "payload": "OA==", "sender": "test", "via": "%1", "hops": 0})")
                    .arg(via)
                    .toUtf8()));
        resumeInboxDeliveries(*library);
        TestLoop::run(inboxDeliveriesIdle());
        EXPECT_EQ(hooks().state().values().value("events"), json("[7]"));
        EXPECT_TRUE(store.pendingInboxEvents(id).isEmpty());
    }

    // An app that is no longer there takes none.
    ASSERT_TRUE(store.savePendingInboxEvent(QStringLiteral("gone-app"), "{}"));
    resumeInboxDeliveries(*library);
    EXPECT_TRUE(store.appsWithPendingInboxEvents().isEmpty());
}

// A body is read one way whatever it holds (InboxBodies.h); the state and on_receive's event get
// the same value.
TEST_F(InboxEndpointTest, BodiesThatAreNoJSONOrNoUTF8ReadOneWay)
{
    for (const InboxBodies::Body& body : InboxBodies::bodies()) {
        SCOPED_TRACE(body.name);
        // Paced under the inbox's limit of 10 a second.
        QThread::msleep(100);
        settle();
        ASSERT_EQ(post("events", body.bytes, token).status, 202);
        TestLoop::run(inboxDeliveriesIdle());
        const JSONValue held = hooks().state().values().value("events");
        ASSERT_TRUE(held.isArray());
        EXPECT_EQ(held.arrayValue()->front(), body.held) << held.encoded().toStdString();
        EXPECT_EQ(hooks().state().values().value("last"), body.held);
    }
}

TEST_F(InboxEndpointTest, SizeLimitAndAnAppTurnedOff)
{
    EXPECT_EQ(post("events", QByteArray(Inbox::maxPayload, 'x'), token).status, 202);
    const Answer tooBig = post("events", QByteArray(Inbox::maxPayload + 1, 'x'), token);
    EXPECT_EQ(tooBig.status, 413);
    EXPECT_TRUE(tooBig.text.endsWith("Events are at most 64 KB"));

    library->turn(hooks(), false);
    EXPECT_EQ(post("events", "{}", token).status, 409);
    EXPECT_EQ(post("events", QByteArray(Inbox::maxPayload + 1, 'x'), token).status, 409);
}

TEST_F(InboxEndpointTest, TheEleventhEventWithinASecondIsDropped)
{
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(post("events", "{}", token).status, 202) << i;
    const Answer dropped = post("events", "{}", token);
    EXPECT_EQ(dropped.status, 429);
    EXPECT_TRUE(dropped.text.endsWith("More than 10 events a second: dropped"));
    const std::vector<JSONValue> records = events("inbox.dropped");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["data"], json(R"({"reason": "more than 10 a second"})"));

    // Another inbox has a limit of its own; deliveries from a device pass the limiter.
    const InboxDelivery local = delivery(id, "other", "{}", Origin::inbox(QStringLiteral("other")));
    EXPECT_EQ(deliverToInbox(*library, local), std::nullopt);
    InboxDelivery device = local;
    device.inbox = QStringLiteral("events");
    device.via = Origin::device();
    device.device = QStringLiteral("Phone");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(deliverToInbox(*library, device), std::nullopt) << i;

    settle();
    QThread::msleep(1000);
    EXPECT_EQ(post("events", "{}", token).status, 202);
}

TEST_F(InboxEndpointTest, DeviceDeliveriesWaitingAreBounded)
{
    // The first delivery's file download holds the inbox's queue until the gate opens.
    Wakeup gate;
    int downloads = 0;
    setInboxRelay({[&](QString) -> QCoro::Task<QByteArray> {
                       ++downloads;
                       co_await gate;
                       throw Error(QStringLiteral("gone"));
                   },
                   [](QString) -> QCoro::Task<void> { co_return; },
                   {}});
    InboxDelivery fromPhone = delivery(id, "events", R"({"n": 1})", Origin::device());
    fromPhone.device = QStringLiteral("Phone");
    fromPhone.file = DeviceFiles::File{QStringLiteral("A").repeated(26), QStringLiteral("a.txt"),
                                       QStringLiteral("text/plain"), 3, std::nullopt};

    for (int i = 0; i < maxWaiting; ++i)
        ASSERT_EQ(deliverToInbox(*library, fromPhone), std::nullopt) << i;
    EXPECT_EQ(deliverToInbox(*library, fromPhone), (Refusal{429, QString::fromLatin1(tooManyWaitingReason)}));
    const std::vector<JSONValue> dropped = events("inbox.dropped");
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0]["data"], json(R"({"reason": "more than 100 waiting"})"));
    EXPECT_EQ(events("inbox.received").size(), size_t(maxWaiting));

    // Once they have run, the inbox takes events again; a failed download still delivers,
    // with the device's arguments.
    gate.fire();
    setInboxRelay({});
    TestLoop::run(inboxDeliveriesIdle());
    EXPECT_EQ(downloads, 1);
    EXPECT_EQ(hooks().state().values().value("count"), JSONValue(maxWaiting));
    EXPECT_EQ(hooks().state().values().value("last"), json(R"({"n": 1})"));
    EXPECT_EQ(hooks().state().values().value("sender"), JSONValue("Phone"));
    EXPECT_EQ(events("device.file_failed").size(), 1u);
    EXPECT_EQ(deliverToInbox(*library, fromPhone), std::nullopt);
}

// The run an event from another device starts is as from that device only when the delivery says
// so (the relay opened it from its seal), and as from the sending app whenever the event names one;
// what it runs as shows in the records its steps leave.
TEST_F(InboxEndpointTest, AnEventFromAnotherDeviceRunsAsItsDeliverySays)
{
    const QString other = QStringLiteral("remote-%1").arg(made);
    put(other, document(other, QStringLiteral(R"("permissions": ["inbox:events", "mic.record"],
            "state": {"events": {"type": "list"}},
            "sources": {"events": {"inbox": "events", "mode": "push", "on_receive": "stop",
                                   "from_apps": ["notes"]}},
            "actions": {"stop": {"steps": [{"each": [1], "do": [{"mic.record.stop": {}}]}]}})")),
        true);
    open().reload();
    const struct {
        Origin via;
        std::optional<QString> fromApp;
        const char* runsAs;
    } cases[] = {
        {Origin::device(), std::nullopt, "device"},
        {Origin::relay(), std::nullopt, "relay"},
        {Origin::device(), QStringLiteral("notes"), "app:notes"},
        {Origin::relay(), QStringLiteral("notes"), "app:notes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.runsAs);
        InboxDelivery fromPhone = delivery(other, "events", "{}", c.via);
        fromPhone.device = QStringLiteral("Phone");
        fromPhone.fromApp = c.fromApp;
        const size_t before = events("each.failed").size();
        ASSERT_EQ(deliverToInbox(*library, fromPhone), std::nullopt);
        TestLoop::run(inboxDeliveriesIdle());
        const std::vector<JSONValue> failed = events("each.failed");
        ASSERT_EQ(failed.size(), before + 1);
        EXPECT_EQ(failed.back()["via"], JSONValue(c.runsAs));
    }
}

} // namespace
} // namespace merrowby
