/*
 * Pins what AgentRules reports about the args given to an action and about writes to an app's
 * state. Most tests are tables whose rows hold JSON as text; json() parses it, the rule runs, and
 * the whole answer is compared, so a changed path, code, message or allowed list fails. issuesJSON
 * and issueJSON turn the answers into JSON for that comparison. The parts come first, readArgs and
 * argProblem, then checkArgs, whose answers show both at work. The state tests go from
 * checkSetState to setting, and the depth test joins the two by building what was accepted and
 * parsing it again.
 */
#include "core/agent/AgentRules.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

// Keeps the order of the issues, so a comparison with the result also checks in which order they
// were reported. No issues give an empty array, which the tables write as "[]".
JSONValue issuesJSON(const std::vector<Issue>& issues)
{
    JSONArray out;
    for (const Issue& issue : issues)
        out.push_back(issue.json());
    return JSONValue(std::move(out));
}

// No issue becomes a null value, so a row that expects the write to be accepted says "null".
JSONValue issueJSON(const std::optional<Issue>& issue)
{
    return issue ? issue->json() : JSONValue();
}

TEST(AgentRulesTest, TheReservedNamesInTheirOrder)
{
    // QStringList compares element by element, so moving a name fails here just as adding or
    // dropping one does.
    EXPECT_EQ(AgentRules::reservedArgs(), QStringList({"event", "from", "from_id", "file", "files", "value", "previous",
                                                       "from_app", "from_app_name"}));
}

TEST(AgentRulesTest, ReadArgsFindsEveryReferenceAndTheWholeUse)
{
    struct Case {
        const char* name;
        const char* action;
        // Written as a list for ease, but compared as a set below: the order of the references in
        // the action doesn't count.
        QStringList names;
        bool whole;
    };
    // A reference counts wherever it stands: in a value, in a condition such as "$args.count > 2",
    // inside braces, or as a member name. A name may start with an underscore ("_x9") but not with
    // a digit, so "$args.9x" gives neither a name nor the whole. "$argsx" has a longer root and
    // gives nothing either.
    const Case cases[] = {
        {"nothing", R"j({"steps": [{"set": {"a": 1}}]})j", {}, false},
        {"named in steps and conditions",
         R"j({"steps": [{"set": {"a": "$args.title"}}, {"if": "$args.count > 2", "then": [{"toast": "{$args._x9}"}]}]})j",
         {"title", "count", "_x9"},
         false},
        {"in a member name", R"j({"steps": [{"set": {"$args.key": 1}}]})j", {"key"}, false},
        {"the whole", R"j({"steps": [{"set": {"a": "$args"}}]})j", {}, true},
        {"the whole before a pipe", R"j({"steps": [{"set": {"a": "$args | json"}}]})j", {}, true},
        {"a longer root is not args", R"j({"steps": [{"set": {"a": "$argsx and $args_y"}}]})j", {}, false},
        {"a name must start with a letter", R"j({"steps": [{"set": {"a": "$args.9x"}}]})j", {}, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const AgentRules::ReadArgs reads = AgentRules::readArgs(json(row.action));
        EXPECT_EQ(reads.names, QSet<QString>(row.names.begin(), row.names.end()));
        EXPECT_EQ(reads.whole, row.whole);
    }
}

TEST(AgentRulesTest, ArgProblemByType)
{
    struct Case {
        const char* type;
        // JSON text, so the quotes matter: "12" inside JSON quotes is a text and fails "int",
        // while a bare 12 would be a number.
        const char* value;
        std::optional<QString> problem;
    };
    // Whole numbers are judged by value, not by spelling: 3.0 fits "int" and 2.5 doesn't. The kind
    // is checked before the range, so true under "int:1-10" is "a whole number" problem and not a
    // range one. Both ends of a range belong to it. In "int:-5-5" the first minus is a sign and
    // the second the separator, giving -5 to 5. The empty option in "enum:a||b" is left out of the
    // message, and a number can match an option written as text. A type without a rule, like
    // "date", takes any value.
    const Case cases[] = {
        {"text", R"j("a")j", std::nullopt},
        {"text", "1", "must be text"},
        {"number", "2.5", std::nullopt},
        {"number", R"j("2")j", "must be a number"},
        {"bool", "false", std::nullopt},
        {"bool", "0", "must be true or false"},
        {"int", "3", std::nullopt},
        {"int", "3.0", std::nullopt},
        {"int", "2.5", "must be a whole number"},
        {"int", R"j("12")j", "must be a whole number"},
        {"int", "true", "must be a whole number"},
        {"int:1-10", "11", "must be between 1 and 10"},
        {"int:1-10", "0", "must be between 1 and 10"},
        {"int:1-10", "10", std::nullopt},
        {"int:1-10", "3.0", std::nullopt},
        {"int:1-10", "true", "must be a whole number"},
        {"int:-5-5", "-5", std::nullopt},
        {"int:-5-5", "-6", "must be between -5 and 5"},
        {"enum:a||b", R"j("c")j", "must be one of a, b"},
        {"enum:a||b", R"j("b")j", std::nullopt},
        {"enum:1|2|3", "2", std::nullopt},
        {"enum:1|2|3", "2.5", "must be one of 1, 2, 3"},
        {"date", "[1]", std::nullopt},
        {"", "null", std::nullopt},
    };
    for (const Case& row : cases) {
        // The rows have no names, so the type and the value together identify a failing one.
        SCOPED_TRACE(std::string(row.type) + " given " + row.value);
        // The problem is only the end of a sentence. checkArgs reports it after the quoted name,
        // as in "'count' must be between 1 and 10".
        EXPECT_EQ(AgentRules::argProblem(json(row.value), QString::fromUtf8(row.type)), row.problem);
    }
}

TEST(AgentRulesTest, CheckArgsOfDeclaredArgs)
{
    // The declaration of "note" is a number, not a type name, and counts as "text": the rows below
    // expect "(text)" when it is missing and "must be text" when it is given 1. The steps read
    // only "title", yet all four declared args are required, so the declaration decides and not
    // the use.
    const JSONValue action = json(R"j({"args": {"count": "int:1-10", "mode": "enum:a||b", "note": 5, "title": "text"},
                                      "steps": [{"set": {"x": "$args.title"}}]})j");
    struct Case {
        const char* name;
        const char* args;
        const char* issues;
    };
    // The j in the raw string delimiter is needed: "(int:1-10)" is followed by a quote, which
    // would end a plain raw string early. In the last row "zeta" is written first but "event" is
    // reported first, since unknown names are sorted; the wrong values follow in name order, and
    // "title" fits and adds nothing. With declared args a reserved name such as "event" gets the
    // ordinary unknown_arg message.
    const Case cases[] = {
        {"all given and fitting", R"j({"count": 3, "mode": "a", "note": "n", "title": "t"})j", "[]"},
        {"nothing given: one missing_arg each, in name order, with the type", "{}", R"j([
            {"path": "args.count", "code": "missing_arg", "message": "'count' is required (int:1-10)"},
            {"path": "args.mode", "code": "missing_arg", "message": "'mode' is required (enum:a||b)"},
            {"path": "args.note", "code": "missing_arg", "message": "'note' is required (text)"},
            {"path": "args.title", "code": "missing_arg", "message": "'title' is required (text)"}])j"},
        {"unknown names first, then the wrong values",
         R"j({"zeta": 1, "count": 11, "mode": "c", "note": 1, "title": "t", "event": {}})j", R"j([
            {"path": "args.event", "code": "unknown_arg", "message": "The action doesn't take 'event'",
             "allowed": ["count", "mode", "note", "title"]},
            {"path": "args.zeta", "code": "unknown_arg", "message": "The action doesn't take 'zeta'",
             "allowed": ["count", "mode", "note", "title"]},
            {"path": "args.count", "code": "invalid_arg", "message": "'count' must be between 1 and 10"},
            {"path": "args.mode", "code": "invalid_arg", "message": "'mode' must be one of a, b"},
            {"path": "args.note", "code": "invalid_arg", "message": "'note' must be text"}])j"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // The object is dereferenced unchecked, so the args of a row must be a JSON object. The
        // parsed temporary lives until the end of the full expression, long enough for checkArgs
        // to read it.
        EXPECT_EQ(issuesJSON(AgentRules::checkArgs(action, *json(row.args).objectValue())), json(row.issues));
    }

    // A declared arg named like a reserved one is the action's own.
    EXPECT_TRUE(AgentRules::checkArgs(json(R"j({"args": {"value": "number"}})j"), JSONObject{{"value", 2}}).empty());
}

TEST(AgentRulesTest, CheckArgsOfAnActionThatDeclaresNothing)
{
    // Reads one ordinary name and one reserved name. Only "title" may then show up in the allowed
    // lists.
    const JSONValue reads = json(R"j({"steps": [{"set": {"a": "$args.title", "b": "$args.files"}}]})j");
    const JSONValue whole = json(R"j({"steps": [{"set": {"a": "$args"}}]})j");
    const JSONValue none = json(R"j({"steps": [{"set": {"a": 1}}]})j");
    // Starts with the closing quote of the name, so a row puts "'files" or "'event" in front to
    // get the full message.
    const QString reserved = QStringLiteral("' is set by Merrowby, not by run_action. Declare args on the action to "
                                            "pass your own");
    struct Case {
        const char* name;
        const JSONValue& action;
        const char* args;
        // A value and not text like the other tables, because the rows for reserved names join
        // their message from two strings.
        JSONValue issues;
    };
    // Without declared args, the names the steps read are the ones accepted, and with no type to
    // check them against, even a list fits "title". Reading "$args" as a whole accepts any name
    // that isn't reserved. There is then no set of names to offer, so the refusal of "event" has
    // no "allowed" member at all, unlike the empty list for an action that reads nothing.
    const Case cases[] = {
        {"no args, none read", none, "{}", json("[]")},
        {"an arg never read", none, R"j({"x": 1})j", json(R"j([
            {"path": "args.x", "code": "unknown_arg", "message": "The action doesn't read 'x'", "allowed": []}])j")},
        {"what it reads, any value", reads, R"j({"title": [1, 2]})j", json("[]")},
        {"a reserved name it reads", reads, R"j({"files": []})j",
         JSONValue::array({JSONValue({{"path", "args.files"},
                                      {"code", "unknown_arg"},
                                      {"message", "'files" + reserved},
                                      {"allowed", JSONValue::array({"title"})}})})},
        {"the whole takes any name", whole, R"j({"anything": 1, "else": 2})j", json("[]")},
        {"the whole still refuses a reserved name, without allowed", whole, R"j({"event": {}})j",
         JSONValue::array(
             {JSONValue({{"path", "args.event"}, {"code", "unknown_arg"}, {"message", "'event" + reserved}})})},
        {"in ascending order", reads, R"j({"zz": 1, "aa": 2, "title": 3})j", json(R"j([
            {"path": "args.aa", "code": "unknown_arg", "message": "The action doesn't read 'aa'", "allowed": ["title"]},
            {"path": "args.zz", "code": "unknown_arg", "message": "The action doesn't read 'zz'", "allowed": ["title"]}
        ])j")},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(issuesJSON(AgentRules::checkArgs(row.action, *json(row.args).objectValue())), row.issues);
    }
    // "args" that isn't an object declares nothing.
    EXPECT_EQ(AgentRules::checkArgs(json(R"j({"args": ["x"]})j"), JSONObject{{"x", 1}}).size(), 1u);
}

TEST(AgentRulesTest, CheckSetState)
{
    // The keys are out of order on purpose for the sorted list expected below, where the source
    // "c" stands between the state keys. "free" has no type, and "colour" names no kind of JSON
    // value, so neither restricts what is written.
    const JSONValue document = json(R"j({
        "state": {"b": {"type": "number"}, "a": {"type": "list"}, "free": {}, "odd": {"type": "colour"}},
        "sources": {"c": {"every": "1m", "fetch": "https://example.com"}}})j");
    struct Case {
        const char* name;
        const char* path;
        const char* value;
        const char* issue;
    };
    // The first segment left after dropping empty ones is the key: "zz.y" is reported as 'zz', and
    // "." leaves no key at all. The type is compared only when the path is the key alone. So
    // ".b.." is just "b" and refuses a text, while "b.x" takes one although "b" holds a number.
    // true is a boolean and never passes for a number.
    const Case cases[] = {
        {"the empty path", "", "1",
         R"j({"path": "path", "code": "missing_key", "message": "Give a state key, like \"lastText\" or \"site.ms\""})j"},
        {"only dots", ".", "1",
         R"j({"path": "path", "code": "missing_key", "message": "Give a state key, like \"lastText\" or \"site.ms\""})j"},
        {"an unknown key lists state keys and sources in order", "zz.y", "1",
         R"j({"path": "path", "code": "unknown_state", "message": "'zz' isn't a state key of this app",
             "allowed": ["a", "b", "c", "free", "odd"]})j"},
        {"the wrong kind for a typed key", "b", R"j("ten")j",
         R"j({"path": "value", "code": "wrong_type", "message": "'b' holds number, not string"})j"},
        {"a list key given an object", "a", "{}",
         R"j({"path": "value", "code": "wrong_type", "message": "'a' holds list, not object"})j"},
        {"a number key given true", "b", "true",
         R"j({"path": "value", "code": "wrong_type", "message": "'b' holds number, not boolean"})j"},
        {"the right kind", "b", "10", "null"},
        {"null fits every type", "b", "null", "null"},
        {"a dotted path into a typed key takes any value", "b.x", R"j("s")j", "null"},
        {"empty segments are dropped", ".b..", R"j("s")j",
         R"j({"path": "value", "code": "wrong_type", "message": "'b' holds number, not string"})j"},
        {"an untyped key", "free", "[1]", "null"},
        {"a type without a kind to match", "odd", "[1]", "null"},
        {"a source key takes anything", "c", R"j({"x": 1})j", "null"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(issueJSON(AgentRules::checkSetState(document, QString::fromUtf8(row.path), json(row.value))),
                  json(row.issue));
    }

    // No "state" or "sources" objects: every key is unknown, with nothing allowed.
    EXPECT_EQ(issueJSON(AgentRules::checkSetState(json(R"j({"state": 3})j"), "a", JSONValue(1))),
              json(R"j({"path": "path", "code": "unknown_state", "message": "'a' isn't a state key of this app",
                       "allowed": []})j"));
}

TEST(AgentRulesTest, CheckSetStateRefusesWhatTheStateFileCouldNotReadBack)
{
    // "deep" has no type, so only the depth can cause a refusal.
    const JSONValue document = json(R"j({"state": {"deep": {}}})j");
    // The state file's own object is one level: 511 more fit, one past that doesn't.
    const auto pathOf = [](int segments) {
        // The count includes "deep" itself: pathOf(3) is "deep.m.m".
        QStringList parts{"deep"};
        for (int i = 1; i < segments; ++i)
            parts.append(QStringLiteral("m"));
        return parts.join(u'.');
    };
    const JSONValue list = JSONValue::array({JSONValue::array({})}); // two levels
    // Each segment adds one object level and the list adds two. maxDepth - 2 segments therefore
    // reach exactly maxDepth and pass; one segment more makes maxDepth + 1 and is refused.
    EXPECT_FALSE(AgentRules::checkSetState(document, pathOf(JSONValue::maxDepth - 2), list));
    const std::optional<Issue> refused = AgentRules::checkSetState(document, pathOf(JSONValue::maxDepth - 1), list);
    // Must stop the test when there is no issue, because the next lines dereference it.
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, "too_deep");
    EXPECT_EQ(refused->path, "value");

    // What passes reads back from its encoding.
    const QStringList parts = AgentRules::segments(pathOf(JSONValue::maxDepth - 2));
    // The outer object takes the first segment as its key, and setting() nests the remaining ones,
    // starting from null. The result has the full depth that was just accepted.
    const JSONValue stored =
        JSONValue(JSONObject{{parts.first(), AgentRules::setting(JSONValue(), parts.mid(1), list)}});
    EXPECT_TRUE(JSONValue::parse(stored.encoded(false)));
}

TEST(AgentRulesTest, Setting)
{
    struct Case {
        const char* name;
        const char* in;
        QStringList path;
        const char* out;
    };
    // Only an object on the way is kept and extended. A number, a text, a list or null is replaced
    // by a new object, while the members beside it stay: {"a": "text", "b": 2} with the path a, c
    // becomes {"a": {"c": 1}, "b": 2}. An empty path has nowhere to descend, so the value itself
    // is the result.
    const Case cases[] = {
        {"an empty path gives the value", R"j({"a": 5})j", {}, "1"},
        {"into null", "null", {"a", "b"}, R"j({"a": {"b": 1}})j"},
        {"a scalar on the way is replaced", R"j({"a": 5})j", {"a", "b"}, R"j({"a": {"b": 1}})j"},
        {"siblings are kept", R"j({"a": {"c": 2}, "d": 3})j", {"a", "b"}, R"j({"a": {"b": 1, "c": 2}, "d": 3})j"},
        {"a list on the way is replaced", "[1]", {"a"}, R"j({"a": 1})j"},
        {"a text on the way is replaced", R"j({"a": "text", "b": 2})j", {"a", "c"}, R"j({"a": {"c": 1}, "b": 2})j"},
        {"an existing member is replaced", R"j({"a": {"b": [0]}})j", {"a", "b"}, R"j({"a": {"b": 1}})j"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(AgentRules::setting(json(row.in), row.path, JSONValue(1)), json(row.out));
    }
}

} // namespace
} // namespace merrowby
