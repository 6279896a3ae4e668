#include "core/process/ProcessRunner.h"
#include "tests/core/TestText.h"
#include "tests/core/async/TestLoop.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <unistd.h>

namespace merrowby {

namespace {

ProcessRequest request(const QString& program, const QStringList& args, double timeout = 10)
{
    return ProcessRequest{program, args, std::nullopt, {}, timeout};
}

ProcessOutput launch(ProcessRequest request)
{
    return TestLoop::run([&] { return ProcessRunner::launch(request); });
}

QString failure(ProcessRequest request)
{
    try {
        TestLoop::run([&] { return ProcessRunner::run(request); });
    } catch (const ProcessFailure& failure) {
        return failure.message;
    }
    return QStringLiteral("(no failure)");
}

// Children of this process that are still there, zombies included.
int ownChildren()
{
    int count = 0;
    const QString self = QString::number(::getpid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile status(QStringLiteral("/proc/") + entry + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("PPid:") && line.mid(5).trimmed() == self.toLatin1())
                ++count;
    }
    return count;
}

} // namespace

TEST(ProcessRunnerTest, RefusesBeforeStarting)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("plain"));
    QFile(file).open(QIODevice::WriteOnly);
    ProcessRequest inFile = request(QStringLiteral("/bin/true"), {});
    inFile.cwd = file;
    EXPECT_EQ(failure(request(QStringLiteral("bin/ls"), {})), "'bin/ls' isn't an absolute path");
    EXPECT_EQ(failure(inFile), "The folder '" + file + "' doesn't exist");
    EXPECT_EQ(failure(request(QStringLiteral("/nowhere/tool"), {})), "Couldn't start tool: No such file or directory");
}

TEST(ProcessRunnerTest, KeepsTwoMebibytesOfOutputAndTheLastOfErrors)
{
    struct Case {
        const char* bytes;
        qsizetype kept;
        bool truncated;
    };
    // A child that writes a gigabyte is read to its end and dropped past the cap.
    for (const Case& c :
         {Case{"2097152", 2097152, false}, Case{"2097153", 2097152, true}, Case{"1073741824", 2097152, true}}) {
        SCOPED_TRACE(c.bytes);
        const ProcessOutput output = launch(
            request(QStringLiteral("/usr/bin/head"), {QStringLiteral("-c"), c.bytes, QStringLiteral("/dev/zero")}, 60));
        EXPECT_EQ(output.out.size(), c.kept);
        EXPECT_EQ(output.truncated, c.truncated);
        EXPECT_EQ(output.status, 0);
    }

    // 10001 bytes of two-byte characters and an "x": the tail's first byte is cut in half.
    const ProcessOutput errors = launch(request(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"),
         QStringLiteral("i=0; while [ $i -lt 5000 ]; do printf '\\303\\251' >&2; i=$((i+1)); done; printf x >&2")}));
    EXPECT_TRUE(errors.stderrTail.startsWith(QChar(0xFFFD)));
    EXPECT_TRUE(errors.stderrTail.endsWith(QStringLiteral("éx")));
    EXPECT_EQ(errors.stderrTail.toUtf8().size(), 4096 - 1 + 3); // the lone byte became U+FFFD
}

TEST(ProcessRunnerTest, NonZeroStatusIsOutputForLaunchAndOneSentenceForRun)
{
    const ProcessRequest three = request(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 3")});
    EXPECT_EQ(launch(three).status, 3);
    EXPECT_EQ(failure(three), "sh exited with status 3");
    EXPECT_EQ(failure(request(QStringLiteral("/bin/sh"),
                              {QStringLiteral("-c"), QStringLiteral("echo 'bad input' >&2; echo ' ' >&2; exit 1")})),
              "sh exited with status 1: bad input");
    EXPECT_EQ(
        failure(request(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo '  ' >&2; exit 1")})),
        "sh exited with status 1");
    // A signal that ended the child is its status.
    EXPECT_EQ(
        launch(request(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("kill -KILL $$")})).status, 9);
}

TEST(ProcessRunnerTest, TheEnvironmentIsExactlyTheStatedOne)
{
    EXPECT_EQ(launch(request(QStringLiteral("/usr/bin/env"), {})).out, QByteArray());
    ProcessRequest one = request(QStringLiteral("/usr/bin/env"), {});
    one.env.insert(QStringLiteral("ONLY"), QStringLiteral("this"));
    EXPECT_EQ(launch(one).out, "ONLY=this\n");
    // Standard input is empty, not ours.
    EXPECT_EQ(launch(request(QStringLiteral("/bin/cat"), {})).out, QByteArray());
}

TEST(ProcessRunnerTest, HandedDescriptorsArriveInOrderAndNoOthers)
{
    int first[2];
    int second[2];
    ASSERT_EQ(::pipe(first), 0);
    ASSERT_EQ(::pipe(second), 0);
    ASSERT_EQ(::write(second[1], "in", 2), 2);
    ::close(second[1]);
    // Handed in the order that swaps them against their numbers here, and no other one reaches the child.
    ProcessRequest handed =
        request(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("echo out >&3; cat <&4; ls /proc/self/fd | wc -l")});
    handed.fds = {first[1], second[0]};
    // 0 to 4, and the one ls reads the folder through.
    EXPECT_EQ(launch(handed).out, "in6\n");
    ::close(first[1]);
    ::close(second[0]);
    char buffer[8] = {};
    EXPECT_EQ(::read(first[0], buffer, sizeof buffer), 4);
    EXPECT_STREQ(buffer, "out\n");
    ::close(first[0]);
}

TEST(ProcessRunnerTest, TimeoutStopsTheChildAndKillsOneThatIgnoresTerm)
{
    struct Case {
        const char* script;
        double timeout;
        double least; // seconds
        double most;
    };
    const int before = ownChildren();
    // At most well before the child's own 30 s would end: how much later than its time a loaded
    // machine stops it is no part of the verdict.
    for (const Case& c : {Case{"sleep 30", 1.9, 1.8, 25}, Case{"trap '' TERM; sleep 30", 1, 3.9, 25}}) {
        SCOPED_TRACE(c.script);
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(failure(request(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), c.script}, c.timeout)),
                  "sh didn't finish within 1 s and was stopped");
        const double seconds = clock.elapsed() / 1000.0;
        EXPECT_GE(seconds, c.least);
        EXPECT_LE(seconds, c.most);
    }
    // The child and what it started are gone and reaped.
    EXPECT_EQ(ownChildren(), before);
}

TEST(ProcessRunnerTest, CancellingTerminatesTheChildFirst)
{
    TestLoop::ensureApp();
    CancelToken cancel;
    QTimer::singleShot(200, [cancel] { cancel.cancel(); });
    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(TestLoop::run([&] {
                     return ProcessRunner::launch(request(QStringLiteral("/bin/sleep"), {QStringLiteral("30")}),
                                                  cancel);
                 }),
                 TaskCancelled);
    // Well before the child's own 30 s would end.
    EXPECT_LT(clock.elapsed(), 25000);
}

} // namespace merrowby
