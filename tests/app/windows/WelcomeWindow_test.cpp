// The welcome window offscreen over a real store, reading the starter repository through the
// real card source list from the TLS fake of GitHub (tests/peers/github-fake.py): the first
// showing marks the welcome as shown and loads, the repository's files that aren't proper
// starters leave the built-in copies with the reason and the commit, a repository that answers
// an error leaves them with that error's words, a hidden window loads again when shown, and the
// first-run rule opens it only when never shown and nothing is installed.

#include "app/cardsources/CardSourceList.h"
#include "app/library/Library.h"
#include "app/windows/WelcomeWindow.h"
#include "app/windows/WindowContext.h"
#include "core/shell/WelcomeModel.h"
#include "core/shell/WelcomeView.h"
#include "tests/app/TestGui.h"
#include "tests/app/cardsources/GitHubFake.h"

#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestGui::waitFor;

class WelcomeWindowTest : public TestGui::Suite<WelcomeWindowTest> {
protected:
    void SetUp() override
    {
        Suite::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(fake.ready()) << "the fake GitHub didn't start";
        library = std::make_unique<Library>(
            store, RuntimeServices(), LibraryServices(),
            Library::Defaults{settingsPath(), temp.filePath("Former.conf"), temp.filePath("Former")});
        library->reload();
        list = std::make_unique<CardSourceList>(fake.options(settingsPath()));
        services.settingsPath = settingsPath();
        services.builtInFolder = QStringLiteral(MERROWBY_SOURCE_DIR "/examples");
        services.cardSources = list.get();
        services.bridge = QStringLiteral("/usr/bin/merrowby-mcp");
    }
    void TearDown() override
    {
        WelcomeWindow::discard();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QString settingsPath() const { return temp.filePath("Merrowby.conf"); }

    static bool loaded()
    {
        return waitFor([] { return WelcomeWindow::model()->origin().kind != WelcomeModel::Origin::Kind::Loading; },
                       20000);
    }

    QTemporaryDir temp;
    Integrity integrity = Integrity::memory();
    StoreFiles store{temp.filePath("Merrowby"), integrity};
    std::unique_ptr<Library> library;
    GitHubFake fake;
    std::unique_ptr<CardSourceList> list;
    WindowContext windows;
    WelcomeWindow::Services services;
};

TEST_F(WelcomeWindowTest, TheRepositorysAnswerDecidesTheOfferAndEachShowingOfAHiddenWindowLoads)
{
    EXPECT_FALSE(WelcomeWindow::wasShown(settingsPath()));
    showWelcome(*library, windows, services);
    QQuickWindow* window = WelcomeWindow::window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(WelcomeWindow::wasShown(settingsPath()));
    EXPECT_EQ(window->title(), QStringLiteral("Welcome to Merrowby"));
    EXPECT_EQ(window->minimumSize(), QSize(620, 400));
    EXPECT_EQ(window->maximumSize(), QSize(620, 4000));
    EXPECT_EQ(window->width(), 620);
    EXPECT_FALSE(window->flags() & Qt::WindowMinimizeButtonHint);

    // The repository answers, but none of its files is a starter of this program: the copies
    // built in, and the commit they were looked for at.
    ASSERT_TRUE(loaded());
    WelcomeModel* model = WelcomeWindow::model();
    EXPECT_EQ(model->origin(),
              WelcomeModel::Origin::bundled(
                  "GitHub's copies weren't usable here",
                  "At merrowby/starters " + GitHubFake::shaKit.left(7)
                      + " each was missing, invalid for this build, or asked for more than the copy built in."));
    EXPECT_EQ(model->items().size(), Starters::all().size());
    EXPECT_TRUE(fake.paths().contains("/merrowby/starters/" + GitHubFake::shaKit + "/todo.json"));

    // Shown again while it shows: brought forward, nothing loaded.
    showWelcome(*library, windows, services);
    EXPECT_EQ(model->loadNumber(), 1);

    // Hidden, then shown while the repository fails: loaded again, the failure's own words kept.
    fake.setDown(true);
    window->close();
    ASSERT_FALSE(window->isVisible());
    showWelcome(*library, windows, services);
    EXPECT_EQ(WelcomeWindow::model(), model) << "the window and its model live on";
    EXPECT_EQ(model->loadNumber(), 2);
    ASSERT_TRUE(loaded());
    EXPECT_EQ(model->origin(), WelcomeModel::Origin::bundled("GitHub couldn't be reached", "GitHub answered HTTP 503"));
    EXPECT_EQ(model->items().size(), Starters::all().size());
}

TEST_F(WelcomeWindowTest, ItOpensByItselfOnlyWhenNeverShownAndNothingIsInstalled)
{
    store.install(QStringLiteral("water"),
                  R"({"schema": "merrowby/v0", "app": "water", "name": "Water", "permissions": [],
                      "cards": [{"id": "main", "layout": {"text": "hi"}}]})",
                  {}, false);
    showWelcomeIfNeeded(*library, windows, services);
    EXPECT_FALSE(WelcomeWindow::window()) << "an app is installed";

    store.archive(QStringLiteral("water"), QDateTime::currentDateTime());
    QSettings(settingsPath(), QSettings::IniFormat).setValue(QStringLiteral("welcomeShown"), true);
    showWelcomeIfNeeded(*library, windows, services);
    EXPECT_FALSE(WelcomeWindow::window()) << "shown before";

    QSettings(settingsPath(), QSettings::IniFormat).remove(QStringLiteral("welcomeShown"));
    showWelcomeIfNeeded(*library, windows, services);
    ASSERT_TRUE(WelcomeWindow::window());
    EXPECT_TRUE(WelcomeWindow::window()->isVisible());
}

} // namespace
} // namespace merrowby
