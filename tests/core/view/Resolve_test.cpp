#include "core/view/Inspect.h"
#include "core/view/Resolve.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using namespace view;

const QDateTime at = QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc());

// A timeline that draws the whole second before `now` and asks for the one `step` seconds on.
View every(int step, const QString& name)
{
    return timeline(
        [step](const QDateTime& now) {
            const QDateTime draw = QDateTime::fromSecsSinceEpoch(now.toSecsSinceEpoch(), QTimeZone::utc());
            return ScheduleStep{draw, step > 0 ? std::optional(draw.addSecs(step)) : std::nullopt};
        },
        [name](const QDateTime& drawn) { return text(name + drawn.toString(" HH:mm:ss")); });
}

} // namespace

TEST(ResolveSchedule, DrawsTheScheduledDateAndKeepsTheEarliestNext)
{
    Resolver resolver(nullptr, at.addMSecs(600));
    const Element root = resolver.resolve(vstack({every(5, "a"), every(2, "b"), every(0, "c")}), Environment{});
    EXPECT_EQ(texts(root), (QStringList{"a 08:00:00", "b 08:00:00", "c 08:00:00"}));
    EXPECT_EQ(resolver.nextDate(), at.addSecs(2));
    EXPECT_FALSE(resolver.fastestCadence()); // schedules have no cadence of their own

    // A host whose per-second ticks lag the clock gives the schedules the clock.
    Resolver lagging(nullptr, at);
    lagging.setScheduleNow(at.addSecs(3));
    EXPECT_EQ(texts(lagging.resolve(every(1, "d"), Environment{})), QStringList{"d 08:00:03"});
    EXPECT_EQ(lagging.nextDate(), at.addSecs(4));

    Resolver done(nullptr, at);
    done.resolve(every(0, "e"), Environment{});
    EXPECT_FALSE(done.nextDate());
}

namespace {

// A builder that keeps what it built last while `same` says its inputs are unchanged, counting
// its builds.
View keeping(const std::shared_ptr<View>& last, bool same, int& builds, View inner)
{
    return build([last, same, &builds, inner](BuildScope& scope) {
        if (same && scope.mayKeep() && last->shared()) {
            scope.keepLast();
            return *last;
        }
        ++builds;
        *last = vstack({text("kept"), inner});
        return *last;
    });
}

} // namespace

TEST(ResolveKeeping, ABuilderKeepsItsSubtreeUntilStateAtOrAboveItChangesOrATimelineDrewIt)
{
    StateStore store;
    auto last = std::make_shared<View>();
    int builds = 0;
    int innerBuilds = 0;
    State<int> inner;
    const View counted = build([&innerBuilds, &inner](BuildScope& scope) {
        ++innerBuilds;
        inner = scope.state<int>(QStringLiteral("n"), 0);
        return text(QString::number(inner.get()));
    });
    const auto pass = [&](bool same, const View& content, Element* previous, bool keepingOn = true) {
        Resolver resolver(&store, at);
        resolver.setKeeping(keepingOn);
        store.beginPass();
        Element e = resolver.resolve(vstack({keeping(last, same, builds, content), text("beside")}),
                                     std::make_shared<const Environment>(), QStringLiteral("r"), previous);
        store.endPass();
        return e;
    };

    Element drawn = pass(true, counted, nullptr);
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(innerBuilds, 1);
    EXPECT_FALSE(drawn.children[0].kept);

    // Kept: the subtree moves over as it was, nothing in it built, its state still there.
    Element next = pass(true, counted, &drawn);
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(innerBuilds, 1);
    ASSERT_TRUE(next.children[0].kept);
    EXPECT_FALSE(next.children[1].kept);
    EXPECT_EQ(texts(next), QStringList({"kept", "0", "beside"}));

    // State set under it: built again from the view kept, with the state of now.
    inner.set(4);
    Element afterState = pass(true, counted, &next);
    EXPECT_FALSE(afterState.children[0].kept);
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(innerBuilds, 2);
    EXPECT_EQ(texts(afterState), QStringList({"kept", "4", "beside"}));

    // Kept again, the state it met is not dropped.
    Element again = pass(true, counted, &afterState);
    EXPECT_TRUE(again.children[0].kept);
    Element afterKeep = pass(false, counted, &again);
    EXPECT_EQ(texts(afterKeep), QStringList({"kept", "4", "beside"}));
    EXPECT_EQ(builds, 2);

    // With keeping off, or without the tree it replaces, it builds.
    EXPECT_FALSE(pass(true, counted, &afterKeep, false).children[0].kept);
    EXPECT_FALSE(pass(true, counted, nullptr).children[0].kept);

    // A subtree drawn by a timeline is never kept: its clock has to go on.
    const View ticking = timeline(Cadence::Minute, [](const QDateTime&) { return text("tick"); });
    *last = View();
    Element timed = pass(true, ticking, nullptr);
    Resolver resolver(&store, at);
    store.beginPass();
    Element later = resolver.resolve(vstack({keeping(last, true, builds, ticking), text("beside")}),
                                     std::make_shared<const Environment>(), QStringLiteral("r"), &timed);
    store.endPass();
    EXPECT_FALSE(later.children[0].kept);
    EXPECT_EQ(resolver.fastestCadence(), Cadence::Minute);
}

} // namespace merrowby
