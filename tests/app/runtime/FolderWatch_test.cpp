/*
 * Drives FolderWatch with real changes in temporary folders and counts its callbacks, spinning the
 * event loop so that notices are read. The burst test also runs inotifywait on the folder, to
 * confirm that the changes reached the kernel. Waiting for an expected call has a generous limit
 * for slow machines; a fixed spell longer than the half-second burst then shows that no further
 * call follows.
 */
#include "app/runtime/FolderWatch.h"
#include "tests/app/server/TestHTTP.h"
#include "tests/core/async/TestLoop.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace merrowby {
namespace {

using TestHTTP::spinFor;
using TestHTTP::spinUntil;

// Creates the file, or empties an existing one. A failed assertion leaves only this helper, so the
// calling test goes on.
void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// inotifywait on the same folder, as a second reader of what the kernel reports.
struct Witness {
    QProcess process;
    explicit Witness(const QString& folder)
    {
        // Modifications aren't among the events asked for; a new file f7 comes out as "CREATE f7".
        process.start("inotifywait", {"-m", "-e", "create,delete,moved_from,moved_to,delete_self,move_self", "--format",
                                      "%e %f", folder});
        process.waitForStarted();
        // It says so once it watches.
        QByteArray said;
        // Changes made before the watch stands would go unreported, so construction waits for the
        // message, which may arrive in pieces.
        EXPECT_TRUE(spinUntil([&] {
            process.waitForReadyRead(0);
            said += process.readAllStandardError();
            return said.contains("Watches established");
        })) << "inotifywait didn't start: "
            << said.toStdString();
    }
    // What it has reported, once `enough` holds of it.
    QStringList lines(const std::function<bool(const QStringList&)>& enough)
    {
        // Output adds up in seen across calls, so the condition judges the whole history. If the
        // wait runs out, the lines so far are still returned and the caller's expectation decides.
        spinUntil([&] {
            process.waitForReadyRead(0);
            seen += QString::fromUtf8(process.readAllStandardOutput());
            return enough(seen.split('\n', Qt::SkipEmptyParts));
        });
        return seen.split('\n', Qt::SkipEmptyParts);
    }
    QString seen;
    ~Witness()
    {
        // With -m inotifywait doesn't exit after an event, so it has to be killed.
        process.kill();
        process.waitForFinished();
    }
};

TEST(FolderWatch, ABurstGivesOneCallAndAnEditInPlaceNone)
{
    TestLoop::ensureApp();
    QTemporaryDir dir;
    // Made before either watcher starts, so the CREATE lines stay at 50, for f0 to f49.
    touch(dir.filePath("kept.txt"));
    Witness witness(dir.path());
    int calls = 0;
    FolderWatch watch(dir.path(), [&] { ++calls; });
    ASSERT_TRUE(watch.isLive());

    for (int i = 0; i < 50; ++i)
        touch(dir.filePath(QString("f%1").arg(i)));
    ASSERT_TRUE(spinUntil([&] { return calls == 1; }, 30000));
    spinFor(800);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(witness.lines([](const QStringList& lines) { return lines.filter("CREATE").size() >= 50; })
                  .filter("CREATE")
                  .size(),
              50);

    QFile kept(dir.filePath("kept.txt"));
    ASSERT_TRUE(kept.open(QIODevice::Append));
    kept.write("x");
    kept.close();
    spinFor(800);
    EXPECT_EQ(calls, 1);

    // A rename within the folder and a removal are changes.
    ASSERT_TRUE(QFile::rename(dir.filePath("f1"), dir.filePath("g1")));
    // The kernel reports a rename as two events, moved_from and moved_to, yet they must give one
    // call.
    ASSERT_TRUE(spinUntil([&] { return calls == 2; }, 30000));
    ASSERT_TRUE(QFile::remove(dir.filePath("f2")));
    ASSERT_TRUE(spinUntil([&] { return calls == 3; }, 30000));
    EXPECT_TRUE(watch.isLive());
}

TEST(FolderWatch, TheFolderMovedOrDeletedCallsAtOnceAndLeavesItDead)
{
    TestLoop::ensureApp();
    QTemporaryDir root;
    for (const bool deleted : {true, false}) {
        const QString folder = root.filePath(deleted ? "deleted" : "moved");
        ASSERT_TRUE(QDir().mkpath(folder));
        int calls = 0;
        FolderWatch watch(folder, [&] { ++calls; });
        ASSERT_TRUE(watch.isLive());
        touch(folder + "/waiting");
        // Ensures a burst is already waiting when the folder goes; otherwise the check for a late
        // second call would prove nothing.
        ASSERT_TRUE(spinUntil([&] { return watch.isPending(); }, 30000));
        if (deleted)
            ASSERT_TRUE(QDir(folder).removeRecursively());
        else
            ASSERT_TRUE(QDir().rename(folder, folder + "-renamed"));
        // Well before the burst's half second, and the burst waiting is not called after.
        ASSERT_TRUE(spinUntil([&] { return calls == 1; }, 30000));
        EXPECT_FALSE(watch.isLive());
        spinFor(800);
        EXPECT_EQ(calls, 1);
        // A new folder at the same path must not revive the watch, so the count stays at 1.
        QDir().mkpath(folder);
        touch(folder + "/later");
        spinFor(700);
        EXPECT_EQ(calls, 1);
    }
    // A folder that isn't there gives a dead watch and no call.
    int calls = 0;
    FolderWatch missing(root.filePath("absent"), [&] { ++calls; });
    EXPECT_FALSE(missing.isLive());
    // The loop's last pass left this path as a regular file, which can't be watched as a folder
    // either.
    FolderWatch file(root.filePath("moved/later"), [&] { ++calls; });
    EXPECT_FALSE(file.isLive());
}

TEST(FolderWatch, ACancelledWatchCallsNothing)
{
    TestLoop::ensureApp();
    QTemporaryDir dir;
    int calls = 0;
    FolderWatch watch(dir.path(), [&] { ++calls; });
    touch(dir.filePath("a"));
    // Cancelled as soon as the notice is read, while its burst waits.
    ASSERT_TRUE(spinUntil([&] { return watch.isPending(); }));
    watch.cancel();
    spinFor(800);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(watch.isLive());
}

} // namespace
} // namespace merrowby
