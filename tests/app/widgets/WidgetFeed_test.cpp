#include "app/library/Library.h"
#include "app/library/LibraryGrants.h"
#include "app/runtime/RunningApp.h"
#include "app/widgets/WidgetFeed.h"
#include "core/surfaces/WidgetSnapshots.h"
#include "tests/app/library/LibraryOpsFixture.h"
#include "tests/core/async/TestLoop.h"
#include "tests/core/grants/HeldKeyring.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using namespace LibraryOps;
using namespace std::chrono_literals;

// A counter app whose card shows its count and, for one app, a meta value it doesn't show.
QByteArray counter(const QString& id)
{
    return document(id, QStringLiteral(R"("state": {"count": {"type": "number", "default": 0}},
        "actions": {"bump": {"steps": [{"increment": {"count": 1}}]}})"))
        .replace(R"({"text": "hello"})", R"({"text": "$count"})");
}

class WidgetFeedTest : public Fixture {
protected:
    WidgetFeedTest() : feed([this] { ++reloads; })
    {
        feed.flushDelay = 30ms;
        feed.now = [this] { return clock; };
    }

    QString folder() const { return temp.filePath(QStringLiteral("group/widgets")); }
    QStringList files() const
    {
        QStringList names = QDir(folder()).entryList(QDir::Files | QDir::Hidden);
        names.sort();
        return names;
    }
    std::optional<WidgetSnapshot> snapshot(const QString& id) const { return WidgetSnapshots::read(id, folder()); }
    void startFeed() { feed.start(*library, folder()); }

    WidgetFeed::Clock::time_point clock = WidgetFeed::Clock::time_point(1000h);
    int reloads = 0;
    WidgetFeed feed;
};

TEST_F(WidgetFeedTest, StartWritesTheOfferedAppsAndTheIndex)
{
    put(QStringLiteral("water"), counter(QStringLiteral("water")));
    put(QStringLiteral("steps"), counter(QStringLiteral("steps")));
    // Installed but never approved: it can't run, so no widget offers it.
    store.install(QStringLiteral("later"), counter(QStringLiteral("later")), {}, false);
    open().reload();
    startFeed();

    EXPECT_EQ(files(), QStringList({"index.json", "steps.json", "water.json"}));
    std::vector<WidgetSnapshots::Entry> index = WidgetSnapshots::index(folder());
    ASSERT_EQ(index.size(), 2u);
    EXPECT_EQ(index[0].name, QStringLiteral("App ") + index[0].id);
    ASSERT_TRUE(snapshot(QStringLiteral("water")));
    EXPECT_EQ(snapshot(QStringLiteral("water"))->roots.value(QStringLiteral("count")), JSONValue(0));
    EXPECT_EQ(reloads, 1);
}

TEST_F(WidgetFeedTest, AStartOverALockedKeyringKeepsTheLastPicturesUntilTheAppsLoad)
{
    put(QStringLiteral("water"), counter(QStringLiteral("water")));
    // What the widgets showed when the program last ended.
    open().reload();
    startFeed();
    library->app(QStringLiteral("water"))->state().set(QStringLiteral("count"), 3);
    library->app(QStringLiteral("water"))->state().flush();
    const auto shows = [&](int count) {
        const std::optional<WidgetSnapshot> shown = snapshot(QStringLiteral("water"));
        return shown && shown->roots.value(QStringLiteral("count")) == JSONValue(count);
    };
    ASSERT_TRUE(spinUntil([&] { return shows(3); }));
    const int before = reloads;

    // The next start, over a keyring whose unlock prompt is open.
    HeldKeyring keyring(*store.integrity.cachedKey());
    store = StoreFiles(store.root, keyring.integrity());
    open().reload();
    ASSERT_TRUE(library->grants().waitsForKeyring());
    WidgetFeed later([this] { ++reloads; });
    later.start(*library, folder());
    settle();
    EXPECT_EQ(files(), QStringList({"index.json", "water.json"}));
    EXPECT_EQ(WidgetSnapshots::index(folder()).size(), 1u);
    EXPECT_TRUE(shows(3));
    EXPECT_EQ(reloads, before);

    // Once the keyring answers the apps load with their approvals and the widgets are told.
    keyring.open();
    ASSERT_TRUE(spinUntil([&] { return !library->grants().waitsForKeyring() && reloads > before; }));
    EXPECT_EQ(files(), QStringList({"index.json", "water.json"}));
    EXPECT_EQ(WidgetSnapshots::index(folder()).size(), 1u);
    EXPECT_TRUE(shows(3));
}

TEST_F(WidgetFeedTest, ChangesAreCoalescedAndUnchangedSnapshotsNotWritten)
{
    put(QStringLiteral("water"), counter(QStringLiteral("water")));
    open().reload();
    startFeed();
    RunningApp& app = *library->app(QStringLiteral("water"));
    clock += 1h; // the next reload is not held back by the first

    app.state().set(QStringLiteral("count"), 1);
    app.state().set(QStringLiteral("count"), 2);
    EXPECT_EQ(feed.pending(), QSet<QString>({"water"}));
    ASSERT_TRUE(spinUntil([&] { return feed.pending().isEmpty(); }));
    EXPECT_EQ(snapshot(QStringLiteral("water"))->roots.value(QStringLiteral("count")), JSONValue(2));
    EXPECT_EQ(reloads, 2);

    // A change that leaves what the widget shows as it was (the file removed behind the feed's
    // back shows that it isn't written again): no write, no reload.
    QFile::remove(folder() + QStringLiteral("/water.json"));
    feed.markChanged(QStringLiteral("water"));
    ASSERT_TRUE(spinUntil([&] { return feed.pending().isEmpty(); }));
    EXPECT_FALSE(snapshot(QStringLiteral("water")));
    EXPECT_EQ(reloads, 2);
}

TEST_F(WidgetFeedTest, AnAppTurnedOffLeavesTheIndexAndItsFile)
{
    put(QStringLiteral("water"), counter(QStringLiteral("water")));
    put(QStringLiteral("steps"), counter(QStringLiteral("steps")));
    open().reload();
    startFeed();
    ASSERT_TRUE(snapshot(QStringLiteral("steps")));

    library->setDisabled({QStringLiteral("steps")});
    ASSERT_TRUE(spinUntil([&] { return WidgetSnapshots::index(folder()).size() == 1; }));
    EXPECT_EQ(WidgetSnapshots::index(folder()).front().id, u"water");
    EXPECT_EQ(files(), QStringList({"index.json", "water.json"}));

    // Its changes no longer write anything.
    RunningApp* steps = library->app(QStringLiteral("steps"));
    ASSERT_TRUE(steps);
    steps->state().set(QStringLiteral("count"), 5);
    settle();
    settle();
    EXPECT_FALSE(snapshot(QStringLiteral("steps")));
}

TEST_F(WidgetFeedTest, ReloadsAreSpaced)
{
    struct Step {
        std::chrono::seconds at; // since the first reload
        double spacing;
        int reloads;                             // reloads so far
        std::optional<std::chrono::seconds> due; // the delayed reload, since the first
    };
    const Step steps[] = {
        {0s, 60, 1, std::nullopt},
        // Within the minute: one delayed reload a minute after the last.
        {5s, 60, 1, 60s},
        // An urgent change brings it forward, an ordinary one doesn't push it back.
        {6s, 10, 1, 10s},
        {8s, 60, 1, 10s},
        // Past the spacing: at once, and nothing waits any more.
        {30s, 10, 2, std::nullopt},
        {35s, 60, 2, 90s},
    };
    const WidgetFeed::Clock::time_point start = clock;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at.count());
        clock = start + step.at;
        feed.reloadTimelines(step.spacing);
        EXPECT_EQ(reloads, step.reloads);
        if (step.due)
            EXPECT_EQ(feed.reloadDue(), start + *step.due);
        else
            EXPECT_FALSE(feed.reloadDue());
    }
}

TEST_F(WidgetFeedTest, AUserRunReloadsUrgentlyWhenItEnds)
{
    put(QStringLiteral("water"), counter(QStringLiteral("water")));
    open().reload();
    startFeed();
    RunningApp& app = *library->app(QStringLiteral("water"));
    ASSERT_EQ(reloads, 1);

    // 30 s after the last reload: too soon for an ordinary change, not for one the user made.
    clock += 30s;
    const RunningActions::Outcome outcome =
        TestLoop::wait(app.actions().runRequest(RunningActions::Request{QStringLiteral("bump"), {}, Origin::user()}));
    ASSERT_TRUE(outcome.ok) << qPrintable(outcome.message);
    // Written at the end of the run, without waiting for the flush.
    EXPECT_EQ(snapshot(QStringLiteral("water"))->roots.value(QStringLiteral("count")), JSONValue(1));
    EXPECT_TRUE(feed.pending().isEmpty());
    EXPECT_EQ(reloads, 2);

    // A run the user didn't start waits for the flush and the ordinary spacing.
    clock += 30s;
    ASSERT_TRUE(TestLoop::wait(app.actions().runRequest(RunningActions::Request{
                                   QStringLiteral("bump"), {}, Origin::source(QStringLiteral("x"))}))
                    .ok);
    EXPECT_EQ(snapshot(QStringLiteral("water"))->roots.value(QStringLiteral("count")), JSONValue(1));
    ASSERT_TRUE(spinUntil([&] { return feed.pending().isEmpty(); }));
    EXPECT_EQ(snapshot(QStringLiteral("water"))->roots.value(QStringLiteral("count")), JSONValue(2));
    EXPECT_EQ(reloads, 2);
    EXPECT_TRUE(feed.reloadDue());
}

TEST_F(WidgetFeedTest, AClickedAppsRewriteLeavesTheReloadToTheClicksEnd)
{
    put(QStringLiteral("water"), counter(QStringLiteral("water")));
    open().reload();
    startFeed();
    clock += 1h;
    feed.clicked().insert(QStringLiteral("water/bump"));
    library->app(QStringLiteral("water"))->state().set(QStringLiteral("count"), 3);
    ASSERT_TRUE(spinUntil([&] { return feed.pending().isEmpty(); }));
    EXPECT_EQ(snapshot(QStringLiteral("water"))->roots.value(QStringLiteral("count")), JSONValue(3));
    EXPECT_EQ(feed.clickedChanged(), QSet<QString>({"water/bump"}));
    EXPECT_EQ(reloads, 1);
}

} // namespace
} // namespace merrowby
