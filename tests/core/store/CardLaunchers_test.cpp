#include "core/store/CardLaunchers.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

using CardLaunchers::Named;

TEST(CardLaunchers, LinksAndFileNamesOnlyForValidIds)
{
    EXPECT_EQ(CardLaunchers::link("abc"), "merrowby://card/abc?from=mac-app");
    EXPECT_EQ(CardLaunchers::fileName("tea-timer"), "merrowby-card-tea-timer.desktop");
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
    const std::optional<QByteArray> text = CardLaunchers::entry(launcher);
    ASSERT_TRUE(text);
    const Result<DesktopEntry> read = DesktopEntry::parse(*text);
    ASSERT_TRUE(read.ok()) << read.error().toStdString();
    EXPECT_EQ(read->value("Name"), launcher.name);
    EXPECT_EQ(*read->arguments("C", {}),
              QStringList({"/opt/My Apps/merrowby", "--open", "merrowby://card/tea-timer?from=mac-app"}));
    EXPECT_EQ(read->value("Icon"), launcher.icon);
    EXPECT_EQ(read->value(CardLaunchers::lookKey), launcher.look);
    EXPECT_EQ(CardLaunchers::app(*read), "tea-timer");
    EXPECT_EQ(text->count("\nExec="), 1);

    EXPECT_EQ(CardLaunchers::entry({.app = "Bad Id", .name = "x", .program = "/bin/merrowby"}), std::nullopt);
    EXPECT_EQ(CardLaunchers::entry({.app = "good-id", .name = "x", .program = "merrowby"}), std::nullopt);
    const std::optional<QByteArray> plain = CardLaunchers::entry({.app = "good-id", .name = "x", .program = "/b/m"});
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->contains("Icon="));
}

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
        QMap<QString, Named> installed;
        QMap<QString, Named> cards;
        QSet<QString> others;
        QMap<QString, QString> expected;
    };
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
