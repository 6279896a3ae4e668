/*
 * Exercises ScriptChecker on the scripts an app holds inline, on files carried beside it and on
 * the steps and sources that run them. Each test fills a CheckContext with the state the checker
 * reads, such as usedScripts or the carried files, makes one call and then compares the errors and
 * warnings gathered in that context. Names, sizes and secrets give errors, while unused scripts,
 * plain curl calls and event contents passed to a program give warnings.
 */
#include "core/validate/CheckScripts_p.h"
#include "tests/core/validate/ValidatorTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace merrowby {

namespace {

using ValidatorTestSupport::Expected;
using ValidatorTestSupport::lines;
using ValidatorTestSupport::parsed;

QString unused(const char* name)
{
    return "Script '" + QString::fromUtf8(name) + "' is never run by a source or step";
}

// Only the prefix is quoted, followed by an ellipsis, so the text after it doesn't appear in the
// message.
QString secret(const char* prefix)
{
    return QStringLiteral("This looks like a secret ('") + QString::fromUtf8(prefix)
           + QStringLiteral("…'). Secrets never go in the app: use \"auth\": \"<connection>\" for fetch, or \"env\": { "
                            "\"KEY\": \"connection:<name>\" } for cli/script");
}

TEST(CheckScriptsTest, NamesSizesAndUse)
{
    // Begins with the closing quote of the name, so a case builds its message as "Script name '" +
    // name + badName.
    const QString badName = QStringLiteral("' must be a file name like \"kill-port.sh\" (letters, digits, '.', '_', "
                                           "'-'; no '/')");
    // One character over the limit: the 60-letter name in the table below gives no finding.
    const QString longName = QString(61, u'a');
    // The size limit is 32 * 1024 = 32768 bytes, which exact.sh meets and over.sh passes by one.
    // Size is counted in bytes and not characters, and the KB in the message are rounded down:
    // 40000 / 1024 gives 39 and 50000 / 1024 gives 48.
    JSONObject scripts{
        {"kill-port.sh", "lsof -ti :3000"},
        {"../x", "x"},
        {".hidden", "x"},
        {"a/b", "x"},
        {longName, "x"},
        {QString(60, u'b'), "x"},
        {"exact.sh", QString(32768, u'x')},
        {"over.sh", QString(32769, u'x')},
        {"big.sh", QString(50000, u'x')},
        {"wide.sh", QString(16385, QChar(0x00e9))}, // two bytes each: 32770 bytes
        {"key.sh", "export T=sk_live_abcdefghij"},
        {"number.sh", 5},
        {"%2.sh", QString(40000, u'x')}, // a name that looks like a placeholder stays as written
    };
    CheckContext context;
    // Every name is marked as used, badly named ones too, so that the check for empty warnings
    // below holds.
    context.usedScripts = {"kill-port.sh",    "../x",      ".hidden", "a/b",    longName,
                           QString(60, u'b'), "exact.sh",  "over.sh", "big.sh", "wide.sh",
                           "key.sh",          "number.sh", "%2.sh"};
    ScriptChecker(context).checkScripts(JSONValue(scripts));
    // Findings come in the sorted order of the names, not in the order written above: '%' sorts
    // before '.', and '.' before letters. One script can have several findings, as "%2.sh" does
    // for its name and its size.
    EXPECT_EQ(lines(context.errors),
              lines(std::vector<Expected>{
                  {"scripts.%2.sh", "invalid_name", "Script name '%2.sh" + badName},
                  {"scripts.%2.sh", "too_large", "Script '%2.sh' is 39 KB; the limit is 32 KB"},
                  {"scripts.../x", "invalid_name", "Script name '../x" + badName},
                  {"scripts..hidden", "invalid_name", "Script name '.hidden" + badName},
                  {"scripts.a/b", "invalid_name", "Script name 'a/b" + badName},
                  {"scripts.aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "invalid_name",
                   "Script name '" + longName + badName},
                  {"scripts.big.sh", "too_large", "Script 'big.sh' is 48 KB; the limit is 32 KB"},
                  {"scripts.key.sh", "secret_in_app", secret("sk_live_")},
                  {"scripts.number.sh", "wrong_type", "Expected text, found number 5"},
                  {"scripts.over.sh", "too_large", "Script 'over.sh' is 32 KB; the limit is 32 KB"},
                  {"scripts.wide.sh", "too_large", "Script 'wide.sh' is 32 KB; the limit is 32 KB"},
              }));
    EXPECT_TRUE(context.warnings.empty());

    // Of the two scripts not in usedScripts, only b.sh is reported as unused; c.sh isn't text and
    // gets no such warning.
    CheckContext unusedContext;
    unusedContext.usedScripts = {"a.sh"};
    ScriptChecker(unusedContext).checkScripts(parsed(R"J({"b.sh": "x", "a.sh": "x", "c.sh": 1})J"));
    EXPECT_EQ(lines(unusedContext.warnings),
              lines(std::vector<Expected>{{"scripts.b.sh", "unused_script", unused("b.sh")}}));

    // A value that isn't an object gives one error at "scripts" itself, as there are no names to
    // go through.
    CheckContext notObject;
    ScriptChecker(notObject).checkScripts(parsed("[]"));
    EXPECT_EQ(lines(notObject.errors),
              lines(std::vector<Expected>{{"scripts", "wrong_type", "Expected an object, found an array"}}));
}

TEST(CheckScriptsTest, CarriedFiles)
{
    // In key.sh the byte \xff isn't valid UTF-8, yet the file is still scanned, and one prefix is
    // named although two tokens are present. In short.txt both runs stop at seven characters, the
    // second at its underscore, so neither counts. The PNG holds a long enough token but gives no
    // finding; its length is 1 + 3 + 1 + 4 + 10 + 2 = 21 bytes.
    QMap<QString, QByteArray> files{
        {"scripts/sync.sh", "curl -s https://x"},
        {"scripts/x.sh", "echo"},
        {"scripts/key.sh", "T=ghp_abcdefghij\xff sk_live_abcdefghij"},
        {"notes.txt", "token ghp_abcdefghij and xoxb-12345678"},
        {"short.txt", "ghp_abcdefg ghp_abcdefg_hijk"},
        {"assets/a.png", QByteArray("\x89PNG ghp_abcdefghij\xff\xfe", 21)},
    };
    CheckContext context(JSONValue(), files);
    // sync.sh is left out on purpose, which makes it the one carried script with an unused_script
    // warning.
    context.usedScripts = {"key.sh", "x.sh"};
    // The inline scripts are passed in to be compared with the carried files by name: "x.sh" here
    // meets "scripts/x.sh" there and gives duplicate_script.
    ScriptChecker(context).checkScriptFiles(*parsed(R"J({"x.sh": "echo"})J").objectValue());
    EXPECT_EQ(lines(context.errors), lines(std::vector<Expected>{
                                         // Script files first, read with bad bytes replaced; then other text files.
                                         {"files.scripts/key.sh", "secret_in_app", secret("sk_live_")},
                                         {"files.scripts/x.sh", "duplicate_script",
                                          "Script 'x.sh' is both inline in \"scripts\" and a file. Keep one"},
                                         {"files.notes.txt", "secret_in_app", secret("ghp_")},
                                     }));
    EXPECT_EQ(lines(context.warnings),
              lines(std::vector<Expected>{{"files.scripts/sync.sh", "unused_script", unused("sync.sh")}}));
}

TEST(CheckScriptsTest, Curl)
{
    const QString message = QStringLiteral("This runs curl without a key. Use a fetch source instead: { \"fetch\": "
                                           "\"https://…\", \"raw\": true } writes { status, ms } and needs only "
                                           "net:<host>, no script approval");
    const JSONValue scripts = parsed(R"J({
        "line.sh": "set -e\ncurl -s https://example.com", "path.sh": "/usr/bin/curl -s x",
        "sub.sh": "echo $(curl -s x)", "lib.sh": "echo libcurl is here", "end.sh": "echo curl",
        "piped.sh": "x|curl y", "odd.sh": 5, "wide.sh": "echo\u00a0curl\u2003-s x"
})J");
    struct Case {
        const char* item;
        bool warns;
    };
    // A cli must be exactly "curl"; a full path or a capital letter gives no warning. One env
    // value that begins with "connection:" is enough to silence it, but "$settings.api" without
    // that prefix isn't.
    const Case cases[] = {
        {R"J({"cli": "curl", "args": ["-s"]})J", true},
        {R"J({"cli": "curl", "env": {"A": "x", "TOKEN": "connection:api"}})J", false},
        {R"J({"cli": "curl", "env": {"TOKEN": "$settings.api"}})J", true},
        {R"J({"cli": "/usr/bin/curl"})J", false},
        {R"J({"cli": "Curl"})J", false},
        {R"J({"script": "line.sh"})J", true},
        {R"J({"script": "path.sh"})J", true},
        {R"J({"script": "sub.sh"})J", true},
        {R"J({"script": "piped.sh"})J", true},
        {R"J({"script": "wide.sh"})J", true}, // whitespace beyond ASCII
        {R"J({"script": "lib.sh"})J", false},
        {R"J({"script": "end.sh"})J", false},
        {R"J({"script": "odd.sh"})J", false},
        {R"J({"script": "file.sh"})J", false}, // only carried as a file
        {R"J({"notify": "curl x"})J", false},
        {R"J("curl")J", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // The carried file.sh would match by its text, but it isn't among the inline scripts
        // passed to checkCurl, so {"script": "file.sh"} stays without a warning.
        CheckContext context(JSONValue(), {{"scripts/file.sh", "curl -s x"}});
        ScriptChecker(context).checkCurl(parsed(c.item), "sources.s", *scripts.objectValue());
        std::vector<Expected> expected;
        if (c.warns)
            expected.push_back({"sources.s", "use_fetch", message, QStringList{"fetch"}});
        EXPECT_EQ(lines(context.warnings), lines(expected));
        EXPECT_TRUE(context.errors.empty());
    }
}

TEST(CheckScriptsTest, UntrustedInput)
{
    const QString message = QStringLiteral("This step passes an inbox event's contents to a program (an argument, env "
                                           "or cwd). Events come from outside: copy only an id you expect into state "
                                           "first and look the rest up in your own state");
    // The first step uses the event in both args and env but is reported once. The notify step is
    // left alone as it runs no program, and "$ARGS.EVENT" doesn't match because case counts. Steps
    // nested under then, else and do are visited too; the number in args and the bare "x" are
    // passed over.
    const JSONValue steps = parsed(R"J([
        {"cli": "tool", "args": ["--id", "{$args.event.id}"], "env": {"A": "$args.event"}},
        {"notify": "{$args.event.id}"},
        {"if": "$x", "then": [{"script": "a.sh", "cwd": "$args.event.dir"}],
         "else": [{"cli": "tool", "args": ["$args.events"]}]},
        {"each": "$list", "do": [{"cli": "tool", "env": {"B": "$ARGS.EVENT"}, "args": [5]},
                                  {"script": "b.sh", "env": {"C": "$args.event.body"}}]},
        {"script": "c.sh", "args": ["$args.eventual"]},
        "x"
    ])J");
    CheckContext context;
    // The given path is the base of each reported one, so the step inside the then branch of the
    // third entry is "actions.relay.steps[2].then[0]".
    ScriptChecker(context).checkUntrustedInput(*steps.arrayValue(), "actions.relay.steps");
    // "$args.events" and "$args.eventual" hold the text too.
    EXPECT_EQ(lines(context.warnings), lines(std::vector<Expected>{
                                           {"actions.relay.steps[0]", "untrusted_input", message},
                                           {"actions.relay.steps[2].then[0]", "untrusted_input", message},
                                           {"actions.relay.steps[2].else[0]", "untrusted_input", message},
                                           {"actions.relay.steps[3].do[1]", "untrusted_input", message},
                                           {"actions.relay.steps[4]", "untrusted_input", message},
                                       }));
    EXPECT_TRUE(context.errors.empty());
}

} // namespace
} // namespace merrowby
