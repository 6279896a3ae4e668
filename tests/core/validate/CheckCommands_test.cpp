/*
 * Checks how CommandChecker treats cli, script and fetch objects and the list of required tools. A
 * row's JSON is parsed and checked against a fresh context, which then holds the errors, the
 * warnings and the needs, meaning the permissions the command calls for. The rows pin all three,
 * because some errors still leave a need behind and others must not. Shared message fragments sit
 * beside the tests that use them, and the fixture's declarations decide which bindings, scripts
 * and sign-ins are known.
 */
#include "core/catalogue/Catalogue.h"
#include "core/validate/CheckCommands_p.h"
#include "tests/core/validate/ValidatorTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace merrowby {

namespace {

using ValidatorTestSupport::Expected;
using ValidatorTestSupport::lines;
using ValidatorTestSupport::parsed;
using ValidatorTestSupport::PlacesAndCodes;
using ValidatorTestSupport::placesAndCodes;

// A context with the declarations the cases refer to: state keys "dir", "id", "path" and
// "url"; settings "api" (a connection without a kind), "site" (a url) and "name" (text); the
// script "sync.sh"; and the sign-in "tracker" for api.tracker.com.
CheckContext fixture(bool showUI = false)
{
    // The JSON value is left empty: the tests call the checker directly with their own objects, so
    // the context has to supply just the declarations and the show_ui flag.
    CheckContext context(JSONValue(), {}, showUI);
    // Rows bind to these keys and expect no finding about the binding itself, so a key a row uses
    // must be listed here. 'code', for instance, is the bound argument of the python3 row.
    for (const char* key : {"dir", "id", "path", "url", "code"})
        context.declared.stateTypes.insert(QString::fromUtf8(key), QStringLiteral("any"));
    // The types matter to fetch: 'site' can give a URL its host because it is a url, 'name' can't
    // because it is text, and 'api' draws the missing "kind" finding when used as auth.
    context.declared.settingTypes = {{"api", "connection"}, {"site", "url"}, {"name", "text"}};
    context.declared.scriptNames = {QStringLiteral("sync.sh")};
    // Maps a sign-in to the hosts its token may go to. The auth rows test against this one host:
    // api.tracker.com passes and api.example.com is refused.
    context.declared.oauthHosts.insert(QStringLiteral("tracker"), {QStringLiteral("api.tracker.com")});
    return context;
}

// A need as a line: "<path> cli <binary> <args, <binding> for a bound one>" or "<path> <permission>".
std::vector<std::string> needLines(const CheckContext& context)
{
    std::vector<std::string> out;
    // Keeps the order in which the needs were recorded, and keeps duplicates, so the comparison in
    // run would notice a need added twice.
    for (const CheckContext::Need& entry : context.needs) {
        QString text = entry.path + u' ';
        if (entry.need.kind == PermissionNeed::Kind::Cli) {
            text += QStringLiteral("cli ") + entry.need.binary;
            // An argument without a value is one known only at run time. A single binding makes
            // the whole argument unknown: "{$dir} x" becomes <binding>, with its literal " x"
            // gone.
            for (const std::optional<QString>& arg : entry.need.args)
                text += u' ' + arg.value_or(QStringLiteral("<binding>"));
        } else {
            // Needs of the other kinds must have their permission set, as it is read here without
            // a test. They give lines such as "s.fetch net:example.com".
            text += entry.need.permission->string();
        }
        out.push_back(text.toStdString());
    }
    return out;
}

// One row of a table. Warnings come last and default to none, so the many rows without them can
// stop after the needs.
struct Case {
    const char* object; // a source or step at the path "s"
    std::vector<Expected> errors;
    std::vector<std::string> needs;
    std::vector<Expected> warnings = {};
};

// Runs every row with EXPECT checks, so a failing row doesn't hide the ones after it; the trace
// prints the JSON of the row that failed. The JSON must be an object, because objectValue() is
// dereferenced at once.
void run(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        // Built anew for each row, as findings and needs pile up in the context and would
        // otherwise spill into the next comparison.
        CheckContext context = fixture();
        const JSONValue object = parsed(c.object);
        QString kind;
        // Finds which command the row holds, so the tables needn't repeat it. A row should have
        // just one of these keys; with two, the later in this list would win.
        for (const char* k : {"cli", "script", "fetch"})
            if (object.objectValue()->contains(QString::fromUtf8(k)))
                kind = QString::fromUtf8(k);
        CommandChecker(context).checkCommand(*object.objectValue(), kind, QStringLiteral("s"), {});
        EXPECT_EQ(lines(context.errors), lines(c.errors));
        EXPECT_EQ(lines(context.warnings), lines(c.warnings));
        // Compared in order and in full: an extra need fails the row just as a lacking one does.
        // An empty list therefore states that the command must ask for nothing.
        EXPECT_EQ(needLines(context), c.needs);
    }
}

// This text and envName begin with the quote that closes the variable's name; the two helpers
// below put the opening part in front.
const QString deniedEnv = QStringLiteral("' can change which code a program runs, so apps can't set it. Pass values "
                                         "as args, or use other env names");
const QString envName = QStringLiteral("' must be letters, digits and '_'");

// The caller passes path and name separately: envDenied("s.env.PATH", "PATH") expects "Env var
// 'PATH' can change which code a program runs…" at that path.
Expected envDenied(const char* path, const char* name)
{
    return {path, "denied_env", "Env var '" + QString::fromUtf8(name) + deniedEnv};
}

// Used for names of the wrong form, such as MY-VAR with its dash. 1X is expected here too, so a
// digit may not come first.
Expected envInvalid(const char* path, const char* name)
{
    return {path, "invalid_name", "Env var '" + QString::fromUtf8(name) + envName};
}

// Covers the options around a command. A wrong option is reported without hiding the command, so
// each row here still expects its need.
TEST(CheckCommandsTest, OptionKeys)
{
    const QString spaces = QStringLiteral("' contains spaces and is passed as ONE argument (no shell). Split it into "
                                          "separate array elements if you meant several");
    // Numbers and booleans become text in the need, so [1, true, "x", 2.5] reads "1 true x 2.5",
    // while elements of a wrong type are reported and dropped from it. A timeout may run from 1 to
    // 600, both ends allowed by the messages: 600 passes, 601 and 0.5 don't. 'select' takes names
    // joined by single dots: "a-b.c_d" passes, but "data..items" and ".x" have an empty name and
    // "$data" has a '$'. The secret's message shows just its prefix, although the need keeps the
    // whole argument.
    run({
        {R"J({"fetch": "https://api.example.com/x", "env": {}, "args": ["a"]})J",
         {{"s.args", "not_for_this_kind", "'args' only applies to cli and script, not fetch"},
          {"s.env", "not_for_this_kind", "'env' only applies to cli and script, not fetch"}},
         {"s.fetch net:api.example.com"}},
        {R"J({"script": "sync.sh", "raw": true, "method": "GET"})J",
         {{"s.method", "not_for_this_kind", "'method' only applies to fetch, not script"},
          {"s.raw", "not_for_this_kind", "'raw' only applies to fetch, not script"}},
         {"s.script script:sync.sh"}},
        {R"J({"cli": "git", "args": "status --short"})J",
         {{"s.args", "wrong_type",
           "Expected an array of arguments (one element per argument), found string 'status --short'"}},
         {"s.cli cli git"}},
        // Only the first argument of a cli, and only a literal one, is looked at for spaces.
        {R"J({"cli": "git", "args": ["status --short"]})J",
         {},
         {"s.cli cli git status --short"},
         {{"s.args[0]", "spaces_in_arg", "Argument 'status --short" + spaces}}},
        {R"J({"cli": "git", "args": ["-s", "a b"]})J", {}, {"s.cli cli git -s a b"}},
        {R"J({"cli": "git", "args": ["{$dir} x"]})J", {}, {"s.cli cli git <binding>"}},
        {R"J({"script": "sync.sh", "args": ["a b"]})J", {}, {"s.script script:sync.sh"}},
        {R"J({"cli": "git", "args": [1, true, "x", 2.5]})J", {}, {"s.cli cli git 1 true x 2.5"}},
        {R"J({"cli": "git", "args": [[1], null, {}]})J",
         {{"s.args[0]", "wrong_type", "Expected text or a number, found an array"},
          {"s.args[1]", "wrong_type", "Expected text or a number, found null null"},
          {"s.args[2]", "wrong_type", "Expected text or a number, found an object"}},
         {"s.cli cli git"}},
        {R"J({"cli": "git", "args": ["--token=sk_live_abcdefghij"]})J",
         {{"s.args[0]", "secret_in_app",
           "This looks like a secret ('sk_live_…'). Secrets never go in the app: use \"auth\": \"<connection>\" for "
           "fetch, or \"env\": { \"KEY\": \"connection:<name>\" } for cli/script"}},
         {"s.cli cli git --token=sk_live_abcdefghij"}},
        {R"J({"cli": "git", "cwd": [], "parse": "xml", "select": "$data", "timeout": "10"})J",
         {{"s.cwd", "wrong_type", "Expected text or a binding, found an array"},
          {"s.parse", "invalid_value", "'xml' is not allowed here.", Catalogue::parseModes()},
          {"s.select", "invalid_value", "'select' is a dotted path into the output, like \"data.items\" (no '$')"},
          {"s.timeout", "wrong_type", "Expected a number, found string '10'"}},
         {"s.cli cli git"}},
        {R"J({"cli": "git", "select": "a-b.c_d", "timeout": 600, "parse": "lines"})J", {}, {"s.cli cli git"}},
        {R"J({"cli": "git", "select": "data..items", "timeout": 0.5})J",
         {{"s.select", "invalid_value", "'select' is a dotted path into the output, like \"data.items\" (no '$')"},
          {"s.timeout", "out_of_range", "0.5 is too small; the minimum is 1"}},
         {"s.cli cli git"}},
        {R"J({"cli": "git", "select": ".x", "timeout": 601})J",
         {{"s.select", "invalid_value", "'select' is a dotted path into the output, like \"data.items\" (no '$')"},
          {"s.timeout", "out_of_range", "601 is too large; the maximum is 600"}},
         {"s.cli cli git"}},
    });
}

// Covers the names and the values of env. Neither kind of finding takes away the need of the
// command.
TEST(CheckCommandsTest, Environment)
{
    const QString connectionName =
        QStringLiteral("Connection name 'Stripe' must be kebab-case, e.g. \"stripe\" or \"github-work\"");
    // Denied names match in either case, so ld_preload fails like LD_PRELOAD; git_author_name
    // shows that a GIT prefix alone isn't enough. Code-point order puts digits before capitals and
    // capitals before small letters, hence 1X first and my-path last. In the values, a literal
    // connection name must be kebab-case, while "connection:$settings.api" and a plain binding
    // pass. The number 5 is refused here, unlike a number in args.
    run({
        // Names in code-point order; a bad name and a denied one are separate findings.
        {R"J({"cli": "git", "env": {"ld_preload": "x", "LD_PRELOAD": "x", "git_author_name": "x", "GIT_SSH_COMMAND": "x",
             "MY-VAR": "x", "1X": "x", "my-path": "x", "PATH": "x", "LD_AUDIT": "x", "LD_LIBRARY_PATH": "x",
             "DYLD_INSERT_LIBRARIES": "x", "GLIBC_TUNABLES": "x", "LANG": "C"}})J",
         {envInvalid("s.env.1X", "1X"), envDenied("s.env.DYLD_INSERT_LIBRARIES", "DYLD_INSERT_LIBRARIES"),
          envDenied("s.env.GIT_SSH_COMMAND", "GIT_SSH_COMMAND"), envDenied("s.env.GLIBC_TUNABLES", "GLIBC_TUNABLES"),
          envDenied("s.env.LD_AUDIT", "LD_AUDIT"), envDenied("s.env.LD_LIBRARY_PATH", "LD_LIBRARY_PATH"),
          envDenied("s.env.LD_PRELOAD", "LD_PRELOAD"), envInvalid("s.env.MY-VAR", "MY-VAR"),
          envDenied("s.env.PATH", "PATH"), envDenied("s.env.ld_preload", "ld_preload"),
          envInvalid("s.env.my-path", "my-path")},
         {"s.cli cli git"}},
        {R"J({"script": "sync.sh", "env": {"A": "connection:stripe", "B": "connection:Stripe",
             "C": "connection:$settings.api", "D": 5, "E": "ghp_abcdefghijkl", "F": "{$dir}"}})J",
         {{"s.env.B", "invalid_name", connectionName},
          {"s.env.D", "wrong_type", "Expected text, found number 5"},
          {"s.env.E", "secret_in_app",
           "This looks like a secret ('ghp_…'). Secrets never go in the app: use \"auth\": \"<connection>\" for "
           "fetch, or \"env\": { \"KEY\": \"connection:<name>\" } for cli/script"}},
         {"s.script script:sync.sh"}},
        {R"J({"cli": "git", "env": ["A=1"]})J",
         {{"s.env", "wrong_type", "Expected an object, found an array"}},
         {"s.cli cli git"}},
    });
}

// Covers which programs and scripts may run. Where the program or script itself is refused, the
// row expects no need, so no permission is asked for something that can't run.
TEST(CheckCommandsTest, BinariesAndScripts)
{
    const QString inlineCode = QStringLiteral("' runs inline code. Put the code in a script file under \"scripts\" "
                                              "(shell), or call the program with a file argument");
    // Interpreters are matched by name whatever the case or version: Bash, Node and python3.12 are
    // all caught, but pythonw is not taken for python. The inline code flag counts wherever it
    // stands: in ["tool.py", "{$dir}", "-E"] it comes third and is still found. It must be the
    // whole argument, so perl with "-cx" passes. In the git row both arguments are templates, yet
    // one finding is expected, for the first.
    run({
        {R"J({"cli": "git", "args": ["status"]})J", {}, {"s.cli cli git status"}},
        {R"J({"cli": "/usr/bin/git"})J",
         {{"s.cli", "invalid_value",
           "'cli' is a binary name like \"lsof\" or \"cloud\", not a path or a command line. Put arguments in "
           "'args'"}},
         {}},
        {R"J({"cli": "git status"})J",
         {{"s.cli", "invalid_value",
           "'cli' is a binary name like \"lsof\" or \"cloud\", not a path or a command line. Put arguments in "
           "'args'"}},
         {}},
        {R"J({"cli": 7})J", {{"s.cli", "wrong_type", "Expected text, found number 7"}}, {}},
        {R"J({"cli": "Bash"})J",
         {{"s.cli", "denied_binary",
           "'Bash' runs arbitrary command strings, which apps can't do (no shell strings). Write the commands as a "
           "script in \"scripts\" and run it with \"script\""}},
         {}},
        {R"J({"cli": "python3", "args": ["-c", "print(1)"]})J",
         {{"s.cli", "denied_binary", "'python3 -c" + inlineCode}},
         {}},
        {R"J({"cli": "python3.12", "args": ["tool.py", "{$dir}", "-E"]})J",
         {{"s.cli", "denied_binary", "'python3.12 -E" + inlineCode}},
         {}},
        {R"J({"cli": "Node", "args": ["--eval", "x"]})J",
         {{"s.cli", "denied_binary", "'Node --eval" + inlineCode}},
         {}},
        {R"J({"cli": "python3", "args": ["{$code}"]})J", {}, {"s.cli cli python3 <binding>"}},
        {R"J({"cli": "pythonw", "args": ["-c", "x"]})J", {}, {"s.cli cli pythonw -c x"}},
        {R"J({"cli": "perl", "args": ["-cx"]})J", {}, {"s.cli cli perl -cx"}},
        // A flag that runs other programs may not lead a template; the need is still recorded.
        {R"J({"cli": "git", "args": ["--upload-pack={$dir}", "-c{$dir}"]})J",
         {{"s.cli", "exec_flag",
           "'--upload-pack' lets git run other programs, so it can't be part of a template ('--upload-pack=…'). "
           "Write it as its own literal argument and declare it in a permission like 'cli:git --upload-pack', or "
           "leave it out"}},
         {"s.cli cli git <binding> <binding>"}},
        {R"J({"cli": "find", "args": ["-name", "{$dir}x"]})J", {}, {"s.cli cli find -name <binding>"}},
        {R"J({"script": "synk.sh"})J",
         {{"s.script", "unknown_script", "Script 'synk.sh' isn't in \"scripts\". Did you mean 'sync.sh'?",
           QStringList{"sync.sh"}}},
         {}},
        {R"J({"script": ["sync.sh"]})J", {{"s.script", "wrong_type", "Expected text, found an array"}}, {}},
    });
}

// One checker handles two commands on the same context, showing that usedScripts gathers names
// across calls. The missing "synk.sh" must be in it beside the declared "sync.sh", though it is
// also reported as unknown.
TEST(CheckCommandsTest, ScriptsRunAreCountedEvenWhenMissing)
{
    CheckContext context = fixture();
    CommandChecker commands(context);
    commands.checkCommand(*parsed(R"J({"script": "synk.sh"})J").objectValue(), "script", QStringLiteral("a"), {});
    commands.checkCommand(*parsed(R"J({"script": "sync.sh"})J").objectValue(), "script", QStringLiteral("b"), {});
    EXPECT_EQ(context.usedScripts, (std::set<QString>{"synk.sh", "sync.sh"}));
}

// These programs can start others or pass commands on, so the name alone must be enough: each one
// is tried without arguments.
TEST(CheckCommandsTest, DeniedBinariesCoverTheLinuxLaunchers)
{
    for (const char* binary :
         {"sh",        "osascript",  "open",          "xdg-open", "gio",      "launchctl", "systemd-run",
          "systemctl", "pkexec",     "flatpak-spawn", "hyprctl",  "setsid",   "dbus-send", "loginctl",
          "run0",      "gtk-launch", "kioclient",     "kde-open", "exo-open", "qdbus"}) {
        SCOPED_TRACE(binary);
        CheckContext context = fixture();
        // Joining the text by hand works because none of these names holds a character JSON would
        // need escaped. The temporary string lives until the statement ends, so the pointer stays
        // valid while it is parsed.
        const JSONValue step = parsed(("{\"cli\": \"" + std::string(binary) + "\"}").c_str());
        CommandChecker(context).checkCommand(*step.objectValue(), "cli", QStringLiteral("s"), {});
        EXPECT_EQ(context.errors.size(), 1u);
        // EXPECT_EQ reports a wrong count but carries on, so without this the next line could read
        // errors[0] from an empty list. The loop still goes on to the remaining names.
        if (context.errors.size() != 1u)
            continue;
        EXPECT_EQ(context.errors[0].code, "denied_binary");
        EXPECT_TRUE(context.needs.empty());
    }
}

// Expected when the URL starts with a binding that can't supply a host, such as "$url", or when a
// url setting is followed by something other than a path or query.
const QString writeHostOut =
    QStringLiteral("Write the URL's scheme and host out in full (e.g. \"https://api.example.com/{$settings.path}\"); "
                   "only the path and query may use bindings. For an address the person types, start the URL with "
                   "a url setting (\"$settings.site\" or \"{$settings.site}/health\") and declare "
                   "'net:$settings.site'");

Expected hostNotWritten(const char* url)
{
    return {"s.fetch", "dynamic_host",
            "The host and port in '" + QString::fromUtf8(url)
                + "' must be written out; bindings may fill the path and query only. Put a '/' after the host, e.g. "
                  "\"https://api.example.com/{$settings.path}\""};
}

// Covers how a fetch URL becomes a net permission. The host must be known before the app runs,
// either written out or tied to a url setting, and a row whose host is refused expects no need.
TEST(CheckCommandsTest, FetchHosts)
{
    const QString portDigits = QStringLiteral("' must be digits, e.g. https://example.com:8443/");
    const QString notHost =
        QStringLiteral("' is not a host name. Write a host like api.example.com (IP v6 literals aren't supported)");
    run({
        {R"J({"fetch": "https://API.Example.com/v1/items"})J", {}, {"s.fetch net:api.example.com"}},
        {R"J({"fetch": "HTTP://example.com:8080?q=1"})J", {}, {"s.fetch net:example.com"}},
        {R"J({"fetch": "https://api.example.com/items/{$id}?q={$dir}"})J", {}, {"s.fetch net:api.example.com"}},
        {R"J({"fetch": "https://example.com"})J", {}, {"s.fetch net:example.com"}},
        {R"J({"fetch": "https://api.example.com{$path}"})J", {hostNotWritten("https://api.example.com{$path}")}, {}},
        {R"J({"fetch": "https://{$url}"})J", {hostNotWritten("https://{$url}")}, {}},
        {R"J({"fetch": "$url"})J", {{"s.fetch", "dynamic_host", writeHostOut}}, {}},
        {R"J({"fetch": "{$url}/x"})J", {{"s.fetch", "dynamic_host", writeHostOut}}, {}},
        {R"J({"fetch": "$settings.site"})J", {}, {"s.fetch net:$settings.site"}},
        {R"J({"fetch": "{$settings.site}/health"})J", {}, {"s.fetch net:$settings.site"}},
        {R"J({"fetch": "{$settings.site}?q={$dir}"})J", {}, {"s.fetch net:$settings.site"}},
        {R"J({"fetch": "{$settings.site}{$path}"})J", {{"s.fetch", "dynamic_host", writeHostOut}}, {}},
        {R"J({"fetch": "{$settings.site}.example"})J", {{"s.fetch", "dynamic_host", writeHostOut}}, {}},
        {R"J({"fetch": "$settings.name"})J",
         {{"s.fetch", "dynamic_host",
           "'$settings.name' isn't a url setting. Only a url setting can give a fetch its host: declare \"name\": { "
           "\"type\": \"url\", … } and the permission 'net:$settings.name'"}},
         {}},
        {R"J({"fetch": "ftp://example.com/x"})J",
         {{"s.fetch", "invalid_url", "'ftp://example.com/x' must start with https:// or http://"}},
         {}},
        {R"J({"fetch": "example.com/x"})J",
         {{"s.fetch", "invalid_url", "'example.com/x' must start with https:// or http://"}},
         {}},
        {R"J({"fetch": "https://user@example.com/"})J",
         {{"s.fetch", "invalid_url",
           "'https://user@example.com/' has '@' or '\\' before the path. URLs can't carry user names or passwords; "
           "use \"auth\" with a Connection"}},
         {}},
        {R"J({"fetch": "https://example.com:abc/"})J",
         {{"s.fetch", "invalid_url", "The port in 'https://example.com:abc/" + portDigits}},
         {}},
        {R"J({"fetch": "https://example.com:/"})J",
         {{"s.fetch", "invalid_url", "The port in 'https://example.com:/" + portDigits}},
         {}},
        {R"J({"fetch": "https://[::1]/"})J",
         {{"s.fetch", "invalid_url", "The port in 'https://[::1]/" + portDigits}},
         {}},
        {R"J({"fetch": "https://[::1]:8080/"})J", {{"s.fetch", "invalid_url", "'[::1]" + notHost}}, {}},
        {R"J({"fetch": "https://"})J", {{"s.fetch", "invalid_url", "'" + notHost}}, {}},
        {R"J({"fetch": "https://-bad.example.com/"})J",
         {{"s.fetch", "invalid_url", "'-bad.example.com" + notHost}},
         {}},
        // A URL that isn't text, or doesn't parse, hides every other key of the request.
        {R"J({"fetch": 42, "method": "get", "headers": {"Cookie": "x"}})J",
         {{"s.fetch", "wrong_type", "Expected text, found number 42"}},
         {}},
    });

    // Stands apart from the table because it pins just place and code, not the parser's message.
    // The binding "{$" is never closed, and the lower-case "get", which would be a finding in a
    // readable request, must stay unreported.
    CheckContext context = fixture();
    CommandChecker(context).checkCommand(
        *parsed(R"J({"fetch": "https://example.com/{$", "method": "get"})J").objectValue(), "fetch",
        QStringLiteral("s"), {});
    EXPECT_EQ(placesAndCodes(context.errors), (PlacesAndCodes{{"s.fetch", "bad_binding"}}));
    EXPECT_TRUE(context.needs.empty());
}

// Covers the keys that go with a fetch. The host is good in all rows, so the need stays whatever
// is wrong with the method, headers, body or query.
TEST(CheckCommandsTest, FetchRequestKeys)
{
    // Follows the header's name. It is the name that decides: X-Api-Key is refused even though its
    // value is the binding $dir and holds no key.
    const QString credentials = QStringLiteral("' carries credentials. Don't put them in the app: use \"auth\": "
                                               "\"<connection name>\" (a Connection of kind bearer, api_key, basic or "
                                               "headers) so the secret stays in the keyring");
    // The same text is expected for a secret in a header, the body or the URL; it shows the prefix
    // 'sk_live_' and leaves out the rest.
    const QString secret = QStringLiteral("This looks like a secret ('sk_live_…'). Secrets never go in the app: use "
                                          "\"auth\": \"<connection>\" for fetch, or \"env\": { \"KEY\": "
                                          "\"connection:<name>\" } for cli/script");
    // Methods are matched by case, so "POST" passes and "get" doesn't. Header findings come in the
    // order of the names, not as written: X-Api-Key stands first in the JSON but third here.
    // Accept draws no finding, and X-Trace fails for its value alone. Body paths follow the
    // nesting, as in s.body.items[1] for the second element of the list.
    run({
        {R"J({"fetch": "https://example.com/", "method": "get", "raw": "yes"})J",
         {{"s.method", "invalid_value", "'get' is not allowed here.", Catalogue::httpMethods()},
          {"s.raw", "wrong_type", "Expected true or false, found string 'yes'"}},
         {"s.fetch net:example.com"}},
        {R"J({"fetch": "https://example.com/", "method": "POST", "raw": true,
             "headers": {"X-Api-Key": "$dir", "Authorization": "Bearer x", "Cookie": "a", "Accept": "text/plain",
                         "X-Trace": "sk_live_abcdefghij", "X-Count": 3}})J",
         {{"s.headers.Authorization", "secret_in_app", "Header 'Authorization" + credentials},
          {"s.headers.Cookie", "secret_in_app", "Header 'Cookie" + credentials},
          {"s.headers.X-Api-Key", "secret_in_app", "Header 'X-Api-Key" + credentials},
          {"s.headers.X-Count", "wrong_type", "Expected text, found number 3"},
          {"s.headers.X-Trace", "secret_in_app", secret}},
         {"s.fetch net:example.com"}},
        {R"J({"fetch": "https://example.com/", "headers": "Accept: x"})J",
         {{"s.headers", "wrong_type", "Expected an object, found string 'Accept: x'"}},
         {"s.fetch net:example.com"}},
        // Every text of a body is a text that may hold bindings, and is scanned for secrets.
        {R"J({"fetch": "https://example.com/", "method": "POST",
             "body": {"items": ["{$id}", "sk_live_abcdefghij"], "token": "sk_live_abcdefghij", "n": 2}})J",
         {{"s.body.items[1]", "secret_in_app", secret}, {"s.body.token", "secret_in_app", secret}},
         {"s.fetch net:example.com"}},
        {R"J({"fetch": "https://example.com/?key=sk_live_abcdefghij"})J",
         {{"s.fetch", "secret_in_app", secret}},
         {"s.fetch net:example.com"}},
    });
}

// Covers where a connection's key or a sign-in's token may be sent. Mistakes in the auth value are
// placed at s.auth, but a sign-in that doesn't suit the URL is placed at s.fetch.
TEST(CheckCommandsTest, FetchAuth)
{
    const QString kind = QStringLiteral("The connection setting 'api' feeds this fetch's auth, so give it a \"kind\": "
                                        "bearer (Authorization: Bearer), basic (user:password), api_key (X-API-Key) "
                                        "or headers");
    // The literal "stripe" passes although the fixture doesn't declare it, while a sign-in must be
    // declared. With auth, "$settings.site" loses the need it has without auth in FetchHosts. A
    // token needs both https and a listed host: the http row fails although api.tracker.com is
    // listed, and still records its need. The message for a wrong host quotes it as written,
    // 'API.Example.com', but suggests the permission in lower case. A misspelt sign-in is answered
    // with the full value to write, "oauth:tracker".
    run({
        {R"J({"fetch": "https://api.example.com/", "auth": "stripe"})J", {}, {"s.fetch net:api.example.com"}},
        {R"J({"fetch": "https://api.example.com/", "auth": "$settings.api"})J",
         {{"s.auth", "missing_kind", kind, Catalogue::connectionKinds()}},
         {"s.fetch net:api.example.com"}},
        {R"J({"fetch": "https://api.example.com/", "auth": 3})J",
         {{"s.auth", "wrong_type", "Expected text, found number 3"}},
         {"s.fetch net:api.example.com"}},
        // A key may only go to a host written out.
        {R"J({"fetch": "$settings.site", "auth": "stripe"})J",
         {{"s.auth", "auth_typed_host",
           "A fetch with \"auth\" needs its host written out (and net:<host>), so the approval sheet shows where the "
           "key goes. A URL from a url setting can't carry a key yet"}},
         {}},
        {R"J({"fetch": "https://api.tracker.com/issues", "auth": "oauth:tracker"})J",
         {},
         {"s.fetch net:api.tracker.com"}},
        {R"J({"fetch": "http://api.tracker.com/issues", "auth": "oauth:tracker"})J",
         {{"s.fetch", "oauth_needs_https", "A fetch with \"auth\": \"oauth:tracker\" must use https://"}},
         {"s.fetch net:api.tracker.com"}},
        {R"J({"fetch": "https://API.Example.com/", "auth": "oauth:tracker"})J",
         {{"s.fetch", "oauth_wrong_host",
           "'API.Example.com' isn't in the hosts of sign-in 'tracker', so its token can't be sent there. Add it to "
           "oauth.tracker.hosts (and \"net:api.example.com\" to permissions)",
           QStringList{"api.tracker.com"}}},
         {"s.fetch net:api.example.com"}},
        {R"J({"fetch": "{$settings.site}/x", "auth": "oauth:tracker"})J",
         {{"s.fetch", "oauth_wrong_host",
           "A fetch with a sign-in's token needs its host written out, one of the sign-in's hosts"}},
         {}},
        {R"J({"fetch": "https://api.example.com/", "auth": "oauth:trakcer"})J",
         {{"s.auth", "unknown_sign_in", "Sign-in 'trakcer' isn't in \"oauth\". Did you mean 'tracker'?",
           QStringList{"oauth:tracker"}}},
         {"s.fetch net:api.example.com"}},
    });
}

TEST(CheckCommandsTest, AgentPanelsUseNoSignIns)
{
    // The same sign-in and host pass in FetchAuth, so the show_ui flag is the one thing that can
    // cause the finding here.
    CheckContext context = fixture(true);
    CommandChecker(context).checkCommand(
        *parsed(R"J({"fetch": "https://api.tracker.com/", "auth": "oauth:tracker"})J").objectValue(), "fetch",
        QStringLiteral("s"), {});
    EXPECT_EQ(lines(context.errors),
              lines(std::vector<Expected>{{"s.auth", "not_in_show_ui", "show_ui cards can't use sign-ins"}}));
    // A refused sign-in must not count as used, unlike a missing script, which is counted.
    EXPECT_TRUE(context.usedOAuth.empty());
}

// Covers the "requires" list, which describes tools and runs nothing. Just 'cli' is demanded;
// 'install' and 'check' may be left out.
TEST(CheckCommandsTest, RequiredTools)
{
    const QString shape = QStringLiteral("an object like { \"cli\": \"cloud\", \"install\": \"…\", \"check\": "
                                         "[\"cloud\", \"--version\"] }");
    // Has no field for needs, as the loop expects none for every row.
    struct ToolCase {
        const char* tools;
        std::vector<Expected> expected;
    };
    // Names may hold digits, '+' and dots, as in node20, g++ and python3.12, but no path. Findings
    // carry the index of the entry, and a bad entry doesn't stop the list: in the last row entries
    // 0, 1 and 2 are each reported, the third for two keys.
    const std::vector<ToolCase> cases = {
        {"[]", {}},
        {"{}", {{"requires", "wrong_type", "Expected an array, found an object"}}},
        {R"J([{"cli": "node20"}, {"cli": "g++", "install": "apt install g++"},
             {"cli": "python3.12", "check": ["python3.12", "--version"]}])J",
         {}},
        {R"J([{"cli": "/usr/local/bin/cloud"}])J",
         {{"requires[0].cli", "invalid_value",
           "'/usr/local/bin/cloud' is not a binary name. Use the bare name (\"cloud\"), not a path"}}},
        {R"J([{"install": "brew install x"}])J", {{"requires[0].cli", "missing_key", "A requirement needs 'cli'"}}},
        {R"J([{"cli": "x", "chek": []}])J",
         {{"requires[0].chek", "unknown_key", "Unknown key 'chek' in a requirement. Did you mean 'check'?",
           QStringList{"cli", "install", "check"}}}},
        {R"J([{"cli": "x", "check": "x --version"}])J",
         {{"requires[0].check", "wrong_type", "Expected an array of strings, found string 'x --version'"}}},
        {R"J([{"cli": "x", "check": ["x", 2]}, "x", {"cli": 1, "install": false}])J",
         {{"requires[0].check[1]", "wrong_type", "Expected text, found number 2"},
          {"requires[1]", "wrong_type", "Expected " + shape + ", found string 'x'"},
          {"requires[2].cli", "wrong_type", "Expected text, found number 1"},
          {"requires[2].install", "wrong_type", "Expected text, found boolean false"}}},
    };
    for (const ToolCase& c : cases) {
        SCOPED_TRACE(c.tools);
        // The fixture isn't needed here, since these rows refer to no state, settings, scripts or
        // sign-ins.
        CheckContext context;
        CommandChecker(context).checkRequires(parsed(c.tools));
        EXPECT_EQ(lines(context.errors), lines(c.expected));
        // Listing a tool must not ask for permission to run it; in the tests above that need comes
        // from the cli command itself.
        EXPECT_TRUE(context.needs.empty());
    }
}

} // namespace
} // namespace merrowby
