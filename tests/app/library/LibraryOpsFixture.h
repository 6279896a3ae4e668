#pragma once

// A library over a real store under a temporary XDG_DATA_HOME, with its user settings in a
// temporary folder, apps whose sources only count their starts, and a relay and recorders that
// write down what they are asked. Documents are made valid by the validator's own rules.

#include "app/library/Library.h"
#include "app/library/RelayLink.h"
#include "core/async/Cancellation.h"
#include "core/base/Error.h"
#include "core/grants/EventLog.h"
#include "core/grants/GrantRecord.h"
#include "core/grants/Integrity.h"
#include "core/json/JSONValue.h"
#include "core/review/AppDiff.h"
#include "core/store/StoreFiles.h"
#include "tests/core/async/TestLoop.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace merrowby::LibraryOps {

inline JSONValue json(const QString& text)
{
    std::optional<JSONValue> value = JSONValue::parse(text.toUtf8());
    EXPECT_TRUE(value) << qPrintable(text);
    return value.value_or(JSONValue());
}

// A valid app: one card, no permissions unless `extra` gives them, and whatever members
// `extra` adds (a JSON text of members, without braces, e.g. R"("views": {"menubar": {...}})").
inline QByteArray document(const QString& id, const QString& extra = {})
{
    QString text = QStringLiteral(R"({"schema": "merrowby/v0", "app": "%1", "name": "App %1",
        "cards": [{"id": "main", "layout": {"column": [{"text": "hello"}]}}])")
                       .arg(id);
    if (!extra.contains(QStringLiteral("\"permissions\"")))
        text += QStringLiteral(R"(, "permissions": [])");
    if (!extra.isEmpty())
        text += QStringLiteral(", ") + extra;
    return (text + u'}').toUtf8();
}

// The user's approval of the app as it stands: every permission it asks for, sync to the user's
// devices as given.
inline GrantRecord approval(const QByteArray& bytes, bool sync = false)
{
    const JSONValue parsed = *JSONValue::parse(bytes);
    QStringList granted;
    if (const JSONArray* permissions = parsed["permissions"].arrayValue())
        for (const JSONValue& permission : *permissions)
            granted.append(*permission.stringValue());
    return GrantRecord(granted, double(QDateTime::currentSecsSinceEpoch()), QStringLiteral("user"), {}, {}, {}, sync,
                       AppDiff::fingerprint(parsed));
}

class CountingSources : public AppSources {
public:
    void start() override {}
    void stop() override {}
    QCoro::Task<void> runNow(QString) override { co_return; }
    void replanAlarms() override {}
};

// Writes down every request as "stop:<app>/<inbox>", "start:<app>/<inbox>", "catchup" or
// "failed:<reason>" (a failure logged); each
// catch-up waits for its own wakeup while `holdCatchUps` is set.
class FakeRelay : public RelayLink {
public:
    bool isConnected() const override { return connected; }
    QCoro::Task<void> startInboxSync(QString app, QString inbox, bool history) override
    {
        asked.append(QStringLiteral("start:") + app + u'/' + inbox
                     + (history ? QStringLiteral("+history") : QString()));
        if (refused.contains(inbox))
            throw Error(QStringLiteral("The relay refused ") + inbox);
        co_return;
    }
    QCoro::Task<void> stopInboxSync(QString app, QString inbox) override
    {
        asked.append(QStringLiteral("stop:") + app + u'/' + inbox);
        if (onStop)
            onStop();
        co_return;
    }
    void logFailure(const std::exception& error) override
    {
        asked.append(QStringLiteral("failed:") + QString::fromUtf8(error.what()));
        if (onLog)
            onLog();
    }
    QCoro::Task<void> catchUpEvents() override
    {
        asked.append(QStringLiteral("catchup"));
        if (holdCatchUps) {
            Wakeup wakeup = gates.emplace_back();
            co_await wakeup;
        }
    }
    QCoro::Task<void> publishState(QPointer<RunningApp> app) override
    {
        asked.append(QStringLiteral("publish:") + (app ? app->id() : QStringLiteral("gone")));
        co_return;
    }

    bool connected = true;
    bool holdCatchUps = false;
    std::vector<Wakeup> gates;
    std::function<void()> onStop;
    std::function<void()> onLog;
    QStringList refused; // inboxes whose registration fails
    QStringList asked;
};

using TestLoop::spinUntil;

// Lets the queued work of the event loop run.
inline void settle()
{
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
}

class Fixture : public ::testing::Test {
protected:
    Fixture()
        : m_savedData(qgetenv("XDG_DATA_HOME")),
          m_hadData(qEnvironmentVariableIsSet("XDG_DATA_HOME")),
          store((qputenv("XDG_DATA_HOME", temp.filePath(QStringLiteral("data")).toUtf8()), StoreFiles::defaultRoot()),
                keyedIntegrity())
    {
        TestLoop::ensureApp();
        relay = std::make_shared<FakeRelay>();
        runtime.makeSources = [](RunningApp&) { return std::make_unique<CountingSources>(); };
        services.relay = relay;
        services.stopScreenRecording = [this](const QString& app, const QString& reason) {
            screenStops.append(app + u':' + reason);
        };
        services.cancelScreenRecording = [this](const QString& app, const QString& folder) {
            screenCancels.append(app + u':' + folder);
        };
        services.cancelMicRecordings = [this](const QString& app) { micCancels.append(app); };
        services.scheduleSharedSync = [this] { ++sharedSyncs; };
    }
    ~Fixture() override
    {
        library.reset();
        // Recording stops and cancels wait for the next turn of the event loop and report into
        // this fixture: they run before it goes.
        QCoreApplication::sendPostedEvents();
        if (m_hadData)
            qputenv("XDG_DATA_HOME", m_savedData);
        else
            qunsetenv("XDG_DATA_HOME");
    }

    static Integrity keyedIntegrity()
    {
        Integrity integrity = Integrity::memory();
        EXPECT_TRUE(integrity.makeKey());
        return integrity;
    }

    Library::Defaults defaults() const
    {
        return {temp.filePath(QStringLiteral("config/Merrowby/Merrowby.conf")),
                temp.filePath(QStringLiteral("config/Pellinor/Pellinor.conf")),
                temp.filePath(QStringLiteral("data/Pellinor"))};
    }

    // A new library over the store (the earlier one goes first).
    Library& open()
    {
        library.reset();
        library = std::make_unique<Library>(store, runtime, services, defaults());
        return *library;
    }

    // The user settings as saved on disk.
    QVariant saved(const QString& key) const
    {
        return QSettings(defaults().settingsPath, QSettings::IniFormat).value(key);
    }

    // Puts an approved app in the store the way an earlier install would have.
    void put(const QString& id, const QByteArray& bytes, bool sync = false, bool scratch = false)
    {
        store.install(id, bytes, {}, scratch);
        store.saveGrants(id, approval(bytes, sync));
    }

    // Something outside the program spoils the app's document: its folder stays, its app.json
    // no longer reads as JSON.
    void spoil(const QString& id) const
    {
        QFile file(store.root + QStringLiteral("/apps/") + id + QStringLiteral("/app.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("{ spoilt");
    }

    static GrantRecord approval(const QByteArray& bytes, bool sync = false)
    {
        return LibraryOps::approval(bytes, sync);
    }

    // Today's activity log records of one type.
    std::vector<JSONValue> events(const QString& type) const
    {
        std::vector<JSONValue> found;
        for (const JSONValue& record : store.events().read(QDateTime::currentDateTime()))
            if (record["type"].stringValue() == type)
                found.push_back(record);
        return found;
    }

    QStringList ids() const
    {
        QStringList list;
        for (const auto& app : library->apps())
            list.append(app->id());
        return list;
    }

    QTemporaryDir temp;

private:
    QByteArray m_savedData;
    bool m_hadData;

protected:
    StoreFiles store;
    RuntimeServices runtime;
    LibraryServices services;
    std::shared_ptr<FakeRelay> relay;
    std::unique_ptr<Library> library;
    QStringList screenStops;
    QStringList screenCancels;
    QStringList micCancels;
    int sharedSyncs = 0;
};

} // namespace merrowby::LibraryOps
