#include "core/async/BootClock.h"
#include "core/platform/SystemControls.h"
#include "core/sources/SystemWatch.h"
#include "tests/core/sources/TestWatch.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace merrowby {

namespace {

constexpr double delay = 0.1;

// Observes what it is told to; keeps the reports so the test can play the desktop.
class FakeObserver : public SystemWatch::Observer {
public:
    bool start(const QString& kind, SystemWatch::Report changed) override
    {
        asked << kind;
        if (refused.contains(kind))
            return false;
        reports.insert(kind, changed);
        return true;
    }
    QStringList asked;
    QSet<QString> refused;
    QHash<QString, SystemWatch::Report> reports;
};

JSONValue json(const char* text)
{
    return JSONValue::parse(QByteArray(text)).value_or(JSONValue());
}

// Far more than any delivery takes: only a watcher that never delivers runs into it.
constexpr double hang = 30;

// The notices reported so far reach the watcher (through the event loop, as the desktop's do),
// and nothing else runs meanwhile: no delivery can have begun.
void noticesArrive()
{
    QCoreApplication::sendPostedEvents();
}

// Until the deliveries of `kinds` that are pending have run.
void delivered(const SystemWatch& watch, const QStringList& kinds)
{
    for (const QString& kind : kinds)
        ASSERT_TRUE(watch.isPending(kind)) << "no delivery of " << kind.toStdString() << " is pending";
    const auto done = [&] {
        return std::none_of(kinds.begin(), kinds.end(), [&](const QString& kind) { return watch.isPending(kind); });
    };
    ASSERT_TRUE(TestWatch::spinUntil(done, hang));
}

TEST(SystemWatchTest, EachWatchedKindStartsOnceOtherWordsNever)
{
    TestLoop::ensureApp();
    EXPECT_EQ(SystemControls::watched(),
              (QStringList{"audio", "network", "power", "wifi", "bluetooth", "displays", "media"}));
    SystemWatch watch(delay);
    auto observer = std::make_shared<FakeObserver>();
    watch.setObserver(observer);
    Subscription first = watch.subscribe("audio", [] {});
    Subscription second = watch.subscribe("audio", [] {});
    EXPECT_EQ(watch.subscriberCount("audio"), 2);
    // A polled word and a made-up one are kept but never observed.
    const Subscription usage = watch.subscribe("usage", [] {});
    const Subscription weather = watch.subscribe("weather", [] {});
    EXPECT_EQ(watch.subscriberCount("usage"), 1);
    watch.startPending();
    watch.startPending();
    EXPECT_EQ(observer->asked, QStringList{"audio"});
    EXPECT_TRUE(watch.isStarted("audio"));
    EXPECT_FALSE(watch.isStarted("usage"));
    EXPECT_FALSE(watch.isStarted("weather"));
    // Leaving stops nothing; each subscription takes only its own handler.
    first.reset();
    EXPECT_EQ(watch.subscriberCount("audio"), 1);
    second.reset();
    EXPECT_EQ(watch.subscriberCount("audio"), 0);
    EXPECT_TRUE(watch.isStarted("audio"));
}

TEST(SystemWatchTest, AKindTheDesktopCantWatchYetStartsWhenAskedAgain)
{
    TestLoop::ensureApp();
    SystemWatch watch(delay);
    // No observer yet (the program sets it at launch): subscriptions wait.
    const Subscription network = watch.subscribe("network", [] {});
    EXPECT_FALSE(watch.isStarted("network"));
    auto observer = std::make_shared<FakeObserver>();
    observer->refused.insert("bluetooth");
    watch.setObserver(observer);
    EXPECT_TRUE(watch.isStarted("network"));

    const Subscription bluetooth = watch.subscribe("bluetooth", [] {});
    EXPECT_FALSE(watch.isStarted("bluetooth"));
    watch.startPending();
    EXPECT_EQ(observer->asked.count("bluetooth"), 2);
    observer->refused.clear();
    watch.startPending();
    EXPECT_TRUE(watch.isStarted("bluetooth"));
    watch.startPending();
    EXPECT_EQ(observer->asked.count("bluetooth"), 3);
    EXPECT_EQ(observer->asked.count("network"), 1);
}

TEST(SystemWatchTest, ABurstCallsEachHandlerOnceAfterItsFirstNotice)
{
    TestLoop::ensureApp();
    SystemWatch watch(delay);
    auto observer = std::make_shared<FakeObserver>();
    watch.setObserver(observer);
    std::vector<double> first, second;
    const Subscription firstWatch = watch.subscribe("wifi", [&] { first.push_back(BootClock::now()); });
    const Subscription secondWatch = watch.subscribe("wifi", [&] { second.push_back(BootClock::now()); });

    const double start = BootClock::now();
    // Ten notices before the watcher hears any, some from other threads as the desktop sends them.
    for (int i = 0; i < 5; ++i)
        observer->reports["wifi"]();
    std::thread other([report = observer->reports["wifi"]] {
        for (int i = 0; i < 5; ++i)
            report();
    });
    other.join();
    noticesArrive();
    EXPECT_TRUE(first.empty());
    delivered(watch, {"wifi"});
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    // Never before the delay (later only as late as the machine is slow).
    EXPECT_GE(first[0] - start, delay - 0.005);

    // A notice after the delivery starts a new burst.
    observer->reports["wifi"]();
    noticesArrive();
    delivered(watch, {"wifi"});
    EXPECT_EQ(first.size(), 2u);

    // A burst that goes on is delivered all the same, counted from its first notice: notices
    // every few milliseconds until the delivery would never let one counted from the last come.
    QTimer notices;
    QObject::connect(&notices, &QTimer::timeout, [report = observer->reports["wifi"]] { report(); });
    notices.start(std::chrono::milliseconds(int(delay * 1000 / 10)));
    EXPECT_TRUE(TestWatch::spinUntil([&] { return first.size() == 3; }, hang));
    EXPECT_EQ(second.size(), 3u);
}

TEST(SystemWatchTest, KindsAreDeliveredIndependently)
{
    TestLoop::ensureApp();
    SystemWatch watch(delay);
    auto observer = std::make_shared<FakeObserver>();
    watch.setObserver(observer);
    int network = 0, power = 0;
    const Subscription networkWatch = watch.subscribe("network", [&] { ++network; });
    const Subscription powerWatch = watch.subscribe("power", [&] { ++power; });
    observer->reports["network"]();
    observer->reports["power"]();
    noticesArrive();
    delivered(watch, {"network", "power"});
    EXPECT_EQ(network, 1);
    EXPECT_EQ(power, 1);
    observer->reports["power"]();
    noticesArrive();
    EXPECT_FALSE(watch.isPending("network"));
    delivered(watch, {"power"});
    EXPECT_EQ(network, 1);
    EXPECT_EQ(power, 2);
}

TEST(SystemWatchTest, WhoIsCalledIsDecidedWhenTheDeliveryRuns)
{
    TestLoop::ensureApp();
    SystemWatch watch(delay);
    auto observer = std::make_shared<FakeObserver>();
    watch.setObserver(observer);
    int leaving = 0, staying = 0, late = 0;
    Subscription leaver = watch.subscribe("displays", [&] { ++leaving; });
    const Subscription stayer = watch.subscribe("displays", [&] { ++staying; });
    observer->reports["displays"]();
    noticesArrive();
    leaver.reset();
    Subscription newcomer = watch.subscribe("displays", [&] { ++late; });
    delivered(watch, {"displays"});
    EXPECT_EQ(leaving, 0);
    EXPECT_EQ(staying, 1);
    EXPECT_EQ(late, 1);

    // A handler that removes another while the delivery runs: the delivery keeps its list.
    int removed = 0;
    newcomer.reset();
    Subscription victim;
    const Subscription remover = watch.subscribe("media", [&] { victim.reset(); });
    victim = watch.subscribe("media", [&] { ++removed; });
    observer->reports["media"]();
    noticesArrive();
    delivered(watch, {"media"});
    EXPECT_EQ(removed, 1);
}

TEST(SystemWatchTest, NoticesForAWatcherThatIsGoneAreDropped)
{
    TestLoop::ensureApp();
    auto observer = std::make_shared<FakeObserver>();
    {
        SystemWatch watch(delay);
        watch.setObserver(observer);
        const Subscription audio = watch.subscribe("audio", [] {});
        observer->reports["audio"]();
    }
    observer->reports["audio"]();
    TestWatch::spin(delay * 2);
}

TEST(SystemWatchTest, TheKindASystemSourceIsRerunOn)
{
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {R"({"system": "audio"})", "audio"},        {R"({"system": "bluetooth", "every": 60})", "bluetooth"},
        {R"({"system": "usage"})", std::nullopt},   {R"({"system": "device"})", std::nullopt},
        {R"({"system": "Audio"})", std::nullopt},   {R"({"system": ["audio"]})", std::nullopt},
        {R"({"activity": ["mic"]})", std::nullopt},
    };
    for (const auto& [source, kind] : cases) {
        SCOPED_TRACE(source);
        EXPECT_EQ(SystemWatch::kind(json(source)), kind);
    }
}

} // namespace
} // namespace merrowby
