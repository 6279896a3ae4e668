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

} // namespace merrowby
