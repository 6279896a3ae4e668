// The relay client's stored settings and state, without a site: hosts and keys per site, the
// cursor moved from the bare keys, the observable fields and the problem text with its log.

#include "app/relay/RelayClient.h"
#include "core/async/Cancellation.h"
#include "core/grants/EventLog.h"
#include "core/messaging/RelayProblems.h"
#include "tests/core/async/TestLoop.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

// Each test works on one temporary folder, an in-memory secrets store and a hand-moved clock. A
// test seeds settings or secrets, builds a client with make(), acts on it, then checks the
// settings file, the secrets or the events log. A second make() stands for a restart: it shares
// nothing with the first client but what was stored, so reading through it proves the value was
// written. The secrets functions and the machine name are copied in by make() and must be changed
// before it, while the clock and the library switch are looked up through callbacks and also reach
// clients already made.
class RelayClientState : public ::testing::Test {
protected:
    void SetUp() override { TestLoop::ensureApp(); }

    QString settingsPath() const { return folder.filePath(QStringLiteral("settings.ini")); }
    void setting(const QString& key, const QVariant& value)
    {
        // The temporary QSettings is destroyed at the end of the statement, which writes the value
        // to the file, so a client made next finds it.
        QSettings(settingsPath(), QSettings::IniFormat).setValue(key, value);
    }
    QVariant stored(const QString& key) const { return QSettings(settingsPath(), QSettings::IniFormat).value(key); }
    std::unique_ptr<RelayClient> make()
    {
        RelayClient::Services services;
        services.secrets = secrets;
        services.settingsPath = settingsPath();
        // The callback captures the fixture, so turning library off takes effect at the next call.
        // A client must not outlive the fixture.
        services.eventsFolder = [this] { return library ? std::optional<QString>(events()) : std::nullopt; };
        services.now = [this] { return now; };
        services.machine = machine;
        return std::make_unique<RelayClient>(services);
    }
    QString events() const { return folder.filePath(QStringLiteral("events")); }
    std::vector<JSONValue> logged() const { return EventLog(events()).read(now); }

    QTemporaryDir folder;
    Secrets secrets = Secrets::memory();
    bool library = true;
    std::optional<QString> machine = QStringLiteral("machine-1");
    // A fixed UTC time lets time stamps be compared exactly; a test that needs time to pass moves
    // it by hand.
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(9, 30), QTimeZone::utc());
};

TEST_F(RelayClientState, TheSiteGivesTheHostOfEveryKey)
{
    struct Case {
        std::optional<QString> site;
        QString host;
    };
    const std::vector<Case> cases = {
        {std::nullopt, "merrowby.app"},         {"https://relay.example", "relay.example"},
        {"http://127.0.0.1:8080", "127.0.0.1"}, {"mailto:someone", "site"},
        {"http://[bad", "merrowby.app"},
    };
    for (const Case& test : cases) {
        if (test.site)
            setting(QString::fromLatin1(RelayClient::siteKey), *test.site);
        EXPECT_EQ(make()->host(), test.host) << test.site.value_or("unset").toStdString();
    }
}

// The client's refusals read as the user's own machine: this desktop is a computer, not a Mac.
TEST(RelayClientSentences, TheyNameThisComputer)
{
    const std::vector<std::pair<QString, const char*>> cases = {
        {RelayClient::notConnectedText, "This computer isn't connected to the Merrowby site"},
        {RelayClient::revokedText,
         "The site no longer knows this computer (revoked?). Connect again in Settings \u203a General"},
        {RelayClient::foreignLinkText,
         "That sign-in link wasn't started from this computer. Press Connect to Merrowby again."},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(text.toStdString(), expected);
}

TEST(RelayClientAddresses, OnlyThisMachineIsReachedWithoutEncryption)
{
    const std::vector<std::pair<const char*, bool>> cases = {
        {"https://relay.example/", true},     {"wss://ws.relay.example/app/k", true},
        {"http://127.0.0.1:8080/", true},     {"ws://127.0.0.1:6001/app/k", true},
        {"ws://[::1]:6001/app/k", true},      {"http://localhost/", true},
        {"http://relay.example/", false},     {"ws://10.0.0.2:6001/app/k", false},
        {"http://127.0.0.1.example/", false}, {"ftp://127.0.0.1/", false},
        {"https:///nohost", false},
    };
    for (const auto& [address, allowed] : cases)
        EXPECT_EQ(RelayClient::secureOrLoopback(QUrl(QString::fromLatin1(address))), allowed) << address;
}

TEST_F(RelayClientState, ConnectedAndKeysComeFromTheSitesOwnItems)
{
    const E2ESync::Keys keys = E2ESync::Keys::make(QStringLiteral("dev_abcdef"), std::nullopt, {});
    // The keys are stored before there is a token, to show that keys alone don't count: until the
    // token is there, the client reports neither a connection nor the keys.
    E2ESync::save(keys, secrets, QStringLiteral("merrowby.app"));
    EXPECT_FALSE(make()->isConnected());
    EXPECT_FALSE(make()->e2eKeys());

    // The token's account is the bare host name, which is why changing the site below disconnects
    // the client without deleting anything.
    secrets.write(QStringLiteral("merrowby.app"), QStringLiteral("token-1"));
    EXPECT_TRUE(make()->isConnected());
    EXPECT_EQ(make()->e2eKeys(), keys);

    // Another site has its own token; the first site's stay stored.
    setting(QString::fromLatin1(RelayClient::siteKey), QStringLiteral("https://relay.example"));
    EXPECT_FALSE(make()->isConnected());
    EXPECT_TRUE(secrets.exists(QStringLiteral("merrowby.app")));
}

TEST_F(RelayClientState, TheBareCursorMovesToTheHostOnce)
{
    // With a site set, to its host; a value already there stays.
    setting(QString::fromLatin1(RelayClient::siteKey), QStringLiteral("https://relay.example"));
    setting(QStringLiteral("relayCursor"), 41);
    setting(QStringLiteral("relayDelivered"), QVariantMap{{QStringLiteral("a/i"), 3}});
    // The host already has its own delivered table, so b/j at 9 wins and the bare a/i at 3 is
    // dropped, not merged. The cursor has no such rival, so 41 moves over. Both bare keys are gone
    // afterwards.
    setting(QStringLiteral("relayDelivered.relay.example"), QVariantMap{{QStringLiteral("b/j"), 9}});
    {
        // The block ends this client before the settings it was built on are changed for the
        // second half.
        const auto client = make();
        EXPECT_EQ(client->cursor(QStringLiteral("relay.example")), 41);
        EXPECT_EQ(client->deliveredIDs(QStringLiteral("relay.example")),
                  (Relay::Delivered{{QStringLiteral("b/j"), 9}}));
    }
    EXPECT_FALSE(stored(QStringLiteral("relayCursor")).isValid());
    EXPECT_FALSE(stored(QStringLiteral("relayDelivered")).isValid());

    // Without a site, to the test origin's host: the built-in origin starts afresh.
    QSettings(settingsPath(), QSettings::IniFormat).remove(QString::fromLatin1(RelayClient::siteKey));
    setting(QStringLiteral("relayCursor"), 7);
    const auto client = make();
    EXPECT_EQ(client->cursor(QStringLiteral("test.merrowby.app")), 7);
    // A host with no stored cursor reads as 0, so the 7 must not have reached the built-in host
    // too.
    EXPECT_EQ(client->cursor(QStringLiteral("merrowby.app")), 0);
}

TEST_F(RelayClientState, CursorDeliveredAndStopsAreStoredAsRead)
{
    const auto client = make();
    // These numbers are far beyond 32 bits (about 2.1 billion for a signed one), so a narrower
    // type anywhere between saving and reading would change them.
    const Relay::Delivered delivered{{QStringLiteral("app/inbox"), 12}, {QStringLiteral("other/x"), 9000000000000LL}};
    client->saveCursor(QStringLiteral("h"), 9000000000001LL, delivered);
    EXPECT_EQ(make()->cursor(QStringLiteral("h")), 9000000000001LL);
    EXPECT_EQ(make()->deliveredIDs(QStringLiteral("h")), delivered);

    // A table that isn't one of texts to whole numbers reads empty.
    for (const QVariant& bad :
         {QVariant(QStringLiteral("text")), QVariant(QVariantMap{{QStringLiteral("a/i"), QStringLiteral("x")}})}) {
        // One bad value is enough to empty the table: the map's key is fine, but "x" is no number.
        setting(QStringLiteral("relayDelivered.h"), bad);
        EXPECT_TRUE(make()->deliveredIDs(QStringLiteral("h")).isEmpty());
    }

    client->savePendingStops({QStringLiteral("b/x"), QStringLiteral("a/y"), QStringLiteral("a/x")});
    // Stops are stored sorted, whatever order they were given in, so the same set gives the same
    // stored list.
    EXPECT_EQ(stored(QStringLiteral("relayPendingStops")).toStringList(),
              (QStringList{QStringLiteral("a/x"), QStringLiteral("a/y"), QStringLiteral("b/x")}));
    EXPECT_EQ(make()->pendingStops().size(), 3);
}

TEST_F(RelayClientState, TheLastDeviceIsWrittenOnlyWhenItChanges)
{
    int writes = 0;
    const auto write = secrets.write;
    // The wrapper counts and then passes the write on, so the store still fills. It has to be in
    // place before make(), which copies it into the client.
    secrets.write = [&](const QString& account, const QString& value) {
        ++writes;
        write(account, value);
    };
    const auto client = make();
    const QString account = QStringLiteral("relayLastDevice.merrowby.app");
    client->saveLastDevice(QStringLiteral("dev_abcdef"));
    client->saveLastDevice(QStringLiteral("dev_abcdef"));
    // The second save finds the same value already stored and skips the write.
    EXPECT_EQ(writes, 1);
    // The machine name comes first, then a space, then the device; without a machine name, as
    // below, the device stands alone.
    EXPECT_EQ(secrets.read(account), QStringLiteral("machine-1 dev_abcdef"));
    client->saveLastDevice(std::nullopt);
    EXPECT_FALSE(secrets.exists(account));

    machine.reset();
    make()->saveLastDevice(QStringLiteral("dev_abcdef"));
    EXPECT_EQ(secrets.read(account), QStringLiteral("dev_abcdef"));

    // A keyring that refuses the write costs only the next sign-in's offer.
    secrets.write = [](const QString&, const QString&) { throw ConnectionFailure{QStringLiteral("locked")}; };
    // Nothing is compared here: the test fails if the exception leaves saveLastDevice.
    make()->saveLastDevice(QStringLiteral("dev_bcdefg"));
}

TEST_F(RelayClientState, ObserversHearOnlyOfChanges)
{
    const auto client = make();
    // The spies are connected before the first change, since a signal sent earlier would not be
    // counted.
    QSignalSpy others(client.get(), &RelayClient::otherDevicesChanged);
    QSignalSpy devices(client.get(), &RelayClient::devicesChanged);
    QSignalSpy problem(client.get(), &RelayClient::problemChanged);
    const std::vector<Relay::Device> list{{QStringLiteral("Phone"), QStringLiteral("dev_abcdef")}};

    client->setOtherDevices(list);
    EXPECT_EQ(client->othersReadAt, now);
    now = now.addSecs(5);
    client->setOtherDevices(list);
    EXPECT_EQ(client->othersReadAt, now) << "an equal list still stamps the time";
    // The first list sends both signals. The equal one five seconds later moves only the time, so
    // both counts stay at 1.
    EXPECT_EQ(others.count(), 1);
    EXPECT_EQ(devices.count(), 1);
    EXPECT_EQ(client->otherDeviceNames(), QStringList{QStringLiteral("Phone")});

    client->setProblem(QStringLiteral("x"));
    client->setProblem(QStringLiteral("x"));
    client->setProblem(std::nullopt);
    // Setting "x" counts once, its repeat not at all, and clearing it once: 2.
    EXPECT_EQ(problem.count(), 2);
}

// Keys are current only while their device matches the public ID last set: dev_abcdef matches, and
// changing the identity to dev_bcdefg hides the same keys.
TEST_F(RelayClientState, CurrentKeysAreThoseOfTheReportedIdentity)
{
    const auto client = make();
    const E2ESync::Keys keys = E2ESync::Keys::make(QStringLiteral("dev_abcdef"), std::nullopt, {});
    E2ESync::Me me;
    me.publicID = QStringLiteral("dev_abcdef");
    client->setE2EKeys(keys);
    EXPECT_FALSE(client->currentKeys()) << "no identity yet";
    client->setE2E(me);
    EXPECT_EQ(client->currentKeys(), keys);
    me.publicID = QStringLiteral("dev_bcdefg");
    client->setE2E(me);
    EXPECT_FALSE(client->currentKeys());
}

TEST_F(RelayClientState, ANewProblemIsLoggedOnce)
{
    const auto client = make();
    client->reportProblem(Relay::ServerFailure(503, QStringLiteral("HTTP 503")), true);
    // 503 and 502 lead to the same sentence, and it is the sentence that decides whether a problem
    // is new. The log therefore keeps the first reason, "HTTP 503", and "Bad gateway" is not
    // written.
    client->reportProblem(Relay::ServerFailure(502, QStringLiteral("Bad gateway")), true);
    EXPECT_EQ(client->problem(), QStringLiteral("merrowby.app isn't answering right now. Merrowby keeps retrying."));
    std::vector<JSONValue> lines = logged();
    ASSERT_EQ(lines.size(), 1u) << "the same sentence again logs nothing";
    EXPECT_EQ(lines[0]["type"].stringValue(), QStringLiteral("relay.failed"));
    EXPECT_EQ(lines[0]["via"].stringValue(), QStringLiteral("relay"));
    EXPECT_EQ(lines[0]["data"]["reason"].stringValue(), QStringLiteral("HTTP 503"));

    // A cancelled task is no problem of the site's: it neither replaces nor clears the sentence
    // shown.
    client->reportProblem(TaskCancelled(), false);
    EXPECT_EQ(client->problem(), QStringLiteral("merrowby.app isn't answering right now. Merrowby keeps retrying."));

    // Being offline reads differently from a server failure, so it counts as new and adds the
    // second line.
    client->reportProblem(TransportError(TransportError::Kind::offline, QStringLiteral("offline")), false);
    EXPECT_EQ(logged().size(), 2u);

    // Without the library nothing is logged, but the problem is still shown.
    library = false;
    // A new client holds no problem yet, so the 500 is new to it; the count stays at 2 only
    // because there is no events folder.
    const auto bare = make();
    bare->reportProblem(Relay::ServerFailure(500, QStringLiteral("HTTP 500")), false);
    EXPECT_TRUE(bare->problem());
    EXPECT_EQ(logged().size(), 2u);
}

} // namespace
} // namespace merrowby
