// The desktop's applications: entries started by their arguments, so a `$(…)` in them stays
// text; the question for entries outside the application folders; the failure alerts.

#include "app/system/DesktopAppList.h"
#include "tests/app/TestGui.h"
#include "tests/core/async/TestLoop.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

// Keeps what a test launches inside a temporary home: put() writes a desktop entry there, launch()
// runs the list's task to its end, and its two callbacks record the questions in asked and the
// failures in alerts. The tests then compare those vectors, or look for files the started program
// leaves. The search path still names the machine's /usr/bin and /bin, so an entry can start a
// real program such as touch.
class DesktopAppListTest : public ::testing::Test {
protected:
    // Declared before applications and list because members are initialised in declaration order
    // and both take its path. It is also destroyed after them, which removes the folder last.
    QTemporaryDir root;
    QString applications = root.path() + "/data/applications";
    DesktopAppList list{DesktopApps::Environment{.home = root.path(),
                                                 .dataHome = root.path() + "/data",
                                                 .dataDirs = root.path() + "/system",
                                                 .desktops = {},
                                                 .searchPath = {"/usr/bin", "/bin"},
                                                 .locale = "C"}};
    std::vector<std::pair<QString, QString>> alerts;
    std::vector<QString> asked;
    // The reply to the question; it stays no unless a test sets it, so a question nobody expected
    // starts nothing.
    bool answer = false;

    // Writes the exec text into the entry as it is, so the caller supplies any quoting, even a
    // broken one. The path comes back as given, with its ".." steps, which the test of entries
    // outside the folders relies on.
    QString put(const QString& path, const QString& name, const QString& exec)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n").toUtf8());
        return path;
    }
    void launch(const QString& path)
    {
        // The task ending doesn't mean the started program has done its work, so a test that looks
        // for its files goes through appears().
        TestLoop::wait(list.launch(
                           path,
                           [this](QString title, QString, QString) -> QCoro::Task<bool> {
                               // Noted before the answer, so a refused entry is in the list too.
                               asked.push_back(title);
                               co_return answer;
                           },
                           [this](QString message, QString detail) { alerts.emplace_back(message, detail); }),
                       10000);
    }
    // The started program runs by itself; this waits a bounded while for what it leaves.
    static bool appears(const QString& path)
    {
        QDeadlineTimer deadline(10000);
        while (!QFileInfo::exists(path) && !deadline.hasExpired())
            QThread::msleep(20);
        // Looks once more after the loop, so a file that arrives just as the time runs out still
        // counts.
        return QFileInfo::exists(path);
    }
};

TEST_F(DesktopAppListTest, StartsAnInstalledEntryByItsArgumentsWithoutAShell)
{
    const QString out = root.path() + "/out";
    QDir().mkpath(out);
    // Through a shell this would also make "b"; by arguments it makes "a$(touch" and "b)".
    const QString entry =
        put(applications + "/maker.desktop", "Maker", "/usr/bin/touch " + out + "/a$(touch " + out + "/b) %U");
    launch(entry);
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(alerts.empty());
    // touch makes its files in argument order, and "b)" is the last one; once it is there,
    // "a$(touch" can be checked without waiting. %U adds no argument, as no addresses are passed.
    EXPECT_TRUE(appears(out + "/b)"));
    EXPECT_TRUE(QFileInfo::exists(out + "/a$(touch"));
    EXPECT_FALSE(QFileInfo::exists(out + "/b"));
}

TEST_F(DesktopAppListTest, AnEntryOutsideTheFoldersStartsOnlyAfterYes)
{
    const QString made = root.path() + "/made";
    const QString dropped = put(root.path() + "/Downloads/dropped.desktop", "Dropped", "/usr/bin/touch " + made);
    // The text of this path begins with the applications folder, but its two ".." steps climb from
    // data/applications to the root, so it names the same Downloads folder as the first entry.
    // Comparing the beginnings of paths would take it for an installed one.
    const QString sneaky = put(applications + "/../../Downloads/sneaky.desktop", "Sneaky", "/usr/bin/touch " + made);
    for (const QString& entry : {dropped, sneaky}) {
        answer = false;
        launch(entry);
        // A file that must not appear can't be waited for, so this gives a wrongly started touch
        // time to make it.
        QThread::msleep(200);
        EXPECT_FALSE(QFileInfo::exists(made)) << entry.toStdString();
    }
    EXPECT_EQ(asked, std::vector<QString>({"Open Dropped?", "Open Sneaky?"}));
    answer = true;
    launch(dropped);
    EXPECT_TRUE(appears(made));
    EXPECT_TRUE(alerts.empty());
}

TEST_F(DesktopAppListTest, FailuresSayCouldntOpenWithTheReason)
{
    // Never written, so there is no Name to read and the alert uses the file name without its
    // ending.
    const QString gone = applications + "/gone-app.desktop";
    const QString broken = put(applications + "/broken.desktop", "Broken", "tool \"unclosed");
    const QString missing = put(applications + "/missing.desktop", "Missing", "/nonexistent/program --x");
    for (const QString& entry : {gone, broken, missing})
        launch(entry);
    // Stops the test here if an alert is lacking, since the lines below index all three.
    ASSERT_EQ(alerts.size(), 3u);
    EXPECT_EQ(alerts[0].first, "Couldn't open gone-app");
    EXPECT_EQ(alerts[0].second, "The application isn't installed any more.");
    EXPECT_EQ(alerts[1].first, "Couldn't open Broken");
    EXPECT_EQ(alerts[1].second, "It can't be started: its Exec line has an unclosed quote.");
    EXPECT_EQ(alerts[2].first, "Couldn't open Missing");
    // The wording of this reason isn't fixed, just that there is one.
    EXPECT_FALSE(alerts[2].second.isEmpty());
}

TEST_F(DesktopAppListTest, PrepareReadsTheFolderFieldCodesAndPlace)
{
    const QString entry = applications + "/viewer.desktop";
    QDir().mkpath(applications);
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nType=Application\nName=Viewer\nName[de]=Betrachter\nIcon=viewer\n"
               "Path=/tmp\nExec=viewer %i --title %c --from %k %F\n");
    // The file object lives until the end of the test, so without closing it here the text could
    // still be in its buffer when prepare() reads the entry.
    file.close();
    const Result<DesktopAppList::Start> start = list.prepare(entry);
    ASSERT_TRUE(start.ok()) << start.error().toStdString();
    // %i grows into two arguments, "--icon" and the Icon value; %c gives the name and %k the
    // entry's own path, while %F vanishes because no files are passed. The name is "Viewer" and
    // not "Betrachter" because the fixture's locale is "C".
    EXPECT_EQ(start->arguments, QStringList({"viewer", "--icon", "viewer", "--title", "Viewer", "--from", entry}));
    EXPECT_EQ(start->folder, "/tmp");
    EXPECT_EQ(start->name, "Viewer");
    EXPECT_FALSE(start->outside);
    EXPECT_TRUE(list.prepare(root.path() + "/system/applications/x.desktop").error().contains("isn't installed"));
}

TEST_F(DesktopAppListTest, RunningFollowsWindowsAndChangesOnlyWhenTheSetDoes)
{
    std::vector<Activity::App> windows = {{"Firefox", "Navigator"}};
    std::function<void()> changed;
    int reads = 0;
    DesktopAppList watched(DesktopApps::Environment{.home = root.path(), .dataHome = root.path() + "/data"},
                           {[&] {
                                ++reads;
                                // Hands out a copy of windows as it is at that moment; the vector
                                // is captured by reference, so later additions and removals show
                                // at the next read.
                                return std::optional(windows);
                            },
                            [&changed](std::function<void()> follow) { changed = std::move(follow); }});
    QSignalSpy spy(&watched, &DesktopAppList::runningChanged);
    EXPECT_TRUE(watched.running().isEmpty());
    watched.startWatching();
    // A second start neither reads the windows again nor notifies again: reads and the signal
    // count both stay at 1.
    watched.startWatching();
    EXPECT_EQ(reads, 1);
    // One window gives two identifiers, as both of its names count, in lower case.
    EXPECT_EQ(watched.running(), QSet<QString>({"firefox", "navigator"}));
    EXPECT_EQ(spy.count(), 1);
    ASSERT_TRUE(changed);
    // A burst of window changes that leaves the same applications notifies nobody; each change is
    // read on the next turn of the event loop.
    changed();
    changed();
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 1);
    windows.push_back({"Gimp", "gimp"});
    changed();
    // Still 1, because the change is just queued until the event loop turns.
    EXPECT_EQ(spy.count(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 2);
    windows.pop_back();
    changed();
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 3);

    // Entries are tied to windows by StartupWMClass, else by their file name, case ignored.
    QDir().mkpath(applications);
    const auto write = [](const QString& path, const QByteArray& more) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nName=X\nExec=x\n" + more);
    };
    const QString browser = applications + "/browser.desktop";
    write(browser, "StartupWMClass=Firefox\n");
    const QString navigator = applications + "/Navigator.desktop";
    write(navigator, "");
    const QString gimp = applications + "/gimp.desktop";
    write(gimp, "");
    // StartupWMClass wins over the file name, so this is "firefox" and not "browser".
    EXPECT_EQ(watched.bundleID(browser), "firefox");
    EXPECT_EQ(watched.bundleID(navigator), "navigator");
    EXPECT_TRUE(watched.isRunning(browser));
    EXPECT_TRUE(watched.isRunning(navigator));
    // Its window was taken out of the list above, and that change has been read.
    EXPECT_FALSE(watched.isRunning(gimp));
    // A plain folder has no identifier, and is not looked at again: the answer stays.
    const QString folder = applications + "/folder.desktop";
    QDir().mkpath(folder);
    EXPECT_EQ(watched.bundleID(folder), std::nullopt);
    // Puts a real entry at the same path; an identifier read afresh would now be "folder", so the
    // empty answer below shows that the first one was kept.
    QDir(folder).removeRecursively();
    write(folder, "");
    EXPECT_EQ(watched.bundleID(folder), std::nullopt);
    // Without a desktop to read, nothing runs.
    DesktopAppList blind(DesktopApps::Environment{.home = root.path()});
    blind.startWatching();
    EXPECT_TRUE(blind.running().isEmpty());
}

TEST_F(DesktopAppListTest, IconsAreCachedByPath)
{
    const QString picture = root.path() + "/icon.png";
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture));
    const DesktopApps::App app{applications + "/a.desktop", "A", picture};
    const QIcon first = list.icon(app);
    EXPECT_FALSE(first.isNull());
    // With the picture gone, the same cache key below can come from the kept icon but not from a
    // second load.
    QFile::remove(picture);
    EXPECT_EQ(list.icon(app).cacheKey(), first.cacheKey());
    // A picture that doesn't exist must not break the call; what icon comes back is left open.
    EXPECT_NO_FATAL_FAILURE(list.icon({applications + "/b.desktop", "B", root.path() + "/none.png"}));
}

} // namespace
} // namespace merrowby
