// The Apps window offscreen over a real library, a real card source list reading a folder of
// cards and a catalog whose answers the test gives: the card sources' groups with Install and the
// Directory's listings with Add (installed apps left out), each opening of the window refreshing
// both, what Add and Install hand to the install flows; and the Sources menu's two sheets, their
// answers in a table: what is saved, whether the window comes back, and the warning for a text
// that names no repository. Set MERROWBY_PNG_DIR to keep a picture.

#include "app/cardsources/CardSourceList.h"
#include "app/cardsources/GalleryCatalog.h"
#include "app/library/Library.h"
#include "app/runtime/RunningApp.h"
#include "app/windows/AppsWindow.h"
#include "app/windows/WindowContext.h"
#include "app/windows/WindowFocus.h"
#include "core/view/Inspect.h"
#include "tests/app/TestGui.h"
#include "tests/app/cardsources/FolderSources.h"
#include "tests/app/cardsources/GitHubFake.h"
#include "tests/app/runtime/RuntimeFixture.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QQuickWindow>
#include <QSettings>
#include <gtest/gtest.h>

#include <deque>

namespace merrowby {
namespace {

using namespace RuntimeFixture;

QByteArray document(const QString& id, const QString& name)
{
    return QStringLiteral(R"({"schema": "merrowby/v0", "app": "%1", "name": "%2", "permissions": [],
        "cards": [{"id": "main", "layout": {"column": [{"text": "%2"}]}}]})")
        .arg(id, name)
        .toUtf8();
}

const QByteArray directory = R"({"apps": [
    {"app_id": "notes", "name": "Notes", "json": "https://merrowby.app/d/notes.json", "verified": true},
    {"app_id": "tea", "name": "Tea", "json": "https://merrowby.app/d/tea.json", "verified": true},
    {"app_id": "rain", "name": "Rain", "json": "https://merrowby.app/d/rain.json?v=2&x=1"}]})";

class AppsWindowTest : public TestGui::Suite<AppsWindowTest, StoreFixture> {
protected:
    void SetUp() override
    {
        TestGui::Suite<AppsWindowTest, StoreFixture>::SetUp();
        if (IsSkipped())
            return;
        install(*JSONValue::parse(document("tea", "Tea")));
        library = std::make_unique<Library>(
            store, services, LibraryServices(),
            Library::Defaults{settingsPath(), temp.filePath("config/Former.conf"), temp.filePath("Former")});
        library->reload();
        cards = temp.filePath("home/My Cards");
        ASSERT_TRUE(QDir().mkpath(cards));
        for (const auto& [id, name] : {std::pair{"sun", "Sun"}, {"moon", "Moon"}, {"tea", "Tea"}}) {
            QFile file(cards + u'/' + QString::fromUtf8(id) + ".json");
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(document(QString::fromUtf8(id), QString::fromUtf8(name)));
        }

        list = std::make_unique<CardSourceList>(FolderSources::options(settingsPath(), temp.filePath("home")));
        CardSourceList::Installer installer;
        installer.installFromFile = [this](QString path, QString name) -> QCoro::Task<void> {
            installed << path + " as " + name;
            co_return;
        };
        list->setInstaller(installer);

        GalleryCatalog::Services catalogServices;
        catalogServices.site = [] { return QUrl("https://merrowby.app"); };
        catalogServices.send = [this](HTTPRequest request) -> QCoro::Task<HTTPAnswer> {
            asked << request.url.toString();
            HTTPAnswer answer;
            answer.status = directoryStatus;
            answer.body = directoryBody;
            co_return answer;
        };
        catalogServices.installFromLink = [this](QString link) -> QCoro::Task<void> {
            links << link;
            co_return;
        };
        catalogServices.now = [this] { return now; };
        catalog = std::make_unique<GalleryCatalog>(std::move(catalogServices));

        actions.catalog = catalog.get();
        actions.cardSources = list.get();
        actions.chooseFolder = [this](FileChooser::Request request) -> QCoro::Task<std::optional<QStringList>> {
            chooserAsked << request.title + " | " + request.acceptLabel + (request.directory ? " | folders" : "");
            activationsAtChooser = WindowFocus::ownActivationCount();
            std::optional<QStringList> chosen = chooserAnswers.front();
            chooserAnswers.pop_front();
            co_return chosen;
        };
        actions.ask = [this](InstallServices::Alert alert) -> QCoro::Task<InstallServices::AlertAnswer> {
            questions << alert.title;
            question = alert;
            InstallServices::AlertAnswer answer = answers.front();
            answers.pop_front();
            co_return answer;
        };
        actions.warn = [this](const QString& title, const QString& text) { warnings << title << text; };
    }
    void TearDown() override
    {
        if (AppsWindow* window = AppsWindow::made())
            window->close();
        settle();
        // The window's shows started reads of the card sources: they end before the list goes,
        // so nothing of this test runs on into the next.
        if (list) {
            EXPECT_TRUE(TestGui::waitFor([&] { return list->fetching().isEmpty(); }));
        }
    }

    QString settingsPath() const { return temp.filePath("config/Merrowby.conf"); }

    static void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    AppsWindow* show()
    {
        AppsWindow* window = AppsWindow::show(*library, windows, actions);
        EXPECT_NE(window, nullptr);
        settle();
        return window;
    }
    // The window's tree as drawn now.
    const view::Element& drawn(AppsWindow* window)
    {
        settle();
        window->host()->flush();
        return window->host()->element();
    }
    // Waits until the window draws the view with that id.
    bool draws(AppsWindow* window, const QString& id)
    {
        return TestGui::waitFor([&] { return view::findId(drawn(window), id) != nullptr; }, 5000);
    }
    void press(AppsWindow* window, const QString& id)
    {
        const view::Element* at = view::findId(drawn(window), id);
        ASSERT_NE(at, nullptr) << qPrintable(id);
        const std::vector<view::ButtonInfo> buttons = view::buttons(*at);
        ASSERT_FALSE(buttons.empty()) << qPrintable(id);
        const std::function<void()> action = buttons.front().element->as<view::Button>()->action;
        action();
        settle();
    }
    // The app ids of the Directory's section, in order.
    QStringList listed(AppsWindow* window)
    {
        QStringList ids;
        const view::Element* section = view::findId(drawn(window), "gallery.directory");
        if (!section)
            return ids;
        for (const view::Element* tile : view::findAll(*section, [](const view::Element& e) {
                 const view::Modifier* m = e.modifier();
                 const auto* id = m ? std::get_if<view::mod::Identity>(m) : nullptr;
                 return id && id->id.startsWith("gallery.listing.");
             }))
            ids << std::get<view::mod::Identity>(*tile->modifier()).id.mid(int(qstrlen("gallery.listing.")));
        return ids;
    }
    QString cardID(const QString& id) const
    {
        return QStringLiteral("gallery.card.") + QUrl::fromLocalFile(cards + u'/' + id + ".json").toString();
    }
    QStringList savedSources() const
    {
        return QSettings(settingsPath(), QSettings::IniFormat).value("cardSources").toStringList();
    }

    WindowContext windows;
    std::unique_ptr<Library> library;
    std::unique_ptr<CardSourceList> list;
    std::unique_ptr<GalleryCatalog> catalog;
    AppsWindow::Actions actions;
    QString cards;
    QDateTime now = QDateTime::currentDateTimeUtc();
    int directoryStatus = 200;
    QByteArray directoryBody = directory;
    QStringList asked, links, installed, chooserAsked, questions, warnings;
    std::deque<std::optional<QStringList>> chooserAnswers;
    std::deque<InstallServices::AlertAnswer> answers;
    InstallServices::Alert question;
    qint64 activationsAtChooser = -1;
};

// A tile's status follows its app while the window shows: a change of the app's state is
// drawn without the library changing.
TEST_F(AppsWindowTest, ATilesStatusFollowsItsAppWhileTheWindowShows)
{
    install(*JSONValue::parse(QByteArray(R"({"schema": "merrowby/v0", "app": "cups", "name": "Cups",
        "permissions": [], "state": {"n": {"type": "number", "default": 1}},
        "views": {"menubar": {"label": "{$n} cups"}},
        "cards": [{"id": "main", "layout": {"column": [{"text": "cups"}]}}]})")));
    library->reload();
    RunningApp* cups = library->app("cups");
    ASSERT_NE(cups, nullptr);
    AppsWindow* window = show();
    // What the tile tells a screen reader: its status.
    const auto status = [&] {
        const view::Element* tile = view::findId(drawn(window), "gallery.cups");
        if (!tile)
            return QString();
        for (const view::Element* e : view::findAll(*tile, [](const view::Element& each) {
                 return each.modifier() && std::holds_alternative<view::mod::AccessibilityValue>(*each.modifier());
             }))
            return std::get<view::mod::AccessibilityValue>(*e->modifier()).value;
        return QString();
    };
    ASSERT_EQ(status(), "1 cups");
    cups->state().set(QStringLiteral("n"), 2);
    EXPECT_TRUE(TestGui::waitFor([&] { return status() == "2 cups"; }, 30000)) << status().toStdString();
}

TEST_F(AppsWindowTest, CardSourcesAndTheDirectoryAreListedWithInstallAndAdd)
{
    list->add(CardSources::Source::folder(cards));
    AppsWindow* window = show();
    ASSERT_TRUE(draws(window, cardID("sun"))) << "the folder's cards never showed";
    ASSERT_TRUE(draws(window, "gallery.directory"));
    EXPECT_EQ(asked, QStringList{"https://api.merrowby.app/gallery/apps.json"});

    const QStringList texts = view::texts(drawn(window));
    EXPECT_TRUE(texts.contains("From My Cards"));
    EXPECT_TRUE(texts.contains("From the Directory"));
    // Installed apps are offered by neither.
    EXPECT_TRUE(view::findId(drawn(window), cardID("moon")));
    EXPECT_FALSE(view::findId(drawn(window), cardID("tea")));
    const QStringList directoryIDs = listed(window);
    EXPECT_EQ(directoryIDs, (QStringList{"notes", "rain"}));
    const QString dir = qEnvironmentVariable("MERROWBY_PNG_DIR");
    if (!dir.isEmpty())
        ui::writePng(window->window()->grabWindow(), QDir(dir).filePath("apps-window-sources.png"));

    // Add closes the window and hands the listing's link to the install flow.
    press(window, "gallery.listing.rain");
    EXPECT_FALSE(window->isVisible());
    ASSERT_TRUE(TestGui::waitFor([&] { return !links.isEmpty(); }, 30000));
    EXPECT_EQ(links, QStringList{"merrowby://install?url=https%3A%2F%2Fmerrowby.app%2Fd%2Frain.json%3Fv%3D2%26x%3D1"});

    // Opening again refreshes both: the catalog only once its answer is over five minutes old,
    // the folder every time.
    show();
    EXPECT_EQ(asked.size(), 1);
    now = now.addSecs(301);
    show();
    EXPECT_EQ(asked.size(), 2);

    // Install closes the window and installs the card's file under its name.
    ASSERT_TRUE(draws(window, cardID("sun")));
    press(window, cardID("sun"));
    EXPECT_FALSE(window->isVisible());
    ASSERT_TRUE(TestGui::waitFor([&] { return !installed.isEmpty(); }, 30000));
    EXPECT_EQ(installed, QStringList{cards + "/sun.json as sun.json"});
}

TEST_F(AppsWindowTest, TheSheetsAddWhatTheyNameAndBringTheWindowBack)
{
    using Answer = InstallServices::AlertAnswer;
    struct Case {
        const char* what;
        bool folder;                       // Add Folder…, else Add GitHub Repo…
        std::optional<QStringList> chosen; // the chooser's answer
        std::optional<Answer> answer;      // the question's answer
        QStringList saved;                 // what the settings hold after
        bool back;                         // the window shown again
        bool warned;
    };
    const QString repo = QStringLiteral("https://github.com/ada/cards/tree/main/tea");
    const std::vector<Case> cases{
        {"a folder chosen", true, QStringList{cards}, std::nullopt, {cards}, true, false},
        {"the chooser cancelled", true, std::nullopt, std::nullopt, {cards}, false, false},
        {"a path that names no source", true, QStringList{"My Cards"}, std::nullopt, {cards}, false, false},
        {"a repository link typed", false, std::nullopt, Answer{0, "  " + repo + "\n"}, {cards, repo}, true, false},
        {"the same repository in other capitals",
         false,
         std::nullopt,
         Answer{0, "https://github.com/ADA/Cards/tree/main/tea"},
         {cards, repo},
         true,
         false},
        {"Cancel", false, std::nullopt, Answer{1, "https://github.com/ada/more"}, {cards, repo}, false, false},
        {"closed unanswered",
         false,
         std::nullopt,
         Answer{std::nullopt, "https://github.com/ada/more"},
         {cards, repo},
         false,
         false},
        {"Add with blanks", false, std::nullopt, Answer{0, "   "}, {cards, repo}, false, false},
        {"a folder path typed", false, std::nullopt, Answer{0, "~/My Cards"}, {cards, repo}, false, true},
        {"an owner and repository alone", false, std::nullopt, Answer{0, "ada/cards"}, {cards, repo}, false, true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        warnings.clear();
        AppsWindow* window = show();
        ASSERT_TRUE(window->isVisible());
        const qint64 activations = WindowFocus::ownActivationCount();
        if (each.folder) {
            chooserAnswers.push_back(each.chosen);
            (void)window->addFolderSource();
        } else {
            answers.push_back(*each.answer);
            (void)window->addGitHubSource();
        }
        settle();
        EXPECT_EQ(list->saved(), each.saved);
        EXPECT_EQ(savedSources(), each.saved);
        EXPECT_EQ(window->isVisible(), each.back);
        EXPECT_EQ(!warnings.isEmpty(), each.warned);
        if (each.folder) {
            EXPECT_EQ(activationsAtChooser, activations + 1);
        }
    }
    EXPECT_EQ(chooserAsked.front(), AppsWindow::folderMessage() + " | Add Source | folders");
    EXPECT_EQ(question.title, "Add a GitHub repo of cards");
    EXPECT_EQ(question.buttons, (QStringList{"Add", "Cancel"}));
    EXPECT_EQ(question.field, "https://github.com/owner/repo/tree/main/cards");
    EXPECT_EQ(warnings, (QStringList{"That isn't a GitHub repo link",
                                     "Use a link like https://github.com/owner/repo, or "
                                     "https://github.com/owner/repo/tree/main/cards for a folder in it."}));
}

// The program's own starter repository (read from the TLS fake of GitHub) shows nothing until
// the Directory's listings are known, then none of the verified Directory's apps; and the
// Directory doesn't list again what the starter repository offers.
TEST_F(AppsWindowTest, TheStarterCardsWaitForTheDirectoryAndAreNeverListedTwice)
{
    GitHubFake fake;
    ASSERT_TRUE(fake.ready()) << "the GitHub fake didn't start";
    // A new user's list: the official repository alone.
    CardSourceList::Options options = fake.options(temp.filePath("config/Starter.conf"));
    list = std::make_unique<CardSourceList>(options);
    ASSERT_EQ(list->saved(), QStringList{CardSources::official()});
    actions.cardSources = list.get();
    const QString official = CardSources::official();
    const auto starterCard = [&](const QString& id) {
        return QStringLiteral("gallery.card.") + fake.raw() + u'/' + CardSources::officialOwner() + u'/'
               + CardSources::officialRepo() + u'/' + GitHubFake::shaKit + u'/' + id + ".json";
    };

    // No listing yet: the starter repository's cards are read but shown nowhere.
    directoryStatus = 503;
    AppsWindow* window = show();
    ASSERT_TRUE(TestGui::waitFor([&] { return list->cards().contains(official); }, 30000))
        << list->problems().value(official).toStdString();
    EXPECT_FALSE(view::texts(drawn(window)).contains("From Merrowby cards"));
    EXPECT_FALSE(view::findId(drawn(window), "gallery.directory"));

    // With the listings: the starter shows what isn't installed (tea) or in the verified
    // Directory (water), and the Directory leaves out what the starter offers.
    directoryStatus = 200;
    directoryBody = R"({"apps": [
        {"app_id": "water", "name": "Water", "json": "https://merrowby.app/d/water.json", "verified": true},
        {"app_id": "kettle", "name": "Kettle", "json": "https://merrowby.app/d/kettle.json"},
        {"app_id": "rain", "name": "Rain", "json": "https://merrowby.app/d/rain.json"}]})";
    show();
    ASSERT_TRUE(draws(window, "gallery.directory"));
    ASSERT_TRUE(draws(window, starterCard("kettle")));
    EXPECT_TRUE(view::texts(drawn(window)).contains("From Merrowby cards"));
    EXPECT_FALSE(view::findId(drawn(window), starterCard("water")));
    EXPECT_FALSE(view::findId(drawn(window), starterCard("tea")));
    // Only rain: water and kettle are the starter repository's.
    EXPECT_EQ(listed(window), QStringList{"rain"});
    const QString dir = qEnvironmentVariable("MERROWBY_PNG_DIR");
    if (!dir.isEmpty())
        ui::writePng(window->window()->grabWindow(), QDir(dir).filePath("apps-window-starters.png"));
}

} // namespace
} // namespace merrowby
