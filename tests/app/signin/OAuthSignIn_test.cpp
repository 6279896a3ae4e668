// The browser sign-in of an installed app against the local HTTPS peer's authorisation server:
// the browser is a stand-in that follows the sign-in address and hands the callback link back, as
// the desktop does with a merrowby:// link.

#include "app/library/Library.h"
#include "app/library/LibraryArchive.h"
#include "app/runtime/RunningApp.h"
#include "app/signin/OAuthSignIn.h"
#include "app/windows/WindowContext.h"
#include "core/grants/Integrity.h"
#include "core/network/RedirectGuard.h"
#include "core/review/AppDiff.h"
#include "core/store/StoreFiles.h"
#include "tests/app/TestGui.h"
#include "tests/core/async/TestLoop.h"
#include "tests/core/fetch/Peer.h"

#include <QQuickWindow>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <deque>

namespace merrowby {

namespace {

// The outcome handed to one attempt's `done`, and how often it came.
struct Outcome {
    // Tells "no report yet" (0) from a silent end, because `problem` is empty in both; a value
    // above 1 shows that a report came twice.
    int calls = 0;
    // Empty before any report, after a success and after a silent cancel, so read it together with
    // `calls`.
    std::optional<QString> problem;

    // The returned function holds a plain pointer to this Outcome. The object must keep its
    // address and outlive the attempt, which is why tests take theirs from newOutcome().
    OAuthSignIn::Done done()
    {
        return [this](std::optional<QString> given) {
            ++calls;
            problem = std::move(given);
        };
    }
};

// Joins a real library and store in a temporary directory to one shared peer. A test calls
// OAuthSignIn::start, finds the address the opener kept, turns it into a callback link with
// follow(), gives that to OAuthSignIn::callback and then spins the loop until its Outcome is
// called.
class OAuthSignInTest : public ::testing::Test {
protected:
    // One peer serves the whole suite, so what a test changes must live in the fixture and not in
    // the peer.
    static void SetUpTestSuite() { peer = new Peer(); }
    static void TearDownTestSuite()
    {
        delete peer;
        peer = nullptr;
    }

    // Members are built in the order they are declared, so `temp` has to stay above `store`, whose
    // path lies inside it.
    OAuthSignInTest() : store(temp.filePath(QStringLiteral("Merrowby")), keyed()) {}

    void SetUp() override
    {
        // A failed assertion here skips the test's body, but TearDown still runs.
        ASSERT_TRUE(peer->ready());
        session = peer->session();
        // A browser that opens nothing: each address is kept for the test.
        OAuthSignIn::setOpener([this](const QUrl& address, std::function<void(bool)> opened) {
            addresses.append(address);
            // With a working browser `opened` isn't called at all. A failure is queued, so start()
            // has returned before it arrives and the test must spin the loop to see it.
            if (!openerWorks)
                QMetaObject::invokeMethod(
                    qApp, [opened] { opened(false); }, Qt::QueuedConnection);
        });
        // The limit is static and outlives a test; without this line the 0.2 seconds of the time
        // limit test would carry over to whichever test runs next.
        OAuthSignIn::setTimeoutSeconds(OAuthSignIn::defaultTimeoutSeconds);
        // Both apps must be in the store before the library's reload() below, which is what makes
        // them available to app().
        install(document("tracker", R"("client_id": "tracker-client")", R"({})"));
        // The setting is required and gets no value here, so this app has no client id to sign in
        // with.
        install(document("needs-client", R"("client_id": "$settings.client")",
                         R"({"client": {"type": "text", "label": "Client", "required": true}})"));
        RuntimeServices runtime;
        runtime.session = session;
        // The runtime gets a copy whose `write` is replaced just below. The fixture's own `tokens`
        // keeps the plain functions, and the tests read through it what the app saved.
        runtime.signInTokens = tokens;
        // A keyring that may refuse to save, as a locked one or a missing Secret Service does.
        runtime.signInTokens->write = [this, save = tokens.write](const QString& account, const QString& value) {
            // The flag is looked at on each write, so a test can lock and unlock the keyring
            // midway. The throw comes before save(), so nothing is stored.
            if (keyringRefuses)
                throw ConnectionFailure{QStringLiteral("Couldn't save the sign-in: the keyring is locked")};
            save(account, value);
        };
        // The library is given the runtime as it stands now, so the wrapped `write` has to be in
        // place first.
        library = std::make_unique<Library>(store, runtime, LibraryServices(), defaults());
        library->reload();
    }
    void TearDown() override
    {
        // values() is a list of its own, so an attempt that leaves active() on cancel doesn't
        // disturb the loop. The cancel reports into Outcomes, which still exist here because
        // members are destroyed after TearDown.
        for (const std::shared_ptr<OAuthSignIn>& attempt : OAuthSignIn::active().values())
            attempt->cancel();
        // The opener is static and captures this fixture, so it must not stay behind when the
        // fixture goes.
        OAuthSignIn::setOpener(nullptr);
    }

    // Static because the constructor's initialiser list calls it before any member is built. It
    // uses EXPECT because ASSERT can't stand in a function that returns a value.
    static Integrity keyed()
    {
        Integrity integrity = Integrity::memory();
        EXPECT_TRUE(integrity.makeKey());
        return integrity;
    }
    // Every path lies in the temporary directory, so a test leaves no settings or app data behind.
    Library::Defaults defaults() const
    {
        return {temp.filePath(QStringLiteral("config/Merrowby.conf")), temp.filePath(QStringLiteral("config/P.conf")),
                temp.filePath(QStringLiteral("data/P"))};
    }

    // An app whose one source reads the peer's API with its sign-in "tracker".
    JSONValue document(const QString& id, const QString& clientID, const QString& settings) const
    {
        // `clientID` is a whole JSON member, such as "client_id": "tracker-client", and `settings`
        // a whole object. One arg() call with all six texts fills them in a single pass, so a
        // percent sign in an inserted address isn't taken for another placeholder.
        const QString text =
            QStringLiteral(R"({"schema": "merrowby/v0", "app": "%1", "name": "Tracker app",
            "permissions": ["net:127.0.0.1"], "settings": %2,
            "oauth": {"tracker": {"name": "Tracker", "authorize": "%3", "token": "%4", %5, "redirect": "app",
                                  "hosts": ["127.0.0.1"]}},
            "sources": {"me": {"fetch": "%6", "auth": "oauth:tracker"}},
            "cards": [{"id": "main", "layout": {"text": "ok"}}]})")
                .arg(id, settings, peer->url("/authorize"), peer->url("/token"), clientID, peer->url("/api"));
        return *JSONValue::parse(text.toUtf8());
    }
    // Installs and approves in one go: the grants are exactly the permissions the document asks
    // for, here net:127.0.0.1. Call library->reload() afterwards if the library already exists.
    void install(const JSONValue& document)
    {
        const QString id = *document["app"].stringValue();
        store.install(id, document.encoded(), {}, false);
        QStringList granted;
        for (const JSONValue& permission : *document["permissions"].arrayValue())
            granted.append(*permission.stringValue());
        // The fingerprint must be of the same document that was installed above, as it ties the
        // approval to that content.
        store.saveGrants(id, GrantRecord(granted, double(QDateTime::currentSecsSinceEpoch()), QStringLiteral("user"),
                                         {}, {}, {}, false, AppDiff::fingerprint(document)));
    }
    // Looks the app up on each call, so after a reload it gives the new object. It dereferences
    // the result, so don't use it for an app that may be gone.
    RunningApp& app(const QString& id = QStringLiteral("tracker")) { return *library->app(id); }
    // An outcome kept by the fixture, never by the test's body: an attempt still open when the
    // body ends (an assertion left early) is cancelled by TearDown and reports into it then.
    Outcome& newOutcome() { return outcomes.emplace_back(); }

    // What the browser does with the sign-in address: the service's answer is a redirect to the
    // callback link, which the desktop hands back.
    QString follow(const QUrl& address)
    {
        RedirectGuard stop([](const QUrl&) { return false; });
        HTTPRequest request;
        request.url = address;
        const HTTPAnswer answer = TestLoop::run([&] { return session->send(request, stop); });
        // An answer without a Location gives an empty link, which the first test's prefix check
        // reports along with the address.
        return QString::fromUtf8(answer.header("Location").value_or(QByteArray()));
    }
    static QString withQuery(const QString& link, const QString& name, const QString& value)
    {
        QUrl url(link);
        QUrlQuery query(url);
        // addQueryItem appends, so without the removal a changed `code` or `state` would stand in
        // the link twice. A name that isn't there yet, such as `error`, is simply added.
        query.removeAllQueryItems(name);
        query.addQueryItem(name, value);
        url.setQuery(query);
        return url.toString(QUrl::FullyEncoded);
    }

    static Peer* peer;
    QTemporaryDir temp;
    StoreFiles store;
    std::shared_ptr<HTTPSession> session;
    Secrets tokens = Secrets::memory();
    std::unique_ptr<Library> library;
    WindowContext windows;
    // In the order they were opened, so last() belongs to the newest attempt.
    QList<QUrl> addresses;
    bool openerWorks = true;
    bool keyringRefuses = false;
    // A deque, because emplace_back leaves references to its elements valid; a vector could move
    // them and break the pointers that done() hands out.
    std::deque<Outcome> outcomes;
};

Peer* OAuthSignInTest::peer = nullptr;

} // namespace

// Follows one attempt through its stages: browser out with a window, exchange without a window but
// with the place still held, then finished and gone from active().
TEST_F(OAuthSignInTest, SignsInThroughTheBrowserAndTheAppThatWaitedStarts)
{
    ASSERT_EQ(app().setup().missingSignIns(), QStringList{"tracker"});
    ASSERT_FALSE(app().isStarted());
    Outcome& outcome = newOutcome();
    OAuthSignIn::start(app(), "tracker", outcome.done(), library.get(), windows.floatingPanels());
    // The opener is called inside start(), so the address is there without spinning the loop.
    ASSERT_EQ(addresses.size(), 1);
    // The key is the app's id, a slash and the sign-in's name, which happen to be the same here.
    // Holding the pointer lets the test question the attempt at later stages.
    const std::shared_ptr<OAuthSignIn> attempt = OAuthSignIn::active().value("tracker/tracker");
    ASSERT_TRUE(attempt);
    ASSERT_TRUE(attempt->window());
    EXPECT_TRUE(attempt->window()->isVisible());
    EXPECT_EQ(attempt->window()->title(), "Sign in with Tracker");

    // A second press opens nothing more while the browser is out.
    Outcome& again = newOutcome();
    // The refusal is reported before start() returns, so it can be checked on the next line.
    OAuthSignIn::start(app(), "tracker", again.done(), library.get(), windows.floatingPanels());
    EXPECT_EQ(again.problem, "Already signing in: finish or close the sign-in window first");
    EXPECT_EQ(addresses.size(), 1);

    const QString callback = follow(addresses.first());
    ASSERT_TRUE(callback.startsWith("merrowby://oauth/callback?"))
        << callback.toStdString() << " " << addresses.first().toString().toStdString();
    // True means that a waiting attempt took the link. The token exchange still lies ahead and
    // needs the loop, so the checks below see the stage in between.
    EXPECT_TRUE(OAuthSignIn::callback(callback));
    // During the exchange the window is gone, the attempt still holds its place.
    EXPECT_FALSE(attempt->browsing());
    EXPECT_EQ(attempt->window(), nullptr);
    OAuthSignIn::start(app(), "tracker", again.done(), library.get(), windows.floatingPanels());
    // Two refusals went into the same Outcome: one while the browser was out, one during the
    // exchange.
    EXPECT_EQ(again.calls, 2);
    EXPECT_EQ(again.problem, "Already signing in: finish or close the sign-in window first");
    // The same link again is no reply of any waiting sign-in.
    EXPECT_FALSE(OAuthSignIn::callback(callback));

    ASSERT_TRUE(TestLoop::spinUntil([&] { return outcome.calls > 0; }));
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.problem, std::nullopt);
    EXPECT_TRUE(OAuthSignIn::active().isEmpty());
    // The provider is worked out from the document and the app's settings; the token is looked up
    // by app id and provider.
    const OAuth::Provider provider = OAuth::providers(app().document(), app().setup().settings()).value("tracker");
    ASSERT_TRUE(OAuth::token(tokens, "tracker", provider));
    EXPECT_TRUE(app().setup().missingSignIns().isEmpty());
    // Nothing here starts the app; it starts by itself once its last missing sign-in is there.
    EXPECT_TRUE(app().isStarted());
}

// The write fails after the exchange has succeeded, so the failure has to come back through `done`
// and not out of the event loop.
TEST_F(OAuthSignInTest, AKeyringThatRefusesTheTokenEndsTheAttemptWithItsSentence)
{
    keyringRefuses = true;
    Outcome& outcome = newOutcome();
    OAuthSignIn::start(app(), "tracker", outcome.done(), library.get(), windows.floatingPanels());
    ASSERT_EQ(addresses.size(), 1);
    // The link is taken as usual, since the keyring isn't asked until the token has arrived.
    ASSERT_TRUE(OAuthSignIn::callback(follow(addresses.first())));
    ASSERT_TRUE(TestLoop::spinUntil([&] { return outcome.calls > 0; }));
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.problem, "Couldn't save the sign-in: the keyring is locked");
    EXPECT_TRUE(OAuthSignIn::active().isEmpty()) << "the attempt must not stay and block the next press";
    EXPECT_FALSE(app().isStarted());

    // Once the keyring opens, the next press signs in.
    keyringRefuses = false;
    Outcome& again = newOutcome();
    OAuthSignIn::start(app(), "tracker", again.done(), library.get(), windows.floatingPanels());
    // The first attempt's address is still in the list, so the new one is the second and last()
    // picks it.
    ASSERT_EQ(addresses.size(), 2);
    ASSERT_TRUE(OAuthSignIn::callback(follow(addresses.last())));
    ASSERT_TRUE(TestLoop::spinUntil([&] { return again.calls > 0; }));
    EXPECT_EQ(again.problem, std::nullopt);
    EXPECT_TRUE(app().isStarted());
}

TEST_F(OAuthSignInTest, RefusalsOpenNothing)
{
    // The client id comes from a setting that is still empty.
    Outcome& unset = newOutcome();
    OAuthSignIn::start(app("needs-client"), "tracker", unset.done(), library.get(), windows.floatingPanels());
    EXPECT_EQ(unset.calls, 1);
    EXPECT_EQ(unset.problem, "Set up this app first (⋯ › Settings…)");
    Outcome& unknown = newOutcome();
    // A name the document doesn't declare ends with the same sentence as a missing client id.
    OAuthSignIn::start(app(), "nothing-declared", unknown.done(), library.get(), windows.floatingPanels());
    EXPECT_EQ(unknown.problem, "Set up this app first (⋯ › Settings…)");
    EXPECT_TRUE(addresses.isEmpty());
    EXPECT_TRUE(OAuthSignIn::active().isEmpty());

    // A desktop that can't open the address.
    openerWorks = false;
    Outcome& unopened = newOutcome();
    OAuthSignIn::start(app(), "tracker", unopened.done(), library.get(), windows.floatingPanels());
    // Unlike the refusals above, this attempt did begin; the opener's queued answer ends it once
    // the loop runs.
    ASSERT_TRUE(TestLoop::spinUntil([&] { return unopened.calls > 0; }));
    EXPECT_EQ(unopened.problem, "Couldn't open the sign-in window");
    EXPECT_TRUE(OAuthSignIn::active().isEmpty());
}

TEST_F(OAuthSignInTest, ClosingTheWindowCancelsSilentlyAndALateReplyChangesNothing)
{
    Outcome& first = newOutcome();
    OAuthSignIn::start(app(), "tracker", first.done(), library.get(), windows.floatingPanels());
    const std::shared_ptr<OAuthSignIn> attempt = OAuthSignIn::active().value("tracker/tracker");
    ASSERT_TRUE(attempt && attempt->window());
    // Fetched while the first attempt is open, so the link is a genuine reply that merely comes
    // too late.
    const QString late = follow(addresses.first());
    attempt->window()->close();
    // Closing reports at once and without a problem, so the count is the one sign that the attempt
    // ended.
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(first.problem, std::nullopt);
    EXPECT_TRUE(OAuthSignIn::active().isEmpty());

    // A new attempt starts at once; the first one's reply is no reply of it.
    Outcome& second = newOutcome();
    OAuthSignIn::start(app(), "tracker", second.done(), library.get(), windows.floatingPanels());
    EXPECT_EQ(addresses.size(), 2);
    // The link carries the state of the closed attempt, which the waiting one doesn't share, so it
    // is turned away and the second goes on browsing.
    EXPECT_FALSE(OAuthSignIn::callback(late));
    EXPECT_TRUE(OAuthSignIn::active().value("tracker/tracker")->browsing());
    OAuthSignIn::active().value("tracker/tracker")->cancel();
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(first.calls, 1);
    // No settings are needed here because this app's client id is written out in the document.
    EXPECT_FALSE(OAuth::token(tokens, "tracker", OAuth::providers(app().document(), {}).value("tracker")));
    EXPECT_FALSE(app().isStarted());
}

TEST_F(OAuthSignInTest, ABrowserThatNeverComesBackEndsOnTheTimeLimit)
{
    // Short enough for a test to wait out; SetUp restores the default for the next one.
    OAuthSignIn::setTimeoutSeconds(0.2);
    Outcome& outcome = newOutcome();
    OAuthSignIn::start(app(), "tracker", outcome.done(), library.get(), windows.floatingPanels());
    const QString late = follow(addresses.first());
    ASSERT_TRUE(TestLoop::spinUntil([&] { return outcome.calls > 0; }));
    EXPECT_EQ(outcome.problem, "Couldn't sign in: no reply");
    EXPECT_TRUE(OAuthSignIn::active().isEmpty());
    EXPECT_FALSE(OAuthSignIn::callback(late));
    // The condition never holds, so this spins for its full limit and gives a wrong second report
    // time to show up.
    TestLoop::spinUntil([] { return false; }, 100);
    EXPECT_EQ(outcome.calls, 1);
}

// Each case starts a fresh attempt, spoils its genuine callback link in one way and checks whether
// the link is taken. A reply with the right state ends the attempt with a sentence; one with a
// wrong or absent state leaves it waiting.
TEST_F(OAuthSignInTest, RepliesThatAreNotASignInEndItWithTheirSentence)
{
    struct Case {
        QString name;
        // Gets the genuine link and returns the spoiled one, so a case differs from a good reply
        // in just the part it names.
        std::function<QString(const QString& callback)> reply;
        std::optional<QString> problem; // none: not taken, the attempt goes on
    };
    const Case cases[] = {
        {"denied", [](const QString& c) { return withQuery(c, "error", "access_denied"); },
         QStringLiteral("Tracker sign-in was cancelled")},
        {"no code", [](const QString& c) { return withQuery(c, "code", ""); },
         QStringLiteral("Tracker didn't send a sign-in code")},
        {"another path",
         [](const QString& c) {
             // replace() works in place, so it needs a copy of the const link.
             QString other = c;
             return other.replace("/callback", "/elsewhere");
         },
         QStringLiteral("That wasn't a sign-in reply for Merrowby")},
        {"a code the service never gave", [](const QString& c) { return withQuery(c, "code", "made-up"); },
         QStringLiteral("Tracker refused the sign-in: HTTP 400 (invalid_grant)")},
        {"another state", [](const QString& c) { return withQuery(c, "state", "guessed"); }, std::nullopt},
        {"no state",
         [](const QString& c) {
             QUrl url(c);
             QUrlQuery query(url);
             query.removeAllQueryItems("state");
             url.setQuery(query);
             return url.toString();
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // The cases share one fixture; without this the second case would find two addresses and
        // fail the size check.
        addresses.clear();
        Outcome& outcome = newOutcome();
        OAuthSignIn::start(app(), "tracker", outcome.done(), library.get(), windows.floatingPanels());
        ASSERT_EQ(addresses.size(), 1);
        const QString link = c.reply(follow(addresses.first()));
        // A case with a sentence expects true, as "denied" does; one without expects false, as
        // "another state" does.
        EXPECT_EQ(OAuthSignIn::callback(link), c.problem.has_value());
        if (c.problem) {
            ASSERT_TRUE(TestLoop::spinUntil([&] { return outcome.calls > 0; }));
            EXPECT_EQ(outcome.problem, c.problem);
            EXPECT_TRUE(OAuthSignIn::active().isEmpty());
        } else {
            EXPECT_EQ(outcome.calls, 0);
            ASSERT_TRUE(OAuthSignIn::active().contains("tracker/tracker"));
            // Frees the place for the next case, whose start() would otherwise be refused as
            // already signing in.
            OAuthSignIn::active().value("tracker/tracker")->cancel();
        }
        // No case may leave a token behind; the next one also relies on the sign-in still missing.
        EXPECT_TRUE(app().setup().missingSignIns().contains("tracker"));
    }
}

TEST_F(OAuthSignInTest, AttemptsOfOtherAppsRunSideBySideAndEachReplyFindsItsOwn)
{
    // The same service and sign-in name under another app id, so the keys are "tracker/tracker"
    // and "second/tracker" and the attempts don't block each other.
    install(document("second", R"("client_id": "tracker-client")", R"({})"));
    library->reload();
    Outcome& first = newOutcome();
    Outcome& second = newOutcome();
    OAuthSignIn::start(app(), "tracker", first.done(), library.get(), windows.floatingPanels());
    OAuthSignIn::start(app("second"), "tracker", second.done(), library.get(), windows.floatingPanels());
    EXPECT_EQ(second.calls, 0);
    ASSERT_EQ(addresses.size(), 2);
    EXPECT_EQ(OAuthSignIn::active().size(), 2);

    // The replies come back in the other order.
    const QString toFirst = follow(addresses[0]);
    // Both attempts wait for the same kind of link, so the state in it has to decide whose reply
    // it is. Answering the second first shows that order doesn't matter.
    ASSERT_TRUE(OAuthSignIn::callback(follow(addresses[1])));
    ASSERT_TRUE(TestLoop::spinUntil([&] { return second.calls > 0; }));
    EXPECT_EQ(second.problem, std::nullopt);
    EXPECT_TRUE(app("second").setup().missingSignIns().isEmpty());
    EXPECT_EQ(first.calls, 0);
    EXPECT_TRUE(OAuthSignIn::active().value("tracker/tracker")->browsing());
    EXPECT_EQ(app().setup().missingSignIns(), QStringList{"tracker"});

    ASSERT_TRUE(OAuthSignIn::callback(toFirst));
    ASSERT_TRUE(TestLoop::spinUntil([&] { return first.calls > 0; }));
    EXPECT_EQ(first.problem, std::nullopt);
    EXPECT_TRUE(app().setup().missingSignIns().isEmpty());
}

TEST_F(OAuthSignInTest, AnAppLoadedAfreshOrArchivedMeanwhile)
{
    // Taken now because the archived app can't be asked for it at the end, when the token is
    // looked up once more.
    const OAuth::Provider provider = OAuth::providers(app().document(), {}).value("tracker");

    // Loaded afresh while the browser was out: the library's app of that id is signed in and
    // starts.
    Outcome& reloaded = newOutcome();
    OAuthSignIn::start(app(), "tracker", reloaded.done(), library.get(), windows.floatingPanels());
    // Kept for comparing addresses; it must not be dereferenced after the reload.
    const RunningApp* before = &app();
    library->reloadApp("tracker");
    ASSERT_NE(&app(), before);
    ASSERT_TRUE(OAuthSignIn::callback(follow(addresses.last())));
    ASSERT_TRUE(TestLoop::spinUntil([&] { return reloaded.calls > 0; }));
    EXPECT_EQ(reloaded.problem, std::nullopt);
    EXPECT_TRUE(app().setup().missingSignIns().isEmpty());
    EXPECT_TRUE(app().isStarted());
    // Puts the app back to a missing sign-in for the second half. The token is removed directly in
    // `tokens`, so the app has to be told to look again.
    OAuth::signOut(tokens, "tracker", provider);
    app().setup().refreshMissing();

    // Archived while the token was being fetched: the archive deleted its tokens, and the one
    // that arrives after it is not kept either.
    Outcome& archived = newOutcome();
    OAuthSignIn::start(app(), "tracker", archived.done(), library.get(), windows.floatingPanels());
    ASSERT_TRUE(OAuthSignIn::callback(follow(addresses.last())));
    // The callback has returned but the loop hasn't run since, so the archive comes before the end
    // of the exchange.
    library->archiving().archive(app(), "user");
    // Asks the library itself, because app() would dereference the null.
    ASSERT_EQ(library->app("tracker"), nullptr);
    ASSERT_TRUE(TestLoop::spinUntil([&] { return archived.calls > 0; }));
    EXPECT_EQ(archived.problem, "Couldn't sign in: the app is no longer installed");
    EXPECT_FALSE(OAuth::token(tokens, "tracker", provider));
    EXPECT_TRUE(OAuthSignIn::active().isEmpty());
}

TEST_F(OAuthSignInTest, TheCardNoticeStartsTheSignInAndShowsItsProblem)
{
    const SignInNeededView notice = OAuthSignIn::notice(app(), library.get(), windows.floatingPanels());
    EXPECT_EQ(notice.missing, QStringList{"tracker"});
    Outcome& first = newOutcome();
    // The notice's button leads to the same attempts as OAuthSignIn::start, so a second press
    // meets the same refusal.
    notice.signIn("tracker", first.done());
    ASSERT_EQ(addresses.size(), 1);
    EXPECT_EQ(first.calls, 0);
    Outcome& again = newOutcome();
    notice.signIn("tracker", again.done());
    EXPECT_EQ(again.calls, 1);
    EXPECT_EQ(again.problem, "Already signing in: finish or close the sign-in window first");
    // Still open when the test ends: the teardown's cancel reports it, silently.
}

} // namespace merrowby
