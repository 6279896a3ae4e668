// The archived apps list: what the search keeps, the empty texts, each row's buttons and what
// they restore as, the problem line and the relative archive time.

#include "core/shell/ArchivedView.h"
#include "core/view/Inspect.h"
#include "core/view/View.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

using Archived = StoreFiles::ArchivedApp;

// A fixed clock, so that wordings such as "yesterday" don't depend on the day the tests run. It
// must stay above apps: archived() reads it while apps is initialised, and the objects of one file
// are initialised from top to bottom.
const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);

// ago counts seconds back from now; the record keeps its time as a double of seconds since the
// epoch.
Archived archived(const QString& folder, const QString& id, const QString& name, const QString& kind, qint64 ago)
{
    return Archived{folder, id, name, kind, double(now.toSecsSinceEpoch() - ago)};
}

// The ages lead to the wordings checked below: a day and a minute reads "yesterday", three days "3
// days ago" and ten days "last week". The id "tea" stands twice, told apart by its folder.
const std::vector<Archived> apps{
    archived("tea-3", "tea", "Tea Timer", "scratch", 86400 + 60),
    archived("notes-2", "notes", "Daily Notes", "kept", 3 * 86400),
    archived("tea-1", "tea", "Tea Timer", "kept", 10 * 86400),
};

TEST(ArchivedViewTest, TheSearchKeepsNamesByAnyCaseAndIdsBySubstring)
{
    struct Case {
        QString search;
        QStringList folders;
    };
    const std::vector<Case> cases{
        {"", {"tea-3", "notes-2", "tea-1"}},
        {"  \t ", {"tea-3", "notes-2", "tea-1"}}, // only blanks: everything
        {"TIMER", {"tea-3", "tea-1"}},            // the name lower-cased on both sides
        {" daily ", {"notes-2"}},                 // trimmed
        {"ote", {"notes-2"}},                     // an id by substring
        {"coffee", {}},
        {"tea\n", {}}, // a line end is not trimmed
    };
    for (const Case& c : cases) {
        QStringList folders;
        // Folders are compared because both "tea" entries have the same id. Comparing whole lists
        // also checks that filtering keeps the order of apps.
        for (const Archived& app : ArchivedView::filtered(apps, c.search))
            folders << app.folder;
        EXPECT_EQ(folders, c.folders) << qPrintable(c.search);
    }
}

TEST(ArchivedViewTest, RowsOfferKeepOnlyForScratchAppsAndRestoreAsTheyWere)
{
    std::vector<std::pair<QString, bool>> restored;
    ArchivedView list{QString(), apps, std::nullopt, now, {}, {}};
    list.restore = [&](const Archived& app, bool scratch) { restored.emplace_back(app.folder, scratch); };
    view::Inspector ins(list.body());

    // The same app archived twice is two rows, each with its own time.
    const view::Element* scratch = ins.find("archived:tea-3");
    // A row's id carries the folder and not the app's id, so two archives of one app stay
    // separate.
    const view::Element* kept = ins.find("archived:tea-1");
    ASSERT_TRUE(scratch && kept && ins.find("archived:notes-2"));
    EXPECT_EQ(view::texts(*scratch), (QStringList{"Tea Timer", "Scratch · archived yesterday", "Restore", "Keep"}));
    EXPECT_EQ(view::texts(*kept), (QStringList{"Tea Timer", "Kept · archived last week", "Restore"}));
    EXPECT_EQ(view::texts(*ins.find("archived:notes-2")).value(1), "Kept · archived 3 days ago");

    // Presses the buttons in the order they are drawn: Restore and Keep on tea-3, then Restore on
    // tea-1.
    for (const view::Element* row : {scratch, kept})
        for (const view::ButtonInfo& button : view::buttons(*row))
            button.element->as<view::Button>()->action();
    // Restore hands on the state the app was archived in, true for the scratch one and false for
    // the kept one. Keep hands on false for the same scratch app, which makes it a kept one.
    EXPECT_EQ(restored, (std::vector<std::pair<QString, bool>>{{"tea-3", true}, {"tea-3", false}, {"tea-1", false}}));
    EXPECT_TRUE(ins.texts().contains(ArchivedView::footnote()));
    EXPECT_FALSE(ins.find("archived.problem"));
}

TEST(ArchivedViewTest, EmptyListsSayWhyAndTheProblemShowsAboveThem)
{
    ArchivedView none{QString(), {}, std::nullopt, now, {}, {}};
    view::Inspector empty(none.body());
    EXPECT_EQ(view::texts(*empty.find("archived.empty")), QStringList{"Nothing archived."});
    EXPECT_FALSE(empty.find("archived.list"));

    QString typed;
    // The list holds apps but none match "coffee", so the text is "No matches." where an empty
    // list says "Nothing archived." The problem is drawn along with it.
    ArchivedView missed{"coffee", apps, "An app called 'tea' is already installed", now, {}, {}};
    missed.setSearch = [&](const QString& text) { typed = text; };
    view::Inspector ins(missed.body());
    EXPECT_EQ(view::texts(*ins.find("archived.empty")), QStringList{"No matches."});
    EXPECT_EQ(view::texts(*ins.find("archived.problem")), QStringList{"An app called 'tea' is already installed"});
    const auto inputs = view::findAll(*ins.find("archived.search"),
                                      [](const view::Element& e) { return e.kind() == view::Kind::TextInput; });
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs.front()->as<view::TextInput>()->placeholder, "Search");
    EXPECT_EQ(inputs.front()->as<view::TextInput>()->text, "coffee");
    // An edit only hands the text to setSearch. The view was built with "coffee", and it is up to
    // the owner to draw it again with the new search.
    inputs.front()->as<view::TextInput>()->onEdit("tea");
    EXPECT_EQ(typed, "tea");
}

} // namespace
} // namespace merrowby
