// The welcome window through the launched program's real windows (Xvfb and openbox, started by
// tests/scripts/watch-session.sh --windows with QT_QPA_PLATFORM=xcb), driven with xdotool: a
// fresh store opens it at start, titled, 620 wide and without a minimise button; its tiles are
// the built-in starters (the fake GitHub's files are no starters here); unticking three leaves
// one, whose Add opens the approval sheet for the starter's source; Allow installs it, and the
// window names it and offers Show Me. The next start opens no window by itself, "-welcome"
// opens it anyway; a sandbox run opens it only when asked. Screenshots go to $MERROWBY_PNG_DIR
// when it is set. Skips outside that session (the ctest entry fails when it skips).

#include "app/cardsources/CardSourceList.h"
#include "app/launch/AppDelegate.h"
#include "app/launch/Greeter.h"
#include "app/windows/ApprovalSheet.h"
#include "app/windows/WelcomeWindow.h"
#include "core/shell/WelcomeModel.h"
#include "core/view/Inspect.h"
#include "tests/app/TestGui.h"
#include "tests/app/cardsources/GitHubFake.h"
#include "tests/app/windows/WindowsDesktop.h"
#include "ui/view/ViewHost.h"

#include <QDir>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace merrowby {

namespace {

using TestGui::run;
using TestGui::wait;
using TestGui::waitFor;

class WelcomeDesktop : public TestGui::Suite<WelcomeDesktop> {
public:
    static bool wanted() { return TestGui::onDesktop("MERROWBY_DESKTOP_TEST"); }
    static constexpr const char* needs =
        "needs the desktop session of tests/scripts/watch-session.sh --windows with QT_QPA_PLATFORM=xcb";

protected:
    void SetUp() override
    {
        Suite::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(folder.isValid());
        qunsetenv("MERROWBY_SANDBOX");
        // The starter repository is the fake's, whose files are no starters of this program.
        ASSERT_TRUE(github.ready()) << "the fake GitHub didn't start";
        sources = std::make_unique<CardSourceList>(github.options(folder.filePath("Merrowby.conf")));
    }
    void TearDown() override
    {
        settle();
        WelcomeWindow::discard();
        made.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The list outlives its reads: a load under way ends before the window and list go.
    static void settle()
    {
        waitFor(
            [] {
                const WelcomeModel* model = WelcomeWindow::model();
                return !model || model->origin().kind != WelcomeModel::Origin::Kind::Loading;
            },
            20000);
    }

    AppDelegate& launch(bool welcome)
    {
        settle();
        WelcomeWindow::discard();
        made.reset();
        made = std::make_unique<AppDelegate>(StoreFiles(folder.filePath("Merrowby"), Integrity::memory()),
                                             Library::Defaults{folder.filePath("Merrowby.conf"),
                                                               folder.filePath("Pellinor.conf"),
                                                               folder.filePath("Pellinor")});
        made->greeter().setCardSources(sources.get());
        made->launch();
        made->greeter().greet(welcome);
        return *made;
    }

    static bool showing()
    {
        QQuickWindow* window = WelcomeWindow::window();
        return window && window->isVisible() && window->isExposed();
    }

    QQuickItem* item(const QString& id) const
    {
        ui::ViewHost* host = WelcomeWindow::host();
        if (!host)
            return nullptr;
        host->flush();
        return host->itemFor(id);
    }

    // Clicks the view with the id in the welcome window, as the pointer would.
    static void press(const QString& id) { WindowsDesktop::click(WelcomeWindow::window(), WelcomeWindow::host(), id); }

    // Whether the item of the view with the id draws exactly `text` somewhere inside it.
    bool draws(const QString& id, const QString& text) const
    {
        const std::function<bool(QQuickItem*)> inside = [&](QQuickItem* at) {
            if (!at || !at->isVisible())
                return false;
            if (at->property("text").toString() == text)
                return true;
            const QList<QQuickItem*> children = at->childItems();
            return std::any_of(children.begin(), children.end(), inside);
        };
        return inside(item(id));
    }

    QStringList shownTexts() const
    {
        ui::ViewHost* host = WelcomeWindow::host();
        if (!host)
            return {};
        host->flush();
        return view::texts(host->element());
    }

    QTemporaryDir folder;
    GitHubFake github;
    std::unique_ptr<CardSourceList> sources;
    std::unique_ptr<AppDelegate> made;
};

TEST_F(WelcomeDesktop, AFreshStoreOpensItAndAStarterAddedThroughTheSheetIsInstalled)
{
    AppDelegate& d = launch(false);
    ASSERT_TRUE(waitFor(showing, 30000)) << "a fresh store opens the welcome window";
    QQuickWindow* window = WelcomeWindow::window();
    const QString id = QString::number(window->winId());
    const QString props = run("xprop", {"-id", id, "WM_NAME", "WM_NORMAL_HINTS"});
    EXPECT_TRUE(props.contains("\"Welcome to Merrowby\"")) << qPrintable(props);
    EXPECT_TRUE(props.contains("program specified minimum size: 620 by 400")) << qPrintable(props);
    EXPECT_TRUE(props.contains("program specified maximum size: 620 by 4000")) << qPrintable(props);
    // The window asks the window manager for no minimise button or function (Motif hints:
    // flags, functions (minimise 8, close 32), decorations (minimise 32)); openbox itself
    // still offers to minimise any window.
    const QStringList motif =
        run("xprop", {"-id", id, "-notype", "_MOTIF_WM_HINTS"}).section(u'=', 1).split(u',', Qt::SkipEmptyParts);
    ASSERT_GE(motif.size(), 3) << qPrintable(motif.join(u','));
    const uint functions = motif[1].trimmed().toUInt(nullptr, 0);
    const uint decorations = motif[2].trimmed().toUInt(nullptr, 0);
    EXPECT_EQ(functions & 1u, 0u) << "not every function";
    EXPECT_EQ(functions & 8u, 0u) << "no minimise function";
    EXPECT_EQ(decorations & 1u, 0u) << "not every decoration";
    EXPECT_EQ(decorations & 32u, 0u) << "no minimise button";
    EXPECT_NE(functions & 32u, 0u) << "it can be closed";
    EXPECT_EQ(window->width(), 620);

    // The repository's files aren't starters here: the built-in copies are offered, and why.
    WelcomeModel* model = WelcomeWindow::model();
    ASSERT_TRUE(waitFor([&] { return model->origin().kind != WelcomeModel::Origin::Kind::Loading; }, 30000));
    EXPECT_EQ(model->origin().why, QStringLiteral("GitHub's copies weren't usable here"));
    ASSERT_TRUE(waitFor([&] { return item("starter.todo") != nullptr; }));
    EXPECT_TRUE(
        shownTexts().contains("GitHub's copies weren't usable here, so these are the copies built into Merrowby."));
    WindowsDesktop::shot(window, QStringLiteral("welcome-first-run.png"));

    // Unticking three of the four leaves one card to add.
    for (const char* tile : {"starter.world-clock", "starter.timer", "starter.system-monitor"})
        press(QString::fromLatin1(tile));
    ASSERT_TRUE(waitFor([&] { return model->picked() == QSet<QString>{QStringLiteral("todo")}; }));
    ASSERT_TRUE(waitFor([&] { return draws("add", "Add 1 Card"); }));
    press("add");

    // The approval sheet asks on behalf of the built-in starters.
    ASSERT_TRUE(waitFor([] { return ApprovalSheet::openSheets().size() == 1; }, 30000));
    ApprovalSheet* sheet = *ApprovalSheet::openSheets().begin();
    ASSERT_TRUE(waitFor([&] { return sheet->window()->isExposed() && sheet->armed(); }, 30000));
    EXPECT_TRUE(model->adding());
    const QStringList asked = view::texts(sheet->host().element());
    EXPECT_TRUE(asked.join(u' ').contains("the starter cards built into Merrowby")) << qPrintable(asked.join(" | "));
    WindowsDesktop::shot(sheet->window(), QStringLiteral("welcome-approval.png"));
    WindowsDesktop::click(sheet->window(), &sheet->host(), QStringLiteral("allow"));
    ASSERT_TRUE(waitFor([] { return ApprovalSheet::openSheets().empty(); }, 30000));

    // Installed, named in the window, gone from the grid.
    ASSERT_TRUE(waitFor([&] { return !model->adding(); }, 30000));
    EXPECT_EQ(model->added(), QStringList({"To-Do"}));
    EXPECT_TRUE(d.store().isInstalled(QStringLiteral("todo")));
    EXPECT_TRUE(d.store().grants(QStringLiteral("todo")));
    ASSERT_TRUE(waitFor([&] { return d.library().app(QStringLiteral("todo")) != nullptr; }));
    EXPECT_TRUE(model->failed().empty());
    ASSERT_TRUE(waitFor([&] {
        return shownTexts().contains("Added To-Do. They're in Merrowby's menu in the tray.") && !item("starter.todo")
               && draws("showMe", "Show Me");
    }));
    WindowsDesktop::shot(window, QStringLiteral("welcome-added.png"));

    // Done hides the window; the next start opens none by itself, "-welcome" opens it anyway.
    press("done");
    ASSERT_TRUE(waitFor([&] { return !window->isVisible(); }));
    launch(false);
    wait(500);
    EXPECT_FALSE(WelcomeWindow::window()) << "shown once already, and an app is installed";
    launch(true);
    ASSERT_TRUE(waitFor(showing, 30000));
}

TEST_F(WelcomeDesktop, AnInstalledAppOrASandboxRunOpensNothingByItself)
{
    // Never shown, but an app is installed.
    StoreFiles(folder.filePath("Merrowby"), Integrity::memory())
        .install(QStringLiteral("water"),
                 R"({"schema": "merrowby/v0", "app": "water", "name": "Water", "permissions": [],
                     "cards": [{"id": "main", "layout": {"text": "hi"}}]})",
                 {}, false);
    launch(false);
    wait(500);
    EXPECT_FALSE(WelcomeWindow::window());

    QDir(folder.filePath("Merrowby")).removeRecursively();
    qputenv("MERROWBY_SANDBOX", "");
    launch(false);
    wait(500);
    EXPECT_FALSE(WelcomeWindow::window()) << "a sandbox run never opens it by itself";
    launch(true);
    ASSERT_TRUE(waitFor(showing, 30000));
    WelcomeModel* model = WelcomeWindow::model();
    ASSERT_TRUE(waitFor([&] { return model->origin().kind == WelcomeModel::Origin::Kind::Bundled; }));
    EXPECT_EQ(model->origin().why, QStringLiteral("A sandbox run doesn't read GitHub"));
    qunsetenv("MERROWBY_SANDBOX");
}

} // namespace
} // namespace merrowby
