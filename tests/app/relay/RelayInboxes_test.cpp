// Inbox sync registrations and public inbox addresses against the fake relay: what each request
// sends, stops that fail kept and sent again in order, the seen ids forgotten only for a
// history that was asked for and granted, and the answers an address request may get.

#include "app/relay/RelayClientLink.h"
#include "core/messaging/E2ESync.h"
#include "core/messaging/RelayProblems.h"
#include "core/store/Bundles.h"
#include "core/store/SyncedState.h"
#include "tests/app/relay/RelayLoopFixture.h"

namespace merrowby {
namespace {

// Each test drives the real client and then checks it from outside: the bodies the fake relay
// logged, the pending stops in the settings file, the seen ids kept in the client's defaults, and
// what a call returned or threw. An answer planted with relay->fail is used up by one request, so
// the call after it meets the relay's normal behaviour. Tests therefore plant a failure right
// before the call that should meet it.
class RelayFakeInboxes : public RelayLoopTest {
protected:
    void SetUp() override
    {
        RelayLoopTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        signIn(false);
        // Drops the requests of the sign-in, so the log starts with what the test itself causes.
        relay->clearLog();
    }
    QStringList storedStops() const
    {
        // Reads the file by its path, not through the client's own settings object. A missing key
        // gives an empty list, so "nothing owed" and "never written" look the same.
        return QSettings(settingsPath(), QSettings::IniFormat)
            .value(QString::fromLatin1(RelayClient::pendingStopsKey))
            .toStringList();
    }
    // The bodies the fake got at a path, in order.
    QStringList bodies(const QString& path)
    {
        QStringList found;
        for (const JSONValue& one : relay->log())
            if (one["path"].stringValue() == path)
                found << one["body"].stringValue().value_or(QString());
        return found;
    }
    // A seen id recorded for an inbox, as a delivery would have.
    void markSeen(const QString& app, const QString& inbox)
    {
        Relay::Event event;
        event.appID = app;
        event.inbox = inbox;
        event.msgID = QStringLiteral("01HZY0000000000000000000AB");
        // Goes through the client's own defaults and clock, so the client finds the id under the
        // same host and judges its age by the same time.
        E2ESync::Seen seen = E2ESync::loadSeen(host(), client().defaults(), client().now());
        E2ESync::markSeen(seen, event, client().now());
        E2ESync::saveSeen(seen, host(), client().defaults());
    }
    bool seen(const QString& app, const QString& inbox)
    {
        // Ids are kept under app/inbox, such as notes/in. An absent key gives an empty value, so a
        // forgotten inbox reads as not seen.
        return !E2ESync::loadSeen(host(), client().defaults(), client().now()).value(app + u'/' + inbox).isEmpty();
    }
};

TEST_F(RelayFakeInboxes, RegisteringAsksForHistoryForAStateInboxAndForgetsSeenIdsOnlyWhenAsked)
{
    const QString state = SyncedState::inbox(QStringLiteral("count"));
    // sent is the JSON literal expected for "history" in the request; forgets says whether the
    // seen id should be gone afterwards.
    struct Case {
        QString inbox;
        bool history;
        const char* sent;
        bool forgets;
    };
    // The third row is the one that separates the two rules: a state inbox sends history true
    // although the caller passed false, yet its seen ids stay. Forgetting follows the caller's
    // argument, not the value sent.
    const std::vector<Case> cases = {
        {QStringLiteral("in"), false, "false", false},
        {QStringLiteral("in"), true, "true", true},
        {state, false, "true", false},
        {state, true, "true", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inbox.toStdString() + (c.history ? " with history" : ""));
        relay->clearLog();
        markSeen(QStringLiteral("notes"), c.inbox);
        TestLoop::wait(client().startInboxSync(QStringLiteral("notes"), c.inbox, c.history), 30000);
        // Compares the whole text, so an extra field or a second request would fail too. The
        // second row expects {"app_id":"notes","history":true,"inbox":"in"}.
        EXPECT_EQ(bodies(QStringLiteral("devices/sync/inboxes")),
                  QStringList{QStringLiteral(R"({"app_id":"notes","history":)") + QString::fromLatin1(c.sent)
                              + QStringLiteral(R"(,"inbox":")") + c.inbox + QStringLiteral(R"("})")});
        EXPECT_EQ(seen(QStringLiteral("notes"), c.inbox), !c.forgets);
    }
    // A refused registration throws and forgets nothing.
    markSeen(QStringLiteral("notes"), QStringLiteral("in"));
    // Both failures below ask for history, the case that would forget on success, so the surviving
    // id shows that forgetting waits for a good answer.
    relay->fail(QStringLiteral("POST"), QStringLiteral("devices/sync/inboxes"), JSONObject{{"status", 503}});
    EXPECT_THROW(TestLoop::wait(client().startInboxSync(QStringLiteral("notes"), QStringLiteral("in"), true), 30000),
                 Relay::ServerFailure);
    EXPECT_TRUE(seen(QStringLiteral("notes"), QStringLiteral("in")));
    // So does an answer that isn't JSON.
    relay->fail(QStringLiteral("POST"), QStringLiteral("devices/sync/inboxes"),
                JSONObject{{"status", 200}, {"body", "ok"}});
    EXPECT_THROW(TestLoop::wait(client().startInboxSync(QStringLiteral("notes"), QStringLiteral("in"), true), 30000),
                 Bundles::Failure);
    EXPECT_TRUE(seen(QStringLiteral("notes"), QStringLiteral("in")));
}

TEST_F(RelayFakeInboxes, AStopThatFailsIsKeptSortedAndSentAgainAtTheNextStart)
{
    // A failed stop must not throw: an exception from the wait would end the test here.
    const auto stop = [&](const char* app, const char* inbox) {
        TestLoop::wait(client().stopInboxSync(QString::fromUtf8(app), QString::fromUtf8(inbox)), 30000);
    };
    relay->fail(QStringLiteral("POST"), QStringLiteral("devices/sync/inboxes/remove"), JSONObject{{"status", 503}});
    stop("b", "in");
    // An answer that isn't JSON counts as failed too.
    relay->fail(QStringLiteral("POST"), QStringLiteral("devices/sync/inboxes/remove"),
                JSONObject{{"status", 200}, {"body", "done"}});
    stop("a", "in/box");
    // b failed first but a is stored first, so the list is sorted, not in order of failure. An
    // entry is split at its first slash: a/in/box is app a with inbox in/box.
    EXPECT_EQ(storedStops(), (QStringList{"a/in/box", "b/in"}));
    // A stop that succeeds is not stored, and it doesn't send the two owed ones along.
    stop("c", "in");
    EXPECT_EQ(storedStops(), (QStringList{"a/in/box", "b/in"}));

    // A stop this client never wrote stays as it is.
    QSettings(settingsPath(), QSettings::IniFormat)
        .setValue(QString::fromLatin1(RelayClient::pendingStopsKey), QStringList{"a/in/box", "b/in", "noslash", "/x"});
    // The list was written through another settings object; the sync makes the client's own one
    // take it up before the loop starts.
    client().defaults().sync();
    relay->clearLog();
    cycleScale = 1;
    shorten(client());
    client().startLoop();
    // The loop sends in the background, so the test waits for the two well-formed entries. noslash
    // has no separator and /x has no app, so neither becomes a request.
    ASSERT_TRUE(until([&] { return bodies(QStringLiteral("devices/sync/inboxes/remove")).size() == 2; }));
    EXPECT_EQ(bodies(QStringLiteral("devices/sync/inboxes/remove")),
              (QStringList{R"({"app_id":"a","inbox":"in/box"})", R"({"app_id":"b","inbox":"in"})"}));
    // A separate wait, because the relay logs a request before the client has handled the answer
    // and dropped the entry.
    ASSERT_TRUE(until([&] { return storedStops().size() == 2; }));
    EXPECT_EQ(storedStops(), (QStringList{"/x", "noslash"}));
}

TEST_F(RelayFakeInboxes, ASignInThatReplacesThisDeviceKeepsItsPendingStops)
{
    relay->fail(QStringLiteral("POST"), QStringLiteral("devices/sync/inboxes/remove"), JSONObject{{"status", 503}});
    TestLoop::wait(client().stopInboxSync(QStringLiteral("notes"), QStringLiteral("in")), 30000);
    ASSERT_EQ(storedStops(), QStringList{"notes/in"});
    // The sign-in page is told to replace this machine's device: the stop is still owed.
    signIn(false);
    EXPECT_EQ(storedStops(), QStringList{"notes/in"});
    // A sign-in that makes a new device owes nothing of the old one's (a stop while signed out
    // can't be sent, so it is owed too).
    client().disconnect();
    // The list is empty at this point, so the entry found below can only come from the stop made
    // while signed out.
    EXPECT_TRUE(storedStops().isEmpty());
    TestLoop::wait(client().stopInboxSync(QStringLiteral("notes"), QStringLiteral("in")), 30000);
    ASSERT_EQ(storedStops(), QStringList{"notes/in"});
    // Without a remembered device the next sign-in counts as a new one, not as a replacement, and
    // that is what clears the list.
    client().saveLastDevice(std::nullopt);
    signIn(false);
    EXPECT_TRUE(storedStops().isEmpty());
}

TEST_F(RelayFakeInboxes, PublicAddressesAndTheirAnswers)
{
    using URL = RelayClient::InboxURL;
    const auto address = [&](bool rotate, std::optional<QString> deliver) {
        return TestLoop::wait(client().inboxURL(QStringLiteral("shop"), QStringLiteral("orders"), rotate, deliver),
                              30000);
    };
    const URL first = address(false, QStringLiteral("devices"));
    EXPECT_TRUE(first.url.startsWith(QStringLiteral("https://")));
    EXPECT_EQ(first.deliver, QStringLiteral("devices"));
    const URL rotated = address(true, QStringLiteral("here"));
    EXPECT_NE(rotated.url, first.url);
    // The rotation was called with "here", but the answer still names the target the address was
    // made with.
    EXPECT_EQ(rotated.deliver, QStringLiteral("devices"));
    // Only one body here: the rotation went to its own path and made no second address.
    EXPECT_EQ(bodies(QStringLiteral("devices/inboxes")),
              QStringList{R"({"app_id":"shop","deliver":"devices","inbox":"orders"})"});
    // Rotating never sends a delivery target.
    EXPECT_EQ(bodies(QStringLiteral("devices/inboxes/rotate")), QStringList{R"({"app_id":"shop","inbox":"orders"})"});

    // A row has either a result or a failure text. An empty result means the call must throw
    // Bundles::Failure with exactly that text.
    struct Case {
        const char* name;
        JSONValue answer;
        std::optional<URL> result;
        QString failure;
    };
    const std::vector<Case> cases = {
        {"no target in the answer is here",
         JSONValue{{"url", "https://in.example/x"}},
         URL{"https://in.example/x", "here"},
         {}},
        {"the site's sentence", JSONValue{{"message", "Inbox addresses need a paid plan."}}, std::nullopt,
         "Inbox addresses need a paid plan."},
        {"an empty answer", JSONValue(JSONObject()), std::nullopt, RelayClient::noURLText},
        {"a url that isn't text", JSONValue{{"url", 7}}, std::nullopt, RelayClient::noURLText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The status is 200 in each row, so the client has to tell success from failure by the
        // body: a text url wins, otherwise the site's message, otherwise noURLText. A url of 7
        // counts as no url.
        relay->fail(QStringLiteral("POST"), QStringLiteral("devices/inboxes"),
                    JSONObject{{"status", 200}, {"json", c.answer}});
        try {
            const URL got = address(false, std::nullopt);
            // Catches a call that returned although the row expects a failure; the check in the
            // handler covers the opposite case.
            ASSERT_TRUE(c.result);
            EXPECT_EQ(got.url, c.result->url);
            EXPECT_EQ(got.deliver, c.result->deliver);
        } catch (const Bundles::Failure& failure) {
            EXPECT_FALSE(c.result);
            EXPECT_EQ(QString::fromUtf8(failure.what()), c.failure);
        }
    }

    TestLoop::wait(client().removeInboxURL(QStringLiteral("shop"), QStringLiteral("orders")), 30000);
    EXPECT_EQ(bodies(QStringLiteral("devices/inboxes/remove")), QStringList{R"({"app_id":"shop","inbox":"orders"})"});
    EXPECT_TRUE(relay->state()["inboxes"].objectValue()->isEmpty());
}

// What the library holds: the same client behind the library's interface.
TEST_F(RelayFakeInboxes, TheLibrarysLinkReachesTheClient)
{
    auto link = std::make_unique<RelayClientLink>(client(), nullptr);
    EXPECT_TRUE(link->isConnected());
    shorten(client());
    inject(QStringLiteral("notes"), QStringLiteral("in"), R"({"via":"library"})");
    TestLoop::wait(link->catchUpEvents(), 30000);
    EXPECT_EQ(delivered, std::vector<QByteArray>{R"({"via":"library"})"});
    TestLoop::wait(link->startInboxSync(QStringLiteral("notes"), QStringLiteral("in"), false), 30000);
    EXPECT_EQ(bodies(QStringLiteral("devices/sync/inboxes")).size(), 1);
    // Through the link a failed stop is also kept for later and doesn't throw.
    relay->fail(QStringLiteral("POST"), QStringLiteral("devices/sync/inboxes/remove"), JSONObject{{"status", 503}});
    TestLoop::wait(link->stopInboxSync(QStringLiteral("notes"), QStringLiteral("in")), 30000);
    EXPECT_EQ(storedStops(), QStringList{"notes/in"});
    // The setup sheet's public addresses go the same way, failures included.
    const RelayLink::PublicInbox address = TestLoop::wait(
        link->publicInboxURL(QStringLiteral("notes"), QStringLiteral("in"), false, QStringLiteral("devices")), 30000);
    EXPECT_TRUE(address.url.startsWith(QStringLiteral("https://")));
    EXPECT_EQ(address.deliver, QStringLiteral("devices"));
    // Removing an address differs from stopping a sync: the failure reaches the caller, who has to
    // call again, as the next step does.
    relay->fail(QStringLiteral("POST"), QStringLiteral("devices/inboxes/remove"), JSONObject{{"status", 503}});
    EXPECT_THROW(TestLoop::wait(link->removePublicInbox(QStringLiteral("notes"), QStringLiteral("in")), 30000),
                 Relay::ServerFailure);
    TestLoop::wait(link->removePublicInbox(QStringLiteral("notes"), QStringLiteral("in")), 30000);
    EXPECT_TRUE(relay->state()["inboxes"].objectValue()->isEmpty());
    // Once the client is gone the link is signed out and refuses registrations.
    restart();
    // The link outlives the client it was made with, so it must notice that the client is gone and
    // not reach into it.
    EXPECT_FALSE(link->isConnected());
    // The refusal is a Bundles::Failure, not the ServerFailure that a 503 from the relay gives
    // above.
    EXPECT_THROW(TestLoop::wait(link->startInboxSync(QStringLiteral("notes"), QStringLiteral("in"), false), 30000),
                 Bundles::Failure);
    EXPECT_THROW(
        TestLoop::wait(link->publicInboxURL(QStringLiteral("notes"), QStringLiteral("in"), true, std::nullopt), 30000),
        Bundles::Failure);
}

} // namespace
} // namespace merrowby
