// Reading and asking for the privacy accesses over a desktop of the test's own: which accesses
// are missing, when the prompt shows and when the settings open instead, and the remembered
// Screen Recording flag.

#include "core/shell/SystemAccessRequests.h"
#include "tests/core/async/TestLoop.h"

#include <gtest/gtest.h>

#include <map>

namespace merrowby {
namespace {

using Accesses = std::vector<SystemAccess>;

// Statuses set by the test; asks and opened settings recorded. An ask answers as the person
// would: allowed when `answer` says so.
struct FakeDesktop {
    std::map<SystemAccess, AccessStatus> statuses;
    AccessStatus answer = AccessStatus::Allowed;
    Accesses asked, opened, read;
    bool asked_screen = false;
    int shownFile = 0;

    SystemAccessWindow::Desktop desktop()
    {
        SystemAccessWindow::Desktop d;
        d.status = [this](SystemAccess access) -> QCoro::Task<AccessStatus> {
            read.push_back(access);
            const auto found = statuses.find(access);
            co_return found == statuses.end() ? AccessStatus::Allowed : found->second;
        };
        d.ask = [this](SystemAccess access) -> QCoro::Task<void> {
            asked.push_back(access);
            statuses[access] = answer;
            co_return;
        };
        d.openSettingsPane = [this](SystemAccess access) { opened.push_back(access); };
        d.showProgramFile = [this] { ++shownFile; };
        d.askedScreenRecording = [this] { return asked_screen; };
        d.markAskedScreenRecording = [this] { asked_screen = true; };
        return d;
    }
};

TEST(SystemAccessRequestsTest, MissingKeepsWhatIsntAllowedInTheGivenOrder)
{
    FakeDesktop fake;
    fake.statuses = {{SystemAccess::Camera, AccessStatus::Allowed},
                     {SystemAccess::ScreenRecording, AccessStatus::Denied},
                     {SystemAccess::Location, AccessStatus::NotAsked}};
    EXPECT_EQ(TestLoop::wait(
                  SystemAccessWindow::missing(fake.desktop(), {SystemAccess::Camera, SystemAccess::ScreenRecording})),
              Accesses{SystemAccess::ScreenRecording});
    // Both "off" and never asked count as missing.
    EXPECT_EQ(TestLoop::wait(SystemAccessWindow::missing(
                  fake.desktop(), {SystemAccess::Location, SystemAccess::Camera, SystemAccess::ScreenRecording})),
              (Accesses{SystemAccess::Location, SystemAccess::ScreenRecording}));
    EXPECT_EQ(TestLoop::wait(SystemAccessWindow::missing(fake.desktop(), {})), Accesses{});
    // A desktop that reads nothing gates nothing.
    EXPECT_EQ(TestLoop::wait(SystemAccessWindow::missing(SystemAccessWindow::Desktop{}, {SystemAccess::Camera})),
              Accesses{});
}

// Never asked: the prompt, and no settings; decided: the settings, and no prompt. The prompt
// alone does nothing where the person decided, and never for notifications.
TEST(SystemAccessRequestsTest, RequestPromptsWhenNeverAskedElseOpensTheSettings)
{
    const struct {
        SystemAccess access;
        AccessStatus status;
        bool requestAsks;
        bool promptAsks;
    } cases[] = {
        {SystemAccess::Location, AccessStatus::NotAsked, true, true},
        {SystemAccess::Location, AccessStatus::Denied, false, false},
        {SystemAccess::Camera, AccessStatus::NotAsked, true, true},
        {SystemAccess::Bluetooth, AccessStatus::Denied, false, false},
        {SystemAccess::Notifications, AccessStatus::NotAsked, true, false},
        {SystemAccess::Notifications, AccessStatus::Denied, false, false},
        {SystemAccess::Reminders, AccessStatus::NotAsked, true, true},
        {SystemAccess::Microphone, AccessStatus::Allowed, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(SystemAccesses::rawValue(c.access) + u' ' + QString::number(int(c.status))));
        FakeDesktop requested;
        requested.statuses[c.access] = c.status;
        TestLoop::wait(SystemAccessWindow::request(requested.desktop(), c.access));
        EXPECT_EQ(requested.asked, c.requestAsks ? Accesses{c.access} : Accesses{});
        // Its callers ask only for what isn't allowed; what is opens its settings all the same.
        EXPECT_EQ(requested.opened, c.requestAsks ? Accesses{} : Accesses{c.access});

        FakeDesktop prompted;
        prompted.statuses[c.access] = c.status;
        TestLoop::wait(SystemAccessWindow::prompt(prompted.desktop(), c.access));
        EXPECT_EQ(prompted.asked, c.promptAsks ? Accesses{c.access} : Accesses{});
        EXPECT_TRUE(prompted.opened.empty());
        EXPECT_FALSE(prompted.asked_screen);
    }
}

// The system prompts for Screen Recording once: the first request prompts and sets the flag; a
// later one, still not allowed, opens its settings and shows the program's file to add by hand.
TEST(SystemAccessRequestsTest, ScreenRecordingPromptsOnceThenNeedsAddingByHand)
{
    FakeDesktop fake;
    fake.statuses[SystemAccess::ScreenRecording] = AccessStatus::Denied;
    fake.answer = AccessStatus::Denied;
    TestLoop::wait(SystemAccessWindow::request(fake.desktop(), SystemAccess::ScreenRecording));
    EXPECT_TRUE(fake.asked_screen);
    EXPECT_EQ(fake.asked, Accesses{SystemAccess::ScreenRecording});
    EXPECT_TRUE(fake.opened.empty());
    EXPECT_EQ(fake.shownFile, 0);

    TestLoop::wait(SystemAccessWindow::request(fake.desktop(), SystemAccess::ScreenRecording));
    EXPECT_EQ(fake.asked, Accesses{SystemAccess::ScreenRecording}); // no second prompt
    EXPECT_EQ(fake.opened, Accesses{SystemAccess::ScreenRecording});
    EXPECT_EQ(fake.shownFile, 1);

    // Asked before but allowed by now: nothing to add.
    fake.statuses[SystemAccess::ScreenRecording] = AccessStatus::Allowed;
    TestLoop::wait(SystemAccessWindow::request(fake.desktop(), SystemAccess::ScreenRecording));
    EXPECT_EQ(fake.opened.size(), 1u);
    // The prompt alone never shows for it, nor touches the flag.
    FakeDesktop fresh;
    fresh.statuses[SystemAccess::ScreenRecording] = AccessStatus::Denied;
    TestLoop::wait(SystemAccessWindow::prompt(fresh.desktop(), SystemAccess::ScreenRecording));
    EXPECT_TRUE(fresh.asked.empty());
    EXPECT_FALSE(fresh.asked_screen);
}

TEST(SystemAccessRequestsTest, AskForMissingAsksInTurnThenShowsTheAppsWindow)
{
    FakeDesktop fake;
    fake.statuses = {{SystemAccess::Camera, AccessStatus::NotAsked},
                     {SystemAccess::Location, AccessStatus::Denied},
                     {SystemAccess::Notifications, AccessStatus::Allowed}};
    std::vector<std::optional<QString>> shown;
    const auto show = [&shown](std::optional<QString> name) { shown.push_back(name); };
    const auto doc = [](const char* json) { return *JSONValue::parse(QByteArray(json)); };

    TestLoop::wait(SystemAccessWindow::askForMissing(
        fake.desktop(), {SystemAccess::Notifications, SystemAccess::Location, SystemAccess::Camera},
        doc(R"({"name": "Tea Timer"})"), show));
    EXPECT_EQ(fake.opened, Accesses{SystemAccess::Location});
    EXPECT_EQ(fake.asked, Accesses{SystemAccess::Camera});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], QStringLiteral("Tea Timer"));

    // A document without a text name opens the all-apps form.
    TestLoop::wait(
        SystemAccessWindow::askForMissing(fake.desktop(), {SystemAccess::Location}, doc(R"({"name": 3})"), show));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], std::nullopt);

    // All allowed by the time it runs: no window, no prompt, no settings.
    FakeDesktop allowed;
    TestLoop::wait(SystemAccessWindow::askForMissing(allowed.desktop(), {SystemAccess::Camera, SystemAccess::Location},
                                                     doc("{}"), show));
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_TRUE(allowed.asked.empty());
    EXPECT_TRUE(allowed.opened.empty());
}

} // namespace
} // namespace merrowby
