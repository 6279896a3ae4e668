/*
 * Checks when an updater is created and when a found update brings the program forward, with a
 * fake in place of an update framework. A test shares one Made record with the factory from
 * framework(): Updates::start calls the factory, which notes its arguments there and returns a
 * FakeUpdater that counts its checks in the same record. The record therefore has to outlive the
 * updater.
 */
#include "app/launch/Updates.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

// The count sits behind a pointer because the test gives the updater away and reads the number
// from its own record.
struct FakeUpdater : Updates::Controller {
    int* checks;
    explicit FakeUpdater(int* checks) : checks(checks) {}
    void checkForUpdates() override { ++*checks; }
};

struct Made {
    int count = 0;
    bool startedAtOnce = false;
    Updates::Reminders* reminders = nullptr;
    int checks = 0;
};

Updates::Framework framework(Made& made)
{
    return [&made](bool startNow, Updates::Reminders& reminders) -> std::unique_ptr<Updates::Controller> {
        ++made.count;
        made.startedAtOnce = startNow;
        made.reminders = &reminders;
        return std::make_unique<FakeUpdater>(&made.checks);
    };
}

TEST(Updates, OnlyAConfiguredKeyStartsTheUpdater)
{
    // QVariant can convert 42 to a text, so that row shows that the stored type counts.
    const std::vector<std::pair<const char*, std::optional<QVariant>>> unconfigured{
        {"no key", std::nullopt},
        {"not a text", QVariant(42)},
        {"empty", QVariant(QString())},
        {"an unexpanded build setting", QVariant(QStringLiteral("$(UPDATE_PUBLIC_KEY)"))},
    };
    for (const auto& [what, key] : unconfigured) {
        // A fresh pair for each row, since an earlier start could affect a later one.
        Made made;
        Updates updates;
        updates.start(key, framework(made));
        EXPECT_EQ(updates.controller(), nullptr) << what;
        EXPECT_EQ(made.count, 0) << what;
    }
    Made made;
    Updates updates;
    updates.start(QVariant(QStringLiteral("pfYHmVtZ2iAGGOHW3x6dTzPZQ2tmP1nHAAAlPT1mKyg=")), framework(made));
    ASSERT_NE(updates.controller(), nullptr);
    EXPECT_TRUE(made.startedAtOnce);
    // The same object, not a copy: what the framework reports reaches the reminders that Updates
    // holds.
    EXPECT_EQ(made.reminders, &updates.reminders());
    // A second start makes no second updater.
    updates.start(QVariant(QStringLiteral("another")), framework(made));
    EXPECT_EQ(made.count, 1);
    updates.controller()->checkForUpdates();
    EXPECT_EQ(made.checks, 1);
}

TEST(Updates, TheRunningProgramStartsNone)
{
    // This build's installs name no key and Linux has no update framework.
    Updates updates;
    updates.start();
    EXPECT_EQ(updates.controller(), nullptr);
}

TEST(Updates, OnlyAScheduledCheckThatShowsItsUpdateBringsTheProgramForward)
{
    Updates::Reminders reminders;
    EXPECT_TRUE(reminders.supportsGentleScheduledUpdateReminders());
    int activated = 0;
    // No activate is set at this point, so the call has to cope with an empty callback.
    reminders.willShowUpdate(true, false); // nothing to bring forward yet
    reminders.activate = [&] { ++activated; };
    reminders.willShowUpdate(true, true);   // from the menu: already in front
    reminders.willShowUpdate(false, false); // the framework doesn't show it itself
    EXPECT_EQ(activated, 0);
    reminders.willShowUpdate(true, false);
    EXPECT_EQ(activated, 1);
}

} // namespace
} // namespace merrowby
