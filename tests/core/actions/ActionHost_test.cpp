/*
 * Checks what a host from makeHost does when a test gives it no working services: calls with a
 * result or effect the app relies on fail with a fixed sentence, while calls that can be dropped
 * finish quietly. The first test runs a table of calls through failureOf, which turns the
 * ActionFailure into its message for comparison. Calls that return a value go through discard
 * first, so that the whole table has one task type. The second test awaits the quiet calls in one
 * coroutine and then looks at the host's plain members.
 */
#include "core/actions/ActionHost.h"
#include "core/services/AuthService.h"
#include "core/services/AwakeService.h"
#include "core/services/CaptureService.h"
#include "core/services/ClipboardService.h"
#include "core/services/FeedbackService.h"
#include "core/services/FilePickerService.h"
#include "core/services/IntelligenceService.h"
#include "core/services/JobService.h"
#include "core/services/NotificationService.h"
#include "core/services/PersonalDataService.h"
#include "core/services/SystemService.h"
#include "core/services/WindowService.h"
#include "tests/core/actions/HostFixture.h"
#include "tests/core/async/TestLoop.h"

#include <gtest/gtest.h>

#include <functional>

namespace merrowby {

namespace {

// Runs the call to its end on the test loop and gives the message of the ActionFailure it threw.
// An exception of another type isn't caught here, so it leaves the test body and GoogleTest
// reports it as a failure.
QString failureOf(const std::function<QCoro::Task<void>()>& call)
{
    try {
        TestLoop::run(call);
    } catch (const ActionFailure& failure) {
        return failure.message;
    }
    // Matches no sentence in the table, so a call that unexpectedly succeeds fails its comparison
    // instead of passing unnoticed.
    return QStringLiteral("(no failure)");
}

// Awaits a task and drops its result, while an exception still passes through to whoever awaits
// this one. The task is taken by value so that the coroutine's own frame owns it until it
// finishes.
template <typename T>
QCoro::Task<void> discard(QCoro::Task<T> task)
{
    co_await std::move(task);
}

} // namespace

TEST(ActionHost, UnsuppliedServicesFailWithTheirSentence)
{
    const ActionHost host = makeHost(JSONValue(JSONObject()), std::make_shared<RecordingState>());
    const QString notConnected =
        "This device isn't connected to the Merrowby site, so it can't send to your other devices";
    // The call is held as a function rather than a started task, so the service is first reached
    // inside failureOf's try block.
    struct Case {
        const char* member;
        std::function<QCoro::Task<void>()> call;
        QString message;
    };
    // The lambdas hold the host by reference, so it has to be declared before the table and
    // outlive it. The two system.apply rows differ only in the step: audio.mute gets the general
    // sentence, media.stop is refused by name, so the step is looked at even with no system
    // controls.
    const std::vector<Case> cases{
        {"notifications.schedule", [&] { return host.notifications->schedule(std::nullopt, "t", "b", QDateTime()); },
         "Notifications at a set time aren't available here"},
        {"capture.scanCode", [&] { return discard(host.capture->scanCode({"qr"})); },
         "Scanning codes isn't available here"},
        {"personal.locate", [&] { return discard(host.personal->locate("best")); },
         "Finding your location isn't available here"},
        {"awake.keep", [&] { return host.awake->keep(AwakeRequest{}); },
         "Keeping the device awake isn't available here"},
        {"auth.confirm", [&] { return discard(host.auth->confirm("")); }, "Couldn't confirm it's you"},
        {"clipboard.write", [&] { return host.clipboard->write(ClipboardItem{ClipboardItem::Text{"x"}}); },
         "No clipboard here"},
        {"clipboard.read", [&] { return discard(host.clipboard->read({})); }, "No clipboard here"},
        {"relay.send", [&] { return discard(host.relay->send("inbox", 1, std::nullopt, std::nullopt)); }, notConnected},
        {"relay.sendFile",
         [&] { return discard(host.relay->sendFile("inbox", 1, "/tmp/a", std::nullopt, std::nullopt)); }, notConnected},
        {"relay.sendApp",
         [&] { return discard(host.relay->sendApp("pomodoro", "in", 1, std::nullopt, std::nullopt, 0)); },
         notConnected},
        {"relay.sendLocal", [&] { return discard(host.relay->sendLocal("notes", "in", 1, 0, false)); },
         "'notes' isn't installed here"},
        {"system.read", [&] { return discard(host.system->read("volume")); }, "System controls aren't available here"},
        {"system.apply", [&] { return discard(host.system->apply("audio.mute", true)); },
         "System controls aren't available here"},
        {"system.apply unknown", [&] { return discard(host.system->apply("media.stop", true)); },
         "Unknown system step 'media.stop'"},
        {"filePicker.pick", [&] { return discard(host.filePicker->pick({})); }, "Choosing files isn't available here"},
        {"capture.takePhoto", [&] { return discard(host.capture->takePhoto({})); },
         "Taking photos isn't available here"},
        {"capture.recordVideo", [&] { return discard(host.capture->recordVideo({})); },
         "Recording videos isn't available here"},
        {"windows.share", [&] { return discard(host.windows->share({})); }, "Sharing isn't available here"},
        {"capture.startScreenRecording", [&] { return discard(host.capture->startScreenRecording({})); },
         "Screen recording isn't available here"},
        {"capture.stopScreenRecording", [&] { return discard(host.capture->stopScreenRecording()); },
         "Screen recording isn't available here"},
        {"capture.pickPhotos", [&] { return discard(host.capture->pickPhotos({})); },
         "Choosing photos needs an iPhone"},
        {"personal.addReminder", [&] { return discard(host.personal->addReminder(JSONValue())); },
         "Reminders aren't available here"},
        {"personal.completeReminder", [&] { return host.personal->completeReminder(JSONValue()); },
         "Reminders aren't available here"},
        {"intelligence.generate",
         [&] {
             return discard(host.intelligence->generate({"notes", "Hi", std::nullopt}));
         },
         "ai_unavailable: the local model isn't available"},
        {"intelligence.translate",
         [&] {
             // The codes en and fr come back in the message as English and French.
             return discard(host.intelligence->translate({"Hello", QStringLiteral("en"), "fr"}));
         },
         "translate_unavailable: this computer can't translate English to French"},
        {"windows.open", [&] { return host.windows->open(QUrl("https://example.com")); },
         "Opening links isn't available here"},
        {"windows.ask", [&] { return discard(host.windows->ask({}, CancelToken())); }, "Questions can't be asked here"},
    };
    for (const Case& c : cases) {
        // Every row fails at the same line and several share a sentence, so the trace is what
        // tells which call went wrong.
        SCOPED_TRACE(c.member);
        EXPECT_EQ(failureOf(c.call), c.message);
    }
}

TEST(ActionHost, QuietDefaultsAndAbsentOptionalServices)
{
    const ActionHost host = makeHost(JSONValue(JSONObject()), std::make_shared<RecordingState>());
    // A plain co_await is a check here: an ActionFailure from it would end the run and fail the
    // test. Inside a coroutine only the EXPECT macros fit, since the ASSERT ones use a plain
    // return.
    TestLoop::run([&]() -> QCoro::Task<void> {
        co_await host.notifications->cancel("n1");
        co_await host.system->ask(SystemAccess::Camera);
        co_await host.system->changed({});
        co_await host.feedback->haptic("tap");
        co_await host.feedback->playSound("ping");
        co_await host.feedback->speak({});
        co_await host.windows->toast({});
        co_await host.windows->openCard({});
        co_await host.windows->closeCard();
        co_await host.windows->popOut(std::nullopt);
        co_await host.jobs->progress(1, 2); // a run outside a job reports to no one
        EXPECT_FALSE(co_await host.jobs->cancel("sync"));
        // The same send as the relay.sendLocal row of the table, but with the last argument true:
        // the absent app now gives 0 instead of a failure.
        EXPECT_EQ(co_await host.relay->sendLocal("notes", "in", 1, 0, true), 0); // an optional send
    });
    EXPECT_FALSE(host.notch);
    EXPECT_FALSE(host.files);
    EXPECT_FALSE(host.picked);
    EXPECT_FALSE(host.keepsKeys);
    EXPECT_EQ(host.hops, 0);
    // Looks for the absence of a value, which an empty one would not satisfy.
    EXPECT_FALSE(host.devices.has_value());
}
} // namespace merrowby
