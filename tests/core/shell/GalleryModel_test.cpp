#include "core/shell/GalleryModel.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

AppFace app(const QString& id, const std::optional<QString>& name = std::nullopt, bool hasStore = true)
{
    AppFace face;
    face.id = id;
    face.document = name ? JSONValue(JSONObject{{QStringLiteral("name"), JSONValue(*name)}}) : JSONValue(JSONObject{});
    face.hasStore = hasStore;
    return face;
}

QStringList ids(const std::vector<const AppFace*>& apps)
{
    QStringList out;
    for (const AppFace* one : apps)
        out << one->id;
    return out;
}

// Apps "a0".."a5" on and "b0".."b2" off, named so the order is the id order.
GalleryLibrary sixOnThreeOff()
{
    GalleryLibrary library;
    for (int i = 0; i < 6; ++i)
        library.apps.push_back(app(QStringLiteral("a%1").arg(i), QStringLiteral("A %1").arg(i)));
    for (int i = 0; i < 3; ++i) {
        library.apps.push_back(app(QStringLiteral("b%1").arg(i), QStringLiteral("B %1").arg(i)));
        library.disabled.insert(QStringLiteral("b%1").arg(i));
    }
    return library;
}

const QStringList sixOnThreeOffOrder = {"a0", "a1", "a2", "a3", "a4", "a5", "b0", "b1", "b2"};

TEST(GalleryModel, StartsWithTheInitialValues)
{
    const GalleryModel model;
    EXPECT_TRUE(model.query().isEmpty());
    EXPECT_FALSE(model.selected());
    EXPECT_FALSE(model.peeking());
    EXPECT_EQ(model.columns(), 4);
    EXPECT_EQ(model.focusRequest(), 0);
    EXPECT_TRUE(model.desktopApps().empty());
    EXPECT_FALSE(model.selecting());
    EXPECT_TRUE(model.picked().isEmpty());
    EXPECT_FALSE(model.confirmingRemove());
}

TEST(GalleryModel, TellsObserversOnlyOfValuesThatDiffer)
{
    GalleryModel model;
    int told = 0;
    const Subscription watching = model.observe([&told] { ++told; });
    model.setQuery(QString());
    model.setColumns(4);
    model.setSelected(std::nullopt);
    model.setSelecting(false);
    model.setPicked({});
    model.setConfirmingRemove(std::nullopt);
    model.setDesktopApps({});
    EXPECT_EQ(told, 0);
    model.setQuery(QStringLiteral("n"));
    model.setQuery(QStringLiteral("n"));
    model.setColumns(3);
    model.setDesktopApps({{"/x.desktop", "X", {}}});
    model.setDesktopApps({{"/x.desktop", "X", {}}});
    model.setConfirmingRemove(QStringList{"a"});
    model.setConfirmingRemove(QStringList{"a"});
    EXPECT_EQ(told, 4);
    // The focus request counts every ask, and a pick toggle always changes the set.
    model.requestFocus();
    model.requestFocus();
    model.togglePick(QStringLiteral("a"));
    EXPECT_EQ(told, 7);
    EXPECT_EQ(model.focusRequest(), 2);
}

TEST(GalleryModel, ResetClearsTheSearchAndRemovalAndAsksForFocus)
{
    GalleryModel model;
    model.setQuery(QStringLiteral("x"));
    model.setSelected(QStringLiteral("a"));
    model.setPeeking(QStringLiteral("a"));
    model.setSelecting(true);
    model.setPicked({QStringLiteral("a")});
    model.setConfirmingRemove(QStringList{"a"});
    model.setColumns(2);
    model.reset({{"/usr/share/applications/x.desktop", "X", {}}});
    EXPECT_TRUE(model.query().isEmpty());
    EXPECT_FALSE(model.selected() || model.peeking() || model.confirmingRemove());
    EXPECT_FALSE(model.selecting());
    EXPECT_TRUE(model.picked().isEmpty());
    EXPECT_EQ(model.desktopApps().size(), 1u);
    EXPECT_EQ(model.focusRequest(), 1);
    // Only the grid writes the columns.
    EXPECT_EQ(model.columns(), 2);
}

TEST(GalleryModel, SectionsSplitOnAndOffSortedByNameThenID)
{
    GalleryLibrary library;
    library.apps = {app("zeta", "Notes"),     app("alpha", "Notes"), app("noname"),       app("off", "Clock"),
                    app("alpha", "Shadowed"), app("b", "Budget 10"), app("c", "Budget 2")};
    library.disabled = {QStringLiteral("off")};
    GalleryModel model;
    GallerySections shown = model.sections(library);
    // Equal names fall back to the id; no string name sorts by the id; digits by value. Of two
    // apps with one id, the first in library order stands for both.
    EXPECT_EQ(ids(shown.on), (QStringList{"c", "b", "noname", "alpha", "zeta", "alpha"}));
    EXPECT_EQ(shown.on[3], &library.apps[1]);
    EXPECT_EQ(shown.on[5], &library.apps[1]);
    EXPECT_EQ(ids(shown.off), QStringList{"off"});

    // The query matches the name or the id, every word, ignoring case and accents.
    model.setQuery(QStringLiteral("  NOTES  zet "));
    EXPECT_EQ(ids(model.sections(library).on), QStringList{"zeta"});
    model.setQuery(QStringLiteral("nonam"));
    EXPECT_EQ(ids(model.sections(library).on), QStringList{"noname"});
    model.setQuery(QStringLiteral("clöck"));
    shown = model.sections(library);
    EXPECT_TRUE(shown.on.empty());
    EXPECT_EQ(ids(shown.off), QStringList{"off"});

    // Turning it on moves it across and leaves the selection alone.
    model.setSelected(QStringLiteral("off"));
    library.disabled.clear();
    shown = model.sections(library);
    EXPECT_EQ(ids(shown.on), QStringList{"off"});
    EXPECT_EQ(model.selected(), QStringLiteral("off"));
}

TEST(GalleryModel, NamesWithControlAndBidiCharactersAreListedAndFoundByTheirLetters)
{
    GalleryLibrary library;
    library.apps = {app("evil", QStringLiteral("Bank\u202Egnp.exe")), app("bell", QStringLiteral("Be\u0007ll\u200F")),
                    app("plain", "Bank")};
    GalleryModel model;
    model.setQuery(QStringLiteral("bankgnp"));
    EXPECT_EQ(ids(model.sections(library).on), QStringList{"evil"});
    model.setQuery(QStringLiteral("bell"));
    EXPECT_EQ(ids(model.sections(library).on), QStringList{"bell"});
    // A bidi mark typed into the search is no word of its own.
    model.setQuery(QStringLiteral("\u202E"));
    EXPECT_EQ(model.sections(library).on.size(), 3u);
}

TEST(GalleryModel, AnEmptyLibraryChoosesNothingAndMovesNowhere)
{
    const GalleryLibrary library;
    GalleryModel model;
    EXPECT_TRUE(model.sections(library).empty());
    EXPECT_EQ(model.chosenApp(library), nullptr);
    EXPECT_FALSE(model.chosenDesktopApp(library));
    int told = 0;
    const Subscription watching = model.observe([&told] { ++told; });
    model.move(Gallery::Key::Down, library);
    EXPECT_FALSE(model.selected());
    EXPECT_EQ(told, 0);
}

TEST(GalleryModel, ArrowKeysFollowTheGridOfFourColumnsSixOnThreeOff)
{
    const GalleryLibrary library = sixOnThreeOff();
    struct Case {
        std::optional<int> from;
        Gallery::Key key;
        int to;
    };
    using enum Gallery::Key;
    const std::vector<Case> cases = {
        {5, Down, 7},  // row 1 column 1 to the off app on row 2 column 1
        {4, Down, 6},  // row 1 column 0 to row 2 column 0
        {3, Down, 5},  // row 1 has no column 3: its last item
        {5, Right, 6}, // right crosses into the off section
        {6, Left, 5},
        {0, Up, 0}, // the first row keeps its place
        {2, Up, 2},
        {8, Down, 8}, // so does the last
        {7, Up, 5},
        {6, Up, 4},
        {0, Left, 0},
        {8, Right, 8},
        {std::nullopt, Up, 0}, // nothing selected: the first item, whatever the key
        {std::nullopt, Right, 0},
    };
    for (const Case& c : cases) {
        GalleryModel model;
        if (c.from)
            model.setSelected(sixOnThreeOffOrder.at(*c.from));
        model.move(c.key, library);
        EXPECT_EQ(model.selected(), sixOnThreeOffOrder.at(c.to))
            << "from " << c.from.value_or(-1) << " key " << int(c.key);
    }
}

TEST(GalleryModel, ArrowKeysReachTheListedDesktopApplicationsAndThePeekFollows)
{
    const GalleryLibrary library = sixOnThreeOff();
    GalleryModel model;
    model.setDesktopApps({{"/apps/a-viewer.desktop", "A Viewer", {}}, {"/apps/other.desktop", "Other", {}}});
    model.setQuery(QStringLiteral("a"));
    // "a" lists the six on apps and one desktop application.
    const GallerySections shown = model.sections(library);
    ASSERT_EQ(shown.on.size(), 6u);
    ASSERT_TRUE(shown.off.empty());
    model.setSelected(QStringLiteral("a4"));
    model.setPeeking(QStringLiteral("a4"));
    model.move(Gallery::Key::Right, library);
    EXPECT_EQ(model.selected(), QStringLiteral("a5"));
    EXPECT_EQ(model.peeking(), QStringLiteral("a5"));
    // The desktop application section starts on the next row: down from a5 (row 1) lands on it.
    model.move(Gallery::Key::Down, library);
    EXPECT_EQ(model.selected(), QStringLiteral("/apps/a-viewer.desktop"));
    EXPECT_FALSE(model.peeking());
    // Up goes back to column 0 of row 1; with no peek open, moving opens none.
    model.move(Gallery::Key::Up, library);
    EXPECT_EQ(model.selected(), QStringLiteral("a4"));
    EXPECT_FALSE(model.peeking());
}

TEST(GalleryModel, AnInstalledAppWinsOverADesktopApplicationUntilOneIsSelected)
{
    GalleryLibrary library;
    library.apps = {app("notes", "Notes"), app("nap", "Nap timer")};
    library.disabled = {QStringLiteral("notes")};
    GalleryModel model;
    model.setDesktopApps(
        {{"/apps/nautilus.desktop", "Files Nautilus", {}}, {"/apps/gedit.desktop", "Text Editor", {}}});

    // A blank query lists every app and no desktop application.
    model.setQuery(QStringLiteral("   "));
    EXPECT_EQ(model.sections(library).on.size(), 1u);
    EXPECT_EQ(model.sections(library).off.size(), 1u);
    EXPECT_TRUE(model.shownDesktopApps().empty());
    EXPECT_EQ(model.chosenApp(library)->id, QStringLiteral("nap"));
    EXPECT_FALSE(model.chosenDesktopApp(library));

    // Matching both: the installed app is chosen, not the desktop application.
    model.setQuery(QStringLiteral("na"));
    EXPECT_EQ(model.chosenApp(library)->id, QStringLiteral("nap"));
    EXPECT_FALSE(model.chosenDesktopApp(library));

    // Only a desktop application matches: it is chosen.
    model.setQuery(QStringLiteral("nautilus"));
    EXPECT_EQ(model.chosenApp(library), nullptr);
    EXPECT_EQ(model.chosenDesktopApp(library)->path, QStringLiteral("/apps/nautilus.desktop"));

    // Selected, it stays chosen while listed; the chosen app is still the first installed one.
    model.setQuery(QStringLiteral("n"));
    model.setSelected(QStringLiteral("/apps/nautilus.desktop"));
    EXPECT_EQ(model.chosenDesktopApp(library)->path, QStringLiteral("/apps/nautilus.desktop"));
    EXPECT_EQ(model.chosenApp(library)->id, QStringLiteral("nap"));
    model.setQuery(QStringLiteral("nap"));
    EXPECT_FALSE(model.chosenDesktopApp(library));

    // Only the off section shows: its first app is chosen; a hidden selection falls back too.
    model.setQuery(QStringLiteral("notes"));
    model.setSelected(QStringLiteral("nap"));
    EXPECT_EQ(model.chosenApp(library)->id, QStringLiteral("notes"));
}

TEST(GalleryModel, PickAllPicksEveryRemovableAppThenUnpicksThem)
{
    GalleryLibrary library;
    library.apps = {app("a", "A"), app("b", "B"), app("c", "C"), app("example", "Example", false)};
    library.disabled = {QStringLiteral("c")};
    GalleryModel model;
    EXPECT_EQ(ids(model.removableApps(library)), (QStringList{"a", "b", "c"}));
    model.setPicked({QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("elsewhere")});
    model.togglePickAll(library);
    EXPECT_EQ(model.picked(), (QSet<QString>{"a", "b", "c", "elsewhere"}));
    model.togglePickAll(library);
    EXPECT_EQ(model.picked(), QSet<QString>{"elsewhere"});

    // It follows the query; with nothing removable shown, the picks stay.
    model.setQuery(QStringLiteral("exam"));
    model.togglePickAll(library);
    EXPECT_EQ(model.picked(), QSet<QString>{"elsewhere"});

    model.togglePick(QStringLiteral("a"));
    model.togglePick(QStringLiteral("elsewhere"));
    EXPECT_EQ(model.picked(), QSet<QString>{"a"});
}

} // namespace
} // namespace merrowby
