/*
 * Drives the gallery's search field and tile grid without a window, by calling their static
 * functions directly or by drawing their bodies into a view::Inspector and using the controls
 * found there. The search tests send keys and edits into a GalleryModel plus a GalleryLibrary and
 * read back the selection, the peek and the list of opened ids. The grid tests set the same two
 * inputs, add listings, and check what would be shown, drawn or pressed. The model holds the state
 * that carries over between calls, so the order of steps within a test matters. Field and grid
 * hold plain pointers to model and library, which have to exist whenever a body is drawn.
 */
#include "core/shell/GalleryGrid.h"
#include "core/view/Inspect.h"

#include <gtest/gtest.h>

#include <memory>

namespace merrowby {
namespace {

// The document holds nothing but a name, which is enough for matching, sorting and drawing a tile.
// The face is marked valid so that it counts as a working app.
AppFace app(const QString& id, const QString& name, bool hasStore = true)
{
    AppFace face;
    face.id = id;
    face.document = JSONValue(JSONObject{{QStringLiteral("name"), JSONValue(name)}});
    face.valid = true;
    face.hasStore = hasStore;
    return face;
}

// Builds apps a0, a1 and so on that are on, then b0, b1 and so on that are also in the disabled
// set. The names sort in the same order as the ids, so library(6, 3) lists a0 to a5 and then b0 to
// b2, and tests can name a position by its index.
GalleryLibrary library(int on, int off)
{
    GalleryLibrary made;
    for (int i = 0; i < on; ++i)
        made.apps.push_back(app(QStringLiteral("a%1").arg(i), QStringLiteral("A %1").arg(i)));
    for (int i = 0; i < off; ++i) {
        made.apps.push_back(app(QStringLiteral("b%1").arg(i), QStringLiteral("B %1").arg(i)));
        made.disabled.insert(QStringLiteral("b%1").arg(i));
    }
    return made;
}

// The file URL is derived from the id, so each listing with its own id gets its own URL. The
// verified flag is off unless a test asks for it, and the two optional members start empty.
Gallery::Listing listing(const QString& id, const QString& name, bool verified = false)
{
    return {id, name, std::nullopt, std::nullopt, verified, QUrl(QStringLiteral("https://e.org/") + id + ".json")};
}

// Both names begin with F, so the query "f" lists the two together while "fi" and "fon" each
// single out one.
const std::vector<DesktopApps::App> desktopApps = {{"/apps/files.desktop", "Files", {}},
                                                   {"/apps/fonts.desktop", "Fonts", {}}};

// The gallery's keys as the search field hands them over, and the apps opened.
struct Keys {
    // Member order matters here, because the tests fill this struct by position: model, library,
    // then the list of opened apps.
    GalleryModel model;
    GalleryLibrary apps;
    QStringList opened;

    // Installed apps are recorded by id and desktop applications by path, so one list shows which
    // of the two callbacks ran. Both capture this, so the result must not be used once this Keys
    // is gone.
    GalleryOpeners openers()
    {
        return {[this](const AppFace& face) { opened << face.id; },
                [this](const DesktopApps::App& desktop) { opened << desktop.path; }};
    }
    // The openers are built anew for each call, which keeps their captured pointer tied to the
    // Keys being submitted.
    void submit() { GallerySearch::submit(model, apps, openers()); }
};

TEST(GallerySearch, ArrowsWalkTheWorkedExampleOfFourColumnsSixOnThreeOff)
{
    Keys keys{{}, library(6, 3), {}};
    const QStringList order = {"a0", "a1", "a2", "a3", "a4", "a5", "b0", "b1", "b2"};
    using enum Gallery::Key;
    // From nothing: any key picks the first; then the example's own moves, one after the other.
    const std::vector<std::pair<Gallery::Key, int>> walk = {{Down, 0},  {Right, 1}, {Right, 2}, {Right, 3}, {Down, 5},
                                                            {Down, 7},  {Up, 5},    {Left, 4},  {Down, 6},  {Up, 4},
                                                            {Right, 5}, {Right, 6}, {Down, 6},  {Left, 5}};
    // The model is kept between steps, so each move starts where the last one landed. With the
    // default 4 columns the rows are a0 to a3, a4 to a5, and b0 to b2. Down from a3 finds no
    // column 3 in the second row and takes its last item, a5; the next Down keeps column 1 and
    // reaches b1. Near the end, Down on b0 stays put because it is already in the last row.
    for (const auto& [key, to] : walk) {
        EXPECT_TRUE(GallerySearch::arrow(keys.model, keys.apps, key));
        EXPECT_EQ(keys.model.selected(), order.at(to)) << "key " << int(key) << " to " << to;
    }
    // Return opens the highlighted app.
    keys.submit();
    EXPECT_EQ(keys.opened, QStringList{"a5"});
}

TEST(GallerySearch, TheFieldKeepsTheKeysItNeeds)
{
    Keys keys{{}, library(2, 0), {}};
    GallerySearch::edit(keys.model, QStringLiteral("a"));
    // Left and right move the text cursor in a query; up and down still move the highlight.
    EXPECT_FALSE(GallerySearch::arrow(keys.model, keys.apps, Gallery::Key::Left));
    // A false result tells the caller that the key was not used, so the text field can handle it.
    // The selection must stay unset as well, or the highlight would move along with the text
    // cursor.
    EXPECT_FALSE(GallerySearch::arrow(keys.model, keys.apps, Gallery::Key::Right));
    EXPECT_FALSE(keys.model.selected());
    // Nothing is selected yet, so this first Down picks a0 and does not step past it.
    EXPECT_TRUE(GallerySearch::arrow(keys.model, keys.apps, Gallery::Key::Down));
    EXPECT_EQ(keys.model.selected(), QStringLiteral("a0"));
    // A space is typed into a query.
    EXPECT_FALSE(GallerySearch::space(keys.model, keys.apps));
    // Each edit clears the selection, so the highlight goes back to the first match.
    GallerySearch::edit(keys.model, QStringLiteral("a "));
    EXPECT_FALSE(keys.model.selected());

    // While picking apps for removal or asking about it, Return and the arrows do nothing, and
    // Space in an empty query is swallowed.
    for (const bool confirming : {false, true}) {
        // Each mode gets its own Keys, so that a selection or a peek left by one cannot affect the
        // other.
        Keys busy{{}, library(2, 0), {}};
        if (confirming)
            busy.model.setConfirmingRemove(QStringList{"a0"});
        else
            busy.model.setSelecting(true);
        EXPECT_FALSE(GallerySearch::arrow(busy.model, busy.apps, Gallery::Key::Down));
        // True here means the key was used up, not that something opened: the check below finds no
        // peek.
        EXPECT_TRUE(GallerySearch::space(busy.model, busy.apps));
        busy.submit();
        EXPECT_TRUE(busy.opened.isEmpty());
        EXPECT_FALSE(busy.model.selected() || busy.model.peeking());
        // Once there is a query, Space belongs to the text again, even in these two modes.
        GallerySearch::edit(busy.model, QStringLiteral("a"));
        EXPECT_FALSE(GallerySearch::space(busy.model, busy.apps));
    }
}

TEST(GallerySearch, SpaceTogglesThePeekAndReturnOpensThePeekedApp)
{
    Keys keys{{}, library(3, 0), {}};
    // With no selection the peek falls to the first app, a0, and the second Space closes it again.
    EXPECT_TRUE(GallerySearch::space(keys.model, keys.apps));
    EXPECT_EQ(keys.model.peeking(), QStringLiteral("a0"));
    EXPECT_TRUE(GallerySearch::space(keys.model, keys.apps));
    EXPECT_FALSE(keys.model.peeking());

    keys.model.setSelected(QStringLiteral("a2"));
    GallerySearch::space(keys.model, keys.apps);
    EXPECT_EQ(keys.model.peeking(), QStringLiteral("a2"));
    // The highlight moves elsewhere but the peek is opened, and closed.
    keys.model.setSelected(QStringLiteral("a0"));
    // The peek is set directly because an arrow key would move highlight and peek together. With
    // a0 highlighted and a1 peeked, submit has to prefer the peek.
    keys.model.setPeeking(QStringLiteral("a1"));
    keys.submit();
    EXPECT_EQ(keys.opened, QStringList{"a1"});
    EXPECT_FALSE(keys.model.peeking());

    // A peek of an app no longer installed falls back to the chosen app.
    keys.model.setPeeking(QStringLiteral("gone"));
    // The opened list is not cleared in between, so it still starts with a1 from the earlier
    // submit, followed by the highlighted a0.
    keys.submit();
    EXPECT_EQ(keys.opened, (QStringList{"a1", "a0"}));
}

TEST(GallerySearch, ReturnOpensADesktopApplicationOnlyWhenItIsTheChoice)
{
    Keys keys{{}, library(1, 0), {}};
    keys.model.setDesktopApps(desktopApps);
    // The one installed app, "A 0", does not match "fi", which leaves Files as the only result and
    // therefore the choice.
    GallerySearch::edit(keys.model, QStringLiteral("fi"));
    keys.submit();
    EXPECT_EQ(keys.opened, QStringList{"/apps/files.desktop"});
    // With an installed app shown, it wins until the highlight moves onto the application.
    GallerySearch::edit(keys.model, QStringLiteral("f"));
    // The app is added after the edit and still wins, because submit looks at the library it is
    // given at that moment and not at results kept from the edit.
    keys.apps.apps.push_back(app(QStringLiteral("feeds"), QStringLiteral("Feeds")));
    keys.submit();
    EXPECT_EQ(keys.opened.last(), QStringLiteral("feeds"));
    // Two presses are needed: the edit cleared the selection, so the first picks feeds, and the
    // second goes down to the desktop section, whose first entry is Files.
    GallerySearch::arrow(keys.model, keys.apps, Gallery::Key::Down);
    GallerySearch::arrow(keys.model, keys.apps, Gallery::Key::Down);
    keys.submit();
    EXPECT_EQ(keys.opened.last(), QStringLiteral("/apps/files.desktop"));
    // Nothing to open: nothing happens.
    Keys none;
    // The library is empty and there is no query, so submit finds neither an app nor a desktop
    // application to pass to the openers.
    none.submit();
    EXPECT_TRUE(none.opened.isEmpty());
    EXPECT_EQ(GallerySearch::placeholder(7), QStringLiteral("Search 7 apps"));
}

TEST(GallerySearch, TheFieldHandsItsKeysToTheGalleryAndAsksForFocusOncePerRequest)
{
    Keys keys{{}, library(6, 3), {}};
    // The field keeps a pointer to the model and its callbacks capture keys by reference, so keys
    // is declared first and outlives both the field and the inspector.
    GallerySearchField field;
    field.model = &keys.model;
    field.appCount = 9;
    field.edit = [&keys](const QString& text) { GallerySearch::edit(keys.model, text); };
    field.submit = [&keys] { keys.submit(); };
    field.arrow = [&keys](Gallery::Key key) { return GallerySearch::arrow(keys.model, keys.apps, key); };
    field.space = [&keys] { return GallerySearch::space(keys.model, keys.apps); };
    // Returns the first text input in the drawn tree, or null if there is none. It is called again
    // after an update so that the checks read the tree just drawn and not a pointer from an
    // earlier one.
    const auto input = [](const view::Inspector& inspector) {
        const auto found =
            view::findAll(inspector.root(), [](const view::Element& e) { return e.as<view::TextInput>(); });
        return found.empty() ? nullptr : found.front()->as<view::TextInput>();
    };
    // The request is made before the first body is built, so the very first drawing already has
    // focus on.
    keys.model.requestFocus();
    view::Inspector inspector(field.body());
    const view::TextInput* text = input(inspector);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->placeholder, QStringLiteral("Search 9 apps"));
    EXPECT_TRUE(text->focus);
    // Reporting that focus arrived is what settles the request. The next body then has focus off,
    // which lets a later request turn it on again.
    text->onFocus(true);
    inspector.update(field.body());
    EXPECT_FALSE(input(inspector)->focus);
    keys.model.requestFocus();
    inspector.update(field.body());
    EXPECT_TRUE(input(inspector)->focus);

    // Down, Right, then Space peeks and Return opens, as the worked example's first moves go.
    text = input(inspector);
    // Down arrives through onArrow and Right through onKey by name, and both must end in the same
    // model. Nothing is selected at first, so Down picks a0 and Right moves on to a1.
    EXPECT_TRUE(text->onArrow(1, false));
    EXPECT_TRUE(text->onKey(QStringLiteral("Right")));
    EXPECT_EQ(keys.model.selected(), QStringLiteral("a1"));
    EXPECT_TRUE(text->onKey(QStringLiteral("Space")));
    EXPECT_EQ(keys.model.peeking(), QStringLiteral("a1"));
    text->onSubmit();
    EXPECT_EQ(keys.opened, QStringList{"a1"});
    // With a query, left and right and Space go to the text.
    text->onEdit(QStringLiteral("a"));
    // The edit changes only the model. The body has to be drawn again before the clear button can
    // be found and before the input's handlers are fetched afresh.
    inspector.update(field.body());
    text = input(inspector);
    EXPECT_FALSE(text->onKey(QStringLiteral("Left")));
    EXPECT_FALSE(text->onKey(QStringLiteral("Space")));
    const std::vector<view::ButtonInfo> buttons = inspector.buttons();
    // The count is asserted first because the next lines index the list. With a query typed, the
    // clear button is the field's only button.
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0].help, QStringLiteral("Clear"));
    EXPECT_TRUE(inspector.press(buttons[0].label));
    EXPECT_TRUE(keys.model.query().isEmpty());
}

// The renderer moves focus when `focus` turns on, not while it stays on: a request that comes
// while the field already has focus, which it never hears back about, must not keep `focus` on,
// or the next showing of the window would find nothing turning on.
TEST(GallerySearch, ARequestServedWhileFocusedLeavesTheNextOneToTurnFocusOn)
{
    GalleryModel model;
    GallerySearchField field;
    field.model = &model;
    const auto input = [](const view::Inspector& inspector) {
        const auto found =
            view::findAll(inspector.root(), [](const view::Element& e) { return e.as<view::TextInput>(); });
        return found.empty() ? nullptr : found.front()->as<view::TextInput>();
    };
    model.requestFocus();
    view::Inspector inspector(field.body());
    // Asserted once here, as the later lookups in this test use the result without a null check.
    ASSERT_NE(input(inspector), nullptr);
    input(inspector)->onFocus(true);
    inspector.update(field.body());
    ASSERT_FALSE(input(inspector)->focus);

    model.requestFocus(); // shown again with the field still focused: no focus change follows
    inspector.update(field.body());
    input(inspector)->onFocus(false); // the user moves on
    inspector.update(field.body());
    // The request made while the field was focused counts as served, so nothing is left on. The
    // request that follows is then a real change from off to on.
    EXPECT_FALSE(input(inspector)->focus);
    model.requestFocus();
    inspector.update(field.body());
    EXPECT_TRUE(input(inspector)->focus);
}

TEST(GalleryGrid, ShowsWhatMatchesAndHighlightsTheFirstMatch)
{
    GalleryModel model;
    model.setDesktopApps(desktopApps);
    GalleryLibrary apps = library(2, 1);
    apps.apps.push_back(app(QStringLiteral("weather"), QStringLiteral("Weather")));
    // Weather has the id of an installed app and starter is in the starters set, so only fox is
    // left for the Directory.
    const std::vector<Gallery::Listing> catalog = {listing("weather", "Weather"), listing("starter", "Starter"),
                                                   listing("fox", "Fox tracker")};
    const QSet<QString> starters{QStringLiteral("starter")};

    // An empty query: no desktop applications, no highlight; installed and starter listings are
    // left out of the Directory.
    GalleryGrid::Shown shown = GalleryGrid::shown(model, apps, {}, catalog, starters);
    EXPECT_TRUE(shown.desktop.empty());
    EXPECT_FALSE(shown.chosenID);
    ASSERT_EQ(shown.directory.size(), 1u);
    EXPECT_EQ(shown.directory[0].appID, QStringLiteral("fox"));

    // The expected choice is an app id or a desktop application's path; nullopt means that no tile
    // is highlighted.
    struct Case {
        const char* query;
        std::optional<QString> chosen;
    };
    const std::vector<Case> cases = {
        {"a", QStringLiteral("a0")}, {"b", QStringLiteral("b0")}, {"fon", QStringLiteral("/apps/fonts.desktop")},
        {"fox", std::nullopt},       {"zzz", std::nullopt},
    };
    // "a" also matches a1 and Weather, but a0 comes first. "b" reaches an app that is off, and
    // "fon" matches no installed app, so the desktop application is taken. "fox" matches only a
    // Directory listing, and a listing is not highlighted.
    for (const Case& c : cases) {
        model.setQuery(QString::fromUtf8(c.query));
        EXPECT_EQ(GalleryGrid::shown(model, apps, {}, catalog, starters).chosenID, c.chosen) << c.query;
    }
    // The query is still "zzz" from the last case and matches nothing, yet the selected id is
    // returned as it stands.
    model.setSelected(QStringLiteral("a1"));
    EXPECT_EQ(GalleryGrid::shown(model, apps, {}, catalog, starters).chosenID, QStringLiteral("a1"));

    // Picking for removal shows only the installed apps.
    model.setQuery(QStringLiteral("f"));
    // The query "f" would match both desktop applications, the fox listing and the Fx card, so it
    // is this mode that empties the three sections.
    model.setSelecting(true);
    const GallerySourceGroup group{QStringLiteral("Shelf"), QStringLiteral("/home/u/shelf"), {listing("fx", "Fx")}};
    shown = GalleryGrid::shown(model, apps, {group}, catalog, starters);
    EXPECT_TRUE(shown.desktop.empty() && shown.directory.empty() && shown.groups.empty());
}

// Draws the grid once and returns its texts in drawing order, which lets callers check the order
// of sections. The defaults leave out listings and card sources. Only the strings outlive the
// call.
QStringList drawnTexts(const GalleryModel& model, const GalleryLibrary& apps,
                       const std::vector<Gallery::Listing>& catalog = {},
                       const std::vector<GallerySourceGroup>& groups = {})
{
    GalleryGrid grid;
    grid.model = &model;
    grid.library = &apps;
    grid.catalog = catalog;
    grid.groups = groups;
    return view::Inspector(grid.body()).texts();
}

TEST(GalleryGrid, HeadersAppearOnlyWhenThereIsMoreThanTheOnApps)
{
    GalleryModel model;
    GalleryLibrary apps = library(2, 0);
    QStringList texts = drawnTexts(model, apps);
    EXPECT_FALSE(texts.contains("On"));
    EXPECT_TRUE(texts.contains("A 0"));

    apps.disabled.insert(QStringLiteral("a1"));
    texts = drawnTexts(model, apps);
    // Turning a1 off leaves one app on, so the first header reads On with a count of 1.
    EXPECT_EQ(texts.mid(0, 2), (QStringList{"On", "1"}));
    EXPECT_TRUE(texts.contains("Turned Off"));

    // The other sections, in order, with their counts.
    model.setDesktopApps(desktopApps);
    model.setQuery(QStringLiteral("f"));
    const GallerySourceGroup group{
        QStringLiteral("Shelf"), QStringLiteral("/home/u/shelf"), {listing("fx", "Fx", true)}};
    texts = drawnTexts(model, apps, {listing("fox", "Fox")}, {group});
    const QStringList heads = {"On this Computer", "From Shelf", "From the Directory"};
    qsizetype last = -1;
    // A missing header gives index -1, which is not greater than the starting value of -1 or any
    // later position. The one comparison therefore catches both an absent header and one out of
    // order.
    for (const QString& head : heads) {
        const qsizetype at = texts.indexOf(head);
        EXPECT_GT(at, last) << head.toStdString();
        last = at;
    }
    EXPECT_EQ(texts.at(texts.indexOf("On this Computer") + 1), QStringLiteral("2"));
}

TEST(GalleryGrid, TheEmptyStateSaysWhyNothingShows)
{
    struct Case {
        const char* name;
        int apps;
        const char* query;
        bool selecting;
        std::vector<Gallery::Listing> catalog;
        QStringList texts; // empty: no empty state
    };
    // The message quotes the query with its outer blanks removed, so "  zz\t" appears as zz. A
    // listing in the catalog changes the advice when no app is installed, and a matching listing
    // is enough to do without the empty state.
    const std::vector<Case> cases = {
        {"nothing matches", 2, "  zz\t", false, {}, {"Nothing called “zz”", "Ask your agent to make one."}},
        {"no apps at all",
         0,
         "",
         false,
         {},
         {"No apps yet", "Ask your agent to make one, or install one from a folder."}},
        {"no apps, listings below",
         0,
         "",
         false,
         {listing("fox", "Fox")},
         {"No apps yet", "Install one from the list below, ask your agent to make one, or install one from a folder."}},
        {"only a listing matches", 2, "fox", false, {listing("fox", "Fox")}, {}},
        {"nothing to remove", 0, "", true, {}, {"No cards to remove"}},
    };
    for (const Case& c : cases) {
        GalleryModel model;
        model.setQuery(QString::fromUtf8(c.query));
        model.setSelecting(c.selecting);
        const GalleryLibrary apps = library(c.apps, 0);
        GalleryGrid grid;
        grid.model = &model;
        grid.library = &apps;
        grid.catalog = c.catalog;
        const view::Inspector inspector(grid.body());
        const view::Element* empty = inspector.find(QStringLiteral("gallery.empty"));
        if (c.texts.isEmpty()) {
            EXPECT_EQ(empty, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(empty, nullptr) << c.name;
        EXPECT_EQ(view::texts(*empty), c.texts) << c.name;
    }
}

TEST(GalleryGrid, ColumnsFollowTheWidth)
{
    // Each step is checked on both sides: the second column appears at 172 and the third at 260,
    // so one more column takes 88 more.
    EXPECT_EQ(GalleryGrid::columnsFor(171), 1);
    EXPECT_EQ(GalleryGrid::columnsFor(172), 2);
    EXPECT_EQ(GalleryGrid::columnsFor(259), 2);
    EXPECT_EQ(GalleryGrid::columnsFor(260), 3);
}

TEST(GalleryGrid, ListingTilesOfferTheirInstall)
{
    Gallery::Listing known = listing("fox", "Fox", true);
    known.symbol = QStringLiteral("star");
    known.description = QStringLiteral("Tracks foxes");
    Gallery::Listing unknown = listing("owl", "Owl");
    // No symbol has this name, so the icon must fall back to the generic one instead of drawing
    // nothing.
    unknown.symbol = QStringLiteral("no.such.symbol.anywhere");
    EXPECT_EQ((GalleryListingIcon{known, "Add", {}, {}, {}}.symbol()), QStringLiteral("star"));
    EXPECT_EQ((GalleryListingIcon{unknown, "Add", {}, {}, {}}.symbol()), QStringLiteral("square.stack"));

    // A card source's card never carries the verified mark; the Directory's verified one does.
    GalleryModel model;
    const GalleryLibrary apps;
    QStringList installed;
    GalleryGrid grid;
    grid.model = &model;
    grid.library = &apps;
    grid.catalog = {known};
    // The cat card is marked verified on purpose, so the missing seal below comes from where the
    // card is shown and not from its data.
    grid.groups = {{QStringLiteral("Shelf"), QStringLiteral("/home/u/shelf"), {listing("cat", "Cat", true)}}};
    grid.installCard = [&installed](const Gallery::Listing& card, const GallerySourceGroup& source) {
        installed << card.appID + " from " + source.title;
    };
    grid.installListing = [&installed](const Gallery::Listing& chosen) { installed << chosen.appID; };
    view::Inspector inspector(grid.body());
    // Tiles from a card source are identified by the listing's URL, those from the Directory by
    // app id.
    const view::Element* card = inspector.find(QStringLiteral("gallery.card.https://e.org/cat.json"));
    const view::Element* fox = inspector.find(QStringLiteral("gallery.listing.fox"));
    ASSERT_TRUE(card && fox);
    EXPECT_FALSE(view::symbols(*card).contains("checkmark.seal"));
    EXPECT_TRUE(view::symbols(*fox).contains("checkmark.seal"));
    // The button text differs by section, Install for a source's card and Add for a Directory
    // listing. Each press must reach its own callback, and only the card's callback also receives
    // the source.
    ASSERT_TRUE(inspector.press(QStringLiteral("Cat  Install")));
    ASSERT_TRUE(inspector.press(QStringLiteral("Fox  Add")));
    EXPECT_EQ(installed, (QStringList{"cat from Shelf", "fox"}));
}

// The window draws each library it is given and may let it go once a newer one is drawn; a
// tile already on screen opens the app it shows, whatever became of that library.
TEST(GalleryGrid, ATileOpensTheAppItShowsAfterItsLibraryHasGone)
{
    GalleryModel model;
    auto apps = std::make_unique<GalleryLibrary>(library(2, 0));
    QStringList opened;
    GalleryGrid grid;
    grid.model = &model;
    grid.library = apps.get();
    // The name is recorded along with the id, so the check also covers the face's document and not
    // just its id.
    grid.openers.open = [&opened](const AppFace& face) { opened << face.id + " " + face.name(); };
    view::Inspector inspector(grid.body());
    QString label;
    // The label is found by its beginning, so the test does not depend on what else the tile puts
    // into it. Should several match, the last one is kept.
    for (const view::ButtonInfo& button : inspector.buttons())
        if (button.label.startsWith(QStringLiteral("A 1")))
            label = button.label;
    ASSERT_FALSE(label.isEmpty());
    *apps = GalleryLibrary{};
    // The library is emptied, destroyed and then dropped from the grid, all without drawing again.
    // The press can succeed only if the tile on screen holds what it needs by itself.
    apps.reset();
    grid.library = nullptr;
    ASSERT_TRUE(inspector.press(label));
    EXPECT_EQ(opened, QStringList{"a1 A 1"});
}

} // namespace
} // namespace merrowby
