// The system's Shortcut runner over a stand-in for the command-line tool: a shell script that
// notes its arguments, environment and input file and answers as the test's Shortcut name asks.

#include "core/services/ShortcutService.h"
#include "core/services/ShortcutService_p.h"

#include "core/async/ActionErrors.h"
#include "core/permissions/AppleShortcuts.h"
#include "core/process/ProcessRunner.h"
#include "tests/core/async/TestLoop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace merrowby {

namespace {

// QString::arg puts the log folder in place of %1. The script relies on argument order: $2 is the
// Shortcut's name and $4 the output path, whose folder is the work folder. Slow uses exec so that
// sleep replaces the shell, and stopping the process leaves no child holding its pipes open.
const char toolScript[] = R"(#!/bin/sh
log=%1
printf '%s\n' "$@" > "$log/args"
printf '%s\n' "HOME=$HOME" "PATH=$PATH" "LANG=${LANG-unset}" "LEAK=${MERROWBY_SHORTCUT_LEAK-unset}" > "$log/env"
work=$(dirname "$4")
printf '%s\n' "$work" > "$log/work"
stat -c %a "$work" > "$log/mode"
if [ -e "$work/in.txt" ]; then cp "$work/in.txt" "$log/in"; fi
case "$2" in
  Answer) echo "not the answer"; printf '  42 \n' > "$4" ;;
  Silent) ;;
  Missing) echo "Error: Couldn't FIND SHORTCUT named Missing" >&2; exit 1 ;;
  Lost) echo "The operation couldn't be completed: can't find a shortcut" >&2; exit 1 ;;
  Broken) printf '  boom\n\n' >&2; exit 1 ;;
  Mute) exit 1 ;;
  Chatty) head -c 400 /dev/zero | tr '\000' x >&2; exit 3 ;;
  Slow) exec sleep 10 ;;
esac
)";

// Each test gets its own tree. The log folder lies apart from the one that receives work folders,
// so the script's notes outlive a work folder's removal. A test may point tool or temporary
// elsewhere before calling run, which reads both at that moment.
class ShortcutRunTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString tool;
    QString temporary;
    QString log;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        log = dir.filePath(QStringLiteral("log"));
        temporary = dir.filePath(QStringLiteral("tmp"));
        ASSERT_TRUE(QDir().mkpath(log) && QDir().mkpath(temporary) && QDir().mkpath(dir.filePath("bin")));
        tool = dir.filePath(QStringLiteral("bin/shortcuts"));
        QFile script(tool);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QString::fromUtf8(toolScript).arg(log).toUtf8());
        // Closing writes out the buffered text and gives up the write handle; Linux won't execute
        // a file that is still open for writing.
        script.close();
        ASSERT_TRUE(QFile::setPermissions(tool, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        // Set in the test's own environment, so that "LEAK=unset" in the log proves the tool
        // didn't inherit it.
        qputenv("MERROWBY_SHORTCUT_LEAK", "leaked");
    }
    void TearDown() override { qunsetenv("MERROWBY_SHORTCUT_LEAK"); }

    JSONValue run(const QString& name, const std::optional<QString>& input = std::nullopt, double timeout = 20)
    {
        // Made after the application exists: the run starts at once and its pipes need a loop.
        return TestLoop::run([&] { return AppleShortcuts::runTool(tool, temporary, name, input, timeout); });
    }
    // Gives the error's message, or "(ran)" when nothing was thrown, so an unexpected success
    // shows up as a readable mismatch.
    QString failure(const QString& name, double timeout = 20)
    {
        try {
            run(name, std::nullopt, timeout);
        } catch (const Error& error) {
            return error.message;
        }
        return QStringLiteral("(ran)");
    }
    // "(none)" means the script never wrote that file, which keeps it distinct from an empty one.
    QString logged(const char* name) const
    {
        QFile file(QDir(log).filePath(QString::fromUtf8(name)));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("(none)");
    }
    // Hidden entries are listed as well, so a leftover dot file would also be noticed.
    QStringList leftBehind() const { return QDir(temporary).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }
};

TEST_F(ShortcutRunTest, TheToolGetsTheNameTheFilesAndAFixedEnvironmentAndItsFileIsTheAnswer)
{
    // The script prints "not the answer" and writes "  42 " to its output file, so "42" shows that
    // the file is what gets read, that it is trimmed, and that it stays a string.
    EXPECT_EQ(run(QStringLiteral("Answer"), QStringLiteral("250 ml")), JSONValue("42"));
    const QString work = logged("work").trimmed();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^merrowby-shortcut-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"))
                    .match(QFileInfo(work).fileName())
                    .hasMatch())
        << work.toStdString();
    EXPECT_EQ(QFileInfo(work).path(), temporary);
    // The input may be private: the folder is its owner's alone.
    EXPECT_EQ(logged("mode").trimmed(), "700");
    // The empty last item makes the joined text end in a newline, as the script's printf does.
    EXPECT_EQ(logged("args"), QStringList({"run", "Answer", "--output-path", work + "/out.txt", "--output-type",
                                           "public.plain-text", "--input-path", work + "/in.txt", ""})
                                  .join(u'\n'));
    EXPECT_EQ(logged("in"), "250 ml");
    // The tool gets the caller's LANG when there is one and en_US.UTF-8 otherwise, so the expected
    // text has to follow the machine running the test.
    const QString lang = qEnvironmentVariableIsSet("LANG") ? qEnvironmentVariable("LANG") : "en_US.UTF-8";
    EXPECT_EQ(logged("env"), "HOME=" + QDir::homePath() + "\nPATH=/usr/bin:/bin\nLANG=" + lang + "\nLEAK=unset\n");
    EXPECT_TRUE(leftBehind().isEmpty()) << leftBehind().join(' ').toStdString();
}

TEST_F(ShortcutRunTest, NoInputOrAnEmptyOneHandsNoFileAndALongOneIsCut)
{
    // The first input is absent and the second is present but holds an empty string; both must
    // lead to the same arguments.
    for (const std::optional<QString>& input : {std::optional<QString>(), std::optional<QString>(QString())}) {
        SCOPED_TRACE(input ? "empty" : "none");
        // The script copies the input only when there is one and never clears an old copy, so a
        // stale one has to go first.
        QFile::remove(QDir(log).filePath("in"));
        // A Shortcut that leaves its file empty answers null.
        EXPECT_EQ(run(QStringLiteral("Silent"), input), JSONValue());
        EXPECT_FALSE(logged("args").contains("--input-path"));
        EXPECT_EQ(logged("in"), "(none)");
    }
    // This letter is one QString unit but two bytes in UTF-8, so the test shows that the limit
    // counts units of text, not bytes.
    const QString accented = QString::fromUtf8("\u00e9");
    run(QStringLiteral("Silent"), accented.repeated(AppleShortcuts::maxText + 1));
    EXPECT_EQ(logged("in"), accented.repeated(AppleShortcuts::maxText));
    EXPECT_TRUE(leftBehind().isEmpty());
}

TEST_F(ShortcutRunTest, AFailedRunSaysWhichShortcutAndWhyAndLeavesNothingBehind)
{
    // Missing and Lost word their errors differently, in different case, and both become the "no
    // Shortcut called" message. Other error text is trimmed and quoted, with Chatty's 400 letters
    // cut to 300, and Mute, which prints nothing, gets no reason at all.
    const struct {
        const char* name;
        std::string message;
    } cases[] = {
        {"Missing", "There's no Shortcut called 'Missing' in the Shortcuts app on this computer"},
        {"Lost", "There's no Shortcut called 'Lost' in the Shortcuts app on this computer"},
        {"Broken", "The Shortcut 'Broken' failed: boom"},
        {"Mute", "The Shortcut 'Mute' failed"},
        {"Chatty", "The Shortcut 'Chatty' failed: " + std::string(300, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failure(QString::fromUtf8(c.name)).toStdString(), c.message);
        EXPECT_TRUE(leftBehind().isEmpty());
    }
}

TEST_F(ShortcutRunTest, ALaunchThatFailsIsPassedOnAsTheRunnerSaysIt)
{
    // Too slow: stopped at its time limit.
    EXPECT_EQ(failure(QStringLiteral("Slow"), 1), "shortcuts didn't finish within 1 s and was stopped");
    EXPECT_TRUE(leftBehind().isEmpty());
    // No tool at all.
    tool = dir.filePath(QStringLiteral("bin/absent/shortcuts"));
    EXPECT_EQ(failure(QStringLiteral("Answer")), "Couldn't start shortcuts: No such file or directory");
    EXPECT_TRUE(leftBehind().isEmpty());
}

TEST_F(ShortcutRunTest, AWorkFolderThatCantBeMadeStartsNothing)
{
    temporary = dir.filePath(QStringLiteral("bin/shortcuts/tmp")); // under a file
    EXPECT_TRUE(failure(QStringLiteral("Answer")).startsWith("Couldn't create the folder '" + dir.filePath("bin/shortcuts")))
        << failure(QStringLiteral("Answer")).toStdString();
    // The script logs its arguments as soon as it starts, so a missing log means it was never
    // launched.
    EXPECT_EQ(logged("args"), "(none)");
}

// Where the system has no Shortcuts tool, the system's runner fails as a tool that can't start,
// and leaves no work folder behind.
TEST(ShortcutSystemRunTest, WithoutTheSystemsToolARunCantStart)
{
    if (QFileInfo::exists(QString::fromLatin1(AppleShortcuts::executable)))
        GTEST_SKIP() << "this system has a Shortcuts tool";
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    // A null result means the variable was unset, which differs from set but empty; the restore
    // below depends on that.
    const QByteArray was = qgetenv("TMPDIR");
    // This run takes no folder argument, so TMPDIR steers its work folder to a place the test can
    // inspect afterwards.
    qputenv("TMPDIR", temporary.path().toUtf8());
    QString message;
    try {
        TestLoop::run([] { return AppleShortcuts::run(QStringLiteral("Log Water"), QStringLiteral("250"), 5); });
    } catch (const ProcessFailure& failure) {
        // If nothing is thrown, the message stays empty and the comparison below fails.
        message = failure.message;
    }
    if (was.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", was);
    EXPECT_EQ(message, "Couldn't start shortcuts: No such file or directory");
    EXPECT_TRUE(QDir(temporary.path()).isEmpty());
}

} // namespace
} // namespace merrowby
