/*
 * Runs the document check on small JSON apps and compares the errors and warnings it leaves behind
 * with the findings expected. Many tests merge a few members over a valid app, run the whole check
 * while a Checked is built, and then read its context. The declaration tests instead call single
 * passes on a fresh context, and the permission tests fill a context by hand with needs and
 * declared permissions and run only the last pass, checkNeeds. The checker writes its results
 * through a reference to the context, so a context must outlive its checker, and a reused one
 * would carry over earlier results.
 */
#include "core/catalogue/AgentCatalogue.h"
#include "core/catalogue/Catalogue.h"
#include "core/validate/CheckContext_p.h"
#include "core/validate/DocumentCheck_p.h"
#include "tests/core/validate/ValidatorTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace merrowby {

namespace {

using ValidatorTestSupport::expectIssues;
using ValidatorTestSupport::parsed;
using ValidatorTestSupport::PlacesAndCodes;
using ValidatorTestSupport::placesAndCodes;
using ValidatorTestSupport::wrongType;

// A valid app; each case puts its own members over it.
const char* const validApp = R"({
    "schema": "merrowby/v0", "app": "hello", "name": "Hello", "permissions": [],
    "cards": [{"id": "main", "layout": {"text": "Hello"}}]
})";

// One whole document check, kept for the test to read. It is never copied: the checker refers
// to the context beside it.
struct Checked {
    // The check runs in the constructor body, once both members are built, so a Checked always
    // holds the results of a finished check.
    explicit Checked(const JSONValue& document) : context(document) { checker.check(); }
    // Declaring this also suppresses the implicit move constructor, so a Checked can't be moved
    // either. It can only be built in place.
    Checked(const Checked&) = delete;

    // Must stay above the checker: members are initialised in the order they are declared, and the
    // checker is built from this context.
    CheckContext context;
    DocumentChecker checker{context};
};

Checked checked(const JSONValue& document)
{
    // The object is returned as an unnamed temporary, which C++17 builds directly in the caller's
    // storage. Naming it in a local first would need a copy or move, and neither exists.
    return Checked(document);
}

// The text must parse to an object, because the result of objectValue() is dereferenced at once. A
// member replaces the app's whole value of that name: a "permissions" list here stands in for the
// empty one and isn't added to it.
Checked checkedWith(const char* members)
{
    return checked(parsed(validApp).merging(*parsed(members).objectValue()));
}

// The finding for a text over its limit. The count is in user-perceived characters, so a name of
// 41 letters gives "Text is 41 characters; the limit is 40".
Issue tooLong(const QString& path, int count, int limit)
{
    return Issue(path, "too_long", QStringLiteral("Text is %1 characters; the limit is %2").arg(count).arg(limit));
}

// Begins with the quote that closes the id: each case puts "App id '" and the rejected id in front
// of it.
const QString badAppID =
    QStringLiteral("' must be kebab-case (lowercase letters, digits and '-'), 3–40 characters, e.g. "
                   "\"laravel-cloud\"");

TEST(DocumentCheckTest, ValidAppHasNoFindings)
{
    // With no members put over it the app stays as it is. This is the baseline for the other
    // cases: a finding there comes from the case's own members.
    const Checked valid = checkedWith("{}");
    expectIssues(valid.context.errors, {}, "errors");
    expectIssues(valid.context.warnings, {}, "warnings");
}

TEST(DocumentCheckTest, ADocumentThatIsNoObjectStopsTheCheck)
{
    // Parsed directly and not merged over the valid app, since the root itself is what is wrong.
    // The single finding has an empty path, and no missing_key findings follow it.
    expectIssues(checked(parsed("[]")).context.errors, {wrongType("", "an app object", "an array")}, "array");
    // The text for what was found is the kind followed by the value, as in "number 0" or "boolean
    // true". For null both words are the same.
    expectIssues(checked(parsed("null")).context.errors, {wrongType("", "an app object", "null null")}, "null");
}

TEST(DocumentCheckTest, RequiredAndUnknownKeys)
{
    // Only these five keys are required. The description, icon, version, sync and copy_of are
    // absent here as well and cause no finding.
    expectIssues(checked(parsed("{}")).context.errors,
                 {Issue("schema", "missing_key", "The app needs 'schema' (always \"merrowby/v0\")"),
                  Issue("app", "missing_key", "The app needs 'app'"),
                  Issue("name", "missing_key", "The app needs 'name'"),
                  Issue("permissions", "missing_key", "The app needs 'permissions'"),
                  Issue("cards", "missing_key", "The app needs 'cards'")},
                 "empty object");

    // Unknown keys come first, in code-point order; a key that differs only in case gets no
    // suggestion and doesn't stand in for the key it resembles.
    const JSONValue document = parsed(R"({
        "schema": "merrowby/v0", "app": "hello", "Name": "Hello", "stat": {}, "permissions": [],
        "cards": [{"id": "main", "layout": {"text": "Hello"}}]
    })");
    // Read from the catalogue and not spelled out, so the expected list follows when a top-level
    // key is added.
    const QStringList& keys = Catalogue::topLevelKeys();
    // "stat" is one inserted letter away from "state", so it gets a suggestion. "Name" sorts
    // before it because capitals have lower code points, and "name" is still reported as missing
    // afterwards.
    expectIssues(checked(document).context.errors,
                 {Issue("Name", "unknown_key", "Unknown key 'Name' in the app.", keys),
                  Issue("stat", "unknown_key", "Unknown key 'stat' in the app. Did you mean 'state'?", keys),
                  Issue("name", "missing_key", "The app needs 'name'")},
                 "unknown keys");
}

TEST(DocumentCheckTest, TopLevelMembers)
{
    // Each text is one character over its limit: 40 for the name and the app id, 200 for the
    // description and 80 for the icon.
    const QString name41(41, u'n');
    const QString description201(201, u'd');
    const QString icon81(81, u'i');
    const QString id41(41, u'a');
    struct Case {
        QString members;
        std::vector<Issue> errors;
    };
    // An empty error list means the members are accepted. The id cases sit on the edges of 3 to 40
    // characters: "a-b" passes, "ab" and 41 letters fail. A version of -1.5 gives two findings,
    // because being no whole number doesn't stop the range check, while the text "2" gives only
    // the type error. The copy_of value "hello" is refused because it equals the valid app's own
    // id. The forty flags are 160 UTF-16 units, so counting units would put them over the limit.
    const std::vector<Case> cases = {
        {R"({"schema": "pellinor/v0"})", {}},
        {R"({"schema": "merrowby/v1"})",
         {Issue("schema", "invalid_value", "'schema' must be \"merrowby/v0\"", QStringList{"merrowby/v0"})}},
        {R"({"schema": 0})", {wrongType("schema", "text", "number 0")}},

        {R"({"app": "a-b"})", {}},
        {R"({"app": "ab"})", {Issue("app", "invalid_id", "App id 'ab" + badAppID)}},
        {R"({"app": "My-App"})", {Issue("app", "invalid_id", "App id 'My-App" + badAppID)}},
        {R"({"app": "x--y"})", {Issue("app", "invalid_id", "App id 'x--y" + badAppID)}},
        {R"({"app": ")" + id41 + R"("})", {Issue("app", "invalid_id", "App id '" + id41 + badAppID)}},
        {R"({"app": ["hello"]})", {wrongType("app", "text", "an array")}},

        {R"({"name": "   "})", {Issue("name", "invalid_value", "'name' can't be empty")}},
        {R"({"name": "\t"})", {Issue("name", "invalid_value", "'name' can't be empty")}},
        // Line breaks are not trimmed away.
        {R"({"name": "\n"})", {}},
        {R"({"name": ")" + name41 + R"("})", {tooLong("name", 41, 40)}},
        // Characters are user-perceived: forty flags of two code points each are forty.
        {R"({"name": ")" + QString("🇫🇷").repeated(40) + R"("})", {}},
        {R"({"name": null})", {wrongType("name", "text", "null null")}},

        {R"({"description": ")" + description201 + R"("})", {tooLong("description", 201, 200)}},
        {R"({"icon": ")" + icon81 + R"("})", {tooLong("icon", 81, 80)}},
        {R"({"icon": {}})", {wrongType("icon", "text", "an object")}},

        {R"({"version": 3})", {}},
        {R"({"version": -1.5})",
         {Issue("version", "wrong_type", "Expected a whole number, found -1.5"),
          Issue("version", "out_of_range", "-1.5 is too small; the minimum is 0")}},
        {R"({"version": "2"})", {wrongType("version", "a whole number", "string '2'")}},

        {R"({"sync": "nevr"})",
         {Issue("sync", "invalid_value", "'nevr' is not allowed here. Did you mean 'never'?",
                QStringList{"allowed", "never"})}},
        {R"({"sync": true})", {wrongType("sync", "one of 'allowed', 'never'", "boolean true")}},

        {R"({"copy_of": "uptime"})", {}},
        {R"({"copy_of": "hello"})",
         {Issue("copy_of", "invalid_value", "'copy_of' names another app: a copy can't be a copy of itself")}},
        {R"({"copy_of": "Uptime"})",
         {Issue("copy_of", "invalid_id", "'copy_of' is the id of the app this one was copied from, like \"uptime\"")}},
        {R"({"copy_of": 7})", {wrongType("copy_of", "text", "number 7")}},
    };
    // Only the errors are compared here. A warning caused by a case would go unnoticed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.members.toStdString());
        // Kept in a local because constData() only points into the array, which has to live while
        // the text is parsed.
        const QByteArray members = c.members.toUtf8();
        expectIssues(checkedWith(members.constData()).context.errors, c.errors, "errors");
    }
}

// The catalogue's words for the document's version say what the check takes: an agent that
// writes the version as text is refused.
TEST(DocumentCheckTest, TheCataloguesVersionWordsAreWhatTheCheckTakes)
{
    const std::optional<QString> words = AgentCatalogue::document()["document"]["keys"]["version"].stringValue();
    // Fatal, unlike the checks after it, because the optional is dereferenced from here on.
    ASSERT_TRUE(words);
    EXPECT_TRUE(words->contains(QStringLiteral("whole number"))) << words->toStdString();
    // This is a plain substring search, so any word containing "text", even "context", would fail
    // the test.
    EXPECT_FALSE(words->contains(QStringLiteral("text"))) << words->toStdString();
    EXPECT_TRUE(checkedWith(R"({"version": 3})").context.errors.empty());
    const Checked text = checkedWith(R"({"version": "1.0"})");
    // Fatal, so that the first error is read only when there is one.
    ASSERT_EQ(text.context.errors.size(), 1u);
    EXPECT_TRUE(text.context.errors[0].message.contains(QStringLiteral("Expected a whole number")));
}

TEST(DocumentCheckTest, AppIDAndSyncAreRecorded)
{
    // The id is recorded as written although its capitals and space make it malformed, and sync is
    // still read after that error.
    const Checked malformed = checkedWith(R"({"app": "Bad App", "sync": "never"})");
    EXPECT_EQ(malformed.checker.appID(), QString("Bad App"));
    EXPECT_TRUE(malformed.checker.syncNever());

    // Only the exact word "never" counts: another allowed value, a different case and an absent
    // key all leave syncNever() false.
    for (const char* sync : {R"({"sync": "allowed"})", R"({"sync": "Never"})", "{}"}) {
        SCOPED_TRACE(sync);
        EXPECT_FALSE(checkedWith(sync).checker.syncNever());
    }
    // A value that is not text leaves no id at all, rather than the number written as text.
    EXPECT_FALSE(checkedWith(R"({"app": 3})").checker.appID());
}

TEST(DocumentCheckTest, TheOrderOfKeysChangesNothing)
{
    // Both documents hold the same members. In the second, the action and the card use $count
    // before "state" appears, so a check that learned state keys while walking the document would
    // report it as unknown there.
    const JSONValue stateFirst = parsed(R"({
        "state": {"count": {"type": "number", "default": 0}},
        "schema": "merrowby/v0", "app": "hello", "name": "Hello", "permissions": ["notify"],
        "cards": [{"id": "main", "layout": {"text": "$count $nope"}}],
        "actions": {"bump": {"steps": [{"set": "count", "value": "$count"}]}}
    })");
    const JSONValue stateLast = parsed(R"({
        "actions": {"bump": {"steps": [{"set": "count", "value": "$count"}]}},
        "cards": [{"id": "main", "layout": {"text": "$count $nope"}}],
        "permissions": ["notify"], "name": "Hello", "app": "hello", "schema": "merrowby/v0",
        "state": {"count": {"type": "number", "default": 0}}
    })");
    const Checked first = checked(stateFirst);
    const Checked last = checked(stateLast);
    // Guards the comparison below, since two empty lists would match without proving anything.
    EXPECT_FALSE(first.context.errors.empty()); // $nope
    // The first document's findings serve as the expected ones, so this test fixes their equality
    // and not their wording.
    expectIssues(last.context.errors, first.context.errors, "errors");
    expectIssues(last.context.warnings, first.context.warnings, "warnings");
}

TEST(DocumentCheckTest, DeclaredPermissionsAreRecordedForTheLastPass)
{
    // Entry 1 is no text and entry 2 names no permission, so neither is recorded. The others keep
    // their index in the written list, which is why the second record has the path permissions[3]
    // and not permissions[1].
    const Checked declaring = checkedWith(R"({"permissions": ["notify", 3, "notfy", "net:example.com"]})");
    const std::vector<CheckContext::DeclaredPermission>& permissions = declaring.context.permissions;
    ASSERT_EQ(permissions.size(), 2u);
    EXPECT_EQ(permissions[0].permission.string(), QString("notify"));
    EXPECT_EQ(permissions[0].path, QString("permissions[0]"));
    EXPECT_EQ(permissions[1].permission.string(), QString("net:example.com"));
    EXPECT_EQ(permissions[1].path, QString("permissions[3]"));
    // Nothing in the app uses either recorded permission. The two entries that weren't recorded
    // can't be reported as unused.
    expectIssues(declaring.context.warnings,
                 {Issue("permissions[0]", "unused_permission", "'notify' is never used"),
                  Issue("permissions[3]", "unused_permission", "'net:example.com' is never used")},
                 "warnings");
}

// MARK: - Declaration passes

TEST(DocumentCheckTest, StateAndSettingDeclarations)
{
    const JSONValue document = parsed(R"({
        "state": {"a": {"default": 3}, "b": {"type": 5}, "c": {"type": "list"}, "d": "text",
                  "weather": {"type": "list"}},
        "sources": {"weather": {}, "feed": {}},
        "settings": {"x": "x", "d": {"default": null}, "k": {"kind": "secret", "type": "folder"},
                     "t": {"type": 2, "default": "y"}}
    })");
    // The passes are called one by one without check(), so what the context holds comes from them
    // alone.
    CheckContext context;
    DocumentChecker checker(context);
    checker.declareState(*document.objectValue());
    checker.declareSettings(*document.objectValue());
    checker.declareSources(*document.objectValue());

    // A state key without a usable type is "any": "a" isn't taken for a number from its default of
    // 3, "b" has a type that is no text, and "d" is no object. A source adds its name as "any"
    // unless the state has declared it, so "weather" stays a list.
    const StateTypes stateTypes{{"a", "any"}, {"b", "any"},        {"c", "list"},
                                {"d", "any"}, {"weather", "list"}, {"feed", "any"}};
    EXPECT_EQ(context.declared.stateTypes, stateTypes);
    // Settings fall back to "text" where state falls back to "any". For "k" the type is recorded,
    // not the kind.
    const QMap<QString, QString> settingTypes{{"x", "text"}, {"d", "text"}, {"k", "folder"}, {"t", "text"}};
    EXPECT_EQ(context.declared.settingTypes, settingTypes);
    // A default counts when its key is present, even if the value is null, as in "d".
    EXPECT_EQ(context.declared.settingDefaults, (std::set<QString>{"d", "t"}));
    EXPECT_EQ(context.declared.settingKinds, (std::set<QString>{"k"}));
    EXPECT_EQ(context.declared.sourceNames, (std::set<QString>{"feed", "weather"}));

    // Sections of the wrong shape declare nothing; sources still fill their state keys.
    const JSONValue malformed = parsed(R"({"state": ["a"], "settings": "x", "sources": {"feed": 1}})");
    // Two separate checkers share this context below. That works because the declarations are kept
    // in the context and not in the checker.
    CheckContext other;
    DocumentChecker(other).declareState(*malformed.objectValue());
    DocumentChecker(other).declareSettings(*malformed.objectValue());
    // Here declareState alone adds the source's key, and it does so even though the source's value
    // is 1 and no object.
    EXPECT_EQ(other.declared.stateTypes, (StateTypes{{"feed", "any"}}));
    EXPECT_TRUE(other.declared.settingTypes.isEmpty());
}

TEST(DocumentCheckTest, ActionDeclarations)
{
    const JSONValue document = parsed(R"({"actions": {
        "sync": {"confirm": false, "job": true, "args": {"n": {"type": "int"}, "m": "int"}},
        "add": "not an object",
        "Zap": {"args": ["n"], "job": "yes"},
        "clear": {"confirm": "Sure?", "steps": []}
    }})");
    CheckContext context;
    DocumentChecker(context).declareActions(*document.objectValue());
    // Names come in code-point order, so "Zap" precedes "add". An action that is no object is
    // still a declared name.
    EXPECT_EQ(context.declared.actionNames, (QStringList{"Zap", "add", "clear", "sync"}));
    // Only a literal true marks a job; the text "yes" on "Zap" doesn't.
    EXPECT_EQ(context.declared.jobNames, QStringList{"sync"});
    // Only the actions with args are kept.
    const QMap<QString, QMap<QString, QString>> args{{"sync", {{"m", "int"}, {"n", "text"}}}};
    // An argument's type is the text given as its value, as for "m". "n" gives its type inside an
    // object and is recorded as "text". The args of "Zap" are a list, so it has no entry.
    EXPECT_EQ(context.declared.actionArgs, args);
    // The presence of "confirm" is what counts: "sync" is included although its value is false.
    EXPECT_EQ(context.declared.confirmedActions, (std::set<QString>{"clear", "sync"}));
}

TEST(DocumentCheckTest, ScriptDeclarationsJoinTheCarriedFiles)
{
    const JSONValue document = parsed(R"({"scripts": {"run.sh": "echo", "a.sh": "ls"}})");
    // The file names are paths within the app. Those under scripts/ join the declared scripts with
    // that prefix dropped, the asset is passed over, and run.sh, which is in both places, is
    // listed once.
    CheckContext context({}, {{"scripts/run.sh", "echo"}, {"scripts/z.sh", "true"}, {"assets/x.png", ""}});
    DocumentChecker(context).declareScripts(*document.objectValue());
    EXPECT_EQ(context.declared.scriptNames, (QStringList{"a.sh", "run.sh", "z.sh"}));

    // A "scripts" member of the wrong shape adds nothing, but it doesn't hide the carried files.
    CheckContext filesOnly({}, {{"scripts/run.sh", "echo"}});
    DocumentChecker(filesOnly).declareScripts(*parsed(R"({"scripts": []})").objectValue());
    EXPECT_EQ(filesOnly.declared.scriptNames, QStringList{"run.sh"});
}

TEST(DocumentCheckTest, CardDeclarations)
{
    const JSONValue document = parsed(R"({"cards": [
        {"id": "main", "params": {"a": "text"}},
        {"id": "detail", "params": []},
        {"layout": {}}, "main", {"id": 3},
        {"id": "main", "params": {"n": "int", "o": {"type": "int"}}}
    ]})");
    CheckContext context;
    DocumentChecker(context).declareCards(*document.objectValue());
    // Ids keep document order and duplicates stay in the list. Cards without a text id are
    // skipped.
    EXPECT_EQ(context.declared.cardIDs, (QStringList{"main", "detail", "main"}));
    // The second "main" replaces the whole parameter set of the first, so "a" is gone. "o" is
    // given as an object and is left out, whereas an action's argument in that form is recorded as
    // "text". "detail" has a list and so no entry.
    const QMap<QString, QMap<QString, QString>> params{{"main", {{"n", "int"}}}};
    EXPECT_EQ(context.declared.cardParams, params);

    CheckContext object;
    DocumentChecker(object).declareCards(*parsed(R"({"cards": {"id": "main"}})").objectValue());
    EXPECT_TRUE(object.declared.cardIDs.isEmpty());
}

// MARK: - Needed permissions

Permission permission(const char* text)
{
    const std::optional<Permission> parsedPermission = Permission::parse(QString::fromUtf8(text));
    // A non-fatal check, because the fatal kind can't be used in a function that returns a value.
    // The fallback below keeps a failed parse from reading an empty optional.
    EXPECT_TRUE(parsedPermission) << text;
    return parsedPermission.value_or(Permission(Permission::Kind::Notify));
}

// Declares the permissions as the permissions list records them, at their places in the list.
void declare(CheckContext& context, std::initializer_list<const char*> texts)
{
    // The index is the size before the entry is added, so the first gets permissions[0], and a
    // second call on the same context carries on the numbering.
    for (const char* text : texts)
        context.permissions.push_back(
            {permission(text), QStringLiteral("permissions[%1]").arg(context.permissions.size())});
}

// A command argument whose text is known in advance. std::nullopt in its place stands for one that
// is a binding.
std::optional<QString> literal(const char* text)
{
    return QString::fromUtf8(text);
}

TEST(DocumentCheckTest, MissingPermissions)
{
    CheckContext context;
    DocumentChecker checker(context);
    // One need recorded at two places gives a finding for each place, while a repeat at the same
    // place adds none.
    const PermissionNeed host = PermissionNeed::exact(permission("net:api.example.com"));
    context.need(host, "sources.feed");
    context.need(host, "actions.go.steps[0].fetch");
    context.need(host, "actions.go.steps[0].fetch"); // the same place twice is one finding
    context.need(PermissionNeed::cli("git", {literal("status")}), "actions.go.steps[1].cli");
    // With the first argument bound, no subcommand can be named, so the permission asked for
    // widens from the form 'cli:git status' to 'cli:git', and the message says why.
    context.need(PermissionNeed::cli("git", {std::nullopt, literal("-v")}), "actions.go.steps[2].cli");
    context.need(PermissionNeed::exact(permission("send:other-app/inbox")), "actions.go.steps[3].send");
    // The wildcard covers the need for other-app/inbox, so that step has no finding.
    declare(context, {"send:*/inbox"});
    checker.checkNeeds();

    const QString add = QStringLiteral(". Add it to \"permissions\"");
    expectIssues(
        context.errors,
        {Issue("sources.feed", "missing_permission", "This source needs the permission 'net:api.example.com'" + add,
               QStringList{"net:api.example.com"}),
         Issue("actions.go.steps[0].fetch", "missing_permission",
               "This step needs the permission 'net:api.example.com'" + add, QStringList{"net:api.example.com"}),
         Issue("actions.go.steps[1].cli", "missing_permission",
               "Running `git status` needs the permission 'cli:git status'" + add, QStringList{"cli:git status"}),
         Issue("actions.go.steps[2].cli", "missing_permission",
               "Running `git <binding> -v` needs the permission 'cli:git'" + add
                   + " (the first argument is a binding, so only the whole binary can "
                     "be declared)",
               QStringList{"cli:git"})},
        "errors");
    // The wildcard permission matched a need, so it isn't reported as unused either.
    expectIssues(context.warnings, {}, "warnings");
}

TEST(DocumentCheckTest, FlagsThatRunOtherPrograms)
{
    // The same find command each time, with only its first argument varied: literal in the first
    // two checks and bound in the third.
    const auto findWith = [](std::optional<QString> first) {
        return PermissionNeed::cli("find", {first, literal("-name"), literal("x"), literal("-exec"), literal("rm"),
                                            literal("{}"), literal(";")});
    };
    const QString path = QStringLiteral("actions.go.steps[0].cli");

    // A plain 'cli:find' would cover find without the flag. The permission suggested names the
    // arguments up to and including -exec and leaves out the program and the arguments after it.
    CheckContext plainContext;
    DocumentChecker plain(plainContext);
    declare(plainContext, {"cli:find"});
    plainContext.need(findWith(literal(".")), path);
    plain.checkNeeds();
    expectIssues(plainContext.errors,
                 {Issue(path, "exec_flag",
                        "'-exec' lets find run other programs, so a plain 'cli:find' doesn't cover "
                        "it. Leave it out if you can. If the app really needs it, declare 'cli:find "
                        ". -name x -exec': the user then sees it on the approval sheet",
                        QStringList{"cli:find . -name x -exec"})},
                 "plain cli:find");

    // Declaring exactly the permission suggested above clears the error, and it counts as used.
    CheckContext namedContext;
    DocumentChecker named(namedContext);
    declare(namedContext, {"cli:find . -name x -exec"});
    namedContext.need(findWith(literal(".")), path);
    named.checkNeeds();
    expectIssues(namedContext.errors, {}, "flag declared");
    expectIssues(namedContext.warnings, {}, "flag declared, warnings");

    // The bound argument stands before the flag, so no permission can spell out the words leading
    // to -exec. The finding therefore advises moving the flag and carries no allowed list.
    CheckContext boundContext;
    DocumentChecker bound(boundContext);
    declare(boundContext, {"cli:find"});
    boundContext.need(findWith(std::nullopt), path);
    bound.checkNeeds();
    expectIssues(boundContext.errors,
                 {Issue(path, "exec_flag",
                        "'-exec' lets find run other programs. A permission can only name it when "
                        "every argument before it is literal: move '-exec' before the bound "
                        "arguments and declare 'cli:find … -exec', or leave it out")},
                 "bound first argument");
}

TEST(DocumentCheckTest, ImageHosts)
{
    CheckContext context;
    DocumentChecker checker(context);
    declare(context, {"net:img.example.com"});
    // Hosts of images are recorded apart from the needs. An undeclared one gives a warning and not
    // a missing_permission error.
    context.imageHosts = {{"img.example.com", "cards[0].layout.image"},
                          {"cdn.example.com", "cards[0].layout.column[1].image"}};
    checker.checkNeeds();
    expectIssues(context.errors, {}, "errors");
    // The declared host is not unused: an image shows from it.
    expectIssues(context.warnings,
                 {Issue("cards[0].layout.column[1].image", "undeclared_image_host",
                        "This image won't load: add 'net:cdn.example.com' to \"permissions\"",
                        QStringList{"net:cdn.example.com"})},
                 "warnings");
}

TEST(DocumentCheckTest, UnusedPermissions)
{
    struct Case {
        const char* name;
        const char* declared;
        std::vector<PermissionNeed> needs;
        std::function<void(CheckContext&)> setUp;
        std::optional<QString> message; // none when nothing is reported
    };
    // These two needs make the app one that runs commands, which is what decides several of the
    // cases below.
    const PermissionNeed git = PermissionNeed::cli("git", {literal("status")});
    const PermissionNeed script = PermissionNeed::exact(permission("script:sync.sh"));
    const auto none = [](CheckContext&) {};
    // A files permission names a setting, and the type of that setting decides whether a command
    // can account for it.
    const auto folder = [](CheckContext& c) { c.declared.settingTypes.insert("dest", "folder"); };
    const auto file = [](CheckContext& c) { c.declared.settingTypes.insert("dest", "file"); };
    // A command or script need keeps a net permission from being reported, and a cli need does the
    // same for uses. For files the setting's type matters: with a cli, writing to a folder passes
    // but reading from one is still reported, while reading a file passes. A camera permission
    // gets no such allowance. Other cases pass because of a job, a message, a bound image or a
    // recording step.
    const std::vector<Case> cases = {
        {"notify", "notify", {}, none, "'notify' is never used"},
        {"notify with a job", "notify", {}, [](CheckContext& c) { c.declared.jobNames = {"sync"}; }, {}},
        {"net", "net:example.com", {}, none, "'net:example.com' is never used"},
        {"net with a bound image", "net:example.com", {}, [](CheckContext& c) { c.hasBoundImage = true; }, {}},
        {"net with a cli", "net:example.com", {git}, none, {}},
        {"net with a script", "net:example.com", {script}, none, {}},
        {"open:url", "open:url", {}, none, "'open:url' is never used"},
        {"open:url with a message", "open:url", {}, [](CheckContext& c) { c.hasMessage = true; }, {}},
        {"uses",
         "uses:gh",
         {},
         none,
         "'uses:gh' only lets the app's scripts and cli steps use that sign-in, and it has "
         "none"},
        {"uses with a cli", "uses:gh", {git}, none, {}},
        {"files.write folder with a cli", "files.write:dest", {git}, folder, {}},
        {"files.write folder without commands", "files.write:dest", {}, folder, "'files.write:dest' is never used"},
        {"files.read folder with a cli", "files.read:dest", {git}, folder, "'files.read:dest' is never used"},
        {"files.read file with a cli", "files.read:dest", {git}, file, {}},
        {"screen.record.remote", "screen.record.remote", {}, none, "'screen.record.remote' is never used"},
        {"screen.record.remote while recording",
         "screen.record.remote",
         {PermissionNeed::exact(permission("screen.record"))},
         none,
         {}},
        {"camera with a cli", "camera", {git}, none, "'camera' is never used"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckContext context;
        DocumentChecker checker(context);
        // Whatever the case needs is declared too, so only the permission under test can be
        // reported.
        declare(context, {c.declared});
        // These permissions follow the one under test, which therefore keeps the index 0 that the
        // expected path relies on.
        for (const PermissionNeed& need : c.needs) {
            context.need(need, "actions.go.steps[0]");
            // A cli need is covered by a permission for its whole binary, so 'cli:git' answers for
            // `git status`. The other needs here hold the exact permission to declare.
            const Permission covering =
                need.kind == PermissionNeed::Kind::Cli ? Permission::cli(need.binary) : *need.permission;
            context.permissions.push_back(
                {covering, QStringLiteral("permissions[%1]").arg(context.permissions.size())});
        }
        // Runs before checkNeeds, which reads the jobs, setting types and flags set here.
        c.setUp(context);
        checker.checkNeeds();
        std::vector<Issue> expected;
        // Without a message the expected list stays empty, which also shows that the covering
        // permissions count as used.
        if (c.message)
            expected.emplace_back("permissions[0]", "unused_permission", *c.message);
        expectIssues(context.warnings, expected, "warnings");
        // An error here would mean that a need of the case was not covered by the permission added
        // for it.
        expectIssues(context.errors, {}, "errors");
    }
}

// Commands of steps record what they need, the needs meet the declared permissions at the end,
// and the checks of required tools, scripts and curl run in their places.
TEST(DocumentCheckTest, CommandsMeetTheirPermissions)
{
    // The fetch of step 0, the script and `git status -s` are covered by the list, the last
    // because 'cli:git status' allows further arguments. `git push` and the second host are not.
    // The raw string has its own delimiter, J, so that a )" in the JSON couldn't end it.
    const Checked document = checkedWith(R"J({
        "requires": [{"cli": "git"}, {"cli": "/bin/x"}],
        "permissions": ["net:api.example.com", "cli:git status", "script:sync.sh", "camera"],
        "scripts": {"sync.sh": "curl -s https://api.example.com/x", "idle.sh": "echo"},
        "actions": {"go": {"steps": [
            {"fetch": "https://api.example.com/items", "as": "items"},
            {"cli": "git", "args": ["status", "-s"]},
            {"script": "sync.sh"},
            {"cli": "git", "args": ["push"]},
            {"fetch": "https://other.example.com/"}
        ]}}
    })J");
    const QString add = QStringLiteral(". Add it to \"permissions\"");
    expectIssues(
        document.context.errors,
        {Issue("requires[1].cli", "invalid_value",
               "'/bin/x' is not a binary name. Use the bare name (\"cloud\"), not a path"),
         Issue("actions.go.steps[3].cli", "missing_permission",
               "Running `git push` needs the permission 'cli:git push'" + add, QStringList{"cli:git push"}),
         Issue("actions.go.steps[4].fetch", "missing_permission",
               "This step needs the permission 'net:other.example.com'" + add, QStringList{"net:other.example.com"})},
        "errors");
    // The curl call is reported at the step that runs sync.sh and not at the script. idle.sh gets
    // its warning at its own place, as no step or source runs it.
    expectIssues(
        document.context.warnings,
        {Issue("scripts.idle.sh", "unused_script", "Script 'idle.sh' is never run by a source or step"),
         Issue("actions.go.steps[2]", "use_fetch",
               "This runs curl without a key. Use a fetch source instead: { \"fetch\": \"https://…\", \"raw\": "
               "true } writes { status, ms } and needs only net:<host>, no script approval",
               QStringList{"fetch"}),
         Issue("permissions[3]", "unused_permission", "'camera' is never used")},
        "warnings");
}

// A fetch that uses a sign-in finds the sign-in's hosts whatever the order of the keys.
TEST(DocumentCheckTest, SignInHostsAreDeclaredBeforeTheSections)
{
    // "oauth" is written last on purpose: the step before it can only be judged once the hosts of
    // the sign-in are known.
    const Checked document = checkedWith(R"J({
        "actions": {"go": {"steps": [{"fetch": "https://api.other.com/", "auth": "oauth:tracker"}]}},
        "permissions": ["net:api.other.com"],
        "oauth": {"tracker": {"hosts": ["API.Tracker.com", 5]}, "spare": 1}
    })J");
    // Hosts are stored in lower case and entries that are no text are dropped. A sign-in that is
    // no object still gets an entry, with no hosts.
    EXPECT_EQ(document.context.declared.oauthHosts,
              (QMap<QString, QStringList>{{"tracker", {"api.tracker.com"}}, {"spare", {}}}));
    // The sign-in counts as used even though the fetch that names it goes to the wrong host.
    EXPECT_EQ(document.context.usedOAuth, std::set<QString>{"tracker"});
    // The sign-in section's own findings (it is incomplete here) are its check's to test.
    std::vector<Issue> fetchErrors;
    for (const Issue& issue : document.context.errors)
        if (issue.path.startsWith(QStringLiteral("actions.")))
            fetchErrors.push_back(issue);
    // The host is in "permissions", so the only finding left is that the sign-in doesn't list it.
    expectIssues(fetchErrors,
                 {Issue("actions.go.steps[0].fetch", "oauth_wrong_host",
                        "'api.other.com' isn't in the hosts of sign-in 'tracker', so its token can't be sent there. "
                        "Add it to oauth.tracker.hosts (and \"net:api.other.com\" to permissions)",
                        QStringList{"api.tracker.com"})},
                 "errors");
}

// Carried files are checked even without a "scripts" member.
TEST(DocumentCheckTest, CarriedFilesAreAlwaysChecked)
{
    // Built by hand because Checked passes only a document, and this test needs carried files too.
    CheckContext context(parsed(validApp), {{"scripts/run.sh", "echo"}, {"README.md", "key sk_test_abcdefghij"}});
    DocumentChecker(context).check();
    EXPECT_EQ(placesAndCodes(context.errors), (PlacesAndCodes{{"files.README.md", "secret_in_app"}}));
    // A carried script is reported under "files." and its full path, unlike one written in the
    // document, whose path is like scripts.idle.sh.
    EXPECT_EQ(placesAndCodes(context.warnings), (PlacesAndCodes{{"files.scripts/run.sh", "unused_script"}}));
}

} // namespace
} // namespace merrowby
