// One Merrowby per user, with real processes on a private session bus: this test holds the name
// the way the running program does, and starts the real `merrowby` as the later launch. They run
// under tests/scripts/keyring-session.sh (ctest entry single_instance_session) and skip outside.

#include "app/launch/SingleInstance.h"
#include "tests/core/async/TestLoop.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

namespace merrowby {

namespace {

class SingleInstanceSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qgetenv("MERROWBY_KEYRING_TEST") != "session")
            GTEST_SKIP() << "runs under tests/scripts/keyring-session.sh session";
        TestLoop::ensureApp();
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    }

    // The program as a later launch: its own store and settings, no display.
    std::unique_ptr<QProcess> start(const QStringList& arguments)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_DATA_HOME", folder.filePath("data"));
        environment.insert("XDG_CONFIG_HOME", folder.filePath("config"));
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        environment.remove("QT_QPA_PLATFORM");
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(folder.path());
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(MERROWBY_PATH), arguments);
        EXPECT_TRUE(process->waitForStarted(5000));
        return process;
    }

    static bool spinUntil(const std::function<bool()>& condition, int milliseconds)
    {
        QElapsedTimer clock;
        clock.start();
        while (!condition()) {
            if (clock.elapsed() > milliseconds)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    static uint owner()
    {
        const QDBusReply<uint> pid =
            QDBusConnection::sessionBus().interface()->servicePid(QString::fromLatin1(SingleInstance::serviceName));
        return pid.isValid() ? pid.value() : 0;
    }

    QTemporaryDir folder;
};

TEST_F(SingleInstanceSession, ALaterLaunchHandsItsLinksAndFilesToTheRunningOneAndEnds)
{
    SingleInstance::Claim claim = SingleInstance::claim(QDBusConnection::sessionBus(), {}, 1);
    ASSERT_EQ(claim.outcome, SingleInstance::Outcome::Running);
    std::vector<QStringList> handed;
    claim.instance->onOpen = [&](const QStringList& links) { handed.push_back(links); };

    struct Case {
        QStringList arguments;
        QStringList links;
    };
    const Case cases[] = {
        {{"--open", "merrowby://card/tea-timer", "tea.quillet", "/tmp/My Tea.json"},
         {"merrowby://card/tea-timer", "file://" + folder.path() + "/tea.quillet", "file:///tmp/My%20Tea.json"}},
        {{"merrowby://install?url=https%3A%2F%2Fexample.org%2Fa.quillet"},
         {"merrowby://install?url=https%3A%2F%2Fexample.org%2Fa.quillet"}},
        // A plain second start opens nothing and doesn't run beside the first.
        {{}, {}},
    };
    for (const Case& c : cases) {
        handed.clear();
        const std::unique_ptr<QProcess> later = start(c.arguments);
        ASSERT_TRUE(spinUntil([&] { return later->state() == QProcess::NotRunning; }, 10000))
            << c.arguments.join(' ').toStdString();
        EXPECT_EQ(later->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(later->exitCode(), 0);
        ASSERT_EQ(handed.size(), 1u) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(handed.front(), c.links);
    }
    EXPECT_EQ(owner(), uint(QCoreApplication::applicationPid()));
}

TEST_F(SingleInstanceSession, ALaunchDuringAQuitWaitsForTheNameAndThenRunsItself)
{
    SingleInstance::Claim claim = SingleInstance::claim(QDBusConnection::sessionBus(), {}, 1);
    ASSERT_EQ(claim.outcome, SingleInstance::Outcome::Running);
    int handed = 0;
    claim.instance->onOpen = [&](const QStringList&) { ++handed; };
    claim.instance->setQuitting(true);

    const std::unique_ptr<QProcess> later = start({"--open", "merrowby://card/tea-timer"});
    // Turned down while the quit runs: the later launch neither gives up nor runs beside it.
    EXPECT_FALSE(spinUntil([&] { return later->state() == QProcess::NotRunning; }, 1000));
    EXPECT_EQ(handed, 0);
    EXPECT_EQ(owner(), uint(QCoreApplication::applicationPid()));

    // The quitting program ends: the later launch takes the name and is the running program.
    claim.instance.reset();
    ASSERT_TRUE(spinUntil([&] { return owner() == uint(later->processId()); }, 10000));
    const std::unique_ptr<QProcess> third = start({"--open", "merrowby://card/tea-timer"});
    ASSERT_TRUE(spinUntil([&] { return third->state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(third->exitCode(), 0);
    EXPECT_EQ(later->state(), QProcess::Running);

    // A termination signal is its quit: it ends cleanly and the name is free.
    ::kill(pid_t(later->processId()), SIGTERM);
    ASSERT_TRUE(spinUntil([&] { return later->state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(later->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(later->exitCode(), 0);
    EXPECT_TRUE(spinUntil([] { return owner() == 0; }, 5000));
}

TEST_F(SingleInstanceSession, ARunningProgramSlowToAnswerOpensTheLinksOnce)
{
    SingleInstance::Claim claim = SingleInstance::claim(QDBusConnection::sessionBus(), {}, 1);
    ASSERT_EQ(claim.outcome, SingleInstance::Outcome::Running);
    int handed = 0;
    claim.instance->onOpen = [&](const QStringList&) { ++handed; };

    const std::unique_ptr<QProcess> later = start({"--open", "merrowby://card/tea-timer"});
    // Busy with its own launch for a while: the hand-over waits in its queue meanwhile.
    QThread::sleep(7);
    ASSERT_TRUE(spinUntil([&] { return later->state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(later->exitCode(), 0);
    spinUntil([] { return false; }, 300);
    EXPECT_EQ(handed, 1);
}

TEST_F(SingleInstanceSession, ALaunchWithMoreLinksThanOneCallCarriesHandsThemAllOverInOrder)
{
    SingleInstance::Claim claim = SingleInstance::claim(QDBusConnection::sessionBus(), {}, 1);
    ASSERT_EQ(claim.outcome, SingleInstance::Outcome::Running);
    QStringList handed;
    int calls = 0;
    claim.instance->onOpen = [&](const QStringList& links) {
        ++calls;
        handed += links;
    };
    QStringList links;
    for (int i = 0; i < SingleInstance::maxLinks + 6; ++i)
        links.append(QStringLiteral("merrowby://card/app-%1").arg(i));

    const std::unique_ptr<QProcess> later = start(QStringList{"--open"} + links);
    ASSERT_TRUE(spinUntil([&] { return later->state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(later->exitCode(), 0);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(handed.join(u' '), links.join(u' '));
}

TEST_F(SingleInstanceSession, TooManyLinksAtOnceAreTurnedDown)
{
    SingleInstance::Claim claim = SingleInstance::claim(QDBusConnection::sessionBus(), {}, 1);
    ASSERT_EQ(claim.outcome, SingleInstance::Outcome::Running);
    int handed = 0;
    claim.instance->onOpen = [&](const QStringList&) { ++handed; };
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "single-instance-other");
    const auto open = [&](int count) {
        QStringList links;
        for (int i = 0; i < count; ++i)
            links.append(QStringLiteral("merrowby://card/app-%1").arg(i));
        QDBusMessage call = QDBusMessage::createMethodCall(SingleInstance::serviceName, SingleInstance::objectPath,
                                                           SingleInstance::interfaceName, "Open");
        call << links;
        QDBusPendingCall pending = other.asyncCall(call);
        spinUntil([&] { return pending.isFinished(); }, 5000);
        const QDBusReply<bool> reply = pending.reply();
        return reply.isValid() && reply.value();
    };
    EXPECT_FALSE(open(SingleInstance::maxLinks + 1));
    EXPECT_EQ(handed, 0);
    EXPECT_TRUE(open(SingleInstance::maxLinks));
    EXPECT_EQ(handed, 1);
    QDBusConnection::disconnectFromBus("single-instance-other");
}

} // namespace
} // namespace merrowby
