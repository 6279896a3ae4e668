// An installed app comes alive in a store under a temporary XDG_DATA_HOME: its fetch source
// runs against the local HTTPS peer and its on_change action follows, its timer ends and fires
// its action, a button press runs its job (which fetches from the peer too), and the state file
// on disk shows every effect.
// Once over an in-memory integrity key; once (RunningAppKeyringSession, skipped elsewhere)
// inside tests/scripts/keyring-session.sh, over the real keyring that signs the store and with
// python3-dbusmock's notification server on the session's private bus, which shows the notice
// of the job's end.

#include "app/notify/Notifier.h"
#include "app/runtime/AppClock.h"
#include "app/runtime/SourceLoop.h"
#include "core/network/Secrets.h"
#include "tests/app/MockService.h"
#include "tests/app/runtime/RuntimeFixture.h"
#include "tests/core/fetch/Peer.h"

#include <QDBusConnection>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

using RuntimeFixture::spinUntil;

// The data home points at a temporary folder for the test and back afterwards.
class DataHome {
public:
    DataHome() : m_saved(qgetenv("XDG_DATA_HOME")), m_had(qEnvironmentVariableIsSet("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", m_folder.path().toUtf8());
    }
    ~DataHome()
    {
        if (m_had)
            qputenv("XDG_DATA_HOME", m_saved);
        else
            qunsetenv("XDG_DATA_HOME");
    }
    QString path() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
    QByteArray m_saved;
    bool m_had;
};

class RunningAppEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestLoop::ensureApp();
        ASSERT_TRUE(peer.ready());
    }

    // Installs the app, approved, into the store over `integrity`.
    void install(Integrity integrity)
    {
        store.emplace(StoreFiles::defaultRoot(), std::move(integrity));
        const QString text = QStringLiteral(R"({
          "schema": "merrowby/v0", "app": "alive", "name": "Alive", "permissions": ["net:127.0.0.1", "notify"],
          "state": {"data": {"type": "object"}, "seen": {"type": "text", "default": ""},
                    "ends_at": {"type": "number", "default": 0}, "rang": {"type": "bool", "default": false},
                    "count": {"type": "number", "default": 0}, "fetched": {"type": "text", "default": ""}},
          "sources": {"data": {"fetch": "%1", "every": 60, "on_change": "mark"}},
          "actions": {"mark": {"steps": [{"set": {"seen": "$data.name"}}]},
                      "ring": {"steps": [{"set": {"rang": true}}]},
                      "add": {"job": true, "steps": [{"increment": {"count": 1}},
                              {"fetch": "%1", "select": "name", "as": "got"}, {"set": {"fetched": "$got"}}]}},
          "cards": [{"id": "main", "layout": {"column": [
            {"text": "$seen"}, {"timer": "$ends_at", "mode": "until", "on_end": "ring"},
            {"button": "Add", "on": "add"}]}}]
        })")
                                 .arg(peer.url("/json"));
        const JSONValue document = *JSONValue::parse(text.toUtf8());
        store->install(QStringLiteral("alive"), document.encoded(), {}, false);
        store->saveGrants(QStringLiteral("alive"),
                          GrantRecord({QStringLiteral("net:127.0.0.1"), QStringLiteral("notify")}, 1,
                                      QStringLiteral("user"), {}, {}, {}, false, AppDiff::fingerprint(document)));
    }

    // Loads and starts the app, its timer ending a moment after, presses its button, and waits until the state file
    // shows the source's answer, its on_change, the timer's action and the press; then stops it.
    void run(RuntimeServices services)
    {
        services.session = peer.session();
        services.makeSources = [](RunningApp& app) { return makeSourceLoop(app); };
        services.makeTimers = [](RunningApp& app) { return makeAppClock(app); };
        // The timer ends just after the start: an end already past when an app first starts is
        // not one it missed, and installing over the keyring can take seconds on a busy machine.
        store->saveState(QStringLiteral("alive"),
                         JSONObject{{"ends_at", double(QDateTime::currentMSecsSinceEpoch()) / 1000 + 1.5}});
        std::unique_ptr<RunningApp> app = RunningApp::load(QStringLiteral("alive"), *store, services);
        ASSERT_TRUE(app);
        for (const Issue& issue : app->validation().errors)
            ADD_FAILURE() << issue.path.toStdString() << ": " << issue.message.toStdString();
        ASSERT_TRUE(app->actions().canRun());
        app->start();
        EXPECT_TRUE(app->actions().run(QStringLiteral("add"), {}));

        const auto saved = [&] { return store->state(QStringLiteral("alive")).value_or(JSONObject()); };
        EXPECT_TRUE(spinUntil(
            [&] {
                const JSONObject state = saved();
                return state.value(QStringLiteral("seen")) == JSONValue("peer")
                       && state.value(QStringLiteral("rang")) == JSONValue(true)
                       && state.value(QStringLiteral("count")) == JSONValue(1)
                       && state.value(QStringLiteral("fetched")) == JSONValue("peer");
            },
            10000))
            << JSONValue(saved()).encoded().toStdString() << " "
            << JSONValue(app->sources().meta()).encoded().toStdString();
        EXPECT_EQ(saved().value(QStringLiteral("data"))["a"], JSONValue(1));
        EXPECT_EQ(app->sources().meta().value(QStringLiteral("data"))["status"], JSONValue("ok"));
        EXPECT_TRUE(spinUntil([&] { return app->actions().running().isEmpty(); }, 30000));
        EXPECT_TRUE(app->actions().errors().isEmpty());
        EXPECT_TRUE(store->root.startsWith(home.path()));

        // Stopped, it runs nothing more; dropped, nothing resumes into it.
        app->stop();
        app.reset();
        spinUntil([] { return false; }, 200);
    }

    DataHome home;
    Peer peer;
    std::optional<StoreFiles> store;
};

TEST_F(RunningAppEndToEnd, SourcesTimersAndAButtonAllReachTheStateFile)
{
    Integrity integrity = Integrity::memory();
    ASSERT_TRUE(integrity.makeKey());
    install(std::move(integrity));
    run(RuntimeServices());
}

using RunningAppKeyringSession = RunningAppEndToEnd;

TEST_F(RunningAppKeyringSession, RunsOverTheRealKeyringAndShowsItsNotice)
{
    if (qgetenv("MERROWBY_KEYRING_TEST") != "session")
        GTEST_SKIP() << "needs tests/scripts/keyring-session.sh session";
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    // The mocked notification server on the session bus, logging every call it gets.
    MockService server;
    ASSERT_TRUE(server.start(QDBusConnection::sessionBus(), QStringLiteral("org.freedesktop.Notifications"),
                             QStringLiteral("notification_daemon")))
        << "the mocked notification server didn't start";

    // The launch's integrity: the key is made in the keyring and signs the store's files.
    Integrity integrity = Integrity::keyring();
    ASSERT_TRUE(integrity.makeKey());
    install(std::move(integrity));
    EXPECT_EQ(Secrets::keychainRead(QString(Integrity::service), QString(Integrity::account)).kind,
              Secrets::KeychainValue::Kind::text);

    Notifier notifier(QDBusConnection::sessionBus(), home.path() + QStringLiteral("/notices.json"), store->events());
    RuntimeServices services;
    services.notifications = [&notifier](QString app, bool keepDue) { return notifier.service(app, keepDue); };
    run(services);

    // The job's end, shown by the server: the app's name over what finished.
    ASSERT_TRUE(spinUntil([&] { return !server.logged("Notify").isEmpty(); }, 30000)) << "no notice was shown";
    const QStringList shown = server.logged("Notify");
    ASSERT_EQ(shown.size(), 1) << shown.join(u'\n').toStdString();
    EXPECT_TRUE(shown[0].contains(QStringLiteral("\"Alive\" \"Add finished\""))) << shown[0].toStdString();

    // A later launch reads the approval back: its signature checks against the keyring's key
    // (asked here and now; the launch's own ask runs in the background).
    const StoreFiles later(StoreFiles::defaultRoot(), Integrity::keyring({}, Integrity::Asking::onCaller));
    ASSERT_TRUE(later.grants(QStringLiteral("alive")));
    EXPECT_EQ(later.state(QStringLiteral("alive")).value_or(JSONObject()).value(QStringLiteral("count")), JSONValue(1));
}

} // namespace
} // namespace merrowby
