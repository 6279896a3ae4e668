// A countdown on an installed app's card, end to end: the running app over a real store draws
// its card offscreen, the timer's digits count down live on the card, and when the time comes
// the app clock runs the timer's on_end action, whose state change the card then shows, with
// the digits standing at zero.

#include "app/runtime/AppClock.h"
#include "app/runtime/RunningApp.h"
#include "app/windows/AppCardHost.h"
#include "app/windows/WindowContext.h"
#include "core/view/Inspect.h"
#include "tests/app/TestGui.h"
#include "tests/app/runtime/RuntimeFixture.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include <memory>

namespace merrowby {

namespace {

class TimerCardEndToEnd : public TestGui::Suite<TimerCardEndToEnd, RuntimeFixture::StoreFixture> {
protected:
    WindowContext windows;
};

TEST_F(TimerCardEndToEnd, ACountdownOnTheCardEndsOnTimeAndRunsItsAction)
{
    install(RuntimeFixture::json(R"({
      "schema": "merrowby/v0", "app": "kettle", "name": "Kettle", "permissions": [],
      "state": {"ends_at": {"type": "number", "default": 0}, "said": {"type": "text", "default": "Heating"}},
      "actions": {"boiled": {"steps": [{"set": {"said": "Boiled"}}]}},
      "cards": [{"id": "main", "layout": {"column": [
        {"text": "$said"}, {"timer": "$ends_at", "mode": "until", "on_end": "boiled", "size": "xxl"}]}}]
    })"));
    const double endsAt = double(QDateTime::currentMSecsSinceEpoch()) / 1000 + 3.5;
    store.saveState(QStringLiteral("kettle"), JSONObject{{"ends_at", endsAt}});
    services.makeTimers = [](RunningApp& app) { return makeAppClock(app); };
    std::unique_ptr<RunningApp> running = load(QStringLiteral("kettle"));
    ASSERT_TRUE(running);
    for (const Issue& issue : running->validation().errors)
        ADD_FAILURE() << issue.path.toStdString() << ": " << issue.message.toStdString();
    running->start();

    ui::OffscreenView offscreen({.width = 420});
    AppCardHost host(offscreen.host(), *running, nullptr, windows, AppCardView());
    offscreen.grab();
    const auto shown = [&] { return view::texts(offscreen.host().element()); };
    ASSERT_TRUE(shown().contains(QStringLiteral("Heating"))) << shown().join(u'|').toStdString();

    // The digits the card shows while it waits, each second's once.
    QStringList digits;
    const auto said = [&] { return running->state().values().value(QStringLiteral("said")) == JSONValue("Boiled"); };
    ASSERT_TRUE(RuntimeFixture::spinUntil(
        [&] {
            for (const QString& text : shown())
                if (text.contains(u':') && (digits.isEmpty() || digits.back() != text))
                    digits.append(text);
            return said();
        },
        15000))
        << digits.join(u' ').toStdString();
    // Not before its time.
    EXPECT_GE(double(QDateTime::currentMSecsSinceEpoch()) / 1000, endsAt - 0.05);
    // It counted down on the card, a second at a time.
    EXPECT_TRUE(digits.contains(QStringLiteral("0:02"))) << digits.join(u' ').toStdString();
    EXPECT_TRUE(digits.contains(QStringLiteral("0:01"))) << digits.join(u' ').toStdString();
    // The first draw is dated at the whole second before it, so 3.5 s to go may read 0:05 but never more.
    EXPECT_FALSE(digits.contains(QStringLiteral("0:06"))) << digits.join(u' ').toStdString();

    // The action's change reaches the card; the countdown stands at zero.
    EXPECT_TRUE(RuntimeFixture::spinUntil(
        [&] { return shown().contains(QStringLiteral("Boiled")) && shown().contains(QStringLiteral("0:00")); }, 5000))
        << shown().join(u'|').toStdString();
    EXPECT_TRUE(running->actions().errors().isEmpty());
    running->stop();
}

} // namespace
} // namespace merrowby
