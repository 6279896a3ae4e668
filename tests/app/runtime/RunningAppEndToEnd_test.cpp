// An installed app comes alive in a store under a temporary XDG_DATA_HOME: its fetch source
// runs against the local HTTPS peer and its on_change action follows, its timer ends and fires
// its action, a button press runs, and the state file on disk shows every effect.

#include "app/runtime/AppClock.h"
#include "app/runtime/SourceLoop.h"
#include "tests/app/runtime/RuntimeFixture.h"
#include "tests/core/fetch/Peer.h"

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

private:
    QTemporaryDir m_folder;
    QByteArray m_saved;
    bool m_had;
};

TEST(RunningAppEndToEnd, SourcesTimersAndAButtonAllReachTheStateFile)
{
    TestLoop::ensureApp();
    DataHome home;
    Peer peer;
    ASSERT_TRUE(peer.ready());
    Integrity integrity = Integrity::memory();
    ASSERT_TRUE(integrity.makeKey());
    StoreFiles store(StoreFiles::defaultRoot(), integrity);

    const QString text = QStringLiteral(R"({
      "schema": "merrowby/v0", "app": "alive", "name": "Alive", "permissions": ["net:127.0.0.1"],
      "state": {"data": {"type": "object"}, "seen": {"type": "text", "default": ""},
                "ends_at": {"type": "number", "default": 0}, "rang": {"type": "bool", "default": false},
                "count": {"type": "number", "default": 0}},
      "sources": {"data": {"fetch": "%1", "every": 60, "on_change": "mark"}},
      "actions": {"mark": {"steps": [{"set": {"seen": "$data.name"}}]},
                  "ring": {"steps": [{"set": {"rang": true}}]},
                  "add": {"steps": [{"increment": {"count": 1}}]}},
      "cards": [{"id": "main", "layout": {"column": [
        {"text": "$seen"}, {"timer": "$ends_at", "mode": "until", "on_end": "ring"},
        {"button": "Add", "on": "add"}]}}]
    })")
                             .arg(peer.url("/json"));
    const JSONValue document = *JSONValue::parse(text.toUtf8());
    store.install(QStringLiteral("alive"), document.encoded(), {}, false);
    store.saveGrants(QStringLiteral("alive"), GrantRecord({QStringLiteral("net:127.0.0.1")}, 1, QStringLiteral("user"),
                                                          {}, {}, {}, false, AppDiff::fingerprint(document)));
    // The timer ends a moment after the app starts.
    store.saveState(QStringLiteral("alive"),
                    JSONObject{{"ends_at", double(QDateTime::currentMSecsSinceEpoch()) / 1000 + 1.5}});

    RuntimeServices services;
    services.session = peer.session();
    services.makeSources = [](RunningApp& app) { return makeSourceLoop(app); };
    services.makeTimers = [](RunningApp& app) { return makeAppClock(app); };
    std::unique_ptr<RunningApp> app = RunningApp::load(QStringLiteral("alive"), store, services);
    ASSERT_TRUE(app);
    for (const Issue& issue : app->validation().errors)
        ADD_FAILURE() << issue.path.toStdString() << ": " << issue.message.toStdString();
    ASSERT_TRUE(app->canRun());
    app->start();
    EXPECT_TRUE(app->run(QStringLiteral("add"), {}));

    const auto saved = [&] { return store.state(QStringLiteral("alive")).value_or(JSONObject()); };
    EXPECT_TRUE(spinUntil(
        [&] {
            const JSONObject state = saved();
            return state.value(QStringLiteral("seen")) == JSONValue("peer")
                   && state.value(QStringLiteral("rang")) == JSONValue(true)
                   && state.value(QStringLiteral("count")) == JSONValue(1);
        },
        10000))
        << JSONValue(saved()).encoded().toStdString() << " " << JSONValue(app->meta()).encoded().toStdString();
    EXPECT_EQ(saved().value(QStringLiteral("data"))["a"], JSONValue(1));
    EXPECT_EQ(app->meta().value(QStringLiteral("data"))["status"], JSONValue("ok"));
    EXPECT_TRUE(app->errors().isEmpty());
    EXPECT_TRUE(store.root.startsWith(QString::fromUtf8(qgetenv("XDG_DATA_HOME"))));

    // Stopped, it runs nothing more; dropped, nothing resumes into it.
    app->stop();
    app.reset();
    spinUntil([] { return false; }, 200);
}

} // namespace
} // namespace merrowby
