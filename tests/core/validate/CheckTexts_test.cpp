/*
 * Exercises TextChecker, which checks texts, bindings, names and symbols and leaves its findings
 * as Issues in the CheckContext it was built on. The tables pair an input with the issues
 * expected; runBindingCases drives those for bindings, while other tests loop over a Case type of
 * their own. What is allowed depends on the names declared in the CheckContext (state, settings,
 * sources, actions, jobs) and on the BindingContext, which says where the text stands (template,
 * args, step results, params). Issues are compared as JSON text and in order, so the sequence of
 * findings is pinned too.
 */
#include "core/catalogue/Catalogue.h"
#include "core/expr/Bindings.h"
#include "core/pipes/Formatters.h"
#include "core/validate/CheckTexts_p.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace merrowby {

namespace {

using Context = BindingContext;

// Issues as their JSON text, so that a mismatch prints the whole finding.
std::vector<std::string> shown(const std::vector<Issue>& issues)
{
    std::vector<std::string> out;
    for (const Issue& issue : issues)
        out.push_back(issue.json().encoded().toStdString());
    return out;
}

// Compares order as well as content, because shown() keeps the order of the issues; label just
// names the list in the failure output.
void expectIssues(const std::vector<Issue>& got, const std::vector<Issue>& expected, const QString& label)
{
    EXPECT_EQ(shown(got), shown(expected)) << label.toStdString();
}

// An app with a state key, a setting, a source, three actions of which one is a job.
CheckContext app()
{
    CheckContext context;
    // The names declared here come back in appRoots and in expected lists further down, so a
    // change has to be carried over there.
    context.declared.stateTypes = {{"ends_at", "date"}, {"selected", "text"}};
    context.declared.settingTypes = {{"token", "text"}};
    context.declared.sourceNames = {"weather"};
    context.declared.actionNames = {"backup", "refresh", "sync"};
    // A job is also an action: "backup" stands in both lists, whereas "sync" is just an action.
    // That is why "$running.sync" passes and "$job.sync" is not_a_job in RootsOfAnApp.
    context.declared.jobNames = {"backup"};
    return context;
}

// Roots on offer in app() with a default BindingContext, in the order the checker lists them.
// "$now" must stay last, at index 6: RootsOfAnApp takes the first six with mid(0, 6) and puts
// context roots between them and "$now".
const QStringList appRoots{"$ends_at",
                           "$selected",
                           "$settings.<key>",
                           "$meta.<source>.updated|error|status",
                           "$running.<action>",
                           "$job.<action>.status|progress|done|total|started|ended|error",
                           "$now"};

Context templateContext()
{
    Context context;
    context.inTemplate = true;
    return context;
}

// An empty set is not the same as no set: withArgs({}) stands for an action that declares no args,
// so "$args.id" is unknown_arg, while a default context gives unavailable_root. The set also
// sorts, so {"name", "id"} is expected back as "id", "name".
Context withArgs(std::set<QString> args)
{
    Context context;
    context.args = std::move(args);
    return context;
}

// Works like withArgs for the card's "params": a set, even an empty one, makes "$params" available
// and turns the finding for "$params.x" from unavailable_root into unknown_param.
Context withParams(std::set<QString> params)
{
    Context context;
    context.params = std::move(params);
    return context;
}

// The path is fixed to "p", so the check under test has to be given "p" too;
// TextsDeepReportsAtEachPlace builds its own issues because its paths vary. Leaving out allowed
// means no list, as opposed to the empty list expected where no args are declared.
Issue err(const char* code, const QString& message, std::optional<QStringList> allowed = std::nullopt)
{
    return Issue(QStringLiteral("p"), QString::fromLatin1(code), message, std::move(allowed));
}

struct BindingCase {
    const char* text;
    Context context;
    std::vector<Issue> expected;
};

// Takes a function that makes the context, not a context, since findings gather in it: reusing one
// would carry the errors of one case into the next.
void runBindingCases(const std::function<CheckContext()>& make, const std::vector<BindingCase>& cases)
{
    for (const BindingCase& c : cases) {
        SCOPED_TRACE(c.text);
        CheckContext context = make();
        TextChecker texts(context);
        texts.checkTextOrBinding(JSONValue(c.text), QStringLiteral("p"), c.context);
        expectIssues(context.errors, c.expected, "errors");
        EXPECT_TRUE(context.warnings.empty());
    }
}

TEST(CheckTextsTest, TextOrBindingByKindOfValue)
{
    struct Case {
        JSONValue value;
        std::optional<QString> literal; // the literal expected back, when one is
        std::vector<Issue> expected;
    };
    // Numbers and booleans count as text and come back in their literal spelling, 2.5 as "2.5".
    // Null, arrays and objects are wrong_type and give no expression.
    const std::vector<Case> cases{
        {5, QStringLiteral("5"), {}},
        {2.5, QStringLiteral("2.5"), {}},
        {false, QStringLiteral("false"), {}},
        {"Plain text", QStringLiteral("Plain text"), {}},
        {JSONValue(), std::nullopt, {err("wrong_type", "Expected text or a binding, found null null")}},
        {JSONValue::array({"a"}), std::nullopt, {err("wrong_type", "Expected text or a binding, found an array")}},
        {JSONValue{{"a", 1}}, std::nullopt, {err("wrong_type", "Expected text or a binding, found an object")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.plainText().toStdString());
        CheckContext context = app();
        TextChecker texts(context);
        const Expression* got = texts.checkTextOrBinding(c.value, QStringLiteral("p"), {});
        expectIssues(context.errors, c.expected, "errors");
        EXPECT_EQ(got != nullptr, c.literal.has_value());
        // EXPECT_EQ does not stop the test, so a null pointer has to be skipped before it is used.
        if (!got || !c.literal)
            continue;
        EXPECT_EQ(got->kind(), Expression::Kind::Literal);
        if (const QString* literal = got->literalText()) {
            EXPECT_EQ(*literal, *c.literal);
        }
    }
}

TEST(CheckTextsTest, TextOrBindingGivesTheParsedExpressionEvenWithFindings)
{
    CheckContext context = app();
    TextChecker texts(context);
    // An undeclared root is a finding about a name, not about syntax: the text parses, so the
    // caller still gets its expression.
    const Expression* whole = texts.checkTextOrBinding(JSONValue("$nosuch"), QStringLiteral("p"), {});
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->kind(), Expression::Kind::Binding);
    EXPECT_EQ(context.errors.size(), 1u);

    // A binding in braces inside other text makes a Template, whereas "$nosuch" on its own is a
    // Binding. The error count stays at 1 because this text adds none to the shared context.
    const Expression* mixed = texts.checkTextOrBinding(JSONValue("Due {$ends_at | until}"), QStringLiteral("p"), {});
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->kind(), Expression::Kind::Template);
    EXPECT_EQ(context.errors.size(), 1u);
}

TEST(CheckTextsTest, TextThatDoesNotParseIsOneBadBinding)
{
    for (const QString& text : {QStringLiteral("$a |"), QStringLiteral("$x and $y")}) {
        SCOPED_TRACE(text.toStdString());
        // Parsing the text here supplies the message and position, so the test does not repeat the
        // parser's wording.
        const Bindings::ParseResult parsed = Bindings::parse(text);
        EXPECT_FALSE(parsed);
        if (parsed)
            continue;
        CheckContext context = app();
        TextChecker texts(context);
        EXPECT_FALSE(texts.checkTextOrBinding(JSONValue(text), QStringLiteral("p"), {}));
        // The parser's offset counts from 0 and the message from 1: offset 4 would read "at
        // character 5". One finding is expected although $a, $x and $y are undeclared in app(), so
        // roots are not reported once parsing fails.
        expectIssues(context.errors,
                     {err("bad_binding", parsed.error.message + QStringLiteral(" (at character ")
                                             + QString::number(parsed.error.offset + 1) + QStringLiteral(" of \"")
                                             + text + QStringLiteral("\")"))},
                     "errors");
    }
}

TEST(CheckTextsTest, BindingsAndPipesInOrder)
{
    const QStringList& pipes = Formatters::names();
    // Pins the number of pipes, so adding or removing one means changing this line. The same list
    // is the allowed list of an unknown_formatter issue.
    ASSERT_EQ(pipes.size(), 60);
    // Starts with the closing quote so that a root can be put in front: "'$x" + notDeclared gives
    // the whole sentence.
    const QString notDeclared = QStringLiteral("' is not a state key, step result or built-in root. Declare it under "
                                               "\"state\", or fill it with a source.");
    // Findings follow the text from left to right, and checking goes on after a bad pipe: "$nosuch
    // | upper:1 | untill" gives the root, the arguments of upper, then the unknown name. The
    // declared type of a root plays no part, so the text key $selected may go into round. In
    // "sum:$x" the complaint is that sum takes no binding, not that $x is undeclared.
    runBindingCases(
        app,
        {
            {"Due {$ends_at | until}", {}, {}},
            {"$ends_at | untill",
             {},
             {err("unknown_formatter", "Unknown formatter 'untill' in $ends_at. Did you mean 'until'?", pipes)}},
            // The root comes before the pipes; a far-off pipe name gets no suggestion.
            {"$nosuch.a.b | zzzzzz",
             {},
             {err("unknown_root", "'$nosuch" + notDeclared, appRoots),
              err("unknown_formatter", "Unknown formatter 'zzzzzz' in $nosuch.a.b.", pipes)}},
            // A binding given as a pipe argument is the pipe's concern.
            {"$selected | default:$nosuch", {}, {}},
            {"{$x} and {$y}",
             {},
             {err("unknown_root", "'$x" + notDeclared, appRoots), err("unknown_root", "'$y" + notDeclared, appRoots)}},
            // A known pipe's arguments: the check's own sentence, without an allowed list.
            {"$selected | round:2 | date:'day':'UTC'", {}, {}},
            {"{$ends_at | date:'day':'Etc/GMT+5'} {$ends_at | time:'US/Pacific'} {$ends_at | zone:'GMT'}", {}, {}},
            {"$selected | round:11",
             {},
             {err("bad_formatter_args", "'round' takes a whole number from 0 to 10 (decimals), e.g. round:1")}},
            {"$nosuch | upper:1 | untill",
             {},
             {err("unknown_root", "'$nosuch" + notDeclared, appRoots),
              err("bad_formatter_args", "'upper' takes no arguments"),
              err("unknown_formatter", "Unknown formatter 'untill' in $nosuch. Did you mean 'until'?", pipes)}},
            {"{$selected | sum:$x} on {$ends_at | date:'day':'Nowhere/Land'}",
             {},
             {err("bad_formatter_args", "'sum' takes no $binding arguments; only add, time, offset, hour, zone, date, "
                                        "default, times, pick, currency, where, share, search, replace, matches, diff, "
                                        "start do. Write the value itself"),
              err("bad_formatter_args",
                  "'Nowhere/Land' is not a time zone. Use an IANA name like 'Europe/Warsaw', 'local' "
                  "for this device, or a binding like $item.tz")}},
        });
}

TEST(CheckTextsTest, RootsOfAnApp)
{
    // mid(0, 6) drops the closing "$now", which goes back in behind the roots that the context
    // adds.
    const QStringList templateRoots = appRoots.mid(0, 6) + QStringList{"$item", "$index", "$now"};
    const QStringList argsRoots = appRoots.mid(0, 6) + QStringList{"$args.<name>", "$now"};
    const QStringList metaFields = Catalogue::metaFields();
    const QStringList jobFields = Catalogue::jobFields();
    const QStringList actions{"backup", "refresh", "sync"};
    // The allowed list depends on the finding: an unavailable or unknown root gets the roots of
    // the current context, so "$index" with args set shows argsRoots, while a wrong name under a
    // root gets the names that exist there. In "$meta.weathr.updatd" source and field are checked
    // separately, which gives two issues. The required depth differs as well: "$job.backup" may
    // stand without a field, but "$meta.weather" may not. Below a setting or a param nothing more
    // is checked, as "$settings.token.more" and "$params.id.name" show.
    runBindingCases(
        app,
        {
            {"$now", {}, {}},
            {"$now.hour", {}, {err("bad_path", "$now is a number (unix seconds) and has no fields")}},
            {"$item.title", templateContext(), {}},
            {"$index", templateContext(), {}},
            {"$item.title",
             {},
             {err("unavailable_root", "$item only works inside a list 'item', table 'columns' or checklist templates",
                  appRoots)}},
            {"$index",
             withArgs({}),
             {err("unavailable_root", "$index only works inside a list 'item', table 'columns' or checklist templates",
                  argsRoots)}},
            // Below a state key nothing is checked.
            {"$selected.name.first", {}, {}},
            {"$settings", {}, {err("bad_path", "Use $settings.<key>", QStringList{"token"})}},
            {"$settings.token.more", {}, {}},
            {"$settings.tokn",
             {},
             {err("unknown_setting", "Setting 'tokn' doesn't exist. Did you mean 'token'?", QStringList{"token"})}},
            {"$settings.colour", {}, {err("unknown_setting", "Setting 'colour' doesn't exist.", QStringList{"token"})}},
            {"$meta.weather.status", {}, {}},
            {"$meta.weather", {}, {err("bad_path", "Use $meta.<source>.updated, .error or .status", metaFields)}},
            {"$meta.weathr.updatd",
             {},
             {err("unknown_source", "Source 'weathr' doesn't exist. Did you mean 'weather'?", QStringList{"weather"}),
              err("bad_path", "'updatd' is not a source field. Did you mean 'updated'?", metaFields)}},
            {"$running.sync", {}, {}},
            {"$running", {}, {err("bad_path", "Use $running.<action>", actions)}},
            {"$running.refesh",
             {},
             {err("unknown_action", "Action 'refesh' doesn't exist. Did you mean 'refresh'?", actions)}},
            {"$job.backup", {}, {}},
            {"$job.backup.progress", {}, {}},
            {"$job",
             {},
             {err("bad_path", "Use $job.<action>.status, .progress, .done, .total, .started, .ended or .error",
                  QStringList{"backup"})}},
            {"$job.sync",
             {},
             {err("not_a_job", "'sync' isn't one of this app's jobs. Add \"job\": true to the action to make it one",
                  QStringList{"backup"})}},
            {"$job.backp",
             {},
             {err("not_a_job",
                  "'backp' isn't one of this app's jobs. Did you mean 'backup'? Add \"job\": true to "
                  "the action to make it one",
                  QStringList{"backup"})}},
            {"$job.backup.progres",
             {},
             {err("bad_path", "'progres' is not a job field. Did you mean 'progress'?", jobFields)}},
            {"$args.id",
             {},
             {err("unavailable_root", "$args only works inside an action (and its confirm text)", appRoots)}},
            {"$args.id",
             withArgs({}),
             {err("unknown_arg",
                  "Arg 'id' isn't declared. Add it to the action's \"args\", e.g. \"args\": { \"id\": "
                  "\"text\" }.",
                  QStringList{})}},
            {"$args.nme",
             withArgs({"name", "id"}),
             {err("unknown_arg",
                  "Arg 'nme' isn't declared. Add it to the action's \"args\", e.g. \"args\": { "
                  "\"nme\": \"text\" }. Did you mean 'name'?",
                  QStringList{"id", "name"})}},
            {"$args", withArgs({"name", "id"}), {err("bad_path", "Use $args.<name>", QStringList{"id", "name"})}},
            {"$args.id", withArgs({"id"}), {}},
            {"$params.x",
             {},
             {err("unavailable_root",
                  "$params only works in a card that declares \"params\" (a detail card opened "
                  "with open_card)",
                  appRoots)}},
            {"$params.x",
             withParams({}),
             {err("unknown_param",
                  "Param 'x' isn't declared. Add it to the card's \"params\", e.g. \"params\": { "
                  "\"x\": \"text\" }.",
                  QStringList{})}},
            {"$params", withParams({"id"}), {err("bad_path", "Use $params.<name>", QStringList{"id"})}},
            {"$params.id.name", withParams({"id"}), {}},
            {"$ui.x",
             {},
             {err("unavailable_root", "$ui only works in show_ui cards. In apps, bind fields to a state key",
                  appRoots)}},
            {"$setings",
             {},
             {err("unknown_root",
                  "'$setings' is not a state key, step result or built-in root. Declare it under "
                  "\"state\", or fill it with a source. Did you mean '$settings'?",
                  appRoots)}},
            // "$item" is three edits from "itme".
            {"$itme",
             templateContext(),
             {err("unknown_root",
                  "'$itme' is not a state key, step result or built-in root. Declare it under "
                  "\"state\", or fill it with a source.",
                  templateRoots)}},
        });
}

TEST(CheckTextsTest, AvailableRootsInContextOrder)
{
    CheckContext appContext = app();
    TextChecker texts(appContext);
    Context context;
    context.inTemplate = true;
    // Set but empty, which is enough for "$args.<name>" to be listed.
    context.args = std::set<QString>{};
    // Given as page, fetched but expected in sorted order, after the state keys and before the
    // built-in roots.
    context.results = {"page", "fetched"};
    context.params = std::set<QString>{"id"};
    EXPECT_EQ(texts.availableRoots(context),
              (QStringList{"$ends_at", "$selected", "$fetched", "$page", "$settings.<key>",
                           "$meta.<source>.updated|error|status", "$running.<action>",
                           "$job.<action>.status|progress|done|total|started|ended|error", "$args.<name>",
                           "$params.<name>", "$item", "$index", "$now"}));
    CheckContext empty;
    EXPECT_EQ(TextChecker(empty).availableRoots({}), QStringList{"$now"});
}

TEST(CheckTextsTest, LocalNamesAgainstBuiltInRoots)
{
    // Returns a function for runBindingCases. keys and jobs are captured by value because the
    // returned function runs after this call's parameters are gone; references would dangle.
    const auto stateWith = [](QStringList keys, QStringList jobs) {
        return [keys, jobs] {
            CheckContext context;
            for (const QString& key : keys)
                context.declared.stateTypes.insert(key, QStringLiteral("text"));
            context.declared.actionNames = jobs;
            context.declared.jobNames = jobs;
            return context;
        };
    };
    // A step result is a root of its own, and the path below it, here "items", is not checked.
    Context results;
    results.results = {"page"};
    runBindingCases(stateWith({}, {}),
                    {
                        {"$page.items", results, {}},
                        {"$job.x",
                         {},
                         {err("unavailable_root", "$job.<action> only works for an action with \"job\": true",
                              QStringList{"$now"})}},
                    });
    // A state key "job" is the state key until some action is a job.
    runBindingCases(stateWith({"job", "params"}, {}),
                    {
                        {"$job.anything", {}, {}},
                        {"$params.anything", {}, {}},
                        {"$params.anything",
                         withParams({"id"}),
                         {err("unknown_param",
                              "Param 'anything' isn't declared. Add it to the card's \"params\", e.g. "
                              "\"params\": { \"anything\": \"text\" }.",
                              QStringList{"id"})}},
                    });
    // With a job action declared, "$job" means the built-in root even though a state key has that
    // name, so the bare root is an incomplete path.
    runBindingCases(
        stateWith({"job"}, {"backup"}),
        {
            {"$job",
             {},
             {err("bad_path", "Use $job.<action>.status, .progress, .done, .total, .started, .ended or .error",
                  QStringList{"backup"})}},
        });
    // A reserved root stays the built-in root even when a state key carries its name.
    runBindingCases(stateWith({"now"}, {}),
                    {
                        {"$now.x", {}, {err("bad_path", "$now is a number (unix seconds) and has no fields")}},
                    });
}

TEST(CheckTextsTest, RootsOfAShowUIRequest)
{
    const auto showUI = [] {
        // The third argument turns on the rules for a show_ui request. Settings, sources, actions
        // and jobs are declared all the same, so the unavailable_root issues below come from the
        // kind of request and not from missing names.
        CheckContext context({}, {}, true);
        context.declared.stateTypes = {{"choice", "text"}};
        context.declared.settingTypes = {{"token", "text"}};
        context.declared.sourceNames = {"a"};
        context.declared.actionNames = {"x"};
        context.declared.jobNames = {"x"};
        return context;
    };
    const QStringList roots{"$choice", "$ui.<name>", "$now"};
    // The hint for an unknown root changes as well: it points to the request's "state" instead of
    // asking for a declaration or a source.
    runBindingCases(showUI,
                    {
                        {"$settings.token", {}, {err("unavailable_root", "show_ui cards can't read $settings", roots)}},
                        {"$meta.a.updated", {}, {err("unavailable_root", "show_ui cards can't read $meta", roots)}},
                        {"$running.x", {}, {err("unavailable_root", "show_ui cards can't read $running", roots)}},
                        {"$job.x", {}, {err("unavailable_root", "show_ui cards can't read $job", roots)}},
                        {"$ui.choice", {}, {}},
                        {"$choice", {}, {}},
                        {"$ui", {}, {err("bad_path", "Use $ui.<name>")}},
                        {"$foo",
                         {},
                         {err("unknown_root",
                              "'$foo' is not a state key, step result or built-in root. Pass it in the "
                              "request's \"state\".",
                              roots)}},
                    });
}

TEST(CheckTextsTest, ActionNames)
{
    struct Case {
        QStringList actions;
        const char* name;
        std::optional<QString> tail; // none when the name exists
    };
    // An unset tail means that the name exists; an empty one means a finding without a hint. Names
    // are case-sensitive, and "Refresh" does not get "refresh" suggested, while "refesh" with its
    // one missing letter does. The hint to define an action is expected when there are none at
    // all.
    const Case cases[] = {
        {{"refresh", "reset"}, "refresh", std::nullopt},
        {{}, "refresh", QStringLiteral(" Define it under \"actions\".")},
        {{"refresh", "reset"}, "refesh", QStringLiteral(" Did you mean 'refresh'?")},
        {{"refresh", "reset"}, "Refresh", QString()},
        {{"refresh", "reset"}, "launch_rockets", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckContext context;
        TextChecker texts(context);
        // Set after the checker was built: the names have to be read from the context at the time
        // of the call.
        context.declared.actionNames = c.actions;
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(texts.checkActionName(name, QStringLiteral("p")), !c.tail);
        std::vector<Issue> expected;
        if (c.tail)
            expected.push_back(err("unknown_action", "Action '" + name + "' does not exist." + *c.tail, c.actions));
        expectIssues(context.errors, expected, "errors");
    }
}

TEST(CheckTextsTest, StateKeys)
{
    const QString badName =
        QStringLiteral("' must start with a letter or '_' and use only letters, digits, '_' or '-' (max 40)");
    struct Case {
        const char* key;
        std::vector<Issue> expected;
    };
    // "params" passes although it is a built-in root in cards that declare params; there the
    // params win over the state key, as LocalNamesAgainstBuiltInRoots shows. "1st" fails on its
    // leading digit.
    const std::vector<Case> cases{
        {"selected", {}},
        {"params", {}},
        {"1st", {err("invalid_name", "State key '1st" + badName)}},
        {"settings", {err("reserved_name", "'settings' is reserved for $settings. Pick another state key")}},
        {"item", {err("reserved_name", "'item' is reserved for $item. Pick another state key")}},
        {"ui", {err("reserved_name", "'ui' is reserved for $ui. Pick another state key")}},
        // A state key named job is hidden only in an app with job actions; the action check
        // reports that clash where "job": true is written.
        {"job", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        CheckContext context;
        TextChecker texts(context);
        texts.checkStateKey(QString::fromUtf8(c.key), QStringLiteral("p"));
        expectIssues(context.errors, c.expected, "errors");
    }
    // Runs through the catalogue's own list, so a root added to it is covered without a new case;
    // it has to give one reserved_name error and nothing else.
    for (const QString& root : Catalogue::reservedRoots()) {
        SCOPED_TRACE(root.toStdString());
        CheckContext context;
        TextChecker texts(context);
        texts.checkStateKey(root, QStringLiteral("p"));
        EXPECT_EQ(context.errors.size(), 1u);
        // The size check above does not end the test, so this keeps errors[0] from being read on
        // an empty list.
        if (!context.errors.empty()) {
            EXPECT_EQ(context.errors[0].code, QStringLiteral("reserved_name"));
        }
    }
}

TEST(CheckTextsTest, OneOfOrBinding)
{
    const QStringList words{"small", "large"};
    struct Case {
        JSONValue value;
        std::vector<Issue> expected;
    };
    // A value that starts with "$" is checked as a binding and not against words, so "$selected"
    // passes and "$item" outside a template gives unavailable_root in place of invalid_value.
    const std::vector<Case> cases{
        {"small", {}},
        {"$selected", {}},
        {"$item",
         {err("unavailable_root",
              "$item only works inside a list 'item', table 'columns' or checklist "
              "templates",
              appRoots)}},
        {"smal", {err("invalid_value", "'smal' is not allowed here. Did you mean 'small'?", words)}},
        // Only a leading "$" makes a binding.
        {"big $selected", {err("invalid_value", "'big $selected' is not allowed here.", words)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.plainText().toStdString());
        CheckContext context = app();
        TextChecker texts(context);
        texts.oneOfOrBinding(c.value, words, QStringLiteral("p"), {});
        expectIssues(context.errors, c.expected, "errors");
    }
}

TEST(CheckTextsTest, TextsDeepReportsAtEachPlace)
{
    const JSONValue value{
        {"z", "$nosuch"},
        {"a", JSONValue::array({"plain", JSONValue{{"b", "$missing"}}, 3, true, JSONValue()})},
        {"n", JSONValue{{"x", 1}, {"y", JSONValue()}}},
    };
    // The allowed list is "$now" alone because the contexts in this test declare nothing.
    const auto unknown = [](const char* path, const char* root) {
        return Issue(QString::fromLatin1(path), QStringLiteral("unknown_root"),
                     QStringLiteral("'$") + QString::fromLatin1(root)
                         + QStringLiteral("' is not a state key, step result or built-in root. "
                                          "Declare it under \"state\", or fill it with a source."),
                     QStringList{"$now"});
    };
    struct Case {
        const char* path;
        std::vector<Issue> expected;
    };
    // A path is built from the prefix, the member names and the array indexes. With an empty
    // prefix the dot is left out as well: "a[1].b", not ".a[1].b".
    const std::vector<Case> cases{
        // Members in ascending key order, whatever order they were written in.
        {"p", {unknown("p.a[1].b", "missing"), unknown("p.z", "nosuch")}},
        {"", {unknown("a[1].b", "missing"), unknown("z", "nosuch")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CheckContext context;
        TextChecker texts(context);
        texts.checkTextsDeep(value, QString::fromLatin1(c.path), {});
        expectIssues(context.errors, c.expected, "errors");
    }

    CheckContext context;
    TextChecker texts(context);
    // For an array at the top with no prefix the path starts with the index, "[0]".
    texts.checkTextsDeep(JSONValue::array({"$a"}), QString(), {});
    expectIssues(context.errors, {unknown("[0]", "a")}, QStringLiteral("top array"));
    // Null is passed over here, whereas checkTextOrBinding reports it as wrong_type.
    for (const JSONValue& quiet : {JSONValue(1), JSONValue(false), JSONValue()}) {
        SCOPED_TRACE(quiet.plainText().toStdString());
        CheckContext quietContext;
        TextChecker(quietContext).checkTextsDeep(quiet, QStringLiteral("p"), {});
        EXPECT_TRUE(quietContext.errors.empty());
    }
}

TEST(CheckTextsTest, Symbols)
{
    const auto notASymbol = [](const QString& text) {
        return err("invalid_symbol", "\"" + text
                                         + "\" isn't an SF Symbols name. Use one name like \"pencil\" or \"hammer\", "
                                           "or a binding that gives one, like \"$mode | map:{run:'hammer', "
                                           "else:'pencil'}\".");
    };
    // One over the limit of 80, which QString(80, u'a') just meets. The length error stands alone,
    // without an invalid_symbol.
    const QString letters81(81, u'a');
    struct Case {
        JSONValue value;
        std::vector<Issue> expected;
    };
    // The shape of a name is checked on literal text: "two names" fails for its space, yet "pencil
    // {$selected}", which holds a binding, passes. Bindings still have their roots checked. Unlike
    // in checkTextOrBinding, a number is not taken as text, so 5 is wrong_type. The 80 decomposed
    // letters make 160 code units and pass, so the limit must not be measured with
    // QString::size().
    const std::vector<Case> cases{
        {"pencil", {}},
        {"square.and.pencil", {}},
        {QString(80, u'a'), {}},
        {"$selected | map:{run:'hammer', else:'pencil'}", {}},
        {"pencil {$selected}", {}},
        {"two names", {notASymbol("two names")}},
        {" ", {notASymbol(" ")}},
        {"", {notASymbol("")}},
        {letters81, {err("too_long", "Text is 81 characters; the limit is 80")}},
        // 80 characters, each one decomposed into two code units.
        {QString::fromUtf8("e\u0301").repeated(80), {}},
        {"$nosuch",
         {err("unknown_root",
              "'$nosuch' is not a state key, step result or built-in root. Declare it under "
              "\"state\", or fill it with a source.",
              appRoots)}},
        {5, {err("wrong_type", "Expected text, found number 5")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.plainText().toStdString());
        CheckContext context = app();
        TextChecker texts(context);
        texts.checkSymbol(c.value, QStringLiteral("p"), {});
        expectIssues(context.errors, c.expected, "errors");
    }
}

} // namespace
} // namespace merrowby
