/*
 * Checks which Action a click leads to, given four window flags and the ages in seconds of the
 * last opening and the start of the last close. The first test passes the ages in as plain
 * numbers, so values on both sides of each limit can be tried without waiting. The second passes a
 * Timing and a chosen later moment, which also covers the step from clock readings to ages.
 */
#include "core/shell/MenuBarClick.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using namespace MenuBarClick;
using std::nullopt;

TEST(MenuBarClickTest, ActionFromStateAndTimings)
{
    struct Case {
        const char* name;
        bool shown, visible, key, closing;
        std::optional<double> opened, closeBegan;
        Action expected;
    };
    // The ages bracket both limits: a close that began 0.1 s ago still swallows the click and one
    // of 0.2 s doesn't, while an opening does so at 0.3 s and no longer at 0.4 s.
    const Case cases[] = {
        {"click right after the close began", false, false, false, false, nullopt, 0.1, Action::Ignore},
        {"click after the close finished", false, false, false, false, nullopt, 0.2, Action::Open},
        {"shown but its window hidden", true, false, false, false, 5, nullopt, Action::Reopen},
        {"just opened", true, true, true, false, 0.3, nullopt, Action::Ignore},
        {"settled, key", true, true, true, false, 0.4, nullopt, Action::Close},
        {"settled, not key", true, true, false, false, 0.4, nullopt, Action::Focus},
        {"closing", true, true, true, true, 0.1, 1.0, Action::OpenAfterClose},
        {"unknown opening", true, true, true, false, nullopt, nullopt, Action::Close},
        // An age from a clock that stepped back is no age at all.
        {"negative age", true, true, true, false, -3600, nullopt, Action::Close},
        {"negative close age", false, false, false, false, nullopt, -5, Action::Open},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(action(c.shown, c.visible, c.key, c.closing, c.opened, c.closeBegan), c.expected);
    }
    // A recent opening holds mayClose back unless the second argument is true; an unknown opening
    // never does.
    EXPECT_TRUE(mayClose(nullopt, false));
    EXPECT_TRUE(mayClose(0.1, true));
    EXPECT_FALSE(mayClose(0.1, false));
    EXPECT_TRUE(mayClose(0.4, false));
}

TEST(MenuBarClickTest, MonotonicTimings)
{
    const Clock::time_point t0 = Clock::now();
    Timing timing;
    timing.opened = t0;
    EXPECT_EQ(action(true, true, true, false, timing, t0 + std::chrono::milliseconds(300)), Action::Ignore);
    EXPECT_EQ(action(true, true, true, false, timing, t0 + std::chrono::milliseconds(500)), Action::Close);
    // The opening is 0.6 s old at the next check, so Ignore can come only from the close, then 0.1
    // s old.
    timing.closeBegan = t0 + std::chrono::milliseconds(500);
    EXPECT_EQ(action(false, false, false, false, timing, t0 + std::chrono::milliseconds(600)), Action::Ignore);
    EXPECT_EQ(Timing::secondsSince(nullopt, t0), nullopt);
}

} // namespace
} // namespace merrowby
