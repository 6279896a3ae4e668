// The notch's controller over a fake panel, pointer and timers that the test fires by hand: when
// the panel and the pointer watch exist, how the pointer and clicks move between the modes, the
// alert queue and its timing, the choice of app, opening an alert and the panel's place.

#include "core/shell/Notch.h"
#include "core/shell/NotchController.h"

#include <gtest/gtest.h>

#include <memory>

namespace merrowby {
namespace {

using Mode = NotchModel::Mode;

struct Calls {
    int fronts = 0;
    std::optional<Rect> frame;
    std::optional<bool> joinsFullScreen;
    std::optional<Rect> input;
    bool key = false;
    int resigns = 0;
};

class FakePanel : public NotchController::Panel {
public:
    explicit FakePanel(Calls& calls) : m_calls(calls) {}
    void front() override { ++m_calls.fronts; }
    void setFrame(const Rect& frame) override { m_calls.frame = frame; }
    void setJoinsFullScreen(bool joins) override { m_calls.joinsFullScreen = joins; }
    void setInput(const std::optional<Rect>& zone) override { m_calls.input = zone; }
    bool isKey() const override { return m_calls.key; }
    void resignKey() override
    {
        m_calls.key = false;
        ++m_calls.resigns;
    }
    void changed() override {}

private:
    Calls& m_calls;
};

// One timer asked for: its seconds and what it calls, while its handle is held.
struct Pending {
    double seconds;
    std::function<void()> fired;
    std::weak_ptr<void> alive;
};

NotchModel::App app(const char* id, quintptr handle = 1)
{
    return {QString::fromUtf8(id), QStringLiteral("App ") + QString::fromUtf8(id), handle};
}

NotchAlert alert(const QString& title, double seconds = 6, std::optional<QString> onClick = std::nullopt)
{
    return NotchAlert::make(title, {}, {}, {}, seconds, std::move(onClick), {});
}

class NotchControllerTest : public ::testing::Test {
protected:
    NotchControllerTest()
    {
        NotchController::Host host;
        host.makePanel = [this](NotchController&) {
            ++built;
            return std::make_unique<FakePanel>(calls);
        };
        host.offeredApps = [this] { return offered; };
        host.liveApp = [this](const QString& id) -> std::optional<NotchModel::App> {
            for (const NotchModel::App& one : live)
                if (one.id == id)
                    return one;
            return std::nullopt;
        };
        host.run = [this](const QString& id, const QString& action, const JSONObject&) {
            runs.append(id + u'/' + action);
        };
        host.screens = [this] { return screens; };
        host.pointer = [this] { return pointer; };
        host.watchPointer = [this](bool on) { watches.push_back(on); };
        host.after = [this](double seconds, std::function<void()> fired) {
            auto handle = std::make_shared<int>(0);
            timers.push_back({seconds, std::move(fired), handle});
            return std::shared_ptr<void>(handle);
        };
        host.handBackFocus = [this] { ++handBacks; };
        host.announce = [this](const QString& text) { announced.append(text); };
        host.loadSelected = [this] { return stored; };
        host.saveSelected = [this](const QString& id) { stored = id; };
        controller = std::make_unique<NotchController>(std::move(host));
    }

    // Fires the one live timer of these seconds; false when there is none.
    bool fire(double seconds)
    {
        for (size_t i = 0; i < timers.size(); ++i) {
            if (timers[i].seconds != seconds || timers[i].alive.expired())
                continue;
            const std::function<void()> fired = timers[i].fired;
            timers.erase(timers.begin() + qsizetype(i));
            fired();
            return true;
        }
        return false;
    }
    bool pending(double seconds) const
    {
        return std::any_of(timers.begin(), timers.end(),
                           [seconds](const Pending& p) { return p.seconds == seconds && !p.alive.expired(); });
    }

    void moveInside()
    {
        const Rect zone = controller->hoverZone();
        pointer = Point{zone.midX(), zone.midY()};
        controller->pointerMoved();
    }
    void moveOutside()
    {
        pointer = Point{5, 5};
        controller->pointerMoved();
    }
    void expand()
    {
        moveInside();
        ASSERT_TRUE(fire(NotchGeometry::openDelay));
        ASSERT_EQ(controller->model().mode, Mode::Expanded);
    }
    std::optional<QString> shownTitle() const
    {
        const auto& shown = controller->model().alert;
        return shown ? std::optional<QString>(shown->alert.title) : std::nullopt;
    }

    // A 1512 × 982 screen with a 24-point menu bar and no notch.
    std::vector<NotchController::Screen> screens{{{0, 0, 1512, 982}, {0, 0, 1512, 958}, 0, {}, {}}};
    std::vector<NotchModel::App> offered;
    std::vector<NotchModel::App> live;
    std::optional<Point> pointer = Point{5, 5};
    std::optional<QString> stored;
    Calls calls;
    int built = 0;
    int handBacks = 0;
    std::vector<bool> watches;
    std::vector<Pending> timers;
    QStringList runs;
    QStringList announced;
    std::unique_ptr<NotchController> controller;
};

TEST_F(NotchControllerTest, ThePanelAndThePointerWatchExistOnlyWhileSomethingShows)
{
    controller->start();
    EXPECT_FALSE(controller->hasPanel());
    EXPECT_TRUE(watches.empty());

    // No app has a notch view: an alert alone brings the panel, and it goes with the alert.
    controller->post(alert("Deploy finished", 4), app("deploy"));
    ASSERT_TRUE(controller->hasPanel());
    EXPECT_EQ(watches, std::vector<bool>{true});
    EXPECT_EQ(controller->model().mode, Mode::Alert);
    EXPECT_EQ(shownTitle(), QString("Deploy finished"));
    EXPECT_EQ(announced, QStringList{"Deploy finished"});
    ASSERT_TRUE(fire(4));
    EXPECT_EQ(controller->model().mode, Mode::Compact);
    EXPECT_FALSE(controller->hasPanel());
    EXPECT_EQ(watches, (std::vector<bool>{true, false}));
    // The pointer isn't followed while there is no panel.
    moveInside();
    EXPECT_TRUE(timers.empty() || !pending(NotchGeometry::openDelay));

    // An offered app keeps it, with one watch, until the app is offered no more.
    offered = {app("tea")};
    controller->appsChanged();
    EXPECT_TRUE(controller->hasPanel());
    controller->appsChanged();
    EXPECT_EQ(watches, (std::vector<bool>{true, false, true}));
    expand();
    offered.clear();
    controller->appsChanged();
    EXPECT_EQ(controller->model().mode, Mode::Compact);
    EXPECT_FALSE(controller->hasPanel());
    EXPECT_EQ(watches, (std::vector<bool>{true, false, true, false}));
}

TEST_F(NotchControllerTest, ThePointerExpandsAndCollapsesAfterItsDelays)
{
    offered = {app("tea")};
    controller->start();
    ASSERT_TRUE(controller->hasPanel());

    // In and out within the open delay: nothing expands.
    moveInside();
    EXPECT_TRUE(controller->model().hovering);
    moveOutside();
    EXPECT_FALSE(fire(NotchGeometry::openDelay));
    EXPECT_TRUE(fire(NotchGeometry::closeDelay));
    EXPECT_EQ(controller->model().mode, Mode::Compact);

    // Compact takes no clicks even under the pointer; expanded takes those in the zone.
    moveInside();
    EXPECT_EQ(calls.input, std::nullopt);
    ASSERT_TRUE(fire(NotchGeometry::openDelay));
    EXPECT_EQ(controller->model().mode, Mode::Expanded);
    EXPECT_EQ(calls.input, controller->hoverZone());
    // The zone follows the drawn shape.
    controller->setShapeSize({460, 500});
    const Rect zone = controller->hoverZone();
    EXPECT_EQ(calls.input, zone);
    EXPECT_EQ(zone.width, 472);
    EXPECT_EQ(zone.maxY(), controller->model().notchRect.maxY() + 6);
    EXPECT_EQ(zone.height, 512);

    moveOutside();
    EXPECT_EQ(calls.input, std::nullopt);
    EXPECT_EQ(controller->model().mode, Mode::Expanded);
    ASSERT_TRUE(fire(NotchGeometry::closeDelay));
    EXPECT_EQ(controller->model().mode, Mode::Compact);

    // A press in another program collapses; typing into the card made the panel key, and
    // collapsing hands the keyboard back.
    expand();
    calls.key = true;
    controller->pressedElsewhere();
    EXPECT_EQ(controller->model().mode, Mode::Compact);
    EXPECT_EQ(calls.resigns, 1);
    EXPECT_EQ(handBacks, 1);
    controller->pressedElsewhere();
    EXPECT_EQ(handBacks, 1);
}

TEST_F(NotchControllerTest, AlertsQueueAndShowOneAfterAnotherForTheirOwnSeconds)
{
    offered = {app("tea")};
    controller->start();

    // Posted while compact: at once; a second waits for the first to end.
    controller->post(alert("one", 3), app("tea"));
    controller->post(alert("two", 5), app("tea"));
    EXPECT_EQ(shownTitle(), QString("one"));
    ASSERT_TRUE(fire(3));
    EXPECT_EQ(shownTitle(), QString("two"));
    ASSERT_TRUE(fire(5));
    EXPECT_EQ(controller->model().mode, Mode::Compact);
    EXPECT_EQ(shownTitle(), std::nullopt);

    // Six while expanded: they wait, the first is dropped, then five show in order.
    expand();
    for (int i = 1; i <= 6; ++i)
        controller->post(alert(QString::number(i), 2 + i), app("tea"));
    EXPECT_EQ(controller->model().mode, Mode::Expanded);
    EXPECT_EQ(shownTitle(), std::nullopt);
    moveOutside();
    ASSERT_TRUE(fire(NotchGeometry::closeDelay));
    for (int i = 2; i <= 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(controller->model().mode, Mode::Alert);
        EXPECT_EQ(shownTitle(), QString::number(i));
        ASSERT_TRUE(fire(2 + i));
    }
    EXPECT_EQ(controller->model().mode, Mode::Compact);
}

TEST_F(NotchControllerTest, AHoveredAlertStaysUntilThePointerHasLeft)
{
    controller->start();
    controller->post(alert("kept", 4), app("tea"));
    moveInside();
    // Hovering an alert never expands it.
    ASSERT_TRUE(fire(NotchGeometry::openDelay));
    EXPECT_EQ(controller->model().mode, Mode::Alert);
    EXPECT_EQ(calls.input, controller->hoverZone());
    ASSERT_TRUE(fire(4));
    EXPECT_EQ(shownTitle(), QString("kept"));
    moveOutside();
    ASSERT_TRUE(fire(NotchGeometry::closeDelay));
    EXPECT_EQ(shownTitle(), QString("kept"));
    ASSERT_TRUE(fire(NotchController::lingerAfterLeaving));
    EXPECT_EQ(shownTitle(), std::nullopt);
    EXPECT_FALSE(controller->hasPanel());

    // The close button: the next alert, else compact.
    controller->post(alert("a"), app("tea"));
    controller->post(alert("b"), app("tea"));
    controller->dismissAlert();
    EXPECT_EQ(shownTitle(), QString("b"));
    controller->dismissAlert();
    EXPECT_EQ(shownTitle(), std::nullopt);
    EXPECT_FALSE(controller->hasPanel());
}

TEST_F(NotchControllerTest, ARememberedChoiceStaysThroughAnAppTurnedOff)
{
    stored = QStringLiteral("b");
    offered = {app("a"), app("b")};
    controller->start();
    EXPECT_EQ(controller->model().selectedApp()->id, "b");
    offered = {app("a")};
    controller->appsChanged();
    EXPECT_EQ(controller->model().selectedApp()->id, "a");
    EXPECT_EQ(controller->model().selected, QString("b"));
    EXPECT_EQ(stored, QString("b"));
    offered = {app("a"), app("b")};
    controller->appsChanged();
    EXPECT_EQ(controller->model().selectedApp()->id, "b");

    // A button of the expanded row: stored, still expanded.
    expand();
    controller->choose(QStringLiteral("a"));
    EXPECT_EQ(stored, QString("a"));
    EXPECT_EQ(controller->model().selectedApp()->id, "a");
    EXPECT_EQ(controller->model().mode, Mode::Expanded);
}

TEST_F(NotchControllerTest, OpeningAnAlertRunsItsActionOnlyForALiveApp)
{
    offered = {app("tea", 1)};
    controller->start();
    struct Case {
        const char* name;
        std::vector<NotchModel::App> live;
        NotchModel::App posted;
        QStringList runs;
        Mode mode;
        std::optional<QString> selected;
    } cases[] = {
        {"offered and live: its action, then its card",
         {app("tea", 1)},
         app("tea", 1),
         {"tea/brew"},
         Mode::Expanded,
         "tea"},
        {"gone, off or invalid: nothing runs", {}, app("tea", 1), {}, Mode::Compact, std::nullopt},
        {"live but not offered: runs, then compact",
         {app("mail", 2)},
         app("mail", 2),
         {"mail/brew"},
         Mode::Compact,
         std::nullopt},
        {"a newer object of the app isn't the one offered",
         {app("tea", 3)},
         app("tea", 1),
         {"tea/brew"},
         Mode::Compact,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        live = c.live;
        runs.clear();
        stored.reset();
        controller->dismissAlert();
        controller->post(alert("tap me", 6, QStringLiteral("brew")), c.posted);
        ASSERT_TRUE(controller->model().alert);
        controller->openAlert(*controller->model().alert);
        EXPECT_EQ(runs, c.runs);
        EXPECT_EQ(controller->model().mode, c.mode);
        EXPECT_EQ(stored, c.selected);
        EXPECT_EQ(shownTitle(), std::nullopt);
        // The alert's end was cancelled with the tap.
        EXPECT_FALSE(fire(6));
        controller->pressedElsewhere();
    }
}

TEST_F(NotchControllerTest, ThePanelStandsOverTheNotchOrAMadeUpOne)
{
    offered = {app("tea")};
    controller->start();
    ASSERT_TRUE(calls.frame);
    // No notch: a made-up one as high as the menu bar (at least 24), not over full-screen windows.
    EXPECT_FALSE(controller->model().real);
    EXPECT_EQ(controller->model().notchRect, (Rect{1512 / 2 - 95, 982 - 24, 190, 24}));
    EXPECT_EQ(*calls.frame, NotchGeometry::window(controller->model().notchRect, screens[0].frame));
    EXPECT_EQ(calls.joinsFullScreen, false);

    // A screen with a housing between its top areas, listed second, is the one used.
    screens.push_back({{1512, 0, 1512, 982}, {1512, 0, 1512, 950}, 32, Rect{0, 0, 660, 32}, Rect{0, 0, 660, 32}});
    controller->screensChanged();
    EXPECT_TRUE(controller->model().real);
    EXPECT_EQ(controller->model().notchRect, (Rect{1512 + 660, 982 - 32, 192, 32}));
    EXPECT_EQ(calls.joinsFullScreen, true);
    EXPECT_EQ(calls.frame->maxY(), 982);

    // Without screens the panel stays where it was.
    const Rect before = *calls.frame;
    screens.clear();
    controller->screensChanged();
    EXPECT_EQ(*calls.frame, before);
}

} // namespace
} // namespace merrowby
