#include "core/actions/ActionHost.h"

#include "tests/core/actions/HostFixture.h"
#include "tests/core/async/TestLoop.h"

#include <gtest/gtest.h>

#include <functional>

namespace merrowby {

namespace {

QString failureOf(const std::function<QCoro::Task<void>()>& call)
{
    try {
        TestLoop::run(call);
    } catch (const ActionFailure& failure) {
        return failure.message;
    }
    return QStringLiteral("(no failure)");
}

template <typename T>
QCoro::Task<void> discard(QCoro::Task<T> task)
{
    co_await std::move(task);
}

} // namespace

TEST(ActionHost, UnsuppliedServicesFailWithTheirSentence)
{
    HostRecorder recorder;
    const ActionHost host = makeHost(JSONValue(JSONObject()), recorder);
    const QString notConnected =
        "This device isn't connected to the Merrowby site, so it can't send to your other devices";
    struct Case {
        const char* member;
        std::function<QCoro::Task<void>()> call;
        QString message;
    };
    const std::vector<Case> cases{
        {"scheduleNotice", [&] { return host.scheduleNotice(std::nullopt, "t", "b", QDateTime()); },
         "Notifications at a set time aren't available here"},
        {"scanCode", [&] { return discard(host.scanCode({"qr"})); }, "Scanning codes isn't available here"},
        {"locate", [&] { return discard(host.locate("best")); }, "Finding your location isn't available here"},
        {"keepAwake", [&] { return host.keepAwake(AwakeRequest{}); }, "Keeping the device awake isn't available here"},
        {"authenticate", [&] { return discard(host.authenticate("")); }, "Couldn't confirm it's you"},
        {"clipboard", [&] { return host.clipboard(ClipboardItem{ClipboardItem::Text{"x"}}); }, "No clipboard here"},
        {"readClipboard", [&] { return discard(host.readClipboard({})); }, "No clipboard here"},
        {"send", [&] { return discard(host.send("inbox", 1, std::nullopt, std::nullopt)); }, notConnected},
        {"sendFile", [&] { return discard(host.sendFile("inbox", 1, "/tmp/a", std::nullopt, std::nullopt)); },
         notConnected},
        {"sendApp", [&] { return discard(host.sendApp("pomodoro", "in", 1, std::nullopt, std::nullopt, 0)); },
         notConnected},
        {"sendLocal", [&] { return discard(host.sendLocal("notes", "in", 1, 0, false)); },
         "'notes' isn't installed here"},
        {"system.read", [&] { return discard(host.system.read("volume")); }, "System controls aren't available here"},
        {"system.apply", [&] { return discard(host.system.apply("audio.mute", true)); },
         "System controls aren't available here"},
        {"pickFiles", [&] { return discard(host.pickFiles({})); }, "Choosing files isn't available here"},
        {"takePhoto", [&] { return discard(host.takePhoto({})); }, "Taking photos isn't available here"},
        {"recordVideo", [&] { return discard(host.recordVideo({})); }, "Recording videos isn't available here"},
        {"share", [&] { return discard(host.share({})); }, "Sharing isn't available here"},
        {"startScreenRecording", [&] { return discard(host.startScreenRecording({})); },
         "Screen recording isn't available here"},
        {"stopScreenRecording", [&] { return discard(host.stopScreenRecording()); },
         "Screen recording isn't available here"},
        {"pickPhotos", [&] { return discard(host.pickPhotos({})); }, "Choosing photos needs an iPhone"},
        {"addReminder", [&] { return discard(host.addReminder(JSONValue())); }, "Reminders aren't available here"},
        {"completeReminder", [&] { return host.completeReminder(JSONValue()); }, "Reminders aren't available here"},
        {"generate", [&] { return discard(host.generate({})); }, "The on-device model isn't available here"},
        {"translate", [&] { return discard(host.translate({})); }, "Translation isn't available here"},
        {"open", [&] { return host.open(QUrl("https://example.com")); }, "Opening links isn't available here"},
        {"ask", [&] { return discard(host.ask({})); }, "Questions can't be asked here"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failureOf(c.call), c.message) << c.member;
}

TEST(ActionHost, QuietDefaultsAndAbsentOptionalServices)
{
    HostRecorder recorder;
    const ActionHost host = makeHost(JSONValue(JSONObject()), recorder);
    TestLoop::run([&]() -> QCoro::Task<void> {
        co_await host.cancelNotice("n1");
        co_await host.askSystem(SystemAccess::Camera);
        co_await host.systemChanged({});
        co_await host.haptic("tap");
        co_await host.playSound("ping");
        co_await host.speak({});
        co_await host.toast({});
        co_await host.openCard({});
        co_await host.closeCard();
        co_await host.popOut(std::nullopt);
        EXPECT_FALSE(co_await host.cancelJob("sync"));
        EXPECT_EQ(co_await host.sendLocal("notes", "in", 1, 0, true), 0); // an optional send
    });
    EXPECT_FALSE(host.runShortcut);
    EXPECT_FALSE(host.notch);
    EXPECT_FALSE(host.progress);
    EXPECT_FALSE(host.files);
    EXPECT_FALSE(host.picked);
    EXPECT_FALSE(host.keepsKeys);
    EXPECT_EQ(host.hops, 0);
    EXPECT_FALSE(host.devices.has_value());
}

TEST(AwakeRequest, ReadsTheKeepAwakeArgument)
{
    const QString takes = "awake.start takes {} or { \"display\": true, \"minutes\": 60 }";
    const QString minutes = "awake.start's minutes is a number from 1 to 1440";
    const QString display = "awake.start's display is true or false";
    struct Case {
        const char* json;
        std::optional<AwakeRequest> request;
        QString message;
    };
    const std::vector<Case> cases{
        {"null", AwakeRequest{}, {}},
        {"{}", AwakeRequest{}, {}},
        {R"({"minutes": "90"})", AwakeRequest{false, 90}, {}},
        {R"({"display": true, "minutes": 1440})", AwakeRequest{true, 1440}, {}},
        {R"({"display": false, "minutes": null})", AwakeRequest{}, {}},
        {R"({"minutes": 0})", std::nullopt, minutes},
        {R"({"minutes": 1441})", std::nullopt, minutes},
        {R"({"minutes": " 90"})", std::nullopt, minutes},
        {R"({"minutes": "soon"})", std::nullopt, minutes},
        {R"({"minutes": true})", std::nullopt, minutes},
        {R"({"display": "yes"})", std::nullopt, display},
        {R"("all night")", std::nullopt, takes},
        {"[]", std::nullopt, takes},
        {"5", std::nullopt, takes},
    };
    for (const Case& c : cases) {
        const JSONValue value = *JSONValue::parse(QByteArray(c.json));
        if (c.request) {
            EXPECT_EQ(AwakeRequest::from(value), *c.request) << c.json;
            continue;
        }
        try {
            AwakeRequest::from(value);
            ADD_FAILURE() << "no failure for " << c.json;
        } catch (const ActionFailure& failure) {
            EXPECT_EQ(failure.message, c.message) << c.json;
        }
    }
}
} // namespace merrowby
