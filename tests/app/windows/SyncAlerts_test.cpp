// The device-sync alerts in real question panels, answered with the mouse and keys as a person
// would: offscreen here, and on Xvfb and openbox under ctest's sync_alerts_x11, which keeps
// pictures of them.

#include "app/library/Library.h"
#include "app/library/LibrarySync.h"
#include "app/runtime/RunningApp.h"
#include "app/windows/AppCardHost.h"
#include "app/windows/QuestionPanel.h"
#include "app/windows/SyncAlerts.h"
#include "app/windows/WindowContext.h"
#include "app/windows/WindowFocus.h"
#include "core/messaging/DeviceSyncRules.h"
#include "tests/app/TestGui.h"
#include "tests/app/library/LibraryOpsFixture.h"
#include "tests/app/runtime/RuntimeFixture.h"
#include "tests/app/windows/QuestionPanels.h"
#include "tests/core/TestJson.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

using QuestionPanels::itemsOf;
using QuestionPanels::shownPanel;
using QuestionPanels::texts;
using TestGui::waitFor;
using TestJson::json;

// Fixture for the tests that ask through SyncAlerts directly: each test gets the DeviceSyncRules
// installed and ends with no panel open and no sync rules in place, so nothing carries over into
// the next one.
class SyncAlertsTest : public TestGui::Suite<SyncAlertsTest> {
public:
protected:
    void SetUp() override
    {
        TestGui::Suite<SyncAlertsTest>::SetUp();
        DeviceSyncRules::install();
    }
    void TearDown() override
    {
        // The list is a copy whose shared pointers keep each panel alive, so closing one can't
        // upset the walk over the rest.
        const std::vector<std::shared_ptr<QuestionPanel>> left = QuestionPanel::openPanels();
        for (const std::shared_ptr<QuestionPanel>& panel : left)
            panel->close();
        // Closing may finish only once events run, so this waits for the panels to go before the
        // rules are taken away.
        waitFor([] { return QuestionPanel::openPanels().empty(); });
        DeviceSync::install(nullptr);
    }

    // Builds an app from its document alone, with no store and a validation result set to ok by
    // hand. That is why the documents below can leave out the schema and the cards.
    static std::shared_ptr<RunningApp> app(const char* document)
    {
        ValidationResult valid;
        valid.ok = true;
        return std::make_shared<RunningApp>(json(document), valid, JSONObject(), std::nullopt, RuntimeServices());
    }

    WindowContext windows;
};

// "xcb" is Qt's X11 platform. Under any other one, such as offscreen, the helpers below send
// events straight to the window instead of running xdotool.
bool onDisplay()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Clicks the middle of the item whose whole text is the label. The ASSERT leaves only this helper,
// so after a missing label the calling test runs on and fails at its next check.
void click(QQuickWindow* window, const QString& label)
{
    QQuickItem* found = nullptr;
    // No break on a match: when several items read the same, the last one listed is clicked.
    for (QQuickItem* item : itemsOf(window))
        if (item->property("text").toString() == label)
            found = item;
    ASSERT_NE(found, nullptr) << qPrintable(label);
    const QPoint centre = found->mapToScene(QPointF(found->width() / 2, found->height() / 2)).toPoint();
    if (!onDisplay()) {
        QTest::mouseClick(window, Qt::LeftButton, {}, centre);
        TestGui::wait(50);
        return;
    }
    // QTest takes a point within the window, but xdotool moves the real pointer, so the point has
    // to be in screen coordinates here.
    const QPoint at = window->mapToGlobal(centre);
    TestGui::pointTo(at);
    TestGui::run("xdotool", {"click", "1"});
    TestGui::wait(150);
}

void escape(QQuickWindow* window)
{
    if (!onDisplay()) {
        QTest::keyClick(window, Qt::Key_Escape);
        TestGui::wait(50);
        return;
    }
    // No window is named, so the key goes to whichever one has the keyboard. On a display the
    // panel must therefore be active by now.
    TestGui::run("xdotool", {"key", "--clearmodifiers", "Escape"});
    TestGui::wait(150);
}

// Takes the whole screen, window frames included, and does nothing offscreen or when
// MERROWBY_PNG_DIR is unset or empty.
void shot(const QString& name)
{
    const QString dir = qEnvironmentVariable("MERROWBY_PNG_DIR");
    if (!onDisplay() || dir.isEmpty())
        return;
    QDir().mkpath(dir);
    TestGui::run("import", {"-window", "root", QDir(dir).filePath(name)});
}

// One alert in flight: its answer once it came.
struct Answer {
    QCoro::Task<void> task;
    std::optional<bool> value;
};

// Leaves the optional empty until the alert is answered, which tells "no answer yet" apart from an
// answer of false. It is held by reference, so it must live until the task has ended.
QCoro::Task<void> awaitInto(QCoro::Task<bool> asking, std::optional<bool>& into)
{
    into = co_await std::move(asking);
}

TEST_F(SyncAlertsTest, TheTextsNameTheAppByItsNameOrItsId)
{
    // The state entry "n" is marked "sync": true, which is why {"n"} is expected as the last
    // argument of the message below.
    const char* const inboxes = R"({"app":"tea","name":"Tea","sources":{"a":{"inbox":"cups"}},
        "state":{"n":{"type":"number","default":0,"sync":true}}})";
    const auto tea = app(inboxes);
    const SyncAlerts::Texts on = SyncAlerts::onTexts(*tea, {"cups"}, true);
    EXPECT_EQ(on.title, "Sync Tea with your other devices?");
    EXPECT_EQ(on.text, DeviceSyncRules::message("Tea", {"cups"}, {}, "computer", true, {"n"}));
    EXPECT_EQ(SyncAlerts::offTexts(*tea).title, "Stop syncing Tea?");
    EXPECT_EQ(SyncAlerts::offTexts(*tea).text, DeviceSyncRules::offMessage("Tea", "computer"));
    // One document has no name and the other has the number 7 for one. Neither is a text, so both
    // titles fall back to the id "tea".
    for (const char* document : {R"({"app":"tea"})", R"({"app":"tea","name":7})"}) {
        SCOPED_TRACE(document);
        const auto unnamed = app(document);
        EXPECT_EQ(SyncAlerts::onTexts(*unnamed, {}, false).title, "Sync tea with your other devices?");
        EXPECT_EQ(SyncAlerts::offTexts(*unnamed).text, DeviceSyncRules::offMessage("tea", "computer"));
    }
}

TEST_F(SyncAlertsTest, TurnOnStopSyncingCancelAndEscape)
{
    const auto tea = app(R"({"app":"tea","name":"Tea","sources":{"a":{"inbox":"cups"}}})");
    struct Case {
        const char* name;
        bool on;
        std::function<void(QQuickWindow*)> answer;
        bool expected;
    };
    // Only the button that names the action answers true. Escape has to count as Cancel, never as
    // consent.
    const Case cases[] = {
        {"Turn On", true, [](QQuickWindow* w) { click(w, "Turn On"); }, true},
        {"Cancel before on", true, [](QQuickWindow* w) { click(w, "Cancel"); }, false},
        {"Escape before on", true, &escape, false},
        {"Stop Syncing", false, [](QQuickWindow* w) { click(w, "Stop Syncing"); }, true},
        {"Cancel before off", false, [](QQuickWindow* w) { click(w, "Cancel"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read before the alert is asked, so that a higher count afterwards can only come from
        // this case's panel.
        const qint64 before = WindowFocus::ownActivationCount();
        std::optional<bool> answer;
        QCoro::Task<void> task = awaitInto(c.on ? SyncAlerts::confirmSyncOn(*tea, {"cups"}, false, windows)
                                                : SyncAlerts::confirmSyncOff(*tea, windows),
                                           answer);
        QQuickWindow* window = shownPanel();
        ASSERT_NE(window, nullptr);
        // The program counted the panel as its own activation before it took the keyboard.
        EXPECT_GT(WindowFocus::ownActivationCount(), before);
        const QStringList shown = texts(window);
        EXPECT_TRUE(shown.contains(c.on ? "Sync Tea with your other devices?" : "Stop syncing Tea?"))
            << qPrintable(shown.join(" | "));
        EXPECT_TRUE(shown.contains("Cancel"));
        // Compared as std::string because two const char pointers would compare their addresses.
        // Two of the five cases are pictured, one for each alert.
        if (c.name == std::string("Turn On") || c.name == std::string("Stop Syncing"))
            shot(QStringLiteral("sync-alert-%1.png").arg(c.on ? "on" : "off"));
        c.answer(window);
        ASSERT_TRUE(waitFor([&] { return answer.has_value(); }, 30000));
        EXPECT_EQ(*answer, c.expected);
        // The answer can arrive while the panel is still closing. Waiting here keeps the next case
        // from finding this one's window.
        waitFor([] { return QuestionPanel::openPanels().empty(); });
    }
}

TEST_F(SyncAlertsTest, TheNoticeSaysWhyWithOneButton)
{
    const QString why = QStringLiteral("Couldn't turn on sync. The Merrowby site isn't answering.");
    // The notice gives no answer to wait for, so the test knows it is done by the panel closing.
    SyncAlerts::showSyncNotice(why, windows);
    QQuickWindow* window = shownPanel();
    ASSERT_NE(window, nullptr);
    const QStringList shown = texts(window);
    EXPECT_TRUE(shown.contains("Sync to My Devices")) << qPrintable(shown.join(" | "));
    EXPECT_TRUE(shown.contains(why));
    EXPECT_FALSE(shown.contains("Cancel"));
    shot(QStringLiteral("sync-alert-notice.png"));
    click(window, "OK");
    EXPECT_TRUE(waitFor([] { return QuestionPanel::openPanels().empty(); }, 30000));
}

// The card's switch as the launch wires it: the library asks with these alerts, and only a
// "Turn On" turns sync on.
class SyncSwitchTest : public TestGui::Suite<SyncSwitchTest, RuntimeFixture::StoreFixture> {
public:
};

TEST_F(SyncSwitchTest, TheCardsSwitchAsksAndOnlyTurnOnTurnsSyncOn)
{
    DeviceSyncRules::install();
    install(json(R"({"schema": "merrowby/v0", "app": "tea", "name": "Tea", "permissions": ["inbox:cups"],
        "sources": {"cups": {"inbox": "cups"}}, "cards": [{"id": "main", "layout": {"text": "hi"}}]})"));
    WindowContext windows;
    // Shared with the library, so the test can read afterwards what the relay was asked.
    const auto relay = std::make_shared<LibraryOps::FakeRelay>();
    LibraryServices given;
    given.relay = relay;
    given.confirmSyncOn = [&windows](RunningApp& app, QStringList inboxes) {
        return SyncAlerts::confirmSyncOn(app, std::move(inboxes), false, windows);
    };
    given.confirmSyncOff = [&windows](RunningApp& app) { return SyncAlerts::confirmSyncOff(app, windows); };
    // The settings paths lie in the test's temporary folder, which keeps the run away from the
    // person's own configuration.
    Library library(store, services, given,
                    Library::Defaults{temp.filePath("config/Merrowby.conf"), temp.filePath("config/Former.conf"),
                                      temp.filePath("Former")});
    library.reload();
    // Set before handlersFor is given windows.cards, since the card's handler is expected to lead
    // here.
    windows.cards.setSync = [&library](RunningApp& app, bool on) { return library.sync().setSync(app, on); };
    const AppHandlers handlers = AppCards::handlersFor(*library.app("tea"), &library, windows.cards);
    ASSERT_TRUE(handlers.setSync);

    // Cancelling comes first, while sync is still off from the install. After a "Turn On" the
    // grant would already be true, and a cancelled question would prove nothing.
    for (const char* button : {"cancelled", "confirm"}) {
        SCOPED_TRACE(button);
        // The task stays suspended while the question is open, so the panel can be found and
        // answered before the wait below.
        QCoro::Task<void> flipping = handlers.setSync(true);
        QQuickWindow* window = shownPanel();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(texts(window).contains("Sync Tea with your other devices?"));
        if (std::string(button) == "confirm")
            click(window, "Turn On");
        else
            escape(window);
        TestLoop::wait(std::move(flipping), 10000);
        EXPECT_EQ(store.grants("tea")->sync, std::string(button) == "confirm");
    }
    // The entry is made of the app's id and its inbox: "tea" and "cups" give "start:tea/cups".
    EXPECT_EQ(relay->asked.first(), "start:tea/cups");
    DeviceSync::install(nullptr);
}

} // namespace
} // namespace merrowby
