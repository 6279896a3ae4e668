#include "core/process/HelperRun.h"
#include "tests/core/async/TestLoop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace merrowby {

namespace {

void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// Sets a file's modification time to a fixed second, so that a later change shows even within
// the file system's time resolution.
void age(const QString& path)
{
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}

struct HelperRunTest : ::testing::Test {
    QTemporaryDir dir;
    QString root = SandboxPolicy::real(dir.path());
    QString home = root + QStringLiteral("/home");
    QString tmp = root + QStringLiteral("/apptmp");
    QString runTmp = tmp + QStringLiteral("/run-1");
    SandboxHelpers helpers{QStringLiteral(MERROWBY_LAUNCHER_DIR "/merrowby-run"),
                           QStringLiteral(MERROWBY_LAUNCHER_DIR "/merrowby-run-net"), home};

    void SetUp() override
    {
        TestLoop::ensureApp();
        QDir().mkpath(runTmp);
    }

    SandboxPolicy policy(QStringList readAllowed = {}, QStringList writeAllowed = {}, bool network = false)
    {
        SandboxPolicy policy;
        policy.readAllowed = readAllowed;
        policy.writeAllowed = QStringList{tmp} + writeAllowed;
        policy.network = network;
        return policy;
    }

    // A shell script; paths it prints with "/" turned into ":" escape the output's rewriting.
    ProcessRequest sh(const QString& script, QStringList args = {}, double timeout = 10)
    {
        return ProcessRequest{QStringLiteral("/bin/sh"),
                              QStringList{QStringLiteral("-c"), script, QStringLiteral("sh")} + args,
                              std::nullopt,
                              {{QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")},
                               {QStringLiteral("TMPDIR"), runTmp + QLatin1Char('/')}},
                              timeout};
    }

    ProcessOutput run(const ProcessRequest& request, const SandboxPolicy& policy)
    {
        return TestLoop::run([&] { return HelperRun::run(request, policy, helpers, tmp, runTmp); });
    }

    QString failure(const ProcessRequest& request, const SandboxPolicy& policy)
    {
        try {
            run(request, policy);
        } catch (const Error& error) {
            return error.message;
        }
        return QStringLiteral("(no failure)");
    }

    // The run folders left in a container's `runs`, which nobody may list while it is 0300.
    QStringList runsLeft(const QString& data)
    {
        const QString runs = data + QStringLiteral("/runs");
        struct stat st {};
        if (::stat(QFile::encodeName(runs).constData(), &st) != 0)
            return {QStringLiteral("(no runs folder)")};
        EXPECT_EQ(st.st_mode & 07777, 0300u);
        ::chmod(QFile::encodeName(runs).constData(), 0700);
        const QStringList left = QDir(runs).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        ::chmod(QFile::encodeName(runs).constData(), 0300);
        return left;
    }

    static QString unslashed(const QString& text) { return QString(text).replace(QLatin1Char('/'), QLatin1Char(':')); }
};

} // namespace

TEST_F(HelperRunTest, TheProgramSeesCopiesAndTheOutputTheRealPaths)
{
    const QString scripts = root + QStringLiteral("/scripts");
    write(scripts + QStringLiteral("/tool.sh"), "from the tool\n");
    const QString inTmp = tmp + QStringLiteral("/picked.txt");
    write(inTmp, "picked\n");
    write(runTmp + QStringLiteral("/own.txt"), "own\n");
    const QString missing = root + QStringLiteral("/missing");
    const ProcessRequest request = sh(
        // Where each path now points, escaped from the rewriting; then what the copies hold,
        // with paths the rewriting turns back.
        "echo \"$HOME\" | tr / :; echo \"$1\" | tr / :; echo \"$2\" | tr / :; echo \"$3\"; echo \"$TMPDIR\" | tr / :;"
        " cat \"$1/tool.sh\" \"$2\" \"$TMPDIR/own.txt\"; echo \"$4\"",
        {scripts, inTmp, "--in=" + scripts, runTmp + "/own.txt"});
    // The network launcher's container for a run with the network; f0 is the missing readable
    // path, which keeps its number.
    for (const bool network : {false, true}) {
        SCOPED_TRACE(network ? "network" : "no network");
        const QString data = network ? helpers.netData : helpers.plainData;
        const ProcessOutput output = run(request, policy({missing, scripts}, {}, network));
        const QStringList lines = QString::fromUtf8(output.out).split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 10) << output.out.toStdString() << output.stderrTail.toStdString();
        const QString runFolder = QString(lines[0]).replace(QLatin1Char(':'), QLatin1Char('/'));
        EXPECT_TRUE(runFolder.startsWith(data + QStringLiteral("/runs/")));
        EXPECT_EQ(runFolder.size(), data.size() + 6 + 36);
        EXPECT_EQ(lines[1], unslashed(runFolder + "/f1/scripts"));
        // The app's temporary file the request names is staged after the readable folders.
        EXPECT_EQ(lines[2], unslashed(runFolder + "/f2/picked.txt"));
        // An option that holds a path is left alone.
        EXPECT_EQ(lines[3], "--in=" + scripts);
        // The run's own folder is staged whole, last; its files go through that copy.
        EXPECT_EQ(lines[4], unslashed(runFolder + "/f3/run-1/"));
        EXPECT_EQ(lines.mid(5), (QStringList{"from the tool", "picked", "own", runTmp + "/own.txt", ""}));
        EXPECT_EQ(output.status, 0);
        EXPECT_EQ(runsLeft(data), QStringList());
    }
}

TEST_F(HelperRunTest, FailuresLeaveNoRunFolder)
{
    const QString big = root + QStringLiteral("/big.bin");
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(HelperRun::maxStaged + 1));
    }
    SandboxPolicy signIn = policy();
    signIn.signIns = {"gh", "git-ssh"};
    EXPECT_EQ(failure(sh("true"), signIn),
              "'uses:gh' needs the Seatbelt sandbox, which this computer doesn't run. Turn on Trusted in the app's ⋯ "
              "menu to run it");
    EXPECT_FALSE(QFile::exists(home + QStringLiteral("/Library"))); // nothing made

    EXPECT_EQ(failure(sh("true"), policy({big})),
              "The folder big.bin is bigger than 200 MB, too big for the sandbox on this computer. Turn on Trusted in "
              "the app's ⋯ menu to run it");
    EXPECT_EQ(runsLeft(helpers.plainData), QStringList());

    // A run stopped at its time limit writes nothing back.
    const QString out = root + QStringLiteral("/out.txt");
    write(out, "before\n");
    EXPECT_EQ(failure(sh("echo after > \"$1\"; sleep 30", {out}, 1), policy({}, {out})),
              "merrowby-run didn't finish within 1 s and was stopped");
    EXPECT_EQ(read(out), "before\n");
    EXPECT_EQ(runsLeft(helpers.plainData), QStringList());

    // A launcher that can't start the program: its status and words come back as the output.
    ProcessRequest gone = sh("true");
    gone.executable = root + QStringLiteral("/none");
    const ProcessOutput output = run(gone, policy());
    EXPECT_EQ(output.status, 126);
    EXPECT_EQ(output.stderrTail, "merrowby-run: couldn't start " + root + "/none: No such file or directory\n");
}

TEST_F(HelperRunTest, AWritableFileComesBackUnlessItChangedMeanwhile)
{
    const QString notes = root + QStringLiteral("/notes.txt");
    const QString other = root + QStringLiteral("/other.txt");
    write(notes, "one\n");
    write(other, "a\n");
    age(notes);
    age(other);
    const ProcessOutput output = run(sh("echo two >> \"$1\"; echo \"wrote $1\"", {notes}), policy({}, {notes}));
    EXPECT_EQ(read(notes), "one\ntwo\n");
    EXPECT_EQ(output.out, "wrote " + notes.toUtf8() + "\n");

    // The real file changes outside as well (the program reaches it under its real name, which
    // the rewriting doesn't see behind "real="): it stays, and the run says so, after the other
    // entry was written back.
    age(notes);
    EXPECT_EQ(failure(sh("echo three >> \"$1\"; echo b >> \"$2\"; echo outside >> \"${3#real=}\"",
                         {notes, other, "real=" + notes}),
                      policy({}, {notes, other})),
              "notes.txt changed while this ran, so the change wasn't kept. Try again");
    EXPECT_EQ(read(notes), "one\ntwo\noutside\n");
    EXPECT_EQ(read(other), "a\nb\n");
    EXPECT_EQ(runsLeft(helpers.plainData), QStringList());

    // A readable file's changes are dropped.
    write(other, "a\n");
    age(other);
    run(sh("echo b >> \"$1\"", {other}), policy({other}));
    EXPECT_EQ(read(other), "a\n");
}

TEST_F(HelperRunTest, AWritableFolderMergesFileByFile)
{
    const QString folder = root + QStringLiteral("/work");
    for (const char* name : {"kept.txt", "mine.txt", "both.txt", "deleted.txt", "sub/deep.txt"}) {
        write(folder + "/" + name, "old\n");
        age(folder + "/" + name);
    }
    const QString script = "cd \"$1\" && echo new > created.txt && echo new > mine.txt && echo new > both.txt && "
                           "echo new > sub/deep.txt && echo new > raced.txt && rm deleted.txt && "
                           "r=\"${2#real=}\" && echo outside > \"$r/both.txt\" && echo outside > \"$r/raced.txt\"";
    run(sh(script, {folder, "real=" + folder}), policy({}, {folder}));
    const QStringList expected[] = {
        {"kept.txt", "old\n"},     {"mine.txt", "new\n"},      {"sub/deep.txt", "new\n"},
        {"created.txt", "new\n"},  {"deleted.txt", "old\n"},   // what the program deleted stays
        {"both.txt", "outside\n"}, {"raced.txt", "outside\n"}, // changed on both sides: the real one
    };
    for (const QStringList& file : expected) {
        SCOPED_TRACE(file[0].toStdString());
        EXPECT_EQ(read(folder + "/" + file[0]), file[1].toUtf8());
    }
}

TEST_F(HelperRunTest, TheWorkingFolderFollowsTheCopies)
{
    const QString folder = root + QStringLiteral("/work");
    QDir().mkpath(folder + QStringLiteral("/sub"));
    struct Case {
        std::optional<QString> cwd;
        QString where; // the working folder, relative to the run folder
    };
    // The writable folder is staged first (f0); a working folder outside the copies is the run
    // folder itself.
    const Case cases[] = {{folder + "/sub", "/f0/work/sub"}, {root + "/elsewhere", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cwd->toStdString());
        ProcessRequest request = sh("pwd | tr / :; echo \"$HOME\" | tr / :");
        request.cwd = c.cwd;
        const QStringList seen = QString::fromUtf8(run(request, policy({}, {folder})).out).split(QLatin1Char('\n'));
        ASSERT_EQ(seen.size(), 3);
        EXPECT_EQ(seen[0], seen[1] + unslashed(c.where));
    }
}

TEST_F(HelperRunTest, OutputThatIsNotTextIsLeftAlone)
{
    const QString folder = root + QStringLiteral("/work");
    QDir().mkpath(folder);
    const ProcessOutput output = run(sh("printf '\\377'; echo \"$1\"; echo \"$1\" >&2", {folder}), policy({folder}));
    EXPECT_TRUE(output.out.startsWith("\xff" + helpers.plainData.toUtf8() + "/runs/"));
    EXPECT_EQ(output.stderrTail, folder + "\n");
}

TEST(HelperRunMapping, TheDeepestStagedItemTakesThePath)
{
    const std::vector<HelperRun::Staged> staged{{"/a", "/r/f0/a", false, {}}, {"/a/b", "/r/f1/b", false, {}}};
    const std::pair<QString, QString> cases[] = {
        {"/a/b/c", "/r/f1/b/c"},
        {"/a/bc", "/r/f0/a/bc"},
        {"/a/b", "/r/f1/b"},
        {"/a", "/r/f0/a"},
        {"/ab", "/ab"},
        {"/x/a", "/x/a"},
        {"", ""},
    };
    for (const auto& [path, mapped] : cases)
        EXPECT_EQ(HelperRun::mapped(path, staged), mapped) << path.toStdString();
}

TEST(HelperRunFiles, StampsAndSizes)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    write(root + "/f/a.txt", "12345");
    write(root + "/f/.hidden/b.txt", "123");
    ASSERT_EQ(::symlink("a.txt", QFile::encodeName(root + "/f/link").constData()), 0);
    const QHash<QString, HelperRun::Stamp> stamps = HelperRun::stamps(root + "/f");
    EXPECT_EQ(stamps.size(), 2); // the link and the folders are left out
    EXPECT_EQ(stamps.value("a.txt").size, 5u);
    EXPECT_EQ(stamps.value(".hidden/b.txt").size, 3u);
    EXPECT_EQ(HelperRun::stamps(root + "/f/a.txt").keys(), QList<QString>{QString()});
    EXPECT_FALSE(HelperRun::stamp(root + "/f/link"));
    EXPECT_TRUE(HelperRun::stamps(root + "/none").isEmpty());

    struct Case {
        QString path;
        qint64 limit;
        qint64 size;
    };
    const Case cases[] = {{root + "/f", 100, 8},
                          {root + "/f/a.txt", 1, 5},
                          {root + "/none", 100, 0},
                          // Counting stops once past the limit.
                          {root + "/f", 2, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(HelperRun::size(c.path, c.limit), c.size) << c.path.toStdString() << " " << c.limit;
    // Exactly the limit is still in.
    QFile exact(root + "/exact");
    ASSERT_TRUE(exact.open(QIODevice::WriteOnly) && exact.resize(HelperRun::maxStaged));
    EXPECT_EQ(HelperRun::size(root + "/exact", HelperRun::maxStaged), HelperRun::maxStaged);
}

} // namespace merrowby
