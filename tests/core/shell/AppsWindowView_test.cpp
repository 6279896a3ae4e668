/*
 * Checks what AppsWindowKeys makes of Esc and the Ctrl keys, and what AppsWindowView draws,
 * without opening a window. The key tests call static functions and look at both the returned step
 * and what is left in the GalleryModel. The view tests fill in an AppsWindowView by hand, build a
 * view::Inspector from its body() and press buttons by label, recording which handler ran.
 * Handlers and model state are set before body() is called, since the inspector works on the body
 * it is handed.
 */
#include "core/shell/AppsWindowView.h"
#include "core/view/Inspect.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

using Escape = AppsWindowKeys::Escape;

// A model in every state the Esc ladder steps back through: selecting, with a pick, a query,
// a peek and an open remove question.
void openEverything(GalleryModel& model)
{
    model.setSelecting(true);
    model.setPicked({QStringLiteral("tea")});
    model.setQuery(QStringLiteral("te"));
    model.setPeeking(QStringLiteral("tea"));
    model.setConfirmingRemove(QStringList{QStringLiteral("tea")});
}

// The window's content over the model and the library, with no handler.
AppsWindowView contentOver(const GalleryModel& model, const GalleryLibrary& library)
{
    // The content is handed the addresses of the model and the library, so both must outlive it.
    // The search field and the grid share one model, as a query typed in one decides what the
    // other shows.
    AppsWindowView content;
    content.search.model = &model;
    content.grid.model = &model;
    content.grid.library = &library;
    return content;
}

TEST(AppsWindowKeys, EscStepsBackOneLayerAtATime)
{
    // One model goes through all the calls, so each step starts from what the steps before it left
    // open.
    GalleryModel model;
    openEverything(model);
    // CloseWindow stands twice: with no layer left, a further Esc gives the same answer again.
    const std::vector<Escape> steps{Escape::ClosedQuestion, Escape::ClosedPeek,  Escape::ClearedSearch,
                                    Escape::LeftSelection,  Escape::CloseWindow, Escape::CloseWindow};
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(AppsWindowKeys::escape(model, false, false), steps[i]);
    }
    EXPECT_FALSE(model.confirmingRemove());
    EXPECT_FALSE(model.peeking());
    EXPECT_TRUE(model.query().isEmpty());
    EXPECT_FALSE(model.selecting());
    // No returned step names the picks; they must be gone by the time the ladder ends, or they
    // would come back with the next selection.
    EXPECT_TRUE(model.picked().isEmpty());

    // Clearing the search drops the choice the search made.
    GalleryModel searched;
    searched.setQuery(QStringLiteral("te"));
    searched.setSelected(QStringLiteral("tea"));
    EXPECT_EQ(AppsWindowKeys::escape(searched, false, false), Escape::ClearedSearch);
    EXPECT_FALSE(searched.selected());

    // Browsing with a peek: the peek closes first, then the window.
    GalleryModel browsing;
    browsing.setPeeking(QStringLiteral("tea"));
    EXPECT_EQ(AppsWindowKeys::escape(browsing, false, false), Escape::ClosedPeek);
    EXPECT_EQ(AppsWindowKeys::escape(browsing, false, false), Escape::CloseWindow);
}

TEST(AppsWindowKeys, EscWithAModifierOrWhileComposingChangesNothing)
{
    // The pairs are (modified, composing); the fourth, (false, false), is what the ladder test
    // covers. The first pair spells out std::pair because the list's type is deduced from it, and
    // the two bare brace pairs follow.
    for (const auto& [modified, composing] : {std::pair{true, false}, {false, true}, {true, true}}) {
        SCOPED_TRACE(modified);
        GalleryModel model;
        openEverything(model);
        // The model is full of layers to close, so a step taken by mistake shows in one of the
        // checks below.
        EXPECT_EQ(AppsWindowKeys::escape(model, modified, composing), Escape::PassedOn);
        EXPECT_TRUE(model.confirmingRemove());
        EXPECT_TRUE(model.peeking());
        EXPECT_EQ(model.query(), "te");
        EXPECT_TRUE(model.selecting());
    }
}

TEST(AppsWindowKeys, CtrlWAndCtrlOOnlyWithCtrlAlone)
{
    using Command = AppsWindowKeys::Command;
    // The key must match exactly: "W" gives None even with controlOnly true, and so does an empty
    // key. With controlOnly false, "w" and "o" give None as well.
    const struct {
        const char* key;
        bool controlOnly;
        Command command;
    } cases[] = {
        {"w", true, Command::Close}, {"o", true, Command::InstallFromFolder},
        {"w", false, Command::None}, {"o", false, Command::None},
        {"W", true, Command::None},  {"q", true, Command::None},
        {"", true, Command::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(AppsWindowKeys::command(QString::fromUtf8(c.key), c.controlOnly), c.command);
    }
}

TEST(AppsWindowView, TheBarInstallsFromAFolderAndNamesTheSearchKeys)
{
    GalleryModel model;
    GalleryLibrary library;
    int installs = 0;
    AppsWindowView content;
    content.search.model = &model;
    content.grid.model = &model;
    content.grid.library = &library;
    content.installFromFolder = [&] { ++installs; };
    view::Inspector inspector(content.body());
    const QStringList texts = inspector.texts();
    for (const char* shown : {"Install from Folder…", "Open", "Peek"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(shown))) << shown;
    // The button is looked up by its whole label, which includes the shortcut "Ctrl O" after the
    // text. The texts checked above hold "Install from Folder…" alone.
    const std::optional<view::ButtonInfo> install = inspector.button(QStringLiteral("Install from Folder… Ctrl O"));
    ASSERT_TRUE(install) << inspector.buttons().size();
    EXPECT_EQ(install->help, "Install an app folder or a .quillet file");
    ASSERT_TRUE(inspector.press(install->label));
    EXPECT_EQ(installs, 1);
}

TEST(AppsWindowView, TheSourcesMenuManagesSourcesInSettings)
{
    GalleryModel model;
    GalleryLibrary library;
    AppsWindowView content = contentOver(model, library);
    // Without the Settings window to go to there is no menu.
    EXPECT_FALSE(view::Inspector(content.body()).button(QStringLiteral("Sources")));
    int managed = 0;
    content.manageSources = [&] { ++managed; };
    // A second body is drawn because manageSources was set after the first one, and the handler
    // decides whether the menu is there.
    view::Inspector inspector(content.body());
    const std::optional<view::ButtonInfo> sources = inspector.button(QStringLiteral("Sources"));
    ASSERT_TRUE(sources);
    EXPECT_EQ(sources->help, "Folders and GitHub repos whose cards are listed here with Install");
    ASSERT_TRUE(inspector.press(QStringLiteral("Sources")));
    // This item belongs to the menu that the press before it opens, so the two presses must come
    // in this order.
    ASSERT_TRUE(inspector.press(QStringLiteral("Manage Sources…")));
    EXPECT_EQ(managed, 1);
}

TEST(AppsWindowView, TheSourcesMenuAddsAFolderOrARepoAboveManageSources)
{
    GalleryModel model;
    GalleryLibrary library;
    AppsWindowView content = contentOver(model, library);
    QStringList ran;
    content.addFolderSource = [&] { ran << "folder"; };
    content.addGitHubSource = [&] { ran << "repo"; };
    content.manageSources = [&] { ran << "manage"; };
    view::Inspector inspector(content.body());
    ASSERT_TRUE(inspector.press(QStringLiteral("Sources")));
    // Brings the inspector up to date after the press, so that the labels and items read below are
    // those of the opened menu.
    inspector.refresh();
    // The two ways to add come first, each with its symbol, then "Manage Sources…".
    EXPECT_EQ(inspector.menuLabels(), (QStringList{"Add Folder…", "Add GitHub Repo…", "Manage Sources…"}));
    const std::vector<view::MenuItem> entries = inspector.menuItems();
    // Four entries for three labels: the divider at index 2 is an item too, and menuLabels()
    // leaves it out.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].symbol, QStringLiteral("folder"));
    EXPECT_EQ(entries[1].symbol, QStringLiteral("link"));
    EXPECT_TRUE(entries[2].divider);
    ASSERT_TRUE(inspector.press(QStringLiteral("Add Folder…")));
    // Choosing an item closes the menu, so "Sources" is pressed again before each further choice.
    ASSERT_TRUE(inspector.press(QStringLiteral("Sources")));
    ASSERT_TRUE(inspector.press(QStringLiteral("Add GitHub Repo…")));
    ASSERT_TRUE(inspector.press(QStringLiteral("Sources")));
    ASSERT_TRUE(inspector.press(QStringLiteral("Manage Sources…")));
    EXPECT_EQ(ran, (QStringList{"folder", "repo", "manage"}));
}

TEST(AppsWindowView, TheScrollAreaKeepsTheChosenTileInView)
{
    GalleryModel model;
    GalleryLibrary library;
    AppsWindowView content;
    content.grid.model = &model;
    content.grid.library = &library;
    // Calls gridArea() anew each time, so the result follows the model's selection at that moment.
    // The search part stays unset, as body() isn't drawn here.
    const auto revealed = [&] { return content.gridArea().node().as<view::Scroll>()->revealed; };
    EXPECT_EQ(revealed(), std::nullopt);
    model.setSelected(QStringLiteral("tea"));
    EXPECT_EQ(revealed(), std::optional<QString>("gallery.tea"));
    // The revealed id is "gallery." followed by the chosen id as it is: the slashes and dots of a
    // path are not escaped.
    model.setSelected(QStringLiteral("/usr/share/applications/org.example.Editor.desktop"));
    EXPECT_EQ(revealed(), std::optional<QString>("gallery./usr/share/applications/org.example.Editor.desktop"));
}

TEST(AppsWindowView, APeekDimsTheWindowAndAClickOnTheDimmingDismissesIt)
{
    GalleryModel model;
    GalleryLibrary library;
    AppsWindowView content;
    content.search.model = &model;
    content.grid.model = &model;
    content.grid.library = &library;
    content.peek = GalleryPeek{};
    int dismissed = 0;
    content.dismiss = [&] { ++dismissed; };
    // Counted with content.peek already set but the model not peeking, so the difference below
    // comes from the model's state alone.
    const size_t browsing = view::Inspector(content.body()).buttons().size();
    model.setPeeking(QStringLiteral("tea"));
    view::Inspector peeking(content.body());
    const std::vector<view::ButtonInfo> buttons = peeking.buttons();
    ASSERT_EQ(buttons.size(), browsing + 1);
    // The dimming layer is the one button without a label.
    ASSERT_TRUE(peeking.press(QString()));
    EXPECT_EQ(dismissed, 1);
}

} // namespace
} // namespace merrowby
