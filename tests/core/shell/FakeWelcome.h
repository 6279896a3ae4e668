/*
 * Gives a test a WelcomeModel it can step by hand. make() builds the model over the fixture's
 * store with closures that point back into the fixture, so the fixture must stay in place while
 * the model lives. A starter read is queued and stays suspended until answer() releases the oldest
 * one; an install is recorded, may run a hook or be held, and then takes its reply from answers.
 * Timers do not fire by themselves and the clock stands still.
 */
#pragma once

// A welcome model over a store and a folder of built-in starters of its own, every service a fake
// the test drives: the starter repository's answers wait until the test releases them, installs
// answer what the test says (and install into the store when they answer "installed"), copies
// and timers are recorded. Shared by the model's, the view's and the window's tests.

#include "core/async/Cancellation.h"
#include "core/shell/WelcomeModel.h"
#include "core/store/StoreFiles.h"
#include "tests/core/async/TestLoop.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

namespace merrowby::FakeWelcome {

// permissions and extra are pasted in as raw JSON: permissions as quoted items, such as notify,
// and extra as whole members ending in a comma, because "cards" follows directly. Left empty, they
// give an empty list and no added member.
inline QByteArray starter(const QString& id, const QString& name, const QString& permissions = {},
                          const QString& extra = {})
{
    return QStringLiteral(R"({"schema": "merrowby/v0", "app": "%1", "name": "%2", "permissions": [%3],%4
        "cards": [{"id": "main", "layout": {"column": [{"text": "hi"}]}}]})")
        .arg(id, name, permissions, extra)
        .toUtf8();
}

inline const QString notify = QStringLiteral(R"("notify")");
inline const QString sha = QStringLiteral("0123456789abcdef0123456789abcdef01234567");

struct Fixture {
    Fixture()
    {
        TestLoop::ensureApp();
        QDir().mkpath(builtIn());
        // Gives each known starter a file before a model is made; an id "abc" would be named "ABC"
        // and ask for the notify permission.
        for (const Starters::Starter& each : Starters::all())
            writeBuiltIn(each.id, starter(each.id, each.id.toUpper(), notify));
    }

    QString builtIn() const { return temp.filePath(QStringLiteral("examples")); }
    // Opening for writing empties an existing file, so a test can call this again to replace what
    // the constructor wrote.
    void writeBuiltIn(const QString& id, const QByteArray& bytes) const
    {
        QFile file(QDir(builtIn()).filePath(id + QStringLiteral(".json")));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }

    struct Read {
        QStringList ids;
        Wakeup released;
        Result<WelcomeModel::StarterFiles> answer = WelcomeModel::StarterFiles{};
    };

    WelcomeModel::Services services(bool sandboxed = false)
    {
        WelcomeModel::Services services;
        services.builtInFolder = builtIn();
        services.sandboxed = sandboxed;
        services.starterFiles = [this](QStringList ids) -> QCoro::Task<Result<WelcomeModel::StarterFiles>> {
            // Shared by the queue and the suspended coroutine, so answer() can take it off the
            // queue while the coroutine still needs it.
            auto read = std::make_shared<Read>();
            read->ids = std::move(ids);
            reads.push_back(read);
            co_await read->released;
            co_return read->answer;
        };
        services.install = [this](JSONValue arguments, WelcomeModel::Requester requester) -> QCoro::Task<JSONValue> {
            const QByteArray bytes = arguments["app"].stringValue().value_or(QString()).toUtf8();
            const QString id = JSONValue::parse(bytes).value_or(JSONValue())["app"].plainText();
            // Recorded before the hook and the wait, so a test can already see an install that is
            // being held.
            installs.push_back({arguments, requester});
            if (duringInstall)
                duringInstall();
            if (holdInstalls)
                co_await installReleased;
            // Looked up after the wait, so a test may still set the reply while the install is
            // held. An id with no entry is answered "installed"; another status leaves the store
            // as it was.
            const JSONValue answer =
                answers.value(id, JSONValue({{QStringLiteral("status"), QStringLiteral("installed")}}));
            if (answer["status"].stringValue() == QStringLiteral("installed"))
                store.install(id, bytes, {}, false);
            co_return answer;
        };
        services.installing = [this](const QString& id) { return agentInstalling.contains(id); };
        services.copy = [this](const QString& text) { copies.append(text); };
        // The returned pointer is the only lasting owner of the callback. When the model drops it,
        // the recorded weak pointer expires, which is how a test can tell a cancelled timer from a
        // pending one.
        services.after = [this](double seconds, std::function<void()> fired) -> std::shared_ptr<void> {
            auto timer = std::make_shared<std::function<void()>>(std::move(fired));
            timers.push_back({seconds, timer});
            return timer;
        };
        services.now = [] { return QDateTime::fromSecsSinceEpoch(1750000000, Qt::UTC); };
        return services;
    }

    // Observing starts after construction, so told leaves out anything announced before that.
    // Neither told nor the recorded lists are reset by a second call.
    WelcomeModel& make(bool sandboxed = false)
    {
        model = std::make_unique<WelcomeModel>(store, services(sandboxed));
        watching = model->observe([this] { ++told; });
        return *model;
    }

    // Lets the oldest waiting read answer.
    void answer(Result<WelcomeModel::StarterFiles> files)
    {
        ASSERT_FALSE(reads.empty());
        std::shared_ptr<Read> read = reads.front();
        reads.pop_front();
        // Set before fire(), because the coroutine reads the answer once it resumes.
        read->answer = std::move(files);
        read->released.fire();
        QCoreApplication::processEvents();
    }

    QStringList offered() const
    {
        QStringList ids;
        for (const WelcomeModel::Item& item : model->items())
            ids << item.starter.id + (item.fromGitHub ? QStringLiteral("@github") : QString());
        return ids;
    }

    // The order of these members matters: the store is built from temp and integrity, and the
    // model is destroyed before the store it was made over.
    QTemporaryDir temp;
    Integrity integrity = Integrity::memory();
    StoreFiles store{temp.filePath(QStringLiteral("Merrowby")), integrity};
    std::unique_ptr<WelcomeModel> model;
    Subscription watching;
    int told = 0;
    std::deque<std::shared_ptr<Read>> reads;
    struct Install {
        JSONValue arguments;
        WelcomeModel::Requester requester;
    };
    std::vector<Install> installs;
    QHash<QString, JSONValue> answers;
    QSet<QString> agentInstalling;
    // Runs as each install begins.
    std::function<void()> duringInstall;
    // Installs wait for installReleased while set.
    bool holdInstalls = false;
    Wakeup installReleased;
    QStringList copies;
    struct Timer {
        double seconds;
        std::weak_ptr<std::function<void()>> fired;
    };
    std::vector<Timer> timers;
};

} // namespace merrowby::FakeWelcome
