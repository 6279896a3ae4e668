/*
 * Checks how a card turns into a desktop launcher: its id becomes a link and a file name, its name
 * is cleaned for display, and both end up in the text of a .desktop entry. That text is mostly
 * judged by parsing it again with DesktopEntry, so quoting and escaping count by the values and
 * arguments that come out. A last step compares installed launchers with the wanted cards and
 * returns the names of those to rewrite. The tests share no state, and input that can't make a
 * launcher is expected to give nullopt.
 */
#include "core/store/CardLaunchers.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

using CardLaunchers::Named;

TEST(CardLaunchers, LinksAndFileNamesOnlyForValidIds)
{
    EXPECT_EQ(CardLaunchers::link("abc"), "merrowby://card/abc?from=mac-app");
    EXPECT_EQ(CardLaunchers::fileName("tea-timer"), "merrowby-card-tea-timer.desktop");
    // With "abc" accepted above and 40 letters accepted below, the length runs from 3 to 40.
    // "abc\n" is here because a pattern ending in $ can match before a final newline. "a--b" must
    // fail because "--" separates app and action in desktop action names.
    for (const QString& id : {QString("ab"), QString(41, u'a'), QString("Abc"), QString("a--b"), QString("-ab"),
                              QString("../x"), QString("a b c"), QString("abc\n")}) {
        EXPECT_EQ(CardLaunchers::link(id), std::nullopt) << id.toStdString();
        EXPECT_EQ(CardLaunchers::fileName(id), std::nullopt) << id.toStdString();
    }
    EXPECT_TRUE(CardLaunchers::link(QString(40, u'a')).has_value());
}

TEST(CardLaunchers, DisplayNames)
{
    const QString sixty = QString(60, u'n');
    const QString emoji = QString::fromUtf8("☕"); // 3 bytes
    // Each case is a name, the names already taken, and the result. Slashes and colons become
    // hyphens, control characters vanish, and leading dots and spaces go; if nothing is left, the
    // id serves as the name. Taken names are compared without regard to case, and a clash appends
    // the id in brackets. "Tab" and "bed" are separate literals since \x7fbed would read as one
    // longer escape.
    const std::vector<std::tuple<QString, QSet<QString>, QString>> cases = {
        {"Notes", {}, "Notes"},
        {"  a/b:c\t", {}, "a-b-c"},
        {"..  .Hidden", {}, "Hidden"},
        {" . . ", {}, "my-app"},
        {"", {}, "my-app"},
        {"Tab\x01\x7f"
         "bed",
         {},
         "Tabbed"},
        {QString(70, u'n'), {}, sixty},
        {"Notes", {"NOTES", "other"}, "Notes (my-app)"},
        {"Notes (my-app)", {"notes (my-app)"}, "Notes (my-app) (my-app)"},
        {"Line\nbreak", {}, "Linebreak"},
    };
    for (const auto& [name, taken, expected] : cases) {
        EXPECT_EQ(CardLaunchers::displayName(name, "my-app", taken), expected) << name.toStdString();
    }
    // 60 three-byte characters are 180 bytes: within the byte limit, cut only by count.
    EXPECT_EQ(CardLaunchers::displayName(emoji.repeated(70), "my-app", {}), emoji.repeated(60));
    // Four-byte characters: 60 of them would take 240 bytes, so the end goes until 200 fit.
    const QString wide = QString::fromUtf8("𝄞").repeated(70);
    // Each of these characters is two UTF-16 units in a QString, so the cut has to remove whole
    // pairs. 50 * 4 = 200 bytes meets the limit exactly.
    const QString cut = CardLaunchers::displayName(wide, "my-app", {});
    EXPECT_EQ(cut, QString::fromUtf8("𝄞").repeated(50));
}

TEST(CardLaunchers, EntryTextIsValidAndNamesCannotReachExec)
{
    const CardLaunchers::Launcher launcher{.app = "tea-timer",
                                           .name = "Tea\nExec=/bin/evil \\ ; $(x)",
                                           .look = "v1|cup|#ff0000|0123456789abcdef",
                                           .program = "/opt/My Apps/merrowby",
                                           .icon = "/home/u/.local/share/icons/merrowby-card-tea-timer.png"};
    // The newline in the name must be escaped, not dropped: the parsed Name equals the original,
    // while the raw text still has a single line starting with Exec=.
    const std::optional<QByteArray> text = CardLaunchers::entry(launcher);
    ASSERT_TRUE(text);
    const Result<DesktopEntry> read = DesktopEntry::parse(*text);
    ASSERT_TRUE(read.ok()) << read.error().toStdString();
    EXPECT_EQ(read->value("Name"), launcher.name);
    // The space in the program path must be quoted in the Exec line, or the path would split into
    // two arguments here.
    EXPECT_EQ(*read->arguments("C", {}),
              QStringList({"/opt/My Apps/merrowby", "--open", "merrowby://card/tea-timer?from=mac-app"}));
    EXPECT_EQ(read->value("Icon"), launcher.icon);
    EXPECT_EQ(read->value(CardLaunchers::lookKey), launcher.look);
    EXPECT_EQ(CardLaunchers::app(*read), "tea-timer");
    EXPECT_EQ(text->count("\nExec="), 1);

    EXPECT_EQ(CardLaunchers::entry({.app = "Bad Id", .name = "x", .program = "/bin/merrowby"}), std::nullopt);
    // A program without an absolute path is refused, even with a valid id.
    EXPECT_EQ(CardLaunchers::entry({.app = "good-id", .name = "x", .program = "merrowby"}), std::nullopt);
    const std::optional<QByteArray> plain = CardLaunchers::entry({.app = "good-id", .name = "x", .program = "/b/m"});
    ASSERT_TRUE(plain);
    // A launcher without an icon gets no Icon line at all, not an empty one.
    EXPECT_FALSE(plain->contains("Icon="));
}

// Each exposed action of the app is one of the launcher's actions: named by its desktop name,
// labelled, and run by the program's --run; another app's action, a key no name spells and a
// second copy are left out, and an app without actions has no Actions= line.
TEST(CardLaunchers, ExposedActionsAreTheLaunchersActions)
{
    // The longer text ending in "in Tally" differs from the label on purpose, so the Name check
    // below shows which of the two the launcher uses.
    const auto item = [](const char* app, const char* action, const char* label) {
        return Expose::Item{app, action, QString::fromUtf8(label) + " in Tally", label};
    };
    const CardLaunchers::Launcher launcher{
        .app = "tally",
        .name = "Tally",
        .look = "v1",
        .program = "/opt/My Apps/merrowby",
        .actions = {item("tally", "add_one", "Add one"), item("tally", "reset", "Reset\nExec=/bin/evil\n\x01"),
                    item("tally", "add.item", "Dotted"), item("other", "count", "Other"),
                    item("tally", "add_one", "Add one")}};
    const std::optional<QByteArray> text = CardLaunchers::entry(launcher);
    ASSERT_TRUE(text);
    // Of five items two remain. The underscore in add_one is spelled -u, giving tally--add-uone,
    // while the dot in add.item has no spelling.
    EXPECT_TRUE(text->contains("\nActions=tally--add-uone;tally--reset;\n")) << text->constData();
    EXPECT_EQ(text->count("\n[Desktop Action "), 2) << text->constData();
    // The main group reads as before; each action's group reads as an entry of its own.
    const Result<DesktopEntry> main = DesktopEntry::parse(*text);
    ASSERT_TRUE(main.ok()) << main.error().toStdString();
    EXPECT_EQ(*main->arguments("C", {}),
              QStringList({"/opt/My Apps/merrowby", "--open", "merrowby://card/tally?from=mac-app"}));
    // The label loses its newlines and control character, unlike the launcher's name, which keeps
    // them escaped. The id is the app/action form handed to --run.
    const struct {
        const char* name;
        const char* label;
        const char* id;
    } actions[] = {{"tally--add-uone", "Add one", "tally/add_one"},
                   {"tally--reset", "ResetExec=/bin/evil", "tally/reset"}};
    for (const auto& action : actions) {
        SCOPED_TRACE(action.name);
        const QByteArray header = QByteArray("\n[Desktop Action ") + action.name + "]\n";
        const qsizetype at = text->indexOf(header);
        ASSERT_GE(at, 0);
        QByteArray group = text->mid(at + header.size());
        // Cuts the group at the first blank line, or takes the rest of the text if it is the last
        // one.
        group = group.left(group.indexOf("\n\n") < 0 ? group.size() : group.indexOf("\n\n"));
        EXPECT_EQ(group.count("\nExec="), 1) << group.constData();
        // The action's lines are put under a main header of their own so that the ordinary parser
        // can read them.
        const Result<DesktopEntry> read = DesktopEntry::parse("[Desktop Entry]\nType=Application\n" + group);
        ASSERT_TRUE(read.ok()) << read.error().toStdString();
        EXPECT_EQ(read->value("Name"), QString::fromLatin1(action.label));
        EXPECT_EQ(*read->arguments("C", {}), QStringList({"/opt/My Apps/merrowby", "--run", action.id}));
        // The desktop name must turn back into the same id, with -u read as an underscore again.
        EXPECT_EQ(Expose::fromDesktopName(action.name), QString::fromLatin1(action.id));
    }
    // Searching for "Action" rules out action group headers as well as the Actions line.
    EXPECT_FALSE(CardLaunchers::entry({.app = "tally", .name = "x", .program = "/b/m"})->contains("Action"));

    // What the menu offers is part of the look, so a changed label rewrites the launcher.
    EXPECT_EQ(CardLaunchers::actionsLook({}), QString());
    EXPECT_NE(CardLaunchers::actionsLook({item("tally", "reset", "Reset")}),
              CardLaunchers::actionsLook({item("tally", "reset", "Start over")}));
}

// The stored value passes the same check as any card id, so "Notes" fails for its capital. An
// absent key and an empty one both give nullopt.
TEST(CardLaunchers, AppIdReadBackOnlyWhenValid)
{
    const std::vector<std::pair<QByteArray, std::optional<QString>>> cases = {
        {"X-Merrowby-Card=notes-app", "notes-app"},
        {"X-Merrowby-Card=Notes", std::nullopt},
        {"X-Merrowby-Card=", std::nullopt},
        {"Name=x", std::nullopt},
    };
    for (const auto& [line, id] : cases)
        EXPECT_EQ(CardLaunchers::app(*DesktopEntry::parse("[Desktop Entry]\n" + line)), id) << line.toStdString();
}

TEST(CardLaunchers, PlanRewritesOnlyWhatChanged)
{
    struct Case {
        const char* what;
        // By id, the display name and look each launcher was written with.
        QMap<QString, Named> installed;
        // By id, the name and look the card wants now; the name is still raw, as "Notes  " shows.
        QMap<QString, Named> cards;
        QSet<QString> others;
        // The launchers to write again, by id, with the display name each is to get. An empty map
        // means nothing to do.
        QMap<QString, QString> expected;
    };
    // A launcher is rewritten when its look or final display name differs, capitals included.
    // Installed holders come first: bbb keeps "Notes" although aaa sorts before it, and aaa gets
    // "Notes (aaa)". A launcher whose card is gone still reserves its name, but names given up in
    // the same plan are free, so two cards can swap. A card that isn't installed is never added.
    const std::vector<Case> cases = {
        {"unchanged", {{"aaa", {"Notes", "L1"}}}, {{"aaa", {"Notes", "L1"}}}, {}, {}},
        {"look changed keeps its name", {{"aaa", {"Notes", "L1"}}}, {{"aaa", {"Notes", "L2"}}}, {}, {{"aaa", "Notes"}}},
        {"a rename that leaves the same display name",
         {{"aaa", {"Notes", "L1"}}},
         {{"aaa", {"Notes  ", "L1"}}},
         {},
         {}},
        {"renamed", {{"aaa", {"Notes", "L1"}}}, {{"aaa", {"Jots", "L1"}}}, {}, {{"aaa", "Jots"}}},
        {"case-only rename", {{"aaa", {"Notes", "L1"}}}, {{"aaa", {"NOTES", "L1"}}}, {}, {{"aaa", "NOTES"}}},
        {"not wanted: reserved, not rewritten",
         {{"aaa", {"Notes", "L1"}}, {"bbb", {"Jots", "L1"}}},
         {{"bbb", {"Notes", "L1"}}},
         {},
         {{"bbb", "Notes (bbb)"}}},
        {"the installed holder keeps a wanted name",
         {{"bbb", {"Notes", "L1"}}, {"aaa", {"Jots", "L1"}}},
         {{"bbb", {"Notes", "L2"}}, {"aaa", {"Notes", "L1"}}},
         {},
         {{"bbb", "Notes"}, {"aaa", "Notes (aaa)"}}},
        {"already under its suffixed name",
         {{"bbb", {"Notes", "L1"}}, {"aaa", {"Notes (aaa)", "L1"}}},
         {{"bbb", {"Notes", "L1"}}, {"aaa", {"Notes", "L1"}}},
         {},
         {}},
        {"swapped names",
         {{"aaa", {"One", "L"}}, {"bbb", {"Two", "L"}}},
         {{"aaa", {"Two", "L"}}, {"bbb", {"One", "L"}}},
         {},
         {{"aaa", "Two"}, {"bbb", "One"}}},
        {"other names are taken",
         {{"aaa", {"Old", "L"}}},
         {{"aaa", {"Files", "L"}}},
         {"files"},
         {{"aaa", "Files (aaa)"}}},
        {"wanted but never added", {}, {{"aaa", {"Notes", "L"}}}, {}, {}},
    };
    for (const Case& one : cases)
        EXPECT_EQ(CardLaunchers::plan(one.installed, one.cards, one.others), one.expected) << one.what;
}

} // namespace
} // namespace merrowby
