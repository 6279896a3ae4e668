#include "core/shell/RecordingIndicator.h"
#include "core/view/Inspect.h"
#include "core/view/View.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

struct FakeRecorders : RecordingSources {
    RecordingMap mic, scr;
    Observers<> changed;
    QStringList calls;

    RecordingMap microphone() const override { return mic; }
    RecordingMap screen() const override { return scr; }
    Subscription subscribe(std::function<void()> handler) override { return changed.add(std::move(handler)); }
    void stopScreen(const QString& app, const QString& reason) override
    {
        calls << "screen " + app + " " + reason;
        // The app leaves the map before the handlers are told, so a handler that reads the map
        // sees the state after the stop.
        scr.remove(app);
        changed.notify();
    }
    void cancelMicrophone(const QString& app) override
    {
        calls << "mic " + app;
        mic.remove(app);
        changed.notify();
    }
};

struct FakeTray : TrayHost {
    // Empty both before the first show and after a removal; the counters tell the two apart.
    std::optional<TrayItem> shown;
    int shows = 0, removals = 0;
    void show(const TrayItem& item) override
    {
        shown = item;
        ++shows;
    }
    void remove() override
    {
        shown.reset();
        ++removals;
    }
};

class RecordingIndicatorTest : public ::testing::Test {
protected:
    std::optional<QString> nameOf(const QString& id)
    {
        if (id == "zz")
            return QStringLiteral("Alpha <b>& Co</b>_notes");
        if (id == "aa")
            return QStringLiteral("Zulu");
        return std::nullopt;
    }
    void runDeferred()
    {
        // The queue is moved out and emptied before anything runs, so a callback that defers again
        // lands in the next round instead of growing the vector being looped over.
        auto run = std::move(deferred);
        deferred.clear();
        for (auto& f : run)
            f();
    }

    FakeRecorders recorders;
    FakeTray tray;
    std::vector<std::function<void()>> deferred;
    // Declared after the recorders, the tray and the queue: members are destroyed in reverse
    // order, so the indicator goes first, while what it refers to still exists.
    RecordingIndicator indicator{recorders, tray, [this](const QString& id) { return nameOf(id); },
                                 [this](std::function<void()> f) { deferred.push_back(std::move(f)); }};
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'000'000);
};

TEST_F(RecordingIndicatorTest, ItemNamesAppsByIdOrderAndEscapesTheirNames)
{
    indicator.watch();
    EXPECT_FALSE(tray.shown);

    recorders.scr = {{"zz", t0}};
    recorders.mic = {{"zz", t0}, {"aa", t0}, {"gone", t0}};
    recorders.changed.notify();
    recorders.changed.notify(); // one refresh for both changes
    ASSERT_EQ(deferred.size(), 1u);
    runDeferred();
    ASSERT_TRUE(tray.shown);
    EXPECT_EQ(tray.shown->symbol, "record.circle.fill");
    EXPECT_EQ(tray.shown->accessibleName, "Recording");
    // "zz" records both ways but is named once. The order follows the ids aa, gone, zz; by name,
    // Alpha would come first. "gone" has no name and appears as its id.
    EXPECT_EQ(tray.shown->tooltip, "Recording: Zulu, gone, Alpha &lt;b&gt;&amp; Co&lt;/b&gt;_notes");
    // Screen entries come before microphone ones, so "zz" has two. Here the underscore is doubled
    // and the angle brackets stay as they are, the reverse of the tooltip.
    EXPECT_EQ(tray.shown->menu, (std::vector<TrayItem::Entry>{
                                    {"Stop Screen Recording in Alpha <b>& Co</b>__notes", "zz", true},
                                    {"Stop Recording in Zulu", "aa", false},
                                    {"Stop Recording in gone", "gone", false},
                                    {"Stop Recording in Alpha <b>& Co</b>__notes", "zz", false},
                                }));

    indicator.choose(0); // the screen recording is finished and kept
    // The refresh queued by the first choice hasn't run, so index 1 still means Zulu in the menu
    // as shown; in a rebuilt menu it would be "gone".
    indicator.choose(1); // the microphone recording is discarded
    // Past the last of the four entries: no call is logged.
    indicator.choose(9);
    EXPECT_EQ(recorders.calls, (QStringList{"screen zz menu", "mic aa"}));
    runDeferred();
    EXPECT_EQ(tray.shown->menu.size(), 2u);

    recorders.mic.clear();
    recorders.changed.notify();
    runDeferred();
    EXPECT_FALSE(tray.shown);
    EXPECT_FALSE(indicator.item());
    EXPECT_EQ(tray.removals, 1);

    recorders.scr = {{"aa", t0}};
    recorders.changed.notify();
    runDeferred();
    EXPECT_EQ(tray.shown->tooltip, "Recording: Zulu");
}

TEST(RecordingIndicatorNames, DocumentNameElseId)
{
    const JSONValue named = *JSONValue::parse(QByteArray(R"({"name": "Tea"})"));
    const JSONValue numbered = *JSONValue::parse(QByteArray(R"({"name": 3})"));
    EXPECT_EQ(RecordingIndicator::displayName("tea", &named), "Tea");
    // A name that isn't text counts as no name: 3 doesn't become "3".
    EXPECT_EQ(RecordingIndicator::displayName("tea", &numbered), "tea");
    EXPECT_EQ(RecordingIndicator::displayName("tea", nullptr), "tea");
}

TEST(RecordingPillTest, CountsUpAndTellsScreenFromMicrophone)
{
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1'000'000);
    // A start still ahead counts as zero. 754 is 12 * 60 + 34, and 3723 is 3600 + 2 * 60 + 3;
    // minutes are padded to two digits only once there are hours.
    const struct {
        qint64 seconds;
        const char* text;
    } cases[] = {{-5, "0:00"}, {5, "0:05"}, {754, "12:34"}, {3723, "1:02:03"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(RecordingPill::elapsedText(start, start.addSecs(c.seconds)), c.text);
    }
    EXPECT_EQ((RecordingPill{start, true}.helpText()), "Recording the screen");
    EXPECT_EQ((RecordingPill{start, false}.helpText()), "Recording from the microphone");
    view::Inspector pill(RecordingPill{start, true}.body(), {}, start.addSecs(65));
    EXPECT_EQ(pill.texts(), (QStringList{"Recording", "1:05"}));
}

} // namespace
} // namespace merrowby
