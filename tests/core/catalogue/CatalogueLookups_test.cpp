/*
 * Pins the Catalogue lookups that read loose JSON and command lines: which kinds an object is a
 * use of, which children its tabs hold, and whether an argument carries a listed flag or word.
 * Input of the wrong shape is expected to give an empty result rather than an error. The execFlag
 * cases follow the matching rules set out in the table for mentions, and add which match wins when
 * there are several.
 */
#include "core/catalogue/Catalogue.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

JSONObject object(std::initializer_list<std::pair<QString, JSONValue>> members)
{
    return JSONObject(members);
}

} // namespace

TEST(CatalogueKinds, KindsOfParts)
{
    struct Case {
        const char* name;
        JSONObject part;
        QStringList kinds;
    };
    // Some keys are a kind alone but an option beside another kind: "icon" belongs to a button,
    // menu or drop, while a cell does not claim it, so cell with icon gives both. "markdown" is a
    // kind when it holds text, not when it is a flag. Results follow the catalogue's order,
    // whatever the order in the object.
    const Case cases[] = {
        {"empty object", {}, {}},
        {"options only", object({{"size", "l"}, {"tone", "good"}}), {}},
        {"text with markdown flag", object({{"text", "hi"}, {"markdown", true}}), {"text"}},
        {"markdown text", object({{"markdown", "# hi"}}), {"markdown"}},
        {"markdown flag alone", object({{"markdown", false}}), {}},
        {"message with markdown", object({{"message", "hi"}, {"markdown", "x"}}), {"message"}},
        {"message with avatar", object({{"message", "hi"}, {"avatar", "a.png"}}), {"message"}},
        {"avatar alone", object({{"avatar", "a.png"}}), {"avatar"}},
        {"button with icon", object({{"button", "Go"}, {"icon", "play"}}), {"button"}},
        {"menu with icon", object({{"menu", "More"}, {"icon", "dots"}}), {"menu"}},
        {"drop with icon", object({{"drop", "Files"}, {"icon", "doc"}}), {"drop"}},
        {"cell with icon", object({{"cell", "Row"}, {"icon", "star"}}), {"icon", "cell"}},
        {"column with text", object({{"column", JSONArray{}}, {"text", "x"}}), {"text", "column"}},
        {"stat before text in the object", object({{"stat", "1"}, {"text", "x"}}), {"text", "stat"}},
        {"containers in order", object({{"grid", JSONArray{}}, {"row", JSONArray{}}}), {"row", "grid"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Catalogue::kinds(c.part), c.kinds) << c.name;
        // The places name the same kinds.
        QStringList placed;
        // kindPlaces gives indexes into partKinds(). Turning them back into names has to yield the
        // same list in the same order, so the two lookups cannot drift apart.
        for (const int place : Catalogue::kindPlaces(c.part))
            placed.append(Catalogue::partKinds()[place]);
        EXPECT_EQ(placed, c.kinds) << c.name;
    }
    // Steps too: every kind key a step carries, in the steps' order, and nothing for other keys.
    EXPECT_EQ(Catalogue::stepKinds(object({{"as", "x"}, {"toast", "Hi"}, {"notify", "Done"}})),
              (QStringList{"notify", "toast"}));
    // Keys must match whole and in case: neither "Notify" nor "notif" counts as "notify".
    EXPECT_EQ(Catalogue::stepKinds(object({{"Notify", "Done"}, {"notif", "x"}})), QStringList());
    EXPECT_EQ(Catalogue::stepKind(JSONValue(object({{"as", "x"}, {"toast", "Hi"}}))), QStringLiteral("toast"));
}

TEST(CatalogueKinds, TabChildrenInOrder)
{
    const JSONValue a = object({{"text", "a"}});
    const JSONValue b = object({{"text", "b"}});
    const JSONValue c = object({{"stat", "c"}});
    const JSONObject part = object({
        {"tabs", JSONValue::array({
                     object({{"label", "One"}, {"children", JSONValue::array({a, b})}}),
                     "a text",
                     object({{"label", "Two"}}),
                     object({{"label", "Three"}, {"children", "not a list"}}),
                     object({{"label", "Four"}, {"children", JSONValue::array({c})}}),
                 })},
    });
    EXPECT_EQ(Catalogue::tabChildren(part), (JSONArray{a, b, c}));

    EXPECT_TRUE(Catalogue::tabChildren({}).empty());
    EXPECT_TRUE(Catalogue::tabChildren(object({{"tabs", "x"}})).empty());
    // An object in place of the list of tabs gives nothing, even though it has children of its
    // own.
    EXPECT_TRUE(Catalogue::tabChildren(object({{"tabs", object({{"children", JSONValue::array({a})}})}})).empty());
}

TEST(CatalogueCommandLines, Mentions)
{
    struct Case {
        const char* argument;
        const char* entry;
        const char* binary;
        bool mentions;
    };
    // The shape of the entry picks the rule. For a dash and one letter, the flag may stand right
    // after the dash or, where flags run together, later in an unbroken run of letters: "-vo"
    // holds "-o", but in "-v1o" the digit ends the run first. Entries such as "-1" or "-TT" are
    // matched as long flags.
    const Case cases[] = {
        // Short flags of a program that takes run-together flags.
        {"-o", "-o", "ssh", true},
        {"-o=ProxyCommand=x", "-o", "ssh", true},
        {"-oProxyCommand=x", "-o", "ssh", true},
        {"-vo", "-o", "ssh", true},
        {"-vo", "-o", "SSH", true},
        {"--o", "-o", "ssh", false},
        {"-v1o", "-o", "ssh", false},
        {"-v", "-o", "ssh", false},
        {"-", "-o", "ssh", false},
        {"-vO", "-o", "ssh", false}, // flags keep their case
        {"-vé", "-e", "rsync", false},
        {"-aé", "-é", "rsync", true}, // letters are Unicode letters
        {"-avze", "-e", "rsync", true},
        {"-xzI", "-I", "tar", true},
        {"o", "-o", "ssh", false},
        // Only a dash and one letter is a short flag.
        {"-1x", "-1", "ssh", false},
        {"-1", "-1", "ssh", true},
        {"-v𝐱", "-𝐱", "ssh", true},
        // git does not take run-together flags.
        {"-vc", "-c", "git", false},
        {"-ccore.pager=x", "-c", "git", true},
        {"-c", "-c", "git", true},
        // Long flags: exact, or with a value after an equals sign.
        {"--config-env=core.pager=X", "--config-env", "git", true},
        {"--config-envx", "--config-env", "git", false},
        {"--config-env", "--config-env", "git", true},
        {"-TT", "-T", "zip", true},
        {"-TTx", "-TT", "zip", false},
        // Words: anywhere, in any case.
        {"ProxyCommand=nc %h %p", "proxycommand", "ssh", true},
        {"-oPROXYCOMMAND nc", "proxycommand", "ssh", true},
        {"submodule foreach ls", "foreach", "git", true},
        {".SHELL ls", ".shell", "sqlite3", true},
        {"proxy command", "proxycommand", "ssh", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            Catalogue::mentions(QString::fromUtf8(c.argument), QString::fromUtf8(c.entry), QString::fromUtf8(c.binary)),
            c.mentions)
            << c.argument << " / " << c.entry << " / " << c.binary;
}

TEST(CatalogueCommandLines, ExecFlag)
{
    using Args = std::vector<std::optional<QString>>;
    // The program's name is matched in any case, and an argument without a value is passed over,
    // not taken as the end.
    EXPECT_EQ(Catalogue::execFlag("SSH", Args{std::nullopt, "-F", "config"}), "-F");
    // The program picks the list: "-o" counts for ssh below, yet with ls it yields nothing.
    EXPECT_EQ(Catalogue::execFlag("ls", Args{"-o", "-c", "proxycommand"}), std::nullopt);
    EXPECT_EQ(Catalogue::execFlag("ssh", Args{"host", "uptime"}), std::nullopt);
    EXPECT_EQ(Catalogue::execFlag("ssh", Args{}), std::nullopt);
    EXPECT_EQ(Catalogue::execFlag("ssh", Args{std::nullopt}), std::nullopt);
    // The earliest argument decides, not the earliest entry of the list.
    EXPECT_EQ(Catalogue::execFlag("ssh", Args{"-F", "-o"}), "-F");
    // Within one argument, flags come before words.
    EXPECT_EQ(Catalogue::execFlag("ssh", Args{"-oProxyCommand=nc"}), "-o");
    // The answer is the entry as the list spells it, not the argument: "LocalCommand=x" gives
    // "localcommand", and "-avze" further down gives "-e".
    EXPECT_EQ(Catalogue::execFlag("ssh", Args{"host", "LocalCommand=x"}), "localcommand");
    EXPECT_EQ(Catalogue::execFlag("git", Args{"submodule", "foreach", "ls"}), "foreach");
    EXPECT_EQ(Catalogue::execFlag("find", Args{".", "-name", "x", "-execdir", "rm"}), "-execdir");
    EXPECT_EQ(Catalogue::execFlag("rsync", Args{"-avze", "ssh", "a", "b"}), "-e");
    // A word is found although more text follows it in the same argument.
    EXPECT_EQ(Catalogue::execFlag("sqlite3", Args{"db", ".system ls"}), ".system");
}
} // namespace merrowby
