// The browser sign-in end to end against the fake relay (the test plays the browser: it reads
// the page the client opened and follows it back), disconnecting, and the profile reads.

#include "app/relay/RelayClient.h"
#include "core/grants/EventLog.h"
#include "core/network/Relay.h"
#include "tests/app/relay/FakeRelay.h"

#include <QCryptographicHash>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

// Drives a sign-in through three steps that must run in order: connect() opens a page carrying a
// state and a challenge, back() has the fake relay answer that page with a callback link, and
// finish() hands the link to the client, which trades its code for a token. Between the first and
// last step the client holds the pending state and verifier, which decide whether a link is its
// own. Results are checked in the client, in the keyring behind `secrets`, and in the relay's
// device records and request log. Time comes from `now`, which a test moves by hand.
class RelayFakeSignIn : public FakeRelayTest {
protected:
    QUrlQuery pageQuery(const QUrl& page) const { return QUrlQuery(page.query(QUrl::FullyEncoded)); }
    QString item(const QUrl& link, const QString& name) const
    {
        // The query is split into items while still percent-encoded, and just the one value is
        // decoded afterwards. Decoding first would let an encoded "&" inside a device name end the
        // item early. An item that isn't there gives an empty string.
        return QUrlQuery(link.query(QUrl::FullyEncoded)).queryItemValue(name, QUrl::FullyDecoded);
    }
    // The link the browser is sent back with for the page the client opened last.
    QString back()
    {
        // Needs a connect() before it, as it follows the last page opened. When the relay gives no
        // link the result is an empty string.
        EXPECT_FALSE(opened.empty());
        return relay->browse(opened.back()).value_or(QString());
    }
    // Waits for the whole sign-in, token request included, so the checks after it see the outcome
    // and not a state halfway through.
    void finish(const QString& link) { TestLoop::wait(client().finishSignIn(link), 30000); }
    std::vector<JSONValue> logged() const { return EventLog(folder.filePath(QStringLiteral("events"))).read(now); }
};

TEST_F(RelayFakeSignIn, TheBrowserSignInStoresTheTokenAndStartsAfresh)
{
    // Planted before any device is signed in. A fresh client has nothing to drop, so without these
    // values the later checks for a zero cursor, no delivered IDs and no pending stops would prove
    // nothing.
    client().saveCursor(host(), 99, {{QStringLiteral("a/i"), 4}});
    client().savePendingStops({QStringLiteral("a/i")});
    client().connect();
    ASSERT_EQ(opened.size(), 1u);
    const QUrl page = opened[0];
    EXPECT_EQ(page.path(), QStringLiteral("/devices/connect"));
    EXPECT_EQ(item(page, QStringLiteral("name")), QStringLiteral("Desk"));
    const QString state = item(page, QStringLiteral("state"));
    EXPECT_EQ(state.size(), 72);
    // Holds when the state has no lower-case letter; digits and signs pass as they are.
    EXPECT_EQ(state, state.toUpper());
    ASSERT_TRUE(client().pendingVerifier);
    EXPECT_EQ(client().pendingVerifier->size(), 43);
    // The page carries just the challenge derived from the verifier. The verifier itself stays in
    // the client until the token request, where the site can match the two.
    EXPECT_EQ(item(page, QStringLiteral("challenge")), Relay::challenge(*client().pendingVerifier));
    EXPECT_FALSE(pageQuery(page).hasQueryItem(QStringLiteral("replaces"))) << "no device was remembered yet";
    EXPECT_FALSE(client().isConnected()) << "nothing changes before the callback";

    const QString link = back();
    EXPECT_EQ(item(QUrl(link), QStringLiteral("state")), state);
    finish(link);

    EXPECT_TRUE(client().isConnected());
    EXPECT_FALSE(client().problem());
    // State and verifier are cleared together, so the link that was just used can't complete a
    // second sign-in.
    EXPECT_FALSE(client().pendingState);
    EXPECT_FALSE(client().pendingVerifier);
    const JSONValue devices = relay->state()["devices"];
    ASSERT_EQ(devices.arrayValue()->size(), 1u);
    const QString id = *(*devices.arrayValue())[0]["public_id"].stringValue();
    EXPECT_FALSE(token().isEmpty());
    // The record is the machine's name, a space and the device's public ID. The machine part is
    // what lets a later sign-in tell its own earlier record from one that came along with a copied
    // keyring.
    EXPECT_EQ(secrets.read(Relay::lastDeviceKey(host())), QStringLiteral("machine-1 ") + id);
    EXPECT_EQ(client().cursor(host()), 0);
    EXPECT_TRUE(client().deliveredIDs(host()).isEmpty());
    EXPECT_TRUE(client().pendingStops().isEmpty());

    // The token request carries no token, only the code, the state and the verifier.
    const JSONArray tokenRequests = requests(QStringLiteral("devices/token"));
    ASSERT_EQ(tokenRequests.size(), 1u);
    EXPECT_TRUE(tokenRequests[0]["headers"]["authorization"].isNull());
    const std::optional<JSONValue> body = JSONValue::parse(tokenRequests[0]["body"].stringValue().value_or(QString()));
    ASSERT_TRUE(body);
    EXPECT_EQ((*body)["state"].stringValue(), state);
    EXPECT_TRUE((*body)["code"].isString());
    EXPECT_TRUE((*body)["code_verifier"].isString());

    const std::vector<JSONValue> lines = logged();
    // One line for the whole sign-in: opening the page logs nothing, finishing it logs the
    // connection.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["type"].stringValue(), QStringLiteral("relay.connected"));
    EXPECT_EQ(lines[0]["name"].stringValue(), QStringLiteral("Desk"));
    EXPECT_EQ(lines[0]["via"].stringValue(), QStringLiteral("user"));

    // The token works for the device's own requests.
    TestLoop::wait(client().reloadProfile(), 30000);
    // The ID was read from the relay's own record, so equality shows that the token belongs to
    // that device.
    EXPECT_EQ(client().deviceID(), id);
    EXPECT_EQ(client().deviceName(), QStringLiteral("Desk"));
}

// The device name reaches the site's page as it is, whatever characters it holds.
TEST_F(RelayFakeSignIn, TheDeviceNameReachesTheSiteExactly)
{
    // These characters mean something in a URL: "&" and "=" divide items, "#" starts a fragment,
    // "+" can be read as a space. "%41" would arrive as "A" if the name were decoded once too
    // often.
    for (const QString& name : {QStringLiteral("Anna's PC & Co+1 = ü"), QStringLiteral("desk#2 %41 ?x")}) {
        // Each name gets a program with an empty keyring of its own, so the second sign-in has no
        // earlier device to replace.
        std::unique_ptr<RelayClient> program = another(name, Secrets::memory());
        signIn(*program);
        EXPECT_EQ(program->deviceName(), name);
    }
}

TEST_F(RelayFakeSignIn, OnlyTheLatestSignInsOwnCallbackIsTaken)
{
    // Both links come from the relay with a code in them. The second connect() puts a new state in
    // place of the first, and that alone makes the first link foreign.
    client().connect();
    const QString first = back();
    client().connect();
    const QString second = back();

    struct Case {
        QString link;
        const char* why;
    };
    const QUrl secondURL(second);
    // The middle two links take their one part from the valid second link, so the missing part is
    // the only reason left to refuse them.
    const std::vector<Case> refused = {
        {first, "the state of a replaced sign-in"},
        {QStringLiteral("merrowby://connected?code=") + item(secondURL, QStringLiteral("code")), "no state"},
        {QStringLiteral("merrowby://connected?state=") + item(secondURL, QStringLiteral("state")), "no code"},
        {QStringLiteral("merrowby://connected"), "nothing"},
    };
    for (const Case& test : refused) {
        // Every case expects the same sentence, so one left from the case before would let this
        // one pass without being refused.
        client().setProblem(std::nullopt);
        finish(test.link);
        EXPECT_EQ(client().problem(), RelayClient::foreignLinkText) << test.why;
        EXPECT_TRUE(client().pendingState) << test.why << ": the sign-in under way stays";
        EXPECT_FALSE(client().isConnected());
    }
    // Refusal comes before any request is sent, which leaves the second link's code unspent for
    // the sign-in that follows.
    EXPECT_TRUE(requests(QStringLiteral("devices/token")).empty());

    finish(second);
    EXPECT_TRUE(client().isConnected());
    // The same callback again finds no sign-in under way.
    finish(second);
    EXPECT_EQ(client().problem(), RelayClient::foreignLinkText);
    EXPECT_TRUE(client().isConnected());
}

TEST_F(RelayFakeSignIn, SigningInAgainOnThisMachineReplacesTheDeviceAndKeepsWhatItWasOwed)
{
    signIn();
    TestLoop::wait(client().reloadProfile(), 30000);
    const std::optional<QString> id = client().deviceID();
    ASSERT_TRUE(id);
    const QString oldToken = token();
    const Relay::Delivered delivered{{QStringLiteral("a/i"), 7}};
    // The counterpart of the first test's planted values: there no device was remembered and they
    // were dropped, here the same machine's record is replaced and they must survive.
    client().saveCursor(host(), 7, delivered);
    client().savePendingStops({QStringLiteral("a/old")});

    client().connect();
    EXPECT_EQ(item(opened.back(), QStringLiteral("replaces")), *id);
    finish(back());
    ASSERT_TRUE(client().isConnected());
    EXPECT_NE(token(), oldToken);
    EXPECT_EQ(relay->state()["devices"].arrayValue()->size(), 1u);
    EXPECT_EQ(client().cursor(host()), 7);
    EXPECT_EQ(client().deliveredIDs(host()), delivered);
    // The stop still owed is kept through the sign-in and sent, with the new token, for the same
    // device record once the loop starts again.
    ASSERT_TRUE(TestLoop::spinUntil(
        [&] {
            // Both conditions are needed. The request shows in the relay's log as soon as it
            // arrives, while the client can still be waiting for the answer that lets it drop the
            // stop.
            return !requests(QStringLiteral("devices/sync/inboxes/remove")).empty()
                   && client().pendingStops().isEmpty();
        },
        30000));
    const JSONArray stops = requests(QStringLiteral("devices/sync/inboxes/remove"));
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0]["headers"]["authorization"].stringValue(), QStringLiteral("Bearer ") + token());
    // Looks for just the part of "a/old" after the slash, so the check doesn't depend on how the
    // body writes the app and the inbox.
    EXPECT_TRUE(stops[0]["body"].stringValue().value_or(QString()).contains(QStringLiteral("old")))
        << stops[0].encoded(true).toStdString();
    EXPECT_EQ(relay->state()["devices"].arrayValue()->size(), 1u);
    // The replaced token no longer works.
    EXPECT_EQ(relay->request("GET", QStringLiteral("devices/me"), oldToken).status, 401);
}

// The site forgot this device (a 401), so the user signs in again. The record it replaces is the
// same device of the same account: its end-to-end keys still open what was sealed for them.
TEST_F(RelayFakeSignIn, SigningBackInAfterARevokedTokenKeepsTheDevicesKeys)
{
    signIn();
    TestLoop::wait(client().reloadProfile(), 30000);
    ASSERT_TRUE(client().deviceID());
    const E2ESync::Keys keys = E2ESync::Keys::make(*client().deviceID(), std::nullopt, {});
    // Written straight to the keyring, so the client's own copy is compared only after another
    // profile read.
    E2ESync::save(keys, secrets, host());
    const E2ESync::Seen seen{{QStringLiteral("a/i"), {{QStringLiteral("m_1"), client().now().toSecsSinceEpoch()}}}};
    E2ESync::saveSeen(seen, host(), client().defaults());
    TestLoop::wait(client().reloadProfile(), 30000);
    ASSERT_EQ(client().e2eKeys(), keys);

    // Revoking happens at the relay alone. The client learns of it from the next profile read,
    // which is refused and ends the connection.
    relay->revoke(*client().deviceID());
    TestLoop::wait(client().reloadProfile(), 30000);
    ASSERT_FALSE(client().isConnected());

    client().connect();
    finish(back());
    ASSERT_TRUE(client().isConnected());
    EXPECT_EQ(relay->state()["devices"].arrayValue()->size(), 1u) << "the earlier record was replaced";
    // Checked in the keyring and then in the client, since either copy could be lost without the
    // other.
    EXPECT_EQ(E2ESync::load(secrets, host(), std::nullopt), keys);
    EXPECT_EQ(client().e2eKeys(), keys);
    EXPECT_EQ(E2ESync::loadSeen(host(), client().defaults(), client().now()), seen);
}

TEST_F(RelayFakeSignIn, AnotherMachineSignsInAsANewDevice)
{
    signIn();
    client().saveCursor(host(), 7, {{QStringLiteral("a/i"), 7}});
    client().savePendingStops({QStringLiteral("a/old")});
    TestLoop::wait(client().reloadProfile(), 30000);
    ASSERT_TRUE(client().deviceID());
    E2ESync::save(E2ESync::Keys::make(*client().deviceID(), std::nullopt, {}), secrets, host());
    // A copy of this machine's keyring restored on another machine.
    machine = QStringLiteral("machine-2");
    restart();
    client().connect();
    EXPECT_FALSE(pageQuery(opened.back()).hasQueryItem(QStringLiteral("replaces")));
    finish(back());
    ASSERT_TRUE(client().isConnected());
    // The first machine's record stays beside the new one, as that machine may still be using it.
    EXPECT_EQ(relay->state()["devices"].arrayValue()->size(), 2u);
    EXPECT_FALSE(E2ESync::load(secrets, host(), std::nullopt)) << "a new device record starts without keys";
    EXPECT_EQ(client().cursor(host()), 0);
    EXPECT_TRUE(client().deliveredIDs(host()).isEmpty());
    EXPECT_TRUE(client().pendingStops().isEmpty());
}

TEST_F(RelayFakeSignIn, AFailedTokenRequestShowsItsSentenceAndChangesNothingElse)
{
    struct Case {
        JSONObject fault; // none: the site's own refusal of a wrong verifier
        QString problem;
    };
    // The first two cases differ in whose sentence is shown: a bare 500 gets the client's own,
    // naming the host, while a 401 with a message shows the site's words. A token that is the
    // number 5 counts as no token. An empty problem marks the case where only the start of the
    // sentence is compared.
    const std::vector<Case> cases = {
        {{{"status", 500}}, "127.0.0.1 isn't answering right now. Try again in a moment."},
        {{{"status", 401}, {"json", JSONValue{{"message", "That code is spent."}}}}, "That code is spent."},
        {{{"status", 200}, {"json", JSONValue{{"device", JSONValue{{"name", "Desk"}}}}}}, RelayClient::noTokenText},
        {{{"status", 200}, {"json", JSONValue{{"token", 5}}}}, RelayClient::noTokenText},
        {{{"malformed", true}, {"status", 200}}, {}},
        {{}, "That sign-in code doesn't match its challenge."},
    };
    for (const Case& test : cases) {
        client().connect();
        const QString link = back();
        // The verifier is swapped after the page was opened, so the challenge the site holds
        // belongs to the old one and the site itself refuses the code. Swapped before connect(),
        // it would not cause the mismatch. This case also relies on the fault of the case before
        // being spent by its one request.
        if (test.fault.isEmpty())
            client().pendingVerifier = Relay::newVerifier();
        else
            relay->fail(QStringLiteral("POST"), QStringLiteral("devices/token"), test.fault);
        finish(link);
        EXPECT_FALSE(client().isConnected());
        EXPECT_FALSE(client().pendingState) << "a matching callback ends the sign-in, whatever came of it";
        ASSERT_TRUE(client().problem());
        if (test.problem.isEmpty())
            EXPECT_TRUE(client().problem()->startsWith(QStringLiteral("The site's answer to the sign-in isn't JSON")))
                << client().problem()->toStdString();
        else
            EXPECT_EQ(client().problem(), test.problem);
        EXPECT_FALSE(secrets.exists(host()));
    }
    const std::vector<JSONValue> lines = logged();
    // An empty log would pass the loop below without checking anything.
    ASSERT_FALSE(lines.empty());
    for (const JSONValue& line : lines)
        EXPECT_EQ(line["type"].stringValue(), QStringLiteral("relay.failed"));
}

TEST_F(RelayFakeSignIn, AFailedSignInKeepsAnEarlierConnection)
{
    signIn();
    const QString earlier = token();
    client().connect();
    const QString link = back();
    // Set after back(), so the page and its callback work and just the exchange of the code fails.
    // The old token must stay in place until a new one has been received.
    relay->fail(QStringLiteral("POST"), QStringLiteral("devices/token"), {{"status", 503}});
    finish(link);
    EXPECT_TRUE(client().isConnected());
    EXPECT_EQ(token(), earlier);
}

TEST_F(RelayFakeSignIn, AKeyringThatRefusesTheTokenFailsTheSignIn)
{
    // The site accepts the code here; the failure comes when the client stores the token. The
    // sentence thrown must reach the user word for word, and a token that couldn't be kept must
    // not count as a connection.
    secrets.write = [](const QString&, const QString&) {
        throw ConnectionFailure{QStringLiteral("The keyring is locked. Unlock it and try again.")};
    };
    client().connect();
    finish(back());
    EXPECT_FALSE(client().isConnected());
    EXPECT_EQ(client().problem(), QStringLiteral("The keyring is locked. Unlock it and try again."));
}

TEST_F(RelayFakeSignIn, DisconnectingForgetsTheTokenAndTheKeysButNotTheRecord)
{
    signIn();
    TestLoop::wait(client().reloadProfile(), 30000);
    const E2ESync::Keys keys = E2ESync::Keys::make(*client().deviceID(), std::nullopt, {});
    E2ESync::save(keys, secrets, host());
    client().applyProfile(JSONValue{{"device", JSONValue{{"name", "Desk"}, {"public_id", *client().deviceID()}}}});
    client().saveCursor(host(), 5, {});
    client().savePendingStops({QStringLiteral("a/i")});
    client().setProblem(QStringLiteral("earlier"));
    // Signing in and reading the profile filled the log, which would hide whether disconnect()
    // sends anything.
    relay->clearLog();

    client().disconnect();
    EXPECT_FALSE(client().isConnected());
    EXPECT_FALSE(secrets.exists(host()));
    EXPECT_FALSE(secrets.exists(E2ESync::keychainName(host())));
    EXPECT_FALSE(client().e2eKeys());
    EXPECT_FALSE(client().e2e());
    EXPECT_FALSE(client().deviceName());
    EXPECT_TRUE(client().pendingStops().isEmpty());
    // Kept: the record for the next sign-in's offer to replace, the cursor, the problem.
    EXPECT_TRUE(secrets.exists(Relay::lastDeviceKey(host())));
    EXPECT_EQ(client().cursor(host()), 5);
    EXPECT_EQ(client().problem(), QStringLiteral("earlier"));
    EXPECT_TRUE(relay->log().empty()) << "nothing is sent to the site";
}

TEST_F(RelayFakeSignIn, ProfileReadsKeepTheirFreshnessAndFailSilently)
{
    signIn();
    relay->addDevice(QStringLiteral("Phone"));
    relay->setProfile({{"plan", JSONValue{{"key", "plus"}, {"name", "Plus"}, {"relay", true}}}});
    TestLoop::wait(client().reloadProfile(), 30000);
    EXPECT_EQ(client().otherDeviceNames(), QStringList{QStringLiteral("Phone")});
    ASSERT_TRUE(client().plan());
    EXPECT_EQ(client().plan()->name, QStringLiteral("Plus"));
    ASSERT_TRUE(client().e2e());

    // A failing or malformed answer leaves everything as it was.
    for (const JSONObject& fault :
         {JSONObject{{"status", 500}}, JSONObject{{"malformed", true}, {"status", 200}}, JSONObject{{"stall", true}}}) {
        // Set before the test for a stall, so that the loop ends with the stall still waiting for
        // the refreshOtherDevices() call after it.
        relay->fail(QStringLiteral("GET"), QStringLiteral("devices/me"), fault);
        if (fault.contains(QStringLiteral("stall")))
            break; // a stall is bounded by the read's own time-out, below
        TestLoop::wait(client().reloadProfile(), 30000);
        EXPECT_EQ(client().otherDeviceNames(), QStringList{QStringLiteral("Phone")});
        EXPECT_TRUE(client().plan());
    }
    TestLoop::wait(client().refreshOtherDevices(), 30000); // 3 s, then silence
    EXPECT_EQ(client().otherDeviceNames(), QStringList{QStringLiteral("Phone")});

    // Other devices: fetched once within 30 seconds.
    relay->clearLog();
    now = now.addSecs(31);
    TestLoop::wait(client().freshOtherDevices(), 30000);
    now = now.addSecs(10);
    // Only 10 seconds after the last read, within the 30, so this call answers from what that read
    // brought.
    const std::vector<Relay::Device> devices = TestLoop::wait(client().freshOtherDevices(), 30000);
    EXPECT_EQ(devices.size(), 1u);
    EXPECT_EQ(client().otherDeviceNames(), QStringList{QStringLiteral("Phone")}) << "the answer is a copy";
    EXPECT_EQ(requests(QStringLiteral("devices/me")).size(), 1u);

    // The identity: read again only when over 60 seconds old.
    relay->clearLog();
    // The clock now stands 51 seconds after the last successful reloadProfile() and 20 after the
    // last read of the other devices. Both are under 60, so nothing is fetched. The next step of
    // 61 seconds puts both past it.
    now = now.addSecs(10);
    TestLoop::wait(client().refreshMeIfStale(), 30000);
    EXPECT_TRUE(requests(QStringLiteral("devices/me")).empty());
    now = now.addSecs(61);
    TestLoop::wait(client().refreshMeIfStale(), 30000);
    EXPECT_EQ(requests(QStringLiteral("devices/me")).size(), 1u);

    // The spans end exactly: half a second past either is past it, not rounded down to it.
    struct Span {
        const char* read;
        qint64 after; // milliseconds since the last read
        bool fetches;
    };
    // A read exactly at the limit is still fresh. Counted in whole seconds, 30500 ms would be 30
    // and look the same as 30000, which is why each limit is tried on both sides.
    const std::vector<Span> spans = {
        {"others", 30000, false}, {"others", 30500, true}, {"identity", 60000, false}, {"identity", 60500, true}};
    for (const Span& span : spans) {
        const bool others = QLatin1String(span.read) == QLatin1String("others");
        // This read sets the moment the span is counted from. The log is cleared after it, so that
        // just the read being tested is counted.
        TestLoop::wait(others ? client().refreshOtherDevices() : client().refreshMeIfStale(), 30000);
        relay->clearLog();
        now = now.addMSecs(span.after);
        if (others)
            TestLoop::wait(client().freshOtherDevices(), 30000);
        else
            TestLoop::wait(client().refreshMeIfStale(), 30000);
        EXPECT_EQ(requests(QStringLiteral("devices/me")).size(), span.fetches ? 1u : 0u)
            << span.read << " after " << span.after << " ms";
        // 120 seconds is past both limits, so refreshMeIfStale() at the start of an identity case
        // really does read and restart its span.
        now = now.addSecs(120); // the next case reads afresh
    }

    // Not connected: no request, no devices.
    client().disconnect();
    relay->clearLog();
    now = now.addSecs(31);
    // The list held the phone until now, so an empty answer shows that devices read earlier aren't
    // handed out once disconnected.
    EXPECT_TRUE(TestLoop::wait(client().freshOtherDevices(), 30000).empty());
    EXPECT_TRUE(relay->log().empty());
}

} // namespace
} // namespace merrowby
