#include "core/actions/ActionRunner.h"
#include "core/async/Cancellation.h"
#include "core/grants/Grants.h"
#include "core/services/NotchService.h"
#include "tests/core/TestJson.h"
#include "tests/core/actions/HostFixture.h"
#include "tests/core/async/TestLoop.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

// Every notice shown, scheduled and taken back, in order, as one line each.
class NoticeLog : public RecordingNotifications {
public:
    QStringList lines;
    // When false, schedule hands over to the base service, which refuses.
    bool schedules = true;

    QCoro::Task<void> notify(QString title, QString body) override
    {
        lines.append("now " + title + "|" + body);
        co_return;
    }
    QCoro::Task<void> schedule(std::optional<QString> id, QString title, QString body, QDateTime at) override
    {
        if (!schedules) {
            // The qualified call runs NotificationService's own version, whose failure reaches the
            // step before any line is added.
            co_await NotificationService::schedule(id, title, body, at);
            co_return;
        }
        // Times are logged in whole seconds, and "(none)" marks a notice without an id.
        lines.append("at " + QString::number(at.toSecsSinceEpoch()) + " " + id.value_or("(none)") + " " + title + "|"
                     + body);
    }
    QCoro::Task<void> cancel(QString id) override
    {
        lines.append("cancel " + id);
        co_return;
    }
};

// Every alert shown at the notch.
class RecordingNotch : public NotchService {
public:
    std::vector<NotchAlert> shown;
    QCoro::Task<void> show(NotchAlert alert) override
    {
        shown.push_back(std::move(alert));
        co_return;
    }
};

// A notification server that takes the call and never answers.
class SilentNotices : public NotificationService {
public:
    // Never fired, so a notify call stays suspended until its run is given up.
    Wakeup never;
    QCoro::Task<void> notify(QString, QString) override { co_await never; }
};

// Builds a host for the app "notes" around the given document and service. An empty permission
// list makes one that may not notify.
ActionHost notifyingHost(JSONValue document, std::shared_ptr<NotificationService> notices,
                         QStringList permissions = {"notify"})
{
    // Budgets wait on the boot clock, whose timers need the application from the start.
    TestLoop::ensureApp();
    ActionHost host = makeHost(std::move(document), std::make_shared<RecordingState>());
    host.grants = GrantSubject(QStringLiteral("notes"), permissions, permissions, std::nullopt, Origin::user());
    host.notifications = std::move(notices);
    return host;
}

// Runs one step in a scope of its own with a fixed `$args`. The spaces in " tea " show where a
// value is trimmed.
void runStep(const QString& step, const ActionHost& host)
{
    Scope scope = host.scope.with({{"args", json(R"({"ends": 1900000000, "who": " tea "})")}});
    TestLoop::wait(ActionRunner::runStep(json(step.toUtf8().constData()), scope, host, CancelToken()), 5000);
}

// Gives the message of any Error, so step failures and permission denials can be compared alike.
QString failure(const QString& step, const ActionHost& host)
{
    try {
        runStep(step, host);
    } catch (const Error& error) {
        return error.message;
    }
    return "no failure";
}

} // namespace

TEST(NotifyStep, EachFormOfTheValueReachesTheService)
{
    auto notices = std::make_shared<NoticeLog>();
    const ActionHost named = notifyingHost(json(R"({"app": "notes", "name": "Tea timer"})"), notices);
    // This name is a number and not text, so notices fall back to the app's id as their title.
    const ActionHost unnamed = notifyingHost(json(R"({"app": "notes", "name": 3})"), notices);
    // Text alone becomes the body under the app's name; an object's title and body are passed on
    // as written, markup included, and other values give an empty notice. `at` takes seconds,
    // milliseconds or an ISO date: 1900000000000 is logged as 1900000000. Ids are trimmed, and a
    // blank or null id counts as none. The presence of `cancel` decides the form, so its title is
    // ignored, and a blank or null `cancel` does nothing.
    const struct {
        ActionHost const* host;
        const char* step;
        const char* line; // none: nothing reaches the service
    } cases[] = {
        {&named, R"({"notify": "Steeped {$args.who}"})", "now Tea timer|Steeped  tea "},
        {&unnamed, R"({"notify": "Steeped"})", "now notes|Steeped"},
        {&named, R"({"notify": {"title": "<b>T</b>", "body": 4}})", "now <b>T</b>|4"},
        {&named, R"({"notify": {"body": "only"}})", "now |only"},
        {&named, R"({"notify": 12})", "now |"},
        {&named, R"({"notify": ["a"]})", "now |"},
        {&named, R"({"notify": {"title": "Tea", "at": "$args.ends", "id": "$args.who"}})", "at 1900000000 tea Tea|"},
        {&named, R"({"notify": {"title": "Tea", "at": "2030-03-18T09:00:00Z", "id": "  "}})",
         "at 1900054800 (none) Tea|"},
        {&named, R"({"notify": {"at": 1900000000000, "id": null}})", "at 1900000000 (none) |"},
        {&named, R"({"notify": {"cancel": "$args.who", "title": "ignored"}})", "cancel tea"},
        {&named, R"({"notify": {"cancel": " \n "}})", nullptr},
        {&named, R"({"notify": {"cancel": null}})", nullptr},
    };
    for (const auto& each : cases) {
        // The hosts share one log, so it is emptied before each case.
        notices->lines.clear();
        runStep(each.step, *each.host);
        // A null line must become an empty list, not a list holding one empty string.
        EXPECT_EQ(notices->lines, each.line ? QStringList{each.line} : QStringList()) << each.step;
    }
}

TEST(NotifyStep, RefusalsAndTimesThatAreNoTimesFailWithTheirSentences)
{
    auto notices = std::make_shared<NoticeLog>();
    const ActionHost host = notifyingHost(json(R"({"app": "notes"})"), notices);
    // Zero is a number but doesn't count as a time, so it is refused like the word "soon".
    EXPECT_EQ(failure(R"({"notify": {"title": "T", "at": 0}})", host),
              "notify 'at' needs a time (unix seconds), like \"$ends_at\"; it was 0");
    EXPECT_EQ(failure(R"({"notify": {"title": "T", "at": "soon"}})", host),
              "notify 'at' needs a time (unix seconds), like \"$ends_at\"; it was soon");

    // A platform that can't schedule says so.
    notices->schedules = false;
    EXPECT_EQ(failure(R"({"notify": {"title": "T", "at": 1900000000}})", host),
              "Notifications at a set time aren't available here");

    // Without the permission nothing is shown.
    const ActionHost bare = notifyingHost(json(R"({"app": "notes"})"), notices, {});
    EXPECT_TRUE(failure(R"({"notify": "hi"})", bare).contains("notify"))
        << failure(R"({"notify": "hi"})", bare).toStdString();
    // The log stayed empty through all the failures above, the two bad times included.
    EXPECT_TRUE(notices->lines.isEmpty());
}

TEST(NotifyStep, AServerThatNeverAnswersDoesNotHoldTheActionPastItsBudget)
{
    auto silent = std::make_shared<SilentNotices>();
    const ActionHost host = notifyingHost(
        json(R"({"app": "notes", "actions": {"ring": {"timeout": 0.3, "steps": [{"notify": "Tea"}]}}})"), silent);
    // The notices never answer: a run held by them would not end at all.
    try {
        // The wait's own limit is far above the 0.3 seconds of the action, so it is the action's
        // timeout that should end the run.
        TestLoop::wait(ActionRunner::run("ring", {}, host, false, CancelToken()), 30000);
        ADD_FAILURE() << "no failure";
    } catch (const ActionFailure& error) {
        EXPECT_EQ(error.message, "'ring' took longer than its timeout (0.3 s) and was stopped");
    }

    // A run stopped from outside gives up the wait as well.
    CancelToken cancel;
    Scope scope = host.scope;
    // The timer fires from the event loop while the wait below is running it. The lambda's copy of
    // the token stops the same run as the original.
    QTimer::singleShot(50, [cancel] { cancel.cancel(); });
    // The step runs by itself here, outside an action with a timeout, and a stop from outside
    // arrives as TaskCancelled, not as an ActionFailure.
    EXPECT_THROW(TestLoop::wait(ActionRunner::runStep(json(R"({"notify": "Tea"})"), scope, host, cancel), 30000),
                 TaskCancelled);
}

} // namespace merrowby

namespace merrowby {

TEST(NotchStep, AlertsAreReadWithinTheirBoundsAndShownAtTheNotch)
{
    auto notch = std::make_shared<RecordingNotch>();
    ActionHost host = notifyingHost(json(R"({"app": "notes", "name": "Deploys"})"), std::make_shared<NoticeLog>());
    host.notch = notch;
    // One second is raised to the minimum of 2, while the unknown tone "red" and the icon name
    // with a space are dropped without failing the step.
    runStep(R"({"notch": {"title": "Done", "body": "ok", "seconds": 1, "tone": "red", "icon": "a b",
        "on_click": "open", "args": {"id": 1}}})",
            host);
    // 90 seconds is lowered to the maximum of 30. The title keeps its outer spaces, unlike a
    // notice's id.
    runStep(R"({"notch": {"title": "$args.who", "seconds": 90, "tone": "good", "icon": "checkmark"}})", host);
    // Long texts are cut, the title from 100 to 80 characters and the body from 300 to 200.
    runStep(R"({"notch": {"title": ")" + QString(100, u'x') + R"(", "body": ")" + QString(300, u'y') + R"("}})", host);
    // A bare value becomes the title as text, shown for the default 6 seconds.
    runStep(R"({"notch": 42})", host);
    ASSERT_EQ(notch->shown.size(), 4u);
    // The reference stays valid because no further alert is added to the vector after this.
    const NotchAlert& first = notch->shown[0];
    EXPECT_EQ(first.seconds, 2);
    EXPECT_EQ(first.tone, std::nullopt);
    EXPECT_EQ(first.icon, std::nullopt);
    EXPECT_EQ(first.onClick, QString("open"));
    EXPECT_EQ(JSONValue(first.args), json(R"({"id": 1})"));
    EXPECT_EQ(notch->shown[1].title, " tea ");
    EXPECT_EQ(notch->shown[1].seconds, 30);
    EXPECT_EQ(notch->shown[1].tone, QString("good"));
    EXPECT_EQ(notch->shown[1].icon, QString("checkmark"));
    EXPECT_EQ(notch->shown[2].title, QString(80, u'x'));
    EXPECT_EQ(notch->shown[2].body, QString(200, u'y'));
    EXPECT_EQ(notch->shown[3].title, "42");
    EXPECT_EQ(notch->shown[3].seconds, 6);
    // Each alert is its own.
    EXPECT_NE(notch->shown[0].id, notch->shown[1].id);
}

// With a body, the alert's title and body are passed on as they are. Without one, the title moves
// into the body and the app's name takes its place.
TEST(NotchStep, WithoutANotchAnAlertBecomesANotification)
{
    auto notices = std::make_shared<NoticeLog>();
    const ActionHost host = notifyingHost(json(R"({"app": "notes", "name": "Deploys"})"), notices);
    runStep(R"({"notch": {"title": "Deploy finished", "body": "in 3 min"}})", host);
    runStep(R"({"notch": {"title": "Deploy finished"}})", host);
    runStep(R"({"notch": "Plain"})", host);
    EXPECT_EQ(notices->lines,
              (QStringList{"now Deploy finished|in 3 min", "now Deploys|Deploy finished", "now Deploys|Plain"}));

    const ActionHost bare = notifyingHost(json(R"({"app": "notes"})"), notices, {});
    // The notch step is held to the same permission as notify.
    EXPECT_TRUE(failure(R"({"notch": "hi"})", bare).contains("notify"));
    // The refused alert isn't sent as a notice either, so the three lines from above remain.
    EXPECT_EQ(notices->lines.size(), 3);
}

} // namespace merrowby
