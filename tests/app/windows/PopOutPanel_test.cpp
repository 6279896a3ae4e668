// The pop-out window of one app: how it starts from the app's document and the stored choices,
// what a quick one never stores, its keys, its tabs, how closing it is recorded, that it opens
// tall enough for its whole card, and that it draws in the desktop's look. Runs on the offscreen
// platform in the plain app_tests run and on Xvfb in pop_out_x11; the picture of a pop-out on a
// dark desktop goes to MERROWBY_PNG_DIR when set.

#include "app/runtime/RunningApp.h"
#include "app/windows/AppCardHost.h"
#include "app/windows/PopOutPanel.h"
#include "app/windows/PopOuts.h"
#include "app/windows/WindowContext.h"
#include "core/shell/CardStacks.h"
#include "core/shell/PopOut.h"
#include "core/view/Inspect.h"
#include "tests/app/TestGui.h"
#include "tests/app/system/FakePortal.h"
#include "tests/core/TestJson.h"
#include "ui/desktop/Appearance.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cmath>

namespace merrowby {

using TestJson::json;

namespace {

using TestGui::wait;
using TestGui::waitFor;

// The mean lightness of a picture, 0 (black) to 1 (white), and the share of its pixels lighter
// than half.
std::pair<double, double> lightness(const QImage& image)
{
    double sum = 0;
    int light = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const double l = image.pixelColor(x, y).lightnessF();
            sum += l;
            light += l > 0.5 ? 1 : 0;
        }
    const double count = double(image.width()) * image.height();
    return {sum / count, light / count};
}

const char* const tea = R"({"app": "tea", "name": "Tea", "state": {"cups": {"type": "number", "default": 2}},
    "views": {"floating": {"tabs": [{"card": "today", "label": "Today"}, {"card": "week", "label": "Week"}],
                           "pin": true}},
    "cards": [{"id": "today", "layout": {"column": [{"text": "{$cups} cups"}]}},
              {"id": "week", "layout": {"text": "This week"}}]})";

class PopOutPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        useSettingsFile(folder.filePath("Merrowby.conf"));
    }

    // The pop-outs' choices from now on in the settings file at `path`.
    void useSettingsFile(const QString& path)
    {
        popOuts = std::make_unique<PopOuts>(path);
        windows.popOuts = popOuts.get();
    }

    std::shared_ptr<RunningApp> app(const char* document = tea)
    {
        const JSONValue doc = json(document);
        ValidationResult valid;
        valid.ok = true;
        return std::make_shared<RunningApp>(doc, valid, JSONObject{{"state", JSONValue(JSONObject{{"cups", 2}})}},
                                            std::nullopt, RuntimeServices());
    }

    static void key(QWindow* window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(window, &press);
    }

    QTemporaryDir folder;
    std::unique_ptr<PopOuts> popOuts;
    WindowContext windows;
};

TEST_F(PopOutPanelTest, StartsFromTheDocumentAndStoresItsFirstFrame)
{
    PopOutPanel panel(app(), false, windows);
    EXPECT_TRUE(panel.model().pinned); // "pin": true, nothing stored
    EXPECT_FALSE(panel.model().bare);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(panel.window()->title(), "Tea");
    EXPECT_TRUE(panel.window()->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(panel.window()->width(), 422);
    EXPECT_GE(panel.window()->height(), 122);
    // Nothing was stored: the centred frame is.
    const std::optional<Rect> stored = popOuts->frame("tea");
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, panel.frame());

    // A stored choice wins over the document.
    panel.setPinned(false);
    panel.setBare(true);
    PopOutPanel again(app(), false, windows);
    EXPECT_FALSE(again.model().pinned);
    EXPECT_TRUE(again.model().bare);
    EXPECT_FALSE(again.window()->flags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(PopOutPanelTest, StoredFrameComesBackInBottomLeftPointsAndOnAScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // 40 points above the main screen's bottom edge, 30 from its left.
    popOuts->setFrame("tea", Rect{30, 40, 500, 300});
    PopOutPanel panel(app(), false, windows);
    EXPECT_EQ(panel.window()->geometry(), QRect(30, screen.height() - 40 - 300, 500, 300));
    EXPECT_EQ(PopOutPanel::fromQt(panel.window()->geometry()), (Rect{30, 40, 500, 300}));

    // Saved on a monitor that is gone: back on a visible screen.
    popOuts->setFrame("tea", Rect{9000, 9000, 500, 300});
    PopOutPanel lost(app(), false, windows);
    const QRect placed = lost.window()->geometry();
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(placed.center()))
        << placed.x() << "," << placed.y();

    // A frame that reads as nothing counts as nothing stored.
    popOuts->setText(PopOut::frameKey("tea"), "{{1, 2}, {0, 300}}");
    PopOutPanel fresh(app(), false, windows);
    EXPECT_GT(popOuts->frame("tea")->width, 0);
}

TEST_F(PopOutPanelTest, AQuickPopOutStoresNothingButItsFirstFrame)
{
    popOuts->setFlag(PopOut::pinnedKey("tea"), false);
    PopOutPanel panel(app(), true, windows);
    EXPECT_TRUE(panel.model().pinned); // on top whatever is stored
    panel.togglePin();
    panel.setBare(true);
    panel.moveFrame(Rect{10, 10, 400, 300});
    EXPECT_EQ(popOuts->flag(PopOut::pinnedKey("tea")), false);
    EXPECT_EQ(popOuts->flag(PopOut::bareKey("tea")), std::nullopt);
    EXPECT_NE(popOuts->frame("tea"), (Rect{10, 10, 400, 300}));
}

TEST_F(PopOutPanelTest, AMoveIsStoredAndAnimatedUnlessMotionIsReduced)
{
    PopOutPanel panel(app(), false, windows);
    panel.present(false);
    wait(50);
    const Rect start = panel.frame();
    // To where it stands: stored all the same, nothing moves.
    panel.moveFrame(start);
    EXPECT_EQ(popOuts->frame("tea"), start);

    const Rect target{start.x + 40, start.y, start.width, start.height};
    panel.moveFrame(target);
    EXPECT_EQ(popOuts->frame("tea"), target);
    EXPECT_NE(panel.frame(), target); // on its way
    wait(300);
    EXPECT_EQ(panel.frame(), target);

    // A desktop that reduces motion: the panel jumps.
    FakePortal portal;
    ASSERT_TRUE(portal.start(R"({"color-scheme": 0, "contrast": 0, "reduced-motion": 1})"));
    Appearance still(portal.bus());
    windows.appearance = &still;
    panel.moveFrame(start);
    EXPECT_EQ(panel.frame(), start);
    windows.appearance = nullptr;
}

TEST_F(PopOutPanelTest, EscapeAndCtrlWClose)
{
    CardStacks::shared().open(CardScreen{QUuid::createUuid(), "week", {}}, "tea");
    popOuts->set("tea", true);
    PopOutPanel panel(app(), false, windows);
    panel.present(false);
    ASSERT_TRUE(panel.isVisible());
    EXPECT_FALSE(popOuts->ids().contains("tea")); // shown: dropped until it stays a while

    // Ctrl+Shift+W goes on to the window; Ctrl+W closes.
    key(panel.window(), Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(panel.isVisible());
    key(panel.window(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(CardStacks::shared().depth("tea"), 0);

    panel.present(false);
    key(panel.window(), Qt::Key_Escape, Qt::ShiftModifier); // Shift-Esc is not taken
    EXPECT_TRUE(panel.isVisible());
    key(panel.window(), Qt::Key_Escape);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_TRUE(popOuts->ids().isEmpty());
}

TEST_F(PopOutPanelTest, PickingATabStoresItAndStartsItOver)
{
    PopOutPanel panel(app(), false, windows);
    panel.present(false);
    wait(50);
    EXPECT_EQ(panel.currentCardID(), QString("today"));
    CardStacks::shared().open(CardScreen{QUuid::createUuid(), "today", {}}, "tea");
    // A stored tab that is no longer one of the app's is ignored.
    popOuts->setText(PopOut::tabKey("tea"), "gone");
    EXPECT_EQ(popOuts->tab(panel.app()), std::nullopt);
    popOuts->setText(PopOut::tabKey("tea"), "week");
    EXPECT_EQ(panel.currentCardID(), QString("week"));
    EXPECT_EQ(popOuts->tab(panel.app()), QString("week"));
    panel.closePopOut();
    EXPECT_EQ(CardStacks::shared().depth("tea"), 0);
}

TEST_F(PopOutPanelTest, AStateChangeRedrawsTheOpenPopOut)
{
    const std::shared_ptr<RunningApp> running = app();
    PopOutPanel panel(running, false, windows);
    panel.present(false);
    wait(50);
    EXPECT_TRUE(view::texts(panel.host()->element()).contains("2 cups"));
    running->state().replace(JSONObject{{"cups", 5}});
    wait(50);
    EXPECT_TRUE(view::texts(panel.host()->element()).contains("5 cups"));
}

TEST_F(PopOutPanelTest, TheCardIsTheAppsCardViewWithItsShortcutsAndTheCloseKeysStayTheWindows)
{
    // One shortcut asks for the close keys: the window keeps them.
    const char* const steep = R"({"app": "steep", "name": "Steep", "state": {"cups": {"type": "number", "default": 2}},
        "views": {"floating": {"card": "main"}},
        "shortcuts": {"actions": {"grab": {"keys": "mod+w", "scope": "app"}, "pour": {"keys": "mod+p", "scope": "app"}}},
        "actions": {"grab": {"steps": []}, "pour": {"steps": [{"increment": {"cups": 1}}]}},
        "cards": [{"id": "main", "layout": {"text": "{$cups} cups"}}]})";
    const std::shared_ptr<RunningApp> running = app(steep);
    PopOutPanel panel(running, false, windows);
    panel.present(false);
    wait(50);
    for (const bool bare : {false, true}) {
        panel.setBare(bare);
        wait(50);
        const view::Element& shown = panel.host()->element();
        EXPECT_TRUE(view::texts(shown).contains("2 cups")) << bare;
        // The header is the card view's: the app's name, and a menu for the window without "Pop Out".
        EXPECT_EQ(view::texts(shown).contains("Steep"), !bare);
        // The app's in-card shortcut, but not the one that asks for the close keys.
        const view::Element* pour = view::findId(shown, "steep/actions.pour");
        ASSERT_NE(pour, nullptr) << bare;
        EXPECT_EQ(view::buttons(*pour).size(), 1u);
        EXPECT_EQ(view::findId(shown, "steep/actions.grab"), nullptr) << bare;
    }
    key(panel.window(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(panel.isVisible());
}

TEST_F(PopOutPanelTest, TheCardsButtonKeysLeaveTheCloseKeysToTheWindow)
{
    // Keys pressed the way the window system hands them over, where a window's shortcuts are
    // matched before the window sees the key. A button that runs leaves its action's refusal
    // (the app is a preview) in the app's errors.
    const char* const steep = R"({"app": "steep", "name": "Steep", "views": {"floating": {"card": "main"}},
        "actions": {"esc": {"steps": []}, "w": {"steps": []}, "p": {"steps": []}},
        "cards": [{"id": "main", "layout": {"column": [{"button": "Esc", "on": "esc", "keys": "escape"},
            {"button": "W", "on": "w", "keys": "mod+w"}, {"button": "P", "on": "p", "keys": "mod+p"}]}}]})";
    const std::shared_ptr<RunningApp> running = app(steep);
    PopOutPanel panel(running, false, windows);
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* action;
        bool closes;
    } cases[] = {
        {Qt::Key_P, Qt::ControlModifier, "p", false},
        {Qt::Key_Escape, Qt::NoModifier, "esc", true},
        {Qt::Key_W, Qt::ControlModifier, "w", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        panel.present(true);
        ASSERT_TRUE(QTest::qWaitForWindowActive(panel.window()));
        wait(50);
        QTest::keyClick(panel.window(), c.key, c.modifiers);
        // One key does one or the other: the window closes, or the button runs.
        EXPECT_TRUE(
            waitFor([&] { return c.closes ? !panel.isVisible() : running->actions().errors().contains(c.action); }));
        EXPECT_EQ(panel.isVisible(), !c.closes);
        EXPECT_EQ(running->actions().errors().contains(c.action), !c.closes) << "whether the button ran";
    }
}

TEST_F(PopOutPanelTest, ACardThatFillsOpensTallAndTheCardViewsKnowItIsOpen)
{
    const char* const list = R"({"app": "list", "name": "List", "state": {"items": {"type": "list", "default": []}},
        "views": {"floating": {}},
        "cards": [{"id": "main", "layout": {"column": [{"list": "$items", "height": "fill"}]}}]})";
    const std::shared_ptr<RunningApp> running = app(list);
    PopOutPanel panel(running, false, windows);
    // Under its header a card that wants the window's height opens at 520 points of content.
    EXPECT_EQ(panel.window()->height(), 522);
    EXPECT_FALSE(AppCards::faceOf(*running, windows.cards).poppedOut);

    // Every card host draws again when the list changes, so "Pop Out" comes and goes.
    QQuickWindow window;
    ui::ViewHost host(window.contentItem());
    std::vector<bool> drawn;
    AppCardHost card(host, *running, nullptr, windows, [&](RunningApp& app, Library*) {
        drawn.push_back(AppCards::faceOf(app, windows.cards).poppedOut);
        return view::text("card");
    });
    popOuts->set("list", true);
    wait(50);
    popOuts->set("list", false);
    wait(50);
    EXPECT_EQ(drawn, (std::vector<bool>{false, true, false}));
}

TEST_F(PopOutPanelTest, TheWindowOpensAsTallAsItsWholeCard)
{
    const char* const brew = R"({"app": "brew", "name": "Brew", "state": {"cups": {"type": "number", "default": 2},
                                                                     "notes": {"type": "string", "default": ""}},
        "views": {"floating": {"tabs": [{"card": "today", "label": "Today"}, {"card": "week", "label": "Week"}]}},
        "actions": {"brew": {"steps": [{"increment": {"cups": 1}}]}},
        "cards": [{"id": "today", "layout": {"column": [{"text": "{$cups} cups today", "size": "l"},
                                                         {"field": "Notes", "bind": "$notes"},
                                                         {"button": "Brew", "on": "brew"}]}},
                  {"id": "week", "layout": {"text": "This week"}}]})";
    // A card of one line and a taller one under the header and the tab row; the taller one bare,
    // on its own surface.
    const struct {
        const char* document;
        QString id;
        bool bare;
        QString last;
    } cases[] = {{tea, "tea", false, "2 cups"}, {brew, "brew", false, "Brew"}, {brew, "brew", true, "Brew"}};
    int n = 0;
    for (const auto& c : cases) {
        useSettingsFile(folder.filePath(QStringLiteral("case%1.conf").arg(n++)));
        popOuts->setFlag(PopOut::bareKey(c.id), c.bare);
        PopOutPanel panel(app(c.document), false, windows);
        panel.present(false);
        wait(100);
        ui::ViewHost& host = *panel.host();
        // The content's own height, not held to the window's.
        host.setFillHeight(false);
        const double fitting = host.contentSize().height();
        host.setFillHeight(true);
        wait(50);
        EXPECT_GT(fitting, c.bare ? 60 : 122) << c.id.toStdString() << c.bare;
        EXPECT_EQ(panel.window()->height(), int(std::ceil(fitting))) << c.id.toStdString() << c.bare;
        EXPECT_TRUE(TestGui::showsWhole(panel.window(), c.last)) << c.id.toStdString() << c.bare;
    }
}

TEST_F(PopOutPanelTest, AClosedPopOutLetsItsWindowGoAndDrawsAnewWhenShownAgain)
{
    const std::shared_ptr<RunningApp> running = app();
    PopOutPanel panel(running, false, windows);
    panel.setFrame(Rect{30, 40, 500, 300});
    panel.present(false);
    wait(50);
    // The windows of earlier tests that wait for their deferred delete go first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const qsizetype windowsShown = QGuiApplication::allWindows().size();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const QPointer<QQuickWindow> window = panel.window();
        const QPointer<ui::ViewHost> host = panel.host();
        key(window, Qt::Key_W, Qt::ControlModifier);
        ASSERT_FALSE(panel.isVisible());
        wait(50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The window, its items and its scene graph are gone; the frame stays.
        EXPECT_FALSE(window);
        EXPECT_FALSE(host);
        EXPECT_EQ(panel.window(), nullptr);
        EXPECT_EQ(QGuiApplication::allWindows().size(), windowsShown - 1);
        EXPECT_EQ(panel.frame(), (Rect{30, 40, 500, 300}));
        // A change while hidden is drawn when it shows again, in a window of the same frame.
        running->state().replace(JSONObject{{"cups", 3 + round}});
        panel.present(false);
        ASSERT_TRUE(panel.isVisible());
        wait(50);
        EXPECT_EQ(QGuiApplication::allWindows().size(), windowsShown);
        EXPECT_EQ(PopOutPanel::fromQt(panel.window()->geometry()), (Rect{30, 40, 500, 300}));
        EXPECT_TRUE(panel.window()->flags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_TRUE(view::texts(panel.host()->element()).contains(QString("%1 cups").arg(3 + round)));
    }
    // Shown again before the turn that would let it go, the window stays.
    const QPointer<QQuickWindow> window = panel.window();
    panel.closePopOut();
    panel.present(false);
    wait(50);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window);
    EXPECT_EQ(panel.window(), window.data());
    EXPECT_TRUE(panel.isVisible());
}

TEST_F(PopOutPanelTest, AClosedPopOutFollowsAReloadedAppAndShowsItWhenShownAgain)
{
    PopOutPanel panel(app(), false, windows);
    panel.present(false);
    wait(50);
    key(panel.window(), Qt::Key_W, Qt::ControlModifier);
    wait(50);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(panel.window(), nullptr);
    // The library reloads while the window is let go: the panel takes the new object.
    const std::shared_ptr<RunningApp> reloaded = app();
    reloaded->state().replace(JSONObject{{"cups", 9}});
    panel.follow(reloaded);
    panel.present(false);
    wait(50);
    ASSERT_TRUE(panel.isVisible());
    EXPECT_TRUE(view::texts(panel.host()->element()).contains(QStringLiteral("9 cups")));
}

TEST_F(PopOutPanelTest, AWindowOutlivingItsPanelReachesItNoMore)
{
    // The delegate drops a panel while its window waits for its deferred delete: the window's
    // moves and keys must not reach the panel that is gone.
    auto panel = std::make_unique<PopOutPanel>(app(), false, windows);
    panel->present(false);
    wait(50);
    const QPointer<QQuickWindow> window = panel->window();
    panel.reset();
    ASSERT_TRUE(window);
    window->setGeometry(window->geometry().translated(30, 30));
    key(window, Qt::Key_Escape);
    wait(50);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
}

TEST_F(PopOutPanelTest, OnADarkDesktopTheCardIsDarkAndFollowsTheDesktop)
{
    FakePortal portal;
    ASSERT_TRUE(portal.start(R"({"color-scheme": 1, "contrast": 0, "reduced-motion": 0})"));
    Appearance appearance(portal.bus());
    windows.appearance = &appearance;
    PopOutPanel panel(app(), false, windows);
    panel.present(false);
    wait(100);
    // The window stays clear; its card draws in the desktop's look.
    EXPECT_EQ(panel.window()->color(), QColor(Qt::transparent));
    EXPECT_EQ(panel.host()->environment().colorScheme, view::ColorScheme::Dark);
    const auto keep = [](const QImage& image, const char* name) {
        if (const QString dir = qEnvironmentVariable("MERROWBY_PNG_DIR"); !dir.isEmpty())
            ui::writePng(image, QDir(dir).filePath(QString::fromLatin1(name)));
    };
    const QImage dark = panel.window()->grabWindow();
    keep(dark, "pop-out-dark-desktop.png");
    // A dark window with light writing on it.
    const auto [darkMean, darkLight] = lightness(dark);
    EXPECT_LT(darkMean, 0.3);
    EXPECT_GT(darkLight, 0.002);

    // The desktop turns light: the open card follows.
    ASSERT_TRUE(portal.change("color-scheme", 2u));
    ASSERT_TRUE(waitFor([&] { return panel.host()->environment().colorScheme == view::ColorScheme::Light; }));
    wait(50);
    const QImage light = panel.window()->grabWindow();
    keep(light, "pop-out-light-desktop.png");
    EXPECT_GT(lightness(light).first, 0.7);
    windows.appearance = nullptr;
}

TEST_F(PopOutPanelTest, CameraBubbleIsSquareWhenBare)
{
    const char* const camera = R"({"app": "cam", "name": "Cam",
        "views": {"floating": {"chrome": "none"}},
        "cards": [{"id": "main", "layout": {"column": [{"player": "camera", "shape": "circle"}]}}]})";
    PopOutPanel panel(app(camera), false, windows);
    EXPECT_TRUE(panel.isCameraBubble());
    EXPECT_EQ(panel.window()->size(), QSize(200, 200));
    EXPECT_EQ(panel.window()->minimumSize(), QSize(96, 96));
    panel.present(false);
    wait(50);
    EXPECT_EQ(PopOutPanel::cameraBubbleWindowNumbers(), (std::set<quint32>{quint32(panel.window()->winId())}));
    panel.setBare(false);
    EXPECT_FALSE(panel.isCameraBubble());
    EXPECT_EQ(panel.window()->minimumSize(), QSize(342, 120));
    EXPECT_TRUE(PopOutPanel::cameraBubbleWindowNumbers().empty());
}

} // namespace
} // namespace merrowby
