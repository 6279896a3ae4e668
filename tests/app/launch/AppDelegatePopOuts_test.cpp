// The delegate's pop-outs over a real library: one panel per app, reused or replaced, the quick
// pop-out of an app's own shortcut, how an app opens the way its document asks, the pop_out
// step's show, hide and toggle, the open list carried from one launch to the next, pop-outs
// that go on with the apps a reload loads (the keyring's key arriving) or close with a removed
// one, and the desktop's look with the theme's over it, in the pop-outs and in the sheets and
// panels the launch opens.

#include "app/launch/AppDelegate.h"
#include "app/launch/PopOutWindows.h"
#include "app/library/LibraryGrants.h"
#include "app/runtime/RunningApp.h"
#include "app/tray/Tray.h"
#include "app/windows/ApprovalSheet.h"
#include "app/windows/FloatingPanel.h"
#include "app/windows/PopOutPanel.h"
#include "app/windows/PopOuts.h"
#include "app/windows/QuestionPanel.h"
#include "app/windows/SetupPanel.h"
#include "app/windows/WindowFocus.h"
#include "core/actions/ActionHost.h"
#include "core/actions/ActionRunner.h"
#include "core/review/AppDiff.h"
#include "core/services/WindowService.h"
#include "core/shell/CardStacks.h"
#include "core/shell/ThemeStore.h"
#include "core/view/Inspect.h"
#include "tests/app/TestGui.h"
#include "tests/app/system/FakePortal.h"
#include "tests/core/TestJson.h"
#include "tests/core/async/TestLoop.h"
#include "tests/core/grants/HeldKeyring.h"
#include "ui/desktop/Appearance.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QDir>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {

using TestJson::json;

namespace {

using TestGui::waitFor;

const char* const card = R"("cards": [{"id": "main", "layout": {"text": "Hello"}}])";

class AppDelegatePopOuts : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        root = folder.filePath("Merrowby");
        install("tea",
                R"({"app": "tea", "name": "Tea", "views": {"floating": {"card": "main"}}, )" + QString(card) + "}");
        install("clock",
                R"({"app": "clock", "name": "Clock", "shortcuts": {"open": {"keys": "mod+k", "at": "pointer"}}, )"
                    + QString(card) + "}");
        install("plain", R"({"app": "plain", "name": "Plain", )" + QString(card) + "}");
    }
    // Installed and approved, signed with `integrity`'s key.
    void install(const QString& id, const QString& document, Integrity integrity = Integrity::memory())
    {
        const JSONValue parsed = json(document.toUtf8().constData());
        StoreFiles store(root, std::move(integrity));
        store.install(id, parsed.encoded(), {}, false);
        store.saveGrants(id, GrantRecord({}, double(QDateTime::currentSecsSinceEpoch()), "user", {}, {}, {}, false,
                                         AppDiff::fingerprint(parsed)));
    }
    std::unique_ptr<AppDelegate> delegate()
    {
        auto made = std::make_unique<AppDelegate>(StoreFiles(root, Integrity::memory()),
                                                  Library::Defaults{folder.filePath("Merrowby.conf"),
                                                                    folder.filePath("Pellinor.conf"),
                                                                    folder.filePath("Pellinor")});
        made->library().reload();
        return made;
    }

    QTemporaryDir folder;
    QString root;
};

TEST_F(AppDelegatePopOuts, OnePanelPerAppReusedWhileItShowsTheSameApp)
{
    const auto d = delegate();
    RunningApp& tea = *d->library().app("tea");
    d->popOutWindows().open(tea, false);
    const PopOutPanel* first = d->popOutWindows().panels().at("tea").get();
    ASSERT_TRUE(first->isVisible());
    EXPECT_TRUE(d->popOutWindows().isShownElsewhere(tea));
    d->popOutWindows().open(tea, true);
    EXPECT_EQ(d->popOutWindows().panels().at("tea").get(), first);
    EXPECT_TRUE(first->isVisible());

    // A pop_out step: toggled off, toggled on, asked to show while shown changes nothing.
    d->popOutWindows().setShown(tea, std::nullopt);
    EXPECT_FALSE(first->isVisible());
    d->popOutWindows().setShown(tea, false);
    EXPECT_FALSE(first->isVisible());
    d->popOutWindows().setShown(tea, std::nullopt);
    EXPECT_TRUE(first->isVisible());
    d->popOutWindows().setShown(tea, true);
    EXPECT_EQ(d->popOutWindows().panels().at("tea").get(), first);

    d->popOutWindows().forget("tea");
    EXPECT_FALSE(d->popOutWindows().panels().contains("tea"));
    EXPECT_FALSE(d->popOuts().ids().contains("tea"));
}

TEST_F(AppDelegatePopOuts, AnAppsPopOutStepShowsAndTogglesItsPopOut)
{
    const auto d = delegate();
    RunningApp& tea = *d->library().app("tea");
    // What the pop_out step asks of the app's windows.
    const std::shared_ptr<WindowService> windows = tea.actions().host(Origin::user(), false, 0, false)->windows;
    TestLoop::wait(windows->popOut(true));
    ASSERT_TRUE(d->popOutWindows().panels().contains("tea"));
    EXPECT_TRUE(d->popOutWindows().panels().at("tea")->isVisible());
    EXPECT_FALSE(d->popOutWindows().panels().at("tea")->isKey()); // shown without taking the keyboard
    TestLoop::wait(windows->popOut(std::nullopt));
    EXPECT_FALSE(d->popOutWindows().panels().at("tea")->isVisible());
    TestLoop::wait(windows->popOut(false));
    EXPECT_FALSE(d->popOutWindows().panels().at("tea")->isVisible());

    // The step itself, from the person's click: toggled open, then closed.
    const std::shared_ptr<ActionHost> host = tea.actions().host(Origin::user(), false, 0, false);
    Scope scope = host->scope;
    const JSONValue steps = TestJson::json(R"([{"pop_out": "Toggle"}])");
    TestLoop::wait(ActionRunner::runSteps(*steps.arrayValue(), scope, *host, {}));
    EXPECT_TRUE(d->popOutWindows().panels().at("tea")->isVisible());
    const JSONValue closing = TestJson::json(R"([{"pop_out": false}])");
    TestLoop::wait(ActionRunner::runSteps(*closing.arrayValue(), scope, *host, {}));
    EXPECT_FALSE(d->popOutWindows().panels().at("tea")->isVisible());
}

TEST_F(AppDelegatePopOuts, ARegularPopOutShownTenSecondsCountsAsOpen)
{
    const auto d = delegate();
    RunningApp& tea = *d->library().app("tea");
    d->popOutWindows().open(tea, false);
    EXPECT_FALSE(d->popOuts().ids().contains("tea"));
    EXPECT_TRUE(waitFor([&] { return d->popOuts().ids().contains("tea"); }, 30000));
    // Closed within the ten seconds: it stays out.
    d->popOutWindows().panels().at("tea")->closePopOut();
    d->popOutWindows().open(tea, false);
    d->popOutWindows().panels().at("tea")->closePopOut();
    EXPECT_FALSE(waitFor([&] { return d->popOuts().ids().contains("tea"); }, 11000));
}

TEST_F(AppDelegatePopOuts, TheOpenShortcutTogglesAQuickPopOut)
{
    const auto d = delegate();
    RunningApp& clock = *d->library().app("clock");
    d->popOutWindows().openApp(clock); // its document asks for the pointer
    ASSERT_TRUE(d->popOutWindows().panels().contains("clock"));
    const PopOutPanel* quick = d->popOutWindows().panels().at("clock").get();
    EXPECT_TRUE(quick->model().quick);
    EXPECT_TRUE(quick->isVisible());
    CardStacks::shared().open(CardScreen{QUuid::createUuid(), "main", {}}, "clock");
    d->popOutWindows().openApp(clock);
    EXPECT_FALSE(quick->isVisible());
    EXPECT_EQ(CardStacks::shared().depth("clock"), 0);

    // Asked for a regular pop-out while the quick one shows: replaced in the table.
    d->popOutWindows().openApp(clock);
    ASSERT_TRUE(d->popOutWindows().panels().at("clock")->model().quick);
    d->popOutWindows().open(clock, true);
    EXPECT_FALSE(d->popOutWindows().panels().at("clock")->model().quick);
    EXPECT_TRUE(d->popOutWindows().panels().at("clock")->isVisible());

    // The regular one hidden for the moment is shown again instead of a quick one.
    PopOutPanel* regular = d->popOutWindows().panels().at("clock").get();
    regular->closeWindow();
    d->popOutWindows().hidden().insert("clock");
    d->popOutWindows().openQuick(clock, "pointer");
    EXPECT_EQ(d->popOutWindows().panels().at("clock").get(), regular);
    EXPECT_TRUE(regular->isVisible());
}

TEST_F(AppDelegatePopOuts, AnAppWithoutAPopOutOpensItsTrayItemElseTheMenu)
{
    const auto d = delegate();
    QStringList opened;
    bool hasItem = false;
    d->shell().openStatusItemPopover = [&](RunningApp& app) {
        if (hasItem)
            opened << "item " + app.id();
        return hasItem;
    };
    d->shell().openStatusMenu = [&](const QString& id) { opened << "menu " + id; };
    RunningApp& plain = *d->library().app("plain");
    d->popOutWindows().openApp(plain);
    hasItem = true;
    d->popOutWindows().openApp(plain);
    EXPECT_EQ(opened, (QStringList{"menu plain", "item plain"}));
    EXPECT_FALSE(d->popOutWindows().panels().contains("plain"));
}

TEST_F(AppDelegatePopOuts, OpenPopOutsComeBackAtTheNextLaunch)
{
    {
        const auto d = delegate();
        d->popOuts().setIds({});
        d->popOutWindows().open(*d->library().app("tea"), false);
        d->popOutWindows().openApp(*d->library().app("clock")); // quick: never comes back
        d->runLastSteps();
        EXPECT_EQ(d->popOuts().ids(), QStringList{"tea"});
    }
    PopOuts(folder.filePath("Merrowby.conf")).set("gone", true);
    const auto d = delegate(); // reads the stored list again
    EXPECT_EQ(d->popOuts().ids(), (QStringList{"tea", "gone"}));
    d->popOutWindows().restore();
    ASSERT_TRUE(d->popOutWindows().panels().contains("tea"));
    EXPECT_TRUE(d->popOutWindows().panels().at("tea")->isVisible());
    EXPECT_FALSE(d->popOutWindows().panels().at("tea")->isKey());
    // Shown: out of the list until it stays a while; an app that is gone is dropped.
    EXPECT_TRUE(d->popOuts().ids().isEmpty());
}

TEST_F(AppDelegatePopOuts, APopOutReopenedWhileTheKeyringPromptsFollowsTheAppsItsKeyReloads)
{
    // The keyring's unlock prompt is open until the test opens it.
    HeldKeyring keyring;
    const QByteArray key = keyring.key();
    // Installed and approved by an earlier run that had the key.
    install("brew",
            R"({"schema": "merrowby/v0", "app": "brew", "name": "Brew", "permissions": [],
                "views": {"floating": {"card": "main"}}, "state": {"cups": {"type": "number", "default": 2}},
                "cards": [{"id": "main", "layout": {"text": "{$cups} cups"}}]})",
            Integrity([key] { return Integrity::Lookup::found(key); }, [](const QByteArray&) { return false; }));
    const auto d =
        std::make_unique<AppDelegate>(StoreFiles(root, keyring.integrity()),
                                      Library::Defaults{folder.filePath("Merrowby.conf"),
                                                        folder.filePath("Pellinor.conf"), folder.filePath("Pellinor")});
    d->library().reload();
    ASSERT_TRUE(d->library().grants().waitsForKeyring());
    ASSERT_NE(d->library().app("brew"), nullptr);
    // Open when the program last quit.
    d->popOuts().setIds({"brew"});
    d->popOutWindows().restore();
    ASSERT_TRUE(d->popOutWindows().panels().contains("brew"));
    PopOutPanel* panel = d->popOutWindows().panels().at("brew").get();
    const auto shows = [&](const QString& text) {
        panel->host()->flush();
        return view::texts(panel->host()->element()).contains(text);
    };
    EXPECT_TRUE(waitFor([&] { return shows("2 cups"); }));
    const Rect frame = panel->frame();
    const RunningApp* before = d->library().app("brew");

    keyring.open();
    ASSERT_TRUE(
        waitFor([&] { return !d->library().grants().waitsForKeyring() && d->library().app("brew") != before; }));

    // The same window, where it was, on the library's new object: its changes are drawn.
    ASSERT_TRUE(d->popOutWindows().panels().contains("brew"));
    EXPECT_EQ(d->popOutWindows().panels().at("brew").get(), panel);
    EXPECT_EQ(&panel->app(), d->library().app("brew"));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->frame(), frame);
    d->library().app("brew")->state().replace(JSONObject{{"cups", 5}});
    EXPECT_TRUE(waitFor([&] { return shows("5 cups"); }));
}

TEST_F(AppDelegatePopOuts, AnAppGoneAfterAReloadClosesItsPopOut)
{
    const auto d = delegate();
    d->popOutWindows().open(*d->library().app("tea"), false);
    d->popOutWindows().open(*d->library().app("plain"), false);
    d->popOuts().set("tea", true);
    ASSERT_TRUE(QDir(root + "/apps/tea").removeRecursively());
    d->library().reload();
    EXPECT_FALSE(d->popOutWindows().panels().contains("tea"));
    EXPECT_FALSE(d->popOuts().ids().contains("tea"));
    // The one that stays shows the library's new object.
    ASSERT_TRUE(d->popOutWindows().panels().contains("plain"));
    EXPECT_EQ(&d->popOutWindows().panels().at("plain")->app(), d->library().app("plain"));
    EXPECT_TRUE(d->popOutWindows().panels().at("plain")->isVisible());
}

TEST_F(AppDelegatePopOuts, WithoutATrayAPopOutOrPanelTakingTheKeyboardCountsAsTheProgramsOwnActivation)
{
    // The offscreen platform has no tray.
    if (TestGui::elsewhereOffscreen())
        return;
    const auto d = delegate();
    d->launch();
    ASSERT_FALSE(Tray::available());
    const qint64 before = WindowFocus::ownActivationCount();
    d->popOutWindows().open(*d->library().app("tea"), true);
    EXPECT_EQ(WindowFocus::ownActivationCount(), before + 1);
    QQuickWindow panel;
    FloatingPanel::show(&panel, QSize(200, 100), FloatingPanel::Keyboard::Activate, d->windows().beforePanelActivates);
    EXPECT_EQ(WindowFocus::ownActivationCount(), before + 2);
    // Shown without the keyboard: not counted.
    d->popOutWindows().open(*d->library().app("clock"), false);
    EXPECT_EQ(WindowFocus::ownActivationCount(), before + 2);
}

TEST_F(AppDelegatePopOuts, TheDesktopsLookReachesThePopOutsWithTheThemesOverIt)
{
    FakePortal portal;
    ASSERT_TRUE(portal.start(R"({"color-scheme": 2, "contrast": 0, "reduced-motion": 1})"));
    ThemeStore themes(folder.filePath("themes"), folder.filePath("Themes.conf"));
    const auto d = delegate();
    d->startAppearance(portal.bus(), themes);
    ASSERT_NE(d->appearance(), nullptr);
    EXPECT_EQ(d->windows().appearance, d->appearance());

    RunningApp& tea = *d->library().app("tea");
    d->popOutWindows().open(tea, false);
    PopOutPanel& panel = *d->popOutWindows().panels().at("tea");
    const auto shows = [&](view::ColorScheme scheme) { return panel.host()->environment().colorScheme == scheme; };
    EXPECT_TRUE(shows(view::ColorScheme::Light));
    // Motion reduced: a move is there at once.
    const Rect start = panel.frame();
    const Rect target{start.x + 40, start.y, start.width, start.height};
    panel.moveFrame(target);
    EXPECT_EQ(panel.frame(), target);

    // A dark theme darkens the program on a light desktop; "system" gives the desktop's back.
    themes.setSelectedID("midnight");
    EXPECT_TRUE(shows(view::ColorScheme::Dark));
    themes.setSelectedID("system");
    EXPECT_TRUE(shows(view::ColorScheme::Light));

    ASSERT_TRUE(portal.change("reduced-motion", 0u));
    ASSERT_TRUE(waitFor([&] { return !d->windows().reduceMotion(); }));
    panel.moveFrame(start);
    EXPECT_NE(panel.frame(), start); // on its way
}

TEST_F(AppDelegatePopOuts, TheSheetsAndPanelsTheLaunchOpensDrawInTheDesktopsLook)
{
    // A dark desktop, so a window left to the plain light look shows.
    FakePortal portal;
    ASSERT_TRUE(portal.start(R"({"color-scheme": 1, "contrast": 0, "reduced-motion": 0})"));
    ThemeStore themes(folder.filePath("themes"), folder.filePath("Themes.conf"));
    const auto d = delegate();
    d->startAppearance(portal.bus(), themes);
    d->launch();
    const auto dark = [](const ui::ViewHost& host) {
        return host.environment().colorScheme == view::ColorScheme::Dark;
    };

    // The install flow's approval sheet.
    ApprovalRequest request;
    request.document = json(R"({"app": "new", "name": "New"})");
    QCoro::Task<bool> approval = d->program().install.askApproval(std::move(request));
    ASSERT_EQ(ApprovalSheet::openSheets().size(), 1u);
    ApprovalSheet& sheet = **ApprovalSheet::openSheets().begin();
    EXPECT_TRUE(dark(sheet.host()));
    sheet.finish(false);
    EXPECT_TRUE(waitFor([&] { return approval.isReady(); }));

    // The setup sheet the card views and the install flow open.
    d->shell().showSetup(*d->library().app("tea"), false);
    SetupPanel* setup = SetupPanel::open().value("tea");
    ASSERT_NE(setup, nullptr);
    EXPECT_TRUE(dark(setup->host()));
    setup->cancel();

    // The agent's question panel.
    QCoro::Task<JSONValue> answer =
        d->program().askQuestion(json(R"({"title": "Go?", "layout": {"text": "Now"}})"), QStringLiteral("Agent"));
    ASSERT_FALSE(QuestionPanel::openPanels().empty());
    const std::shared_ptr<QuestionPanel> panel = QuestionPanel::openPanels().back();
    EXPECT_EQ(panel->window()->color(), ui::windowColor(view::ColorScheme::Dark));
    panel->close();
    EXPECT_TRUE(waitFor([&] { return answer.isReady(); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Run by the pop_outs_headless ctest on Qt's minimal platform, which draws nothing.
TEST_F(AppDelegatePopOuts, AStartWithoutADisplayKeepsTheOpenList)
{
    if (QGuiApplication::platformName() != QLatin1String("minimal"))
        GTEST_SKIP() << "needs QT_QPA_PLATFORM=minimal";
    {
        PopOuts stored(folder.filePath("Merrowby.conf"));
        stored.setIds({});
        stored.set("tea", true);
    }
    const auto d = delegate();
    d->popOutWindows().restore();
    d->runLastSteps();
    EXPECT_TRUE(d->popOutWindows().panels().empty());
    EXPECT_EQ(d->popOuts().ids(), QStringList{"tea"});
    // Stored too: the next launch with a display opens it.
    EXPECT_EQ(PopOuts(folder.filePath("Merrowby.conf")).ids(), QStringList{"tea"});
}

} // namespace
} // namespace merrowby
