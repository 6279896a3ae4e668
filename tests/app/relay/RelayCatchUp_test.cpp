// Catching up against the fake relay: every event delivered once, in order, whatever the relay
// sends (duplicates, disorder, a refusal, a failure, a pass cut short), the cursor kept after
// each event, and sealed events that wait for keys held back only for a bounded time.

#include "core/grants/EventLog.h"
#include "core/sealing/E2E.h"
#include "tests/app/relay/RelayLoopFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace merrowby {
namespace {

class RelayFakeCatchUp : public RelayLoopTest {
protected:
    void SetUp() override
    {
        RelayLoopTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        shorten(client());
        signIn(false); // passes run only when a test asks
    }
    void pass() { TestLoop::wait(client().requestCatchUp(), 30000); }
    // The events log's records of a type.
    std::vector<JSONValue> logged(const QString& type) const
    {
        std::vector<JSONValue> found;
        QDirIterator files(folder.filePath(QStringLiteral("events")), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray& line : file.readAll().split('\n'))
                if (const std::optional<JSONValue> record = JSONValue::parse(line);
                    record && (*record)["type"].stringValue() == type)
                    found.push_back(*record);
        }
        return found;
    }
    static JSONValue record(const char* app, const char* inbox, std::int64_t sequence, const QString& payload)
    {
        return JSONValue{
            {"app_id", app}, {"inbox", inbox}, {"sequence", JSONValue(double(sequence))}, {"payload", payload}};
    }
};

TEST_F(RelayFakeCatchUp, EachEventOnceInOrderWithTheCursorKeptAfterEach)
{
    // What is on disk when each delivery comes: the events before it, one line each.
    std::vector<QByteArray> keptAtDelivery;
    refuse = [&](const InboxDelivery&) -> std::optional<Refusal> {
        QFile journal(client().cursorJournal(host()));
        keptAtDelivery.push_back(journal.open(QIODevice::ReadOnly) ? journal.readAll() : QByteArray());
        return std::nullopt;
    };
    const std::int64_t first = inject(QStringLiteral("notes"), QStringLiteral("in"), R"({"n":1})");
    inject(QStringLiteral("notes"), QStringLiteral("in"), R"({"n":2})");
    const std::int64_t last = inject(QStringLiteral("todo"), QStringLiteral("add"), R"({"n":3})");
    pass();
    EXPECT_EQ(delivered, (std::vector<QByteArray>{R"({"n":1})", R"({"n":2})", R"({"n":3})"}));
    // Each delivery found the ones before it already kept on disk; the pass's end puts them
    // into the settings and empties the journal.
    const QByteArray one = "from 0\n" + QByteArray::number(first) + ' ' + QByteArray::number(first) + " notes/in\n";
    const QByteArray two = one + QByteArray::number(first + 1) + ' ' + QByteArray::number(first + 1) + " notes/in\n";
    EXPECT_EQ(keptAtDelivery, (std::vector<QByteArray>{{}, one, two}));
    EXPECT_FALSE(QFile::exists(client().cursorJournal(host())));
    EXPECT_EQ(storedCursor(), last);
    EXPECT_EQ(client().deliveredIDs(host()),
              (Relay::Delivered{{QStringLiteral("notes/in"), first + 1}, {QStringLiteral("todo/add"), last}}));
    // Nothing new: a pass delivers nothing again.
    pass();
    EXPECT_EQ(delivered.size(), 3u);

    // The relay answers out of order and twice over: still each once, in order.
    delivered.clear();
    const JSONValue events = JSONValue{
        {"events",
         JSONValue::array({record("notes", "in", last + 3, "{\"n\":6}"), record("notes", "in", last + 1, "{\"n\":4}"),
                           record("notes", "in", last + 2, "{\"n\":5}"), record("notes", "in", last + 2, "{\"n\":5}"),
                           record("notes", "in", last + 1, "{\"n\":4}"), record("notes", "in", first, "{\"n\":1}")})}};
    relay->fail(QStringLiteral("GET"), QStringLiteral("devices/events"), JSONObject{{"status", 200}, {"json", events}});
    pass();
    EXPECT_EQ(delivered, (std::vector<QByteArray>{R"({"n":4})", R"({"n":5})", R"({"n":6})"}));
    EXPECT_EQ(storedCursor(), last + 3);
}

TEST_F(RelayFakeCatchUp, ARefusedInboxWaitsForTheNextPassWhileOthersGoOn)
{
    // Events 5 (A), 6 (B, rate-limited once) and 7 (A), from a cursor of 4.
    bool limited = true;
    refuse = [&](const InboxDelivery& delivery) -> std::optional<Refusal> {
        if (delivery.app == u"b" && limited) {
            limited = false;
            return Refusal{429, QStringLiteral("More than 10 events a second")};
        }
        return std::nullopt;
    };
    for (int i = 1; i <= 4; ++i)
        inject(QStringLiteral("old"), QStringLiteral("in"), "{}");
    pass();
    delivered.clear();
    ASSERT_EQ(storedCursor(), 4);
    inject(QStringLiteral("a"), QStringLiteral("in"), R"("five")");
    inject(QStringLiteral("b"), QStringLiteral("in"), R"("six")");
    inject(QStringLiteral("a"), QStringLiteral("in"), R"("seven")");
    pass();
    EXPECT_EQ(delivered, (std::vector<QByteArray>{R"("five")", R"("six")", R"("seven")"}));
    EXPECT_EQ(storedCursor(), 5);
    EXPECT_EQ(client().deliveredIDs(host()).value(QStringLiteral("a/in")), 7);
    EXPECT_FALSE(client().deliveredIDs(host()).contains(QStringLiteral("b/in")));
    const std::vector<JSONValue> dropped = logged(QStringLiteral("inbox.dropped"));
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0]["data"]["status"], JSONValue(429));
    // The next pass delivers only the refused one, then moves past all.
    delivered.clear();
    pass();
    EXPECT_EQ(delivered, (std::vector<QByteArray>{R"("six")"}));
    EXPECT_EQ(storedCursor(), 7);
}

TEST_F(RelayFakeCatchUp, APassCutShortResumesWithoutRepeatsOrLosses)
{
    for (int i = 1; i <= 5; ++i)
        inject(QStringLiteral("notes"), i % 2 ? QStringLiteral("odd") : QStringLiteral("even"), QByteArray::number(i));
    // The program ends inside the third delivery.
    int calls = 0;
    refuse = [&](const InboxDelivery&) -> std::optional<Refusal> {
        if (++calls == 3)
            throw std::runtime_error("quit");
        return std::nullopt;
    };
    pass();
    ASSERT_EQ(delivered.size(), 3u);
    delivered.pop_back(); // the one that never went through
    restart();
    shorten(client());
    refuse = nullptr;
    pass();
    EXPECT_EQ(delivered, (std::vector<QByteArray>{"1", "2", "3", "4", "5"}));

    // A journal left by a pass that began from another cursor than the stored one (a sign-in
    // reset it meanwhile) is dropped, not folded into the new device's cursor.
    calls = 0;
    refuse = [&](const InboxDelivery&) -> std::optional<Refusal> {
        if (++calls == 2)
            throw std::runtime_error("quit");
        return std::nullopt;
    };
    inject(QStringLiteral("notes"), QStringLiteral("odd"), "6");
    inject(QStringLiteral("notes"), QStringLiteral("odd"), "7");
    pass();
    ASSERT_TRUE(QFile::exists(client().cursorJournal(host())));
    client().saveCursor(host(), 0, {});
    client().foldCursorJournal(host());
    EXPECT_FALSE(QFile::exists(client().cursorJournal(host())));
    EXPECT_EQ(storedCursor(), 0);
    EXPECT_TRUE(client().deliveredIDs(host()).isEmpty());
}

TEST_F(RelayFakeCatchUp, AFailedFetchShowsTheProblemAndTheNextPassClearsIt)
{
    inject(QStringLiteral("notes"), QStringLiteral("in"), "{}");
    relay->fail(QStringLiteral("GET"), QStringLiteral("devices/events"), JSONObject{{"status", 503}});
    pass();
    EXPECT_EQ(client().problem(), QStringLiteral("127.0.0.1 isn't answering right now. Merrowby keeps retrying."));
    EXPECT_TRUE(delivered.empty());
    EXPECT_EQ(storedCursor(), 0);
    // A malformed answer is no events: the cursor stays, and the problem is gone.
    relay->fail(QStringLiteral("GET"), QStringLiteral("devices/events"),
                JSONObject{{"status", 200}, {"malformed", true}});
    pass();
    EXPECT_EQ(client().problem(), std::nullopt);
    EXPECT_EQ(storedCursor(), 0);
    pass();
    EXPECT_EQ(delivered.size(), 1u);
}

TEST_F(RelayFakeCatchUp, ASealedEventWaitingForKeysIsHeldForABoundedTimeThenDropped)
{
    // Encryption is on for the account, and this device isn't paired yet: a sealed event waits.
    E2ESync::Me me;
    me.publicID = client().deviceID().value_or(QStringLiteral("dev_222222"));
    me.name = QStringLiteral("Desk");
    me.on = true;
    client().setE2E(me);
    const E2E::Key key = E2E::newKey();
    const QString sealedPayload = E2E::seal("{\"secret\":1}", key, 7, "aad");
    const std::int64_t held = inject(QStringLiteral("notes"), QStringLiteral("in"), sealedPayload.toUtf8());
    inject(QStringLiteral("notes"), QStringLiteral("in"), R"({"plain":1})");
    inject(QStringLiteral("todo"), QStringLiteral("in"), R"({"plain":2})");
    pass();
    // Held with its inbox; the other inbox goes on; the cursor stops before the held one.
    EXPECT_EQ(routes, (std::vector<QString>{}));
    EXPECT_EQ(storedCursor(), held - 1);
    EXPECT_EQ(client().heldSince.size(), 1);
    pass();
    EXPECT_EQ(storedCursor(), held - 1);

    // Once it has waited out the limit it is opened without the key: dropped and logged, and
    // the inbox moves on.
    for (auto it = client().heldSince.begin(); it != client().heldSince.end(); ++it)
        it.value() -= RelayClient::heldLimit;
    pass();
    std::vector<QString> reasons;
    for (const JSONValue& one : logged(QStringLiteral("device.undecryptable")))
        if (one["app"] == JSONValue("notes") && one["name"] == JSONValue("in"))
            reasons.push_back(one["data"]["reason"].stringValue().value_or(QString()));
    // The sealed one for want of its key; the plain one behind it as a device that must seal
    // takes nothing plain from a sender it can't name.
    EXPECT_EQ(reasons, (std::vector<QString>{QStringLiteral("unknown_epoch"), QStringLiteral("not_encrypted")}));
    EXPECT_EQ(storedCursor(), held + 2);
    EXPECT_TRUE(client().heldSince.isEmpty());
}

// Without encryption the relay's word is all that names the sender: the event is delivered with
// the device's name for the action, but it runs as from the relay, never as one of the person's
// own devices (which may start what needs nobody at the computer, a screen recording). A refusal
// is logged with the delivery's own origin.
TEST_F(RelayFakeCatchUp, APlainEventNamingADeviceComesFromTheRelay)
{
    std::vector<QString> vias;
    std::vector<std::optional<QString>> devices;
    refuse = [&](const InboxDelivery& delivery) -> std::optional<Refusal> {
        vias.push_back(delivery.via.text());
        devices.push_back(delivery.device);
        if (delivery.device)
            return Refusal{404, QStringLiteral("No such inbox")};
        return std::nullopt;
    };
    relay->inject(JSONValue{{QStringLiteral("app_id"), QStringLiteral("notes")},
                            {QStringLiteral("inbox"), QStringLiteral("in")},
                            {QStringLiteral("payload"), QStringLiteral(R"({"n":1})")},
                            {QStringLiteral("from"), QStringLiteral("Phone")},
                            {QStringLiteral("from_id"), QStringLiteral("dev_333333")}});
    inject(QStringLiteral("notes"), QStringLiteral("in"), R"({"n":2})");
    pass();
    EXPECT_EQ(vias, (std::vector<QString>{QStringLiteral("relay"), QStringLiteral("relay")}));
    EXPECT_EQ(devices, (std::vector<std::optional<QString>>{QStringLiteral("Phone"), std::nullopt}));
    const std::vector<JSONValue> dropped = logged(QStringLiteral("inbox.dropped"));
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0]["via"], JSONValue("relay"));
}

} // namespace
} // namespace merrowby
