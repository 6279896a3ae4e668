// The hand-over arguments of a relaunch and the new instance's wait for the old one.

#include "core/shell/SystemAccessRelaunch.h"

#include <gtest/gtest.h>

#include <vector>

namespace merrowby {
namespace {

TEST(SystemAccessRelaunchTest, ArgumentsAreExactlyTheThree)
{
    EXPECT_EQ(Relaunch::arguments(4242), (QStringList{"-waitFor", "4242", "-systemAccess"}));
    EXPECT_TRUE(Relaunch::opensSystemAccess(Relaunch::arguments(1)));
    EXPECT_FALSE(Relaunch::opensSystemAccess({"--open", "merrowby://x"}));
    EXPECT_EQ(Relaunch::withoutHandOver({"-waitFor", "12", "-systemAccess"}), QStringList{});
    // What isn't a number stays an argument of its own.
    EXPECT_EQ(Relaunch::withoutHandOver({"-waitFor", "x", "--open", "a"}), (QStringList{"x", "--open", "a"}));
    EXPECT_EQ(Relaunch::withoutHandOver({"--open", "a", "-waitFor"}), (QStringList{"--open", "a"}));
}

TEST(SystemAccessRelaunchTest, TheWaitTargetIsAThirtyTwoBitDecimal)
{
    const struct {
        QStringList args;
        std::optional<std::int32_t> target;
    } cases[] = {
        {{"merrowby", "-waitFor", "123", "-systemAccess"}, 123},
        {{"-waitFor", "+77"}, 77},
        {{"-waitFor", "-5"}, -5},
        {{"-waitFor", "2147483647"}, 2147483647},
        {{"-waitFor", "-2147483648"}, std::numeric_limits<std::int32_t>::min()},
        {{"-waitFor", "2147483648"}, std::nullopt},
        {{"-waitFor", "99999999999999999999"}, std::nullopt},
        {{"-waitFor", "abc"}, std::nullopt},
        {{"-waitFor", "12a"}, std::nullopt},
        {{"-waitFor", " 12"}, std::nullopt},
        {{"-waitFor", "+"}, std::nullopt},
        {{"-waitFor", ""}, std::nullopt},
        {{"-waitFor", "٣"}, std::nullopt}, // a digit, but not an ASCII one
        {{"merrowby", "-waitFor"}, std::nullopt},
        {{"merrowby"}, std::nullopt},
        {{"-waitFor", "8", "-waitFor", "9"}, 8}, // only the first counts
        {{"-waitFor", "x", "-waitFor", "9"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.args.join(u' ')));
        EXPECT_EQ(Relaunch::waitTarget(c.args), c.target);
    }
}

TEST(SystemAccessRelaunchTest, WaitMakesAHundredChecksSleepingOnlyWhileTheProcessExists)
{
    const auto run = [](const QStringList& args, int existsFor) {
        std::vector<std::int32_t> checked;
        int sleeps = 0;
        Relaunch::waitFor(
            args,
            [&](std::int32_t pid) {
                checked.push_back(pid);
                return int(checked.size()) <= existsFor;
            },
            [&] { ++sleeps; });
        return std::pair{checked, sleeps};
    };
    // Gone after three checks: three sleeps, then the rest of the hundred at once.
    auto [checked, sleeps] = run({"-waitFor", "31"}, 3);
    EXPECT_EQ(checked.size(), 100u);
    EXPECT_EQ(checked.front(), 31);
    EXPECT_EQ(sleeps, 3);
    // Already gone: no sleep at all. Never gone: a sleep after every check, about ten seconds.
    EXPECT_EQ(run({"-waitFor", "31"}, 0).second, 0);
    EXPECT_EQ(run({"-waitFor", "31"}, 1000).second, 100);
    // Nothing to wait for: no check.
    EXPECT_TRUE(run({"-waitFor", "x"}, 1000).first.empty());
    EXPECT_TRUE(run({"-systemAccess"}, 1000).first.empty());
}

} // namespace
} // namespace merrowby
