#include "app/runtime/AppsFolderWatch.h"
#include "core/async/BootClock.h"
#include "tests/core/async/TestLoop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace merrowby {
namespace {

// Runs the event loop for a while, or until the condition holds.
bool spin(int milliseconds, const std::function<bool()>& until = {})
{
    return TestLoop::spinUntil(
        until ? until : [] { return false; }, milliseconds);
}

void makeFile(const QString& path, const QByteArray& bytes = "{}")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// The inotify descriptors this process holds open.
int inotifyDescriptors()
{
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot))
        if (QFileInfo(fds.filePath(fd)).symLinkTarget().contains(u"inotify"))
            ++count;
    return count;
}

// inotifywait watching the same folders: what the kernel itself reports of them, one
// "<folder>/ <EVENTS> <name>" line per event, for every kind of event.
class Oracle {
public:
    explicit Oracle(const QStringList& folders)
    {
        m_process.setProgram(QStringLiteral("inotifywait"));
        m_process.setArguments(QStringList{QStringLiteral("-m"), QStringLiteral("--format"), QStringLiteral("%w %e %f")}
                               + folders);
        m_process.start();
        const bool ready = spin(5000, [this] {
            m_process.waitForReadyRead(0);
            m_errors += m_process.readAllStandardError();
            return m_errors.contains("Watches established");
        });
        EXPECT_TRUE(ready) << "inotifywait didn't start: " << m_errors.toStdString();
    }
    ~Oracle()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

    // Every event seen so far.
    QStringList events()
    {
        m_process.waitForReadyRead(0);
        m_seen += QString::fromUtf8(m_process.readAllStandardOutput());
        return m_seen.split(u'\n', Qt::SkipEmptyParts);
    }
    // Waits until an event line containing every one of the words has come.
    bool saw(const QStringList& words)
    {
        return spin(30000, [&] {
            for (const QString& line : events()) {
                bool all = true;
                for (const QString& word : words)
                    all = all && line.contains(word);
                if (all)
                    return true;
            }
            return false;
        });
    }

private:
    QProcess m_process;
    QByteArray m_errors;
    QString m_seen;
};

class AppsFolderWatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestLoop::ensureApp();
        if (QStandardPaths::findExecutable(QStringLiteral("inotifywait")).isEmpty())
            GTEST_SKIP() << "inotifywait is not installed (Debian package inotify-tools)";
        ASSERT_TRUE(temp.isValid());
    }

    // Starts the watch on the store's two app folders, counting the calls.
    void startWatch()
    {
        watch = std::make_unique<AppsFolderWatch>();
        watch->start({apps, scratch}, [this] {
            ++calls;
            callTimes.push_back(BootClock::now());
        });
    }

    QTemporaryDir temp;
    const QString root = temp.filePath(QStringLiteral("store"));
    const QString apps = root + QStringLiteral("/apps");
    const QString scratch = root + QStringLiteral("/scratch");
    std::unique_ptr<AppsFolderWatch> watch;
    int calls = 0;
    std::vector<double> callTimes;
};

TEST_F(AppsFolderWatchTest, MakesMissingFoldersAndCoalescesABurstIntoOneCallHalfASecondAfterItsStart)
{
    ASSERT_FALSE(QFileInfo::exists(root));
    startWatch();
    ASSERT_TRUE(QFileInfo(apps).isDir());
    ASSERT_TRUE(QFileInfo(scratch).isDir());
    Oracle oracle({apps, scratch});

    // Three app folders, and a scratch app once the burst waits (its first notice read, and
    // nothing more: no time can have passed for the burst).
    const double first = BootClock::now();
    for (const char* id : {"one", "two", "three"})
        ASSERT_TRUE(QDir(apps).mkdir(QString::fromLatin1(id)));
    QCoreApplication::processEvents();
    ASSERT_TRUE(QDir(scratch).mkdir(QStringLiteral("sketch")));

    ASSERT_TRUE(spin(30000, [&] { return calls > 0; }));
    for (const char* id : {"one", "two", "three"})
        EXPECT_TRUE(oracle.saw({apps, QStringLiteral("CREATE,ISDIR"), QString::fromLatin1(id)}));
    EXPECT_TRUE(oracle.saw({scratch, QStringLiteral("CREATE,ISDIR"), QStringLiteral("sketch")}));
    // Never before half a second (later only as late as the machine is slow).
    EXPECT_GE(callTimes.front() - first, 0.49);
    spin(1200);
    EXPECT_EQ(calls, 1);

    // The next change after the call is a burst of its own.
    ASSERT_TRUE(QDir(apps).rmdir(QStringLiteral("two")));
    ASSERT_TRUE(spin(30000, [&] { return calls == 2; }));
    EXPECT_TRUE(oracle.saw({apps, QStringLiteral("DELETE,ISDIR"), QStringLiteral("two")}));
    spin(800);
    EXPECT_EQ(calls, 2);
}

// Each change on its own: whether the kernel reported it (the oracle) and whether the owner was
// told. Entries coming, going and renamed in a watched folder are changes; a file edited in
// place, there or in an app's own folder, is not.
TEST_F(AppsFolderWatchTest, EntriesComingGoingAndRenamedAreChangesEditsInsideAreNot)
{
    const QString outside = temp.filePath(QStringLiteral("outside"));
    QDir().mkpath(outside + QStringLiteral("/incoming"));
    QDir().mkpath(apps + QStringLiteral("/kept"));
    QDir().mkpath(apps + QStringLiteral("/leaving"));
    makeFile(apps + QStringLiteral("/kept/app.json"));
    makeFile(apps + QStringLiteral("/notes.txt"));
    QDir().mkpath(apps + QStringLiteral("/old"));

    struct Case {
        const char* name;
        std::function<void()> change;
        QStringList seen; // words of the oracle's line
        bool told;
    };
    const std::vector<Case> cases = {
        {"document edited inside an app folder",
         [&] { makeFile(apps + QStringLiteral("/kept/app.json"), "{\"name\":\"x\"}"); },
         {},
         false},
        {"file in the folder edited in place",
         [&] { makeFile(apps + QStringLiteral("/notes.txt"), "more"); },
         {apps, QStringLiteral("MODIFY"), QStringLiteral("notes.txt")},
         false},
        {"file added",
         [&] { makeFile(apps + QStringLiteral("/new.json")); },
         {apps, QStringLiteral("CREATE"), QStringLiteral("new.json")},
         true},
        {"app folder renamed",
         [&] { QDir(apps).rename(QStringLiteral("old"), QStringLiteral("renamed")); },
         {apps, QStringLiteral("MOVED_TO"), QStringLiteral("renamed")},
         true},
        {"app folder moved in",
         [&] { QDir().rename(outside + QStringLiteral("/incoming"), apps + QStringLiteral("/incoming")); },
         {apps, QStringLiteral("MOVED_TO"), QStringLiteral("incoming")},
         true},
        {"app folder moved out",
         [&] { QDir().rename(apps + QStringLiteral("/leaving"), outside + QStringLiteral("/leaving")); },
         {apps, QStringLiteral("MOVED_FROM"), QStringLiteral("leaving")},
         true},
        {"file removed",
         [&] { QFile::remove(apps + QStringLiteral("/new.json")); },
         {apps, QStringLiteral("DELETE"), QStringLiteral("new.json")},
         true},
    };

    startWatch();
    Oracle oracle({apps, scratch});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls = 0;
        const qsizetype before = oracle.events().size();
        c.change();
        if (!c.seen.isEmpty()) {
            EXPECT_TRUE(oracle.saw(c.seen));
        }
        if (c.told) {
            EXPECT_TRUE(spin(30000, [&] { return calls > 0; }));
        }
        spin(900);
        if (c.seen.isEmpty()) {
            EXPECT_EQ(oracle.events().size(), before) << oracle.events().join(u'\n').toStdString();
        }
        EXPECT_EQ(calls, c.told ? 1 : 0);
    }
}

TEST_F(AppsFolderWatchTest, AWatchedFolderRemovedOrRenamedIsAChangeAndStaysUnwatchedUntilTheNextStart)
{
    startWatch();
    {
        Oracle oracle({apps, scratch});
        ASSERT_TRUE(QDir(apps).removeRecursively());
        EXPECT_TRUE(oracle.saw({apps, QStringLiteral("DELETE_SELF")}));
        ASSERT_TRUE(spin(30000, [&] { return calls == 1; }));

        ASSERT_TRUE(QDir().rename(scratch, root + QStringLiteral("/scratch-old")));
        EXPECT_TRUE(oracle.saw({scratch, QStringLiteral("MOVE_SELF")}));
        ASSERT_TRUE(spin(30000, [&] { return calls == 2; }));
    }

    // The new folders are not the watched ones.
    ASSERT_TRUE(QDir().mkpath(apps + QStringLiteral("/later")));
    ASSERT_TRUE(QDir().mkpath(scratch + QStringLiteral("/later")));
    spin(900);
    EXPECT_EQ(calls, 2);

    // The next start watches the folders anew.
    startWatch();
    ASSERT_TRUE(QDir(apps).mkdir(QStringLiteral("again")));
    ASSERT_TRUE(spin(30000, [&] { return calls == 3; }));
}

TEST_F(AppsFolderWatchTest, AStoppedOrDestroyedWatchNeverCallsBack)
{
    // Stopped while a burst waits, then changed again.
    startWatch();
    Oracle oracle({apps, scratch});
    // The notice read, and nothing more: no time can have passed for the burst.
    ASSERT_TRUE(QDir(apps).mkdir(QStringLiteral("one")));
    QCoreApplication::processEvents();
    watch->stop();
    ASSERT_TRUE(oracle.saw({apps, QStringLiteral("CREATE,ISDIR"), QStringLiteral("one")}));
    ASSERT_TRUE(QDir(apps).mkdir(QStringLiteral("two")));
    ASSERT_TRUE(oracle.saw({apps, QStringLiteral("CREATE,ISDIR"), QStringLiteral("two")}));
    spin(1200);
    EXPECT_EQ(calls, 0);

    // Destroyed while a burst waits.
    startWatch();
    ASSERT_TRUE(QDir(scratch).mkdir(QStringLiteral("sketch")));
    QCoreApplication::processEvents();
    watch.reset();
    ASSERT_TRUE(oracle.saw({scratch, QStringLiteral("CREATE,ISDIR"), QStringLiteral("sketch")}));
    ASSERT_TRUE(QDir(scratch).mkdir(QStringLiteral("sketch2")));
    spin(1200);
    EXPECT_EQ(calls, 0);
}

// The library loads the store again from the call and re-arms the watch there.
TEST_F(AppsFolderWatchTest, AnOwnerThatStartsAgainFromItsCallKeepsBeingTold)
{
    watch = std::make_unique<AppsFolderWatch>();
    std::function<void()> reload = [&] {
        ++calls;
        watch->start({apps, scratch}, reload);
    };
    watch->start({apps, scratch}, reload);
    ASSERT_TRUE(QDir(apps).mkdir(QStringLiteral("one")));
    ASSERT_TRUE(spin(30000, [&] { return calls == 1; }));
    ASSERT_TRUE(QDir(scratch).mkdir(QStringLiteral("two")));
    ASSERT_TRUE(spin(30000, [&] { return calls == 2; }));

    // Dropped from inside its own call: nothing more comes.
    watch->start({apps, scratch}, [&] {
        ++calls;
        watch.reset();
    });
    ASSERT_TRUE(QDir(apps).mkdir(QStringLiteral("three")));
    ASSERT_TRUE(spin(30000, [&] { return calls == 3; }));
    EXPECT_EQ(watch, nullptr);
}

TEST_F(AppsFolderWatchTest, StartingAgainReplacesTheWatchAndClosesTheEarlierDescriptors)
{
    const int before = inotifyDescriptors();
    int firstCalls = 0;
    AppsFolderWatch watch;
    watch.start({apps, scratch}, [&] { ++firstCalls; });
    EXPECT_EQ(inotifyDescriptors(), before + 2);
    watch.start({apps, scratch}, [&] { ++calls; });
    EXPECT_EQ(inotifyDescriptors(), before + 2);

    ASSERT_TRUE(QDir(apps).mkdir(QStringLiteral("one")));
    ASSERT_TRUE(spin(30000, [&] { return calls == 1; }));
    spin(700);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(firstCalls, 0);

    watch.stop();
    EXPECT_EQ(inotifyDescriptors(), before);
}

TEST_F(AppsFolderWatchTest, AFolderThatCantBeMadeIsLeftUnwatchedAndTheOthersStillAre)
{
    QDir().mkpath(root);
    const QString blocker = root + QStringLiteral("/file");
    makeFile(blocker);
    const int before = inotifyDescriptors();
    watch = std::make_unique<AppsFolderWatch>();
    watch->start({blocker + QStringLiteral("/apps"), scratch}, [this] { ++calls; });
    EXPECT_EQ(inotifyDescriptors(), before + 1);
    ASSERT_TRUE(QDir(scratch).mkdir(QStringLiteral("sketch")));
    ASSERT_TRUE(spin(30000, [&] { return calls == 1; }));
}

} // namespace
} // namespace merrowby
