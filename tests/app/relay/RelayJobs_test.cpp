// The relay loop's jobs against the fake relay, over a library of the test's own: the resume
// sends the stops still owed in order and registers again only the apps that sync here; the
// offers check asks about each waiting offer and Directory request once, skips what the user put
// off and what another device answered meanwhile, and never runs twice at once; the file check
// passes over the leftover ledger only while this device is encrypted.

#include "app/library/Library.h"
#include "app/relay/RelayClient.h"
#include "app/relay/RelayClientLink.h"
#include "app/relay/RelayStateSync.h"
#include "app/runtime/RunningApp.h"
#include "core/messaging/DeviceSyncRules.h"
#include "core/store/KeptFiles.h"
#include "tests/app/library/LibraryOpsFixture.h"
#include "tests/app/relay/RelayLoopFixture.h"

#include <QDir>
#include <QSettings>

namespace merrowby {
namespace {

using LibraryOps::document;
using LibraryOps::json;

// Gives an in-memory Integrity that already holds a key. It uses EXPECT_TRUE because the ASSERT
// macros only work in functions returning void, so a failed makeKey marks the test as failed but
// still returns.
Integrity keyedIntegrity()
{
    Integrity integrity = Integrity::memory();
    EXPECT_TRUE(integrity.makeKey());
    return integrity;
}

// The tests share one store and one library. They call put for the apps they need, then
// openLibrary, then run a client job and compare what the relay logged.
class RelayFakeJobs : public RelayLoopTest {
protected:
    void SetUp() override
    {
        FakeRelayTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that call, so it has to be
        // checked here before relay and client() are used.
        if (IsSkipped() || HasFatalFailure())
            return;
        DeviceSyncRules::install();
        signIn(false);
        // Sign-in makes requests of its own; dropping them lets a test count only what its job
        // sends.
        relay->clearLog();
        // The pointer is read at each call, so the client gets null until openLibrary has run and
        // again once TearDown has reset the library.
        client().library = [this] { return library.get(); };
    }
    void TearDown() override
    {
        // The library goes first, while the store, runtime and link it was built over still exist.
        // Events still queued are then delivered here instead of during a later test.
        library.reset();
        QCoreApplication::sendPostedEvents();
        // The platform's sync rules go with the suite, so that the suites after it start without them.
        DeviceSync::install(nullptr);
    }

    // The library over the store, its syncs going through the client as at launch.
    void openLibrary()
    {
        // The sources, the state sync and the relay link are all filled in before the Library is
        // constructed from them.
        runtime.makeSources = [](RunningApp&) { return std::make_unique<LibraryOps::CountingSources>(); };
        runtime.stateSync =
            relayStateSync(&client(), [this](const QString& id) { return library ? library->app(id) : nullptr; });
        // The QPointer turns null if the app is destroyed before the task runs, so a late publish
        // does nothing.
        link.relay = std::make_shared<RelayClientLink>(client(), [](QPointer<RunningApp> app) -> QCoro::Task<void> {
            if (app)
                co_await app->sync().publishState();
        });
        // All three paths lie in the test's folder, so no settings of the person running the suite
        // are read or changed.
        library =
            std::make_unique<Library>(store, runtime, link,
                                      Library::Defaults{folder.filePath("library.ini"), folder.filePath("former.ini"),
                                                        folder.filePath("former")});
        library->reload();
    }
    // Installs an app and approves exactly these bytes, with sync as the user's choice for this
    // device. It doesn't reload the library, so call it before openLibrary.
    void put(const QString& id, const QByteArray& bytes, bool sync)
    {
        store.install(id, bytes, {}, false);
        store.saveGrants(id, LibraryOps::approval(bytes, sync));
    }
    // "METHOD path body" of each request the fake got, in order.
    QStringList logged(const QString& prefix = {})
    {
        // An empty prefix matches every path. A request without a body still gets the separator,
        // so its entry ends in a space, which expected values must include.
        QStringList out;
        for (const JSONValue& one : relay->log()) {
            const QString path = one["path"].plainText();
            if (path.startsWith(prefix))
                out << one["method"].plainText() + u' ' + path + u' ' + one["body"].plainText();
        }
        return out;
    }
    // A second device of the account, which offers apps to this one.
    QString otherDevice()
    {
        return relay
            ->control("POST", QStringLiteral("devices"),
                      JSONValue{{QStringLiteral("name"), QStringLiteral("Phone")}})["token"]
            .plainText();
    }
    // Offers are addressed by public id, so this finds the one the relay holds under the name
    // Desk. The app id doubles as the offer's name.
    void offer(const QString& app)
    {
        const JSONValue mine = relay->state()["devices"];
        QString me;
        for (const JSONValue& device : *mine.arrayValue())
            if (device["name"].plainText() == QStringLiteral("Desk"))
                me = device["public_id"].plainText();
        relay->control("POST", QStringLiteral("offers"),
                       JSONValue{{QStringLiteral("to"), me},
                                 {QStringLiteral("app_id"), app},
                                 {QStringLiteral("name"), app},
                                 {QStringLiteral("bundle"), QStringLiteral("{}")},
                                 {QStringLiteral("from"), QStringLiteral("Phone")}});
    }
    // Takes the whole waiting list each time: leaving an entry out is how a test has that request
    // answered on another device.
    void waitingRequests(const JSONValue& list)
    {
        relay->control("POST", QStringLiteral("directory/requests"), JSONValue{{QStringLiteral("requests"), list}});
    }

    // Declaration order matters: the store is built from integrity, and the library, declared
    // last, is destroyed before everything it uses.
    Integrity integrity = keyedIntegrity();
    StoreFiles store{folder.filePath(QStringLiteral("data")), integrity};
    RuntimeServices runtime;
    LibraryServices link;
    std::unique_ptr<Library> library;
};

TEST_F(RelayFakeJobs, TheResumeSendsOwedStopsInOrderAndRegistersOnlyAppsThatSyncHere)
{
    const QString inbox = R"("permissions": ["inbox:drop"], "sources": {"drop": {"inbox": "drop"}})";
    put("notes", document("notes", inbox), true);
    put("quiet", document("quiet", inbox), false);
    // The three apps have the same inbox and differ only in sync: notes has it granted, quiet has
    // it refused, and never has it granted while its document rules it out.
    put("never", document("never", inbox + R"(, "sync": "never")"), true);
    openLibrary();
    relay->clearLog();
    // The stops are stored out of order, and one has no slash to split into app and inbox.
    client().defaults().setValue(QString::fromLatin1(RelayClient::pendingStopsKey),
                                 QStringList{"b/x", "a/y", "noslash"});

    TestLoop::wait(client().resumeSync(), 30000);
    // The stops go out sorted, a/y before b/x although b/x was stored first, and both go before
    // the registration of notes.
    EXPECT_EQ(logged("devices/sync/inboxes"),
              (QStringList{R"(POST devices/sync/inboxes/remove {"app_id":"a","inbox":"y"})",
                           R"(POST devices/sync/inboxes/remove {"app_id":"b","inbox":"x"})",
                           R"(POST devices/sync/inboxes {"app_id":"notes","history":false,"inbox":"drop"})"}));
    // Stops that were sent leave the setting; the entry that can't be split is neither sent nor
    // lost.
    EXPECT_EQ(client().defaults().value(QString::fromLatin1(RelayClient::pendingStopsKey)).toStringList(),
              QStringList{"noslash"});
    // Published: the syncing app has joined sync here; the others haven't.
    EXPECT_EQ(library->app("notes")->sources().memory().joined, std::optional<bool>(true));
    // Comparing with true accepts both an unset value and false, since either means the app hasn't
    // joined.
    EXPECT_NE(library->app("quiet")->sources().memory().joined, std::optional<bool>(true));
    EXPECT_NE(library->app("never")->sources().memory().joined, std::optional<bool>(true));
    // It ends with the file check.
    EXPECT_EQ(client().filesCheckedAt, now);
}

TEST_F(RelayFakeJobs, TheLeftoverLedgerIsPassedOnlyWhileEncrypted)
{
    openLibrary();
    const QString owed = QStringLiteral("f_abcdefghijklmnopqrst");
    KeptSync::save(KeptSync::Ledger{{}, {owed}, {}}, store.leftoverKeptFolder());
    // Makes sure the ledger really owes a delete; otherwise the empty log below would prove
    // nothing.
    ASSERT_TRUE(KeptSync::owesDeletes(store.leftoverKeptFolder()));
    relay->clearLog();
    client().checkFiles();
    LibraryOps::settle();
    // The stamp shows that the check did run, so the missing delete comes from passing over the
    // ledger and not from a check that never started.
    EXPECT_EQ(client().filesCheckedAt, now);
    EXPECT_TRUE(logged("devices/kept").isEmpty()) << logged().join(u'\n').toStdString();
    EXPECT_TRUE(KeptSync::owesDeletes(store.leftoverKeptFolder()));

    // Encrypted, the same check deletes what the ledger owes.
    TestLoop::wait(client().turnOnEncryption(), 30000);
    ASSERT_TRUE(client().encrypted());
    relay->clearLog();
    client().checkFiles();
    // checkFiles isn't awaited here, so the test watches the ledger until the delete is settled.
    ASSERT_TRUE(TestLoop::spinUntil([&] { return !KeptSync::owesDeletes(store.leftoverKeptFolder()); }, 30000))
        << logged().join(u'\n').toStdString();
    EXPECT_EQ(logged("devices/kept"), QStringList{"DELETE devices/kept/" + owed + u' '});
}

TEST_F(RelayFakeJobs, ACatchUpChecksTheFilesOnlyOnceTheLastCheckIsOverFiveMinutesOld)
{
    openLibrary();
    const QDateTime checked = now;
    client().filesCheckedAt = checked;
    // An age of exactly filesCheckAge isn't over the limit, so the old stamp must survive this
    // catch-up.
    now = checked.addSecs(RelayClient::filesCheckAge);
    TestLoop::wait(client().catchUpEvents(), 30000);
    EXPECT_EQ(client().filesCheckedAt, checked);
    // Half a second over is over.
    now = checked.addMSecs(RelayClient::filesCheckAge * 1000 + 500);
    // The age has to be compared with its milliseconds: cut to whole seconds it would equal
    // filesCheckAge and the check would be passed over.
    TestLoop::wait(client().catchUpEvents(), 30000);
    EXPECT_EQ(client().filesCheckedAt, now);
    const QDateTime again = now;
    // The age now counts from the stamp the previous catch-up set, not from the first one.
    now = again.addSecs(RelayClient::filesCheckAge + 1);
    TestLoop::wait(client().catchUpEvents(), 30000);
    EXPECT_EQ(client().filesCheckedAt, now);
}

TEST_F(RelayFakeJobs, TheOffersCheckAsksOnceSkipsWhatWasPutOffOrAnsweredElsewhere)
{
    openLibrary();
    (void)otherDevice();
    offer("tea");
    offer("notes");
    waitingRequests(json(R"([{"id": 5, "app_id": "tea", "name": "Tea", "from": "Hazel", "asked_at": 10},
                             {"id": 6, "app_id": "notes", "name": "Notes", "from": "Hazel", "asked_at": 11}])"));
    QStringList asked;
    client().receiveOffer = [&](AppOffers::Offer offer) -> QCoro::Task<bool> {
        asked << QStringLiteral("offer:") + offer.appID;
        co_return offer.appID == QStringLiteral("tea"); // tea is put off
    };
    client().answerSubmitRequest = [&](DirectorySubmit::Request request) -> QCoro::Task<bool> {
        // The list changes while the check is in the middle of asking. Request 6 was waiting when
        // the check began, so leaving it out requires a fresh look before each question.
        asked << QStringLiteral("request:") + QString::number(request.id);
        // Meanwhile another device answers the other request; this one is put off.
        waitingRequests(json(R"([{"id": 5, "app_id": "tea", "name": "Tea", "from": "Hazel", "asked_at": 10}])"));
        co_return false;
    };

    TestLoop::wait(client().checkOffers(), 30000);
    EXPECT_EQ(asked, (QStringList{"offer:tea", "offer:notes", "request:5"}));
    EXPECT_FALSE(client().checkingOffers);
    asked.clear();
    TestLoop::wait(client().checkOffers(), 30000);
    // The two callbacks signal differently: tea gave true and request 5 gave false, yet both are
    // put off. The notes offer gave false and is still waiting, so it comes up again.
    EXPECT_EQ(asked, QStringList{"offer:notes"});

    // Asked again, the same request is a new asking: it is asked about.
    waitingRequests(json(R"([{"id": 5, "app_id": "tea", "name": "Tea", "from": "Hazel", "asked_at": 12}])"));
    asked.clear();
    TestLoop::wait(client().checkOffers(), 30000);
    // The id is still 5 but asked_at went from 10 to 12, so a put-off covers one asking and not
    // the id for good.
    EXPECT_EQ(asked, (QStringList{"offer:notes", "request:5"}));
}

TEST_F(RelayFakeJobs, ASecondOffersCheckWhileOneRunsReturnsAtOnce)
{
    openLibrary();
    (void)otherDevice();
    offer("tea");
    // Holds the first check inside its question until the test fires it, which keeps
    // checkingOffers set meanwhile.
    Wakeup answer;
    int asked = 0;
    client().receiveOffer = [&](AppOffers::Offer) -> QCoro::Task<bool> {
        ++asked;
        co_await answer;
        co_return false;
    };
    QCoro::Task<void> first = client().checkOffers();
    ASSERT_TRUE(TestLoop::spinUntil([&] { return asked == 1; }, 30000));
    EXPECT_TRUE(client().checkingOffers);
    // The first check has already fetched its list by now, so anything logged after this belongs
    // to the second one.
    relay->clearLog();
    TestLoop::wait(client().checkOffers(), 30000);
    EXPECT_TRUE(logged().isEmpty()) << logged().join(u'\n').toStdString();
    // Fired only after the second check has returned; had that one queued behind the first, the
    // wait above would have run out.
    answer.fire();
    // The first check must finish within the test, because its callback refers to the locals
    // answer and asked.
    TestLoop::wait(std::move(first), 30000);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(client().checkingOffers);

    // Signed out, nothing is asked or requested.
    client().disconnect();
    relay->clearLog();
    TestLoop::wait(client().checkOffers(), 30000);
    EXPECT_TRUE(logged().isEmpty());
}

TEST_F(RelayFakeJobs, TheSocketsOfferAndRequestNoticesStartAnOffersCheck)
{
    openLibrary();
    cycleScale = 1; // no second cycle within the test
    shorten(client());
    client().startLoop();
    ASSERT_TRUE(until([&] { return client().realtime() && !client().catchingUp; }));
    // The first cycle checks once.
    ASSERT_TRUE(
        until([&] { return requests(QStringLiteral("devices/apps/offers")) == 1 && !client().checkingOffers; }));
    // The first two kinds must start a check; apps.changed is the counterexample that must not.
    for (const char* kind : {"app.offered", "directory.asked", "apps.changed"}) {
        SCOPED_TRACE(kind);
        relay->clearLog();
        socketControl(QStringLiteral("notify"), JSONValue{{QStringLiteral("kind"), QString::fromUtf8(kind)}});
        const bool checks = QByteArray(kind) != "apps.changed";
        if (checks) {
            EXPECT_TRUE(until([&] { return requests(QStringLiteral("devices/directory/requests")) >= 1; }));
        }
        // The ping follows the notice on the same socket, so a new pong shows the notice has
        // arrived. Without it, a count of zero for apps.changed might only mean that it was still
        // on its way.
        const std::int64_t pongs = connections().back()["pongs"].intValue().value_or(0);
        socketControl(QStringLiteral("ping"));
        ASSERT_TRUE(until([&] { return connections().back()["pongs"].intValue().value_or(0) > pongs; }));
        ASSERT_TRUE(until([&] { return !client().checkingOffers; }));
        EXPECT_EQ(requests(QStringLiteral("devices/apps/offers")), checks ? 1 : 0);
    }
}

TEST_F(RelayFakeJobs, AFailedOffersListEndsTheCheckQuietly)
{
    openLibrary();
    relay->fail(QStringLiteral("GET"), QStringLiteral("devices/apps/offers"), {{QStringLiteral("status"), 503}});
    // A request is waiting, so zero questions shows that the check stops at the failed offers list
    // instead of going on to the requests.
    waitingRequests(json(R"([{"id": 5, "app_id": "tea", "name": "Tea"}])"));
    int asked = 0;
    client().answerSubmitRequest = [&](DirectorySubmit::Request) -> QCoro::Task<bool> {
        ++asked;
        co_return true;
    };
    TestLoop::wait(client().checkOffers(), 30000);
    EXPECT_EQ(asked, 0);
    // The flag has to be cleared on failure too, or every later check would return at once as if
    // one were still running.
    EXPECT_FALSE(client().checkingOffers);
    EXPECT_FALSE(client().problem());
}

} // namespace
} // namespace merrowby
