// One Merrowby per user, with real processes on a private session bus: this test holds the name
// the way the running program does, and starts the real `merrowby` as the later launch. They run
// under tests/scripts/keyring-session.sh (ctest entry single_instance_session) and skip outside.

#include "app/launch/SingleInstance.h"
#include "core/base/Error.h"
#include "core/platform/Expose.h"
#include "tests/core/async/TestLoop.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

namespace merrowby {

namespace {

// The test process itself holds the name and answers the launches, which are child processes. Its
// event loop therefore has to turn while a child waits, and that is why the tests wait through
// spinUntil.
class SingleInstanceSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip or a failed ASSERT in SetUp keeps the test's body from running. The check comes
        // first, so outside the session no application object or bus connection is made.
        if (qgetenv("MERROWBY_KEYRING_TEST") != "session")
            GTEST_SKIP() << "runs under tests/scripts/keyring-session.sh session";
        TestLoop::ensureApp();
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    }

    // The program as a later launch: its own store and settings, no display; without `bus`, no
    // session bus to reach either.
    std::unique_ptr<QProcess> start(const QStringList& arguments,
                                    QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel,
                                    bool bus = true)
    {
        // The caller owns the process. Destroying a QProcess kills a child that still runs and
        // waits for its end, so a test that stops at a failed ASSERT leaves none behind.
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The address names a socket in the temporary folder that nothing creates, so connecting
        // fails. With the variable merely removed, the bus library could still look for a session
        // bus elsewhere.
        if (!bus)
            environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + folder.filePath("no-bus"));
        environment.insert("XDG_DATA_HOME", folder.filePath("data"));
        environment.insert("XDG_CONFIG_HOME", folder.filePath("config"));
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        environment.remove("QT_QPA_PLATFORM");
        process->setProcessEnvironment(environment);
        // Relative arguments depend on this: "tea.quillet" is expected to arrive as a file link
        // inside this folder.
        process->setWorkingDirectory(folder.path());
        // The default shows the child's standard error in the test's own output; a test that reads
        // that text has to pass SeparateChannels.
        process->setProcessChannelMode(channels);
        process->start(QStringLiteral(MERROWBY_PATH), arguments);
        // This waits for the process to exist, not for it to reach the bus. A failed start is
        // recorded and the process is still returned.
        EXPECT_TRUE(process->waitForStarted(5000));
        return process;
    }

    // Turns the event loop until the condition holds, or gives false once the time is over. A
    // blocking wait such as waitForFinished wouldn't do: the child waits for an answer that this
    // same thread has to give. The condition is tested first, so one that already holds costs
    // nothing.
    static bool spinUntil(const std::function<bool()>& condition, int milliseconds)
    {
        QElapsedTimer clock;
        clock.start();
        while (!condition()) {
            if (clock.elapsed() > milliseconds)
                return false;
            // The 20 ms cap brings the loop back to the condition and the clock even when events
            // keep coming.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    // The process id behind the name, or 0 when nobody holds it or the bus gives an error.
    // Comparing it with a known process id tells which program is the running one.
    static uint owner()
    {
        const QDBusReply<uint> pid =
            QDBusConnection::sessionBus().interface()->servicePid(QString::fromLatin1(SingleInstance::serviceName));
        return pid.isValid() ? pid.value() : 0;
    }

    // A member outlives the locals of a test's body, so the child processes are gone before their
    // folder is removed.
    QTemporaryDir folder;
};

TEST_F(SingleInstanceSession, ALaterLaunchHandsItsLinksAndFilesToTheRunningOneAndEnds)
{
    SingleInstance::Claim claim = SingleInstance::claim(QDBusConnection::sessionBus(), {}, 1);
    // The instance is used only after this check, so a claim with another outcome ends the test
    // here.
    ASSERT_EQ(claim.outcome, SingleInstance::Outcome::Running);
    std::vector<QStringList> handed;
    claim.instance->onOpen = [&](const QStringList& links) { handed.push_back(links); };

    // The command line of a launch and the links onOpen has to receive for it. A relative path is
    // resolved against the child's working directory, the space in "/tmp/My Tea.json" becomes %20,
    // and a merrowby link passes unchanged, its own escapes not encoded a second time.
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
        ASSERT_TRUE(spinUntil([&] { return later->state() == QProcess::NotRunning; }, 30000))
            << c.arguments.join(' ').toStdString();
        EXPECT_EQ(later->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(later->exitCode(), 0);
        // Exactly one call is expected for each launch: three arguments arrive together, and a
        // plain start arrives as one call with an empty list.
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
    // While this is set, the instance keeps the name but turns hand-overs down before onOpen is
    // called.
    claim.instance->setQuitting(true);

    const std::unique_ptr<QProcess> later = start({"--open", "merrowby://card/tea-timer"});
    // Turned down while the quit runs: the later launch neither gives up nor runs beside it.
    EXPECT_FALSE(spinUntil([&] { return later->state() == QProcess::NotRunning; }, 1000));
    // The wait above used up its whole second while answering calls, so a link that was let
    // through would have been counted by now.
    EXPECT_EQ(handed, 0);
    EXPECT_EQ(owner(), uint(QCoreApplication::applicationPid()));

    // The quitting program ends: the later launch takes the name and is the running program.
    claim.instance.reset();
    // The third launch may start only after this: with the name still free, it could become the
    // running program itself.
    ASSERT_TRUE(spinUntil([&] { return owner() == uint(later->processId()); }, 30000));
    const std::unique_ptr<QProcess> third = start({"--open", "merrowby://card/tea-timer"});
    ASSERT_TRUE(spinUntil([&] { return third->state() == QProcess::NotRunning; }, 30000));
    // A clean end of the third launch while the second goes on shows that the second answers
    // hand-overs and doesn't just hold the name.
    EXPECT_EQ(third->exitCode(), 0);
    EXPECT_EQ(later->state(), QProcess::Running);

    // A termination signal is its quit: it ends cleanly and the name is free.
    ::kill(pid_t(later->processId()), SIGTERM);
    ASSERT_TRUE(spinUntil([&] { return later->state() == QProcess::NotRunning; }, 30000));
    // A process ended by the signal's default action would be reported as CrashExit, so NormalExit
    // shows that the program handled the signal.
    EXPECT_EQ(later->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(later->exitCode(), 0);
    // The bus notices the closed connection independently of the test seeing the process end, so
    // the name is waited for.
    EXPECT_TRUE(spinUntil([] { return owner() == 0; }, 30000));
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
    // The sleep above turned no events, unlike spinUntil, so only here can the waiting call be
    // answered.
    ASSERT_TRUE(spinUntil([&] { return later->state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(later->exitCode(), 0);
    // The condition never holds: this turns the loop for another 300 ms, so that a repeated
    // hand-over still on its way would be counted.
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
    // One call carries at most maxLinks, so six more need a second one. The numbers in the links
    // make a lost, doubled or reordered link show in the comparison.
    for (int i = 0; i < SingleInstance::maxLinks + 6; ++i)
        links.append(QStringLiteral("merrowby://card/app-%1").arg(i));

    const std::unique_ptr<QProcess> later = start(QStringList{"--open"} + links);
    ASSERT_TRUE(spinUntil([&] { return later->state() == QProcess::NotRunning; }, 30000));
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
    // A separate connection sends the calls over the bus as another program would, though they
    // come from this process.
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "single-instance-other");
    // Gives true only for a valid reply that says true; an error, a timeout and a reply of false
    // all count as turned down.
    const auto open = [&](int count) {
        QStringList links;
        for (int i = 0; i < count; ++i)
            links.append(QStringLiteral("merrowby://card/app-%1").arg(i));
        QDBusMessage call = QDBusMessage::createMethodCall(SingleInstance::serviceName, SingleInstance::objectPath,
                                                           SingleInstance::interfaceName, "Open");
        call << links;
        // The call has to be asynchronous: a blocking one would stop the very thread that must
        // answer it.
        QDBusPendingCall pending = other.asyncCall(call);
        spinUntil([&] { return pending.isFinished(); }, 5000);
        const QDBusReply<bool> reply = pending.reply();
        return reply.isValid() && reply.value();
    };
    // The limit is inclusive. One link too many refuses the whole list, with no part passed on,
    // and the next call is still accepted.
    EXPECT_FALSE(open(SingleInstance::maxLinks + 1));
    EXPECT_EQ(handed, 0);
    EXPECT_TRUE(open(SingleInstance::maxLinks));
    EXPECT_EQ(handed, 1);
    // Qt keeps a named connection open until it is disconnected by its name.
    QDBusConnection::disconnectFromBus("single-instance-other");
}

// The desktop runs an app's exposed actions by the names of its launcher's Actions=, through
// org.freedesktop.Application's ActivateAction, and a script through `merrowby --run`: each
// reaches the running program's run, which answers with its text or its failure's sentence.
TEST_F(SingleInstanceSession, ExposedActionsRunThroughActivateActionAndMerrowbyRun)
{
    // Without a session bus no Merrowby can be reached, nor one started to run them.
    {
        const std::unique_ptr<QProcess> lonely = start({"--run", "tally/add_one"}, QProcess::SeparateChannels, false);
        ASSERT_TRUE(spinUntil([&] { return lonely->state() == QProcess::NotRunning; }, 30000));
        // This code differs from the 1 of a failed run and the 64 of a malformed command line in
        // the table below.
        EXPECT_EQ(lonely->exitCode(), 69);
        const QByteArray said = lonely->readAllStandardError();
        EXPECT_TRUE(said.contains("There's no session bus")) << said.toStdString();
    }

    SingleInstance::Claim claim = SingleInstance::claim(QDBusConnection::sessionBus(), {}, 1);
    ASSERT_EQ(claim.outcome, SingleInstance::Outcome::Running);
    std::vector<QString> ran;
    std::vector<QStringList> handed;
    claim.instance->onOpen = [&](const QStringList& links) { handed.push_back(links); };
    // Only tally/add_one gives a text. Any other id throws, and that sentence is expected both in
    // the bus error and on the command line's standard error.
    claim.instance->onRun = [&ran](QString id) -> QCoro::Task<QString> {
        ran.push_back(id);
        if (id == u"tally/add_one")
            co_return QStringLiteral("3");
        throw Error(QStringLiteral("App tally doesn't offer that action any more"));
    };

    QDBusConnection desktop = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "single-instance-desktop");
    const auto application = [&](const QString& method, const QVariantList& arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(SingleInstance::serviceName, SingleInstance::objectPath,
                                                           "org.freedesktop.Application", method);
        call.setArguments(arguments);
        QDBusPendingCall pending = desktop.asyncCall(call);
        // If the time runs out, the reply is of type InvalidMessage, so the callers' checks of the
        // type fail as well.
        EXPECT_TRUE(spinUntil([&] { return pending.isFinished(); }, 30000));
        return pending.reply();
    };
    // The arguments are the launcher's action name, the list of parameters, empty by default, and
    // an empty map of platform data.
    const auto activate = [&](const QString& name, const QVariantList& parameter = {}) {
        return application("ActivateAction", {name, QVariant::fromValue(parameter), QVariantMap()});
    };

    // The launcher's name isn't the id: it has to be turned back into "tally/add_one" before onRun
    // sees it.
    const QString addOne = *Expose::desktopName("tally", "add_one");
    const QDBusMessage done = activate(addOne);
    EXPECT_EQ(done.type(), QDBusMessage::ReplyMessage) << done.errorMessage().toStdString();
    EXPECT_EQ(ran, std::vector<QString>{"tally/add_one"});
    ran.clear();
    const QDBusMessage failed = activate(*Expose::desktopName("tally", "reset"));
    EXPECT_EQ(failed.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(failed.errorMessage(), "App tally doesn't offer that action any more");
    EXPECT_EQ(ran, std::vector<QString>{"tally/reset"});
    // A name no launcher writes, or a parameter, is turned down before anything runs.
    ran.clear();
    for (const QDBusMessage& refused : {activate("tally/add_one"), activate("tally--add_one"),
                                        activate(addOne, {QVariant::fromValue(QDBusVariant(1))})}) {
        EXPECT_EQ(refused.type(), QDBusMessage::ErrorMessage);
        // The error's name sets a refused call apart from a run that failed.
        EXPECT_EQ(refused.errorName(), QDBusError::errorString(QDBusError::InvalidArgs));
    }
    EXPECT_TRUE(ran.empty());
    // The same interface's start and hand-over.
    EXPECT_EQ(application("Activate", {QVariantMap()}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(application("Open", {QStringList{"merrowby://card/tally"}, QVariantMap()}).type(),
              QDBusMessage::ReplyMessage);
    // Two calls leave one entry: Activate is answered without calling onOpen.
    EXPECT_EQ(handed, std::vector<QStringList>{{"merrowby://card/tally"}});
    QDBusConnection::disconnectFromBus("single-instance-desktop");

    // The command line: what the run gave on standard output, a failure's sentence on standard
    // error, and a malformed id refused without asking.
    struct Case {
        QStringList arguments;
        int code;
        QByteArray out;
        QByteArray error;
        std::vector<QString> ran;
    };
    // In the first row onRun gives "3", which is printed with a line end and exit code 0. The 64
    // rows lack the slash, the app or the whole id, or have an argument too many, and onRun must
    // not be called for them.
    const Case cases[] = {
        {{"--run", "tally/add_one"}, 0, "3\n", "", {"tally/add_one"}},
        {{"--run", "tally/reset"}, 1, "", "App tally doesn't offer that action any more", {"tally/reset"}},
        {{"--run", "tally"}, 64, "", "usage: merrowby --run APP/ACTION", {}},
        {{"--run", "/add_one"}, 64, "", "usage: merrowby --run APP/ACTION", {}},
        {{"--run"}, 64, "", "usage: merrowby --run APP/ACTION", {}},
        {{"--run", "tally/add_one", "more"}, 64, "", "usage: merrowby --run APP/ACTION", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        ran.clear();
        const std::unique_ptr<QProcess> later = start(c.arguments, QProcess::SeparateChannels);
        ASSERT_TRUE(spinUntil([&] { return later->state() == QProcess::NotRunning; }, 30000));
        EXPECT_EQ(later->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(later->exitCode(), c.code);
        // Output has to match exactly, while the error text need only occur somewhere in standard
        // error.
        EXPECT_EQ(later->readAllStandardOutput(), c.out);
        const QByteArray error = later->readAllStandardError();
        EXPECT_TRUE(error.contains(c.error)) << error.toStdString();
        EXPECT_EQ(ran, c.ran);
    }
    // --help names it.
    const std::unique_ptr<QProcess> help = start({"--help"}, QProcess::SeparateChannels);
    ASSERT_TRUE(spinUntil([&] { return help->state() == QProcess::NotRunning; }, 30000));
    // Help that was asked for goes to standard output; the usage line for a malformed command went
    // to standard error.
    EXPECT_TRUE(help->readAllStandardOutput().contains("merrowby --run APP/ACTION"));
}

} // namespace
} // namespace merrowby
