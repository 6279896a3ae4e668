#pragma once

// A real store in a temporary folder with installed and approved apps, for the running app's
// tests: documents installed the way the agent installs them, grants pinned to their behaviour.

#include "app/runtime/RunningApp.h"
#include "core/async/Cancellation.h"
#include "core/grants/Integrity.h"
#include "core/json/JSONValue.h"
#include "core/review/AppDiff.h"
#include "core/store/StoreFiles.h"
#include "tests/core/async/TestLoop.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace merrowby {

namespace RuntimeFixture {

inline JSONValue json(const char* text)
{
    std::optional<JSONValue> value = JSONValue::parse(QByteArray(text));
    EXPECT_TRUE(value) << text;
    return value.value_or(JSONValue());
}

// A source loop whose sources finish only when the test lets them: what the "refresh" step
// waits on, so a test can hold an action in the middle of its run.
class HeldSources : public AppSources {
public:
    void start() override { ++starts; }
    void stop() override { ++stops; }
    QCoro::Task<void> runNow(QString source) override
    {
        asked.append(source);
        co_await gate;
    }
    void replanAlarms() override { ++replans; }

    Wakeup gate;
    QStringList asked;
    int starts = 0;
    int stops = 0;
    int replans = 0;
};

using TestLoop::spinUntil;

// The changes an app's parts announce, in order, each by the name of what changed.
class Announcements {
public:
    explicit Announcements(RunningApp& app)
    {
        listen(&app.state(), &RunningState::changed, "state");
        listen(&app.setup(), &RunningSetup::settingsChanged, "settings");
        listen(&app.setup(), &RunningSetup::connectionsChanged, "missingConnections");
        listen(&app.setup(), &RunningSetup::signInsChanged, "missingSignIns");
        listen(&app.sources(), &RunningSources::metaChanged, "meta");
        listen(&app.approval(), &RunningApproval::grantsChanged, "grants");
        listen(&app.approval(), &RunningApproval::changedFilesChanged, "changedFiles");
        listen(&app.approval(), &RunningApproval::changedOutsideChanged, "changedOutside");
        listen(&app.actions(), &RunningActions::runningChanged, "running");
        listen(&app.actions(), &RunningActions::errorsChanged, "errors");
        listen(&app.actions(), &RunningActions::lastSystemChangeChanged, "lastSystemChange");
        listen(&app.look(), &RunningLook::iconChanged, "customIcon");
        listen(&app.look(), &RunningLook::statusTicked, "statusTick");
    }
    ~Announcements()
    {
        for (const QMetaObject::Connection& connection : m_connections)
            QObject::disconnect(connection);
    }
    Announcements(const Announcements&) = delete;
    Announcements& operator=(const Announcements&) = delete;

    QStringList names;

private:
    template <typename Part, typename Signal>
    void listen(Part* part, Signal signal, const char* name)
    {
        m_connections.push_back(
            QObject::connect(part, signal, [this, name] { names.append(QString::fromLatin1(name)); }));
    }

    std::vector<QMetaObject::Connection> m_connections;
};

class StoreFixture : public ::testing::Test {
protected:
    StoreFixture() : store(temp.filePath(QStringLiteral("Merrowby")), keyedIntegrity()) { TestLoop::ensureApp(); }

    static Integrity keyedIntegrity()
    {
        Integrity integrity = Integrity::memory();
        EXPECT_TRUE(integrity.makeKey());
        return integrity;
    }

    // Installs the document under its "app" id; approves what it declares unless told not to.
    void install(const JSONValue& document, bool approve = true, bool scratch = false)
    {
        const QString id = *document["app"].stringValue();
        store.install(id, document.encoded(), {}, scratch);
        if (!approve)
            return;
        QStringList granted;
        if (const JSONArray* permissions = document["permissions"].arrayValue())
            for (const JSONValue& permission : *permissions)
                granted.append(*permission.stringValue());
        store.saveGrants(id, GrantRecord(granted, double(QDateTime::currentSecsSinceEpoch()), QStringLiteral("user"),
                                         {}, {}, {}, false, AppDiff::fingerprint(document)));
    }

    std::unique_ptr<RunningApp> load(const QString& id)
    {
        RuntimeServices given = services;
        given.makeSources = [this](RunningApp&) {
            auto held = std::make_unique<HeldSources>();
            sources = held.get();
            return held;
        };
        return RunningApp::load(id, store, given);
    }

    QTemporaryDir temp;
    StoreFiles store;
    RuntimeServices services;
    HeldSources* sources = nullptr;
};

} // namespace RuntimeFixture
} // namespace merrowby
