/*
 * Follows the removal of several app cards from the selection bar through the question to the
 * window that shows both. One GalleryModel holds the search, the picks and the ids waiting for
 * confirmation, while the GalleryLibrary says which apps exist and can be removed. The views read
 * these two and change things only through callbacks, which the tests tie to RemoveCards, to the
 * model or to local recorders. A drawing is a snapshot: after a change to the model it must be
 * updated or made again before its texts or buttons count.
 */
#include "core/shell/AppsWindowView.h"
#include "core/shell/RemoveCards.h"
#include "core/view/Inspect.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

// The name is a JSON value, so a test can pass one that isn't text. An app with hasStore false
// can't be removed: "Select All" passes over it and the question leaves it out.
AppFace app(const QString& id, const JSONValue& name, bool hasStore = true)
{
    AppFace face;
    face.id = id;
    face.document = JSONValue(JSONObject{{QStringLiteral("name"), name}});
    face.hasStore = hasStore;
    return face;
}

TEST(RemoveCards, JoinedNames)
{
    // Up to six names are listed in full. From seven on, the first five stay and the rest become a
    // number: 7 gives "2 more" and 12 gives "7 more", so "1 more" never appears.
    const struct {
        QStringList names;
        const char* joined;
    } cases[] = {
        {{}, ""},
        {{"A"}, "A"},
        {{"A", "B"}, "A and B"},
        {{"A", "B", "C"}, "A, B and C"},
        {{"A", "B", "C", "D", "E", "F"}, "A, B, C, D, E and F"},
        {{"A", "B", "C", "D", "E", "F", "G"}, "A, B, C, D, E and 2 more"},
        {{"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L"}, "A, B, C, D, E and 7 more"},
    };
    for (const auto& one : cases)
        EXPECT_EQ(joinedNames(one.names), QString::fromUtf8(one.joined)) << one.names.join(u'|').toStdString();
}

// Picks that a search hides stay picked and counted; "Select All" adds the shown ones and
// "Deselect All" takes away only those.
TEST(RemoveCards, TheBarCountsPicksTheSearchHides)
{
    GalleryLibrary library;
    for (const char* id : {"tea-a", "tea-b", "tea-c", "pot-a", "pot-b"})
        library.apps.push_back(app(QString::fromUtf8(id), JSONValue(QString::fromUtf8(id))));
    GalleryModel model;
    RemoveCards::startSelecting(model);
    SelectionBar bar{&model, &library, [&] { model.togglePickAll(library); },
                     [&] { RemoveCards::cancelSelecting(model); }, [&] { RemoveCards::askForPicked(model); }};

    model.setQuery(QStringLiteral("tea"));
    view::Inspector shown(bar.body());
    EXPECT_TRUE(shown.texts().contains("Click cards to select them"));
    std::optional<view::ButtonInfo> remove = shown.button(QStringLiteral("Remove"));
    ASSERT_TRUE(remove);
    // With nothing picked the button has no number in its title and can't be pressed.
    EXPECT_FALSE(remove->enabled);
    ASSERT_TRUE(shown.press(QStringLiteral("Select All")));
    EXPECT_EQ(model.picked().size(), 3);

    model.setQuery(QStringLiteral("pot"));
    // The drawing still shows the "tea" state; without this update the next lines would read old
    // texts.
    shown.update(bar.body());
    EXPECT_TRUE(shown.texts().contains("3 selected"));
    // The title looks at the shown cards only. Neither "pot" card is picked yet, so it still says
    // "Select All" although three others are. The press makes 3 + 2 = 5, and "Deselect All" then
    // takes the same two away again.
    ASSERT_TRUE(shown.press(QStringLiteral("Select All")));
    shown.update(bar.body());
    EXPECT_TRUE(shown.texts().contains("5 selected"));
    ASSERT_TRUE(shown.press(QStringLiteral("Deselect All")));
    shown.update(bar.body());
    EXPECT_TRUE(shown.texts().contains("3 selected"));
    EXPECT_EQ(bar.pickAllTitle(), "Select All");

    remove = shown.button(QStringLiteral("Remove 3…"));
    ASSERT_TRUE(remove);
    EXPECT_TRUE(remove->enabled);
    EXPECT_EQ(remove->symbols, QStringList{"trash"});
    // This only records the picked ids as waiting for confirmation; nothing is removed yet.
    ASSERT_TRUE(shown.press(QStringLiteral("Remove 3…")));
    ASSERT_TRUE(model.confirmingRemove());
    // Compared as sets, so the order of the picks doesn't matter here.
    EXPECT_EQ(QSet<QString>(model.confirmingRemove()->begin(), model.confirmingRemove()->end()),
              (QSet<QString>{"tea-a", "tea-b", "tea-c"}));

    // Cancelling clears selecting mode, the picks and the waiting question together.
    ASSERT_TRUE(shown.press(QStringLiteral("Cancel")));
    EXPECT_FALSE(model.selecting());
    EXPECT_TRUE(model.picked().isEmpty());
    EXPECT_FALSE(model.confirmingRemove());
}

TEST(RemoveCards, WithNothingRemovableShownSelectAllIsDisabled)
{
    GalleryLibrary library;
    library.apps.push_back(app("example", JSONValue("Example"), false));
    GalleryModel model;
    RemoveCards::startSelecting(model);
    view::Inspector shown(SelectionBar{&model, &library, {}, {}, {}}.body());
    const std::optional<view::ButtonInfo> all = shown.button(QStringLiteral("Select All"));
    ASSERT_TRUE(all);
    EXPECT_FALSE(all->enabled);
    EXPECT_TRUE(shown.texts().contains("Click cards to select them"));
}

TEST(RemoveCards, TheQuestionNamesTheInstalledAppsSortedByName)
{
    GalleryLibrary library;
    // "zeta" has a name that isn't text: listed and sorted under its id.
    for (const auto& [id, name] : std::vector<std::pair<QString, JSONValue>>{{"b", JSONValue("Bravo")},
                                                                             {"a", JSONValue("alpha 10")},
                                                                             {"c", JSONValue("alpha 9")},
                                                                             {"zeta", JSONValue(4)},
                                                                             {"d", JSONValue("Delta")},
                                                                             {"e", JSONValue("Echo")},
                                                                             {"f", JSONValue("Foxtrot")}})
        library.apps.push_back(app(id, name));
    library.apps.push_back(app("example", JSONValue("Example"), false));
    GalleryModel model;
    QStringList removed;
    // The third member is called for Cancel, the fourth with the ids to remove.
    RemoveQuestion question{&model, &library, [&] { model.setConfirmingRemove(std::nullopt); },
                            [&](const QStringList& ids) { removed = ids; }};
    EXPECT_TRUE(view::Inspector(question.body()).texts().isEmpty());

    // Of these nine ids "gone" isn't in the library and "example" can't be removed, which leaves
    // seven.
    model.setConfirmingRemove(QStringList{"zeta", "gone", "f", "e", "d", "c", "b", "a", "example"});
    view::Inspector seven(question.body());
    const QStringList texts = seven.texts();
    ASSERT_GE(texts.size(), 3);
    EXPECT_EQ(texts[0], "Remove 7 cards?");
    // Case is ignored and digits compare as numbers, so "alpha 9" comes before "alpha 10" and both
    // before "Bravo". Foxtrot and zeta are the "2 more".
    EXPECT_EQ(texts[1], "alpha 9, alpha 10, Bravo, Delta, Echo and 2 more");
    EXPECT_TRUE(texts[2].startsWith("They leave Merrowby with their data, settings and permissions"));
    ASSERT_TRUE(seven.press(QStringLiteral("Remove 7")));
    // The callback gets the filtered ids in the order of the sentence, not in the order they were
    // asked for.
    EXPECT_EQ(removed, (QStringList{"c", "a", "b", "d", "e", "f", "zeta"}));

    model.setConfirmingRemove(QStringList{"zeta"});
    view::Inspector one(question.body());
    // A single card is asked about by name, and its button carries no number.
    EXPECT_EQ(one.texts().value(0), "Remove zeta?");
    EXPECT_TRUE(one.button(QStringLiteral("Remove")));
    ASSERT_TRUE(one.press(QStringLiteral("Cancel")));
    EXPECT_FALSE(model.confirmingRemove());

    // A name's direction marks and line breaks can't turn the sentence of what is removed.
    library.apps.push_back(app("spoof", JSONValue(QString::fromUtf8("Tea \u202Etxt.exe\nNotes"))));
    model.setConfirmingRemove(QStringList{"spoof"});
    // U+202E is the right-to-left override: left in, it would make the text after it display in
    // reverse.
    const QString spoofed = view::Inspector(question.body()).texts().value(0);
    EXPECT_FALSE(spoofed.contains(QChar(0x202E)) || spoofed.contains(u'\n')) << spoofed.toStdString();
    EXPECT_TRUE(spoofed.startsWith("Remove Tea ")) << spoofed.toStdString();
    model.setConfirmingRemove(QStringList{"spoof", "b"});
    // With two cards the names move to the second text, so the marks have to be taken out on that
    // path too.
    EXPECT_FALSE(view::Inspector(question.body()).texts().value(1).contains(QChar(0x202E)));

    // Everything named is gone meanwhile: the plural with 0, no names, only Cancel works.
    model.setConfirmingRemove(QStringList{"gone", "example"});
    view::Inspector none(question.body());
    EXPECT_EQ(none.texts().value(0), "Remove 0 cards?");
    EXPECT_EQ(none.texts().value(1), "");
    const std::optional<view::ButtonInfo> disabled = none.button(QStringLiteral("Remove 0"));
    ASSERT_TRUE(disabled);
    EXPECT_FALSE(disabled->enabled);
}

TEST(RemoveCards, TheWindowSwapsBarsAndDimsForTheQuestion)
{
    GalleryLibrary library;
    library.apps.push_back(app("tea", JSONValue("Tea")));
    GalleryModel model;
    int dismissed = 0;
    AppsWindowView content;
    // The search field, the grid, the bar and the question must share one model, or a press in one
    // wouldn't show in the others.
    content.search.model = &model;
    content.grid.model = &model;
    content.grid.library = &library;
    content.startSelecting = [&] { RemoveCards::startSelecting(model); };
    content.selectionBar = {&model, &library, {}, {}, {}};
    content.question = {&model, &library, {}, {}};
    content.dismiss = [&] { ++dismissed; };

    model.setPeeking(QStringLiteral("tea"));
    view::Inspector browsing(content.body());
    // This button exists only while fromOtherDevices is set; it turns up further down, once the
    // callback is there.
    EXPECT_FALSE(browsing.button(QStringLiteral("From Other Devices")));
    const std::optional<view::ButtonInfo> select = browsing.button(QStringLiteral("Select"));
    ASSERT_TRUE(select);
    EXPECT_EQ(select->help, "Select cards to remove several at once");
    ASSERT_TRUE(browsing.press(QStringLiteral("Select")));
    EXPECT_TRUE(model.selecting());
    // Entering selecting mode also closes the card being peeked at.
    EXPECT_FALSE(model.peeking());

    browsing.update(content.body());
    EXPECT_FALSE(browsing.button(QStringLiteral("Select")));
    EXPECT_FALSE(browsing.button(QStringLiteral("Install from Folder… Ctrl O")));
    EXPECT_TRUE(browsing.button(QStringLiteral("Select All")));
    EXPECT_EQ(browsing.find(QStringLiteral("removeQuestion")), nullptr);

    // The tile menu's "Remove…" asks from browsing too: the dimming layer comes with the question.
    RemoveCards::cancelSelecting(model);
    model.setConfirmingRemove(QStringList{"tea"});
    view::Inspector asking(content.body());
    ASSERT_NE(asking.find(QStringLiteral("removeQuestion")), nullptr);
    EXPECT_TRUE(asking.texts().contains("Remove Tea?"));
    // The dimming layer is a button without a label, so the empty title finds it and the press
    // ends in dismiss.
    ASSERT_TRUE(asking.press(QString()));
    EXPECT_EQ(dismissed, 1);

    int others = 0;
    content.fromOtherDevices = [&] { ++others; };
    model.setConfirmingRemove(std::nullopt);
    view::Inspector connected(content.body());
    const std::optional<view::ButtonInfo> fromOthers = connected.button(QStringLiteral("From Other Devices"));
    ASSERT_TRUE(fromOthers);
    EXPECT_EQ(fromOthers->symbols, QStringList{"laptopcomputer.and.iphone"});
    ASSERT_TRUE(connected.press(QStringLiteral("From Other Devices")));
    EXPECT_EQ(others, 1);
}

} // namespace
} // namespace merrowby
