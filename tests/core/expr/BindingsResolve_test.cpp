#include "core/expr/Bindings.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

Scope scopeAt(const JSONValue& roots, qint64 msecs = 1700000000900)
{
    return Scope(*roots.objectValue(), QLocale::c(), QTimeZone::utc(),
                 QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::utc()));
}

JSONValue roots()
{
    return json(R"({
        "count": 3, "list": [10, 20, 30], "obj": {"0": "zero", "a": {"b": [true, null]}},
        "half": 1.5, "three": 3.0, "nothing": null, "name": "Ada", "flag": false
    })");
}

TEST(BindingsResolve, EvaluatesAgainstTheRoots)
{
    const Scope scope = scopeAt(roots());
    struct Case {
        const char* text;
        JSONValue expected;
    };
    const Case cases[] = {
        {"$count", 3},
        {"$missing", JSONValue()},
        {"$missing.a.b", JSONValue()},
        {"$count.x", JSONValue()},
        {"$name.0", JSONValue()},
        {"$flag.x", JSONValue()},
        {"$nothing.x", JSONValue()},
        {"$list.0", 10},
        {"$list.2", 30},
        {"$list.3", JSONValue()},
        {"$list.-1", JSONValue()},
        {"$list.-0", 10},
        {"$list.01", 20},
        {"$list.a", JSONValue()},
        {"$list.1a", JSONValue()},
        {"$list.-", JSONValue()},
        {"$list.99999999999999999999999", JSONValue()},
        {"$list.\u0661", JSONValue()}, // only ASCII digits index
        {"$obj.0", "zero"},
        {"$obj.a.b.0", true},
        {"$obj.a.b.1", JSONValue()},
        {"$obj", json(R"({"0": "zero", "a": {"b": [true, null]}})")},
        {"$list", json("[10, 20, 30]")},
        {"$flag", false},
        {"plain text", "plain text"},
        {"{{x}}", "{x}"},
        {"{$", JSONValue()},
        {"$", JSONValue()},
        {"List: {$list}", "List: [10,20,30]"},
        {"{$nothing}and{$name}", "andAda"},
        {"{$half} {$three} {$flag} {$obj.a}", "1.5 3 false {\"b\":[true,null]}"},
        {"$${$count}", "$3"},
        // Pipes that are not known leave the value alone.
        {"$count | nosuchpipe:'a':$list", 3},
        {"$nothing | nosuchpipe", JSONValue()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Bindings::evaluate(QString::fromUtf8(c.text), scope), c.expected) << c.text;
}

// A parsed text keeps where its roots stood: the same text read against roots of another
// layout (a root moved, gone, or another key in its place, a root only canonically equal) must
// still read each scope's own value. The text is made once, as a document's is, so that every
// reading shares its parse.
TEST(BindingsResolve, ARootMovedOrGoneIsFoundWhereItStandsNow)
{
    const QString text = QString::fromUtf8("{$b}/{$caf\u00e9}");
    const struct {
        const char* roots;
        const char* expected;
    } layouts[] = {
        {R"({"a": 1, "b": 2, "café": "x"})", "2/x"},       {R"({"b": 3, "a": 1, "café": "y"})", "3/y"},
        {R"({"a": 1, "c": 9, "café": "z"})", "/z"},        {R"({"b": 4})", "4/"},
        {R"({"a": 1, "b": 5, "cafe\u0301": "w"})", "5/w"}, {R"({"a": 1, "b": 2, "café": "x"})", "2/x"},
    };
    for (int round = 0; round < 2; ++round)
        for (const auto& layout : layouts) {
            SCOPED_TRACE(layout.roots);
            EXPECT_EQ(Bindings::evaluate(text, scopeAt(json(layout.roots))).plainText(),
                      QString::fromUtf8(layout.expected));
        }
}

TEST(BindingsResolve, NowFallsBackToTheScopesWholeSeconds)
{
    EXPECT_EQ(Bindings::evaluate("$now", scopeAt(roots())), JSONValue(1700000000));
    EXPECT_EQ(Bindings::evaluate("{$now}", scopeAt(roots())), JSONValue("1700000000"));
    EXPECT_EQ(Bindings::evaluate("$now", scopeAt(roots(), -1500)), JSONValue(-2)); // rounded down
    EXPECT_EQ(Bindings::evaluate("$now.x", scopeAt(roots())), JSONValue());
    EXPECT_EQ(Bindings::evaluate("$now", scopeAt(json(R"({"now": "then"})"))), JSONValue("then"));
    EXPECT_EQ(Bindings::evaluate("$now", scopeAt(roots()).with({{"now", JSONValue()}})), JSONValue());
}

TEST(BindingsResolve, ResolvesParsedFormsDirectly)
{
    const Scope scope = scopeAt(roots());
    const Binding first("list", {"0"}, {});
    EXPECT_EQ(Bindings::lookup(first, scope), JSONValue(10));
    // Lookup ignores pipes; resolve applies them (an unknown pipe passes the value on).
    const Binding piped("count", {}, {Pipe("nosuchpipe", {PipeArg::binding(Binding("name", {}, {}))})});
    EXPECT_EQ(Bindings::lookup(piped, scope), JSONValue(3));
    EXPECT_EQ(Bindings::resolve(piped, scope), JSONValue(3));
    EXPECT_EQ(Bindings::resolve(Expression::literal("{$count}"), scope), JSONValue("{$count}"));
    EXPECT_EQ(Bindings::resolve(Expression::templated({TemplatePart{QString("n=")}, TemplatePart{first}}), scope),
              JSONValue("n=10"));
}

// A template's text is joined whatever its values' lengths: values far longer than their room in
// the text, numbers, values made by pipes and the time.
TEST(BindingsResolve, JoinsValuesOfAnyLength)
{
    const QString longText(300, u'w');
    const Scope scope = scopeAt(roots()).with({{"long", longText}});
    EXPECT_EQ(Bindings::evaluate("<{$long}|{$long}>", scope), JSONValue("<" + longText + "|" + longText + ">"));
    EXPECT_EQ(Bindings::evaluate("{$count}{$half}{$name | nosuchpipe}{$now}", scope), JSONValue("31.5Ada1700000000"));
    EXPECT_EQ(Bindings::evaluate("{$missing}{$list.1}", scope), JSONValue("20"));
}

TEST(BindingsResolve, ResolvesDeeply)
{
    const Scope scope = scopeAt(roots());
    const JSONValue tree = json(R"({"a": "$count", "b": ["{$count} left", 2, true, null], "c": "$",
                                    "d": {"e": "$name", "f": "text"}})");
    EXPECT_EQ(Bindings::resolveDeep(tree, scope),
              json(R"({"a": 3, "b": ["3 left", 2, true, null], "c": null, "d": {"e": "Ada", "f": "text"}})"));
    EXPECT_EQ(Bindings::resolveDeep(JSONValue("$list"), scope), json("[10, 20, 30]"));
    EXPECT_EQ(Bindings::resolveDeep(JSONValue(1.5), scope), JSONValue(1.5));
}

// A value resolved to be handed on (an action's arguments, a step's values, a request's body) is
// never the dash that a drawn text shows for a missing value without a fallback.
TEST(BindingsResolve, ResolvedValuesNeverHoldTheDrawnPlaceholder)
{
    const Scope scope = scopeAt(roots());
    const struct {
        const char* text;
        JSONValue drawn;
        JSONValue value;
    } cases[] = {
        {"$missing | default", JSONValue("\u2014"), JSONValue()},
        {"$missing | default:$gone", JSONValue("\u2014"), JSONValue()},
        {"$missing | default:null | upper", JSONValue("\u2014"), JSONValue()},
        {"Hi {$missing | default}", JSONValue("Hi \u2014"), JSONValue("Hi ")},
        {"$missing | default:$name", JSONValue("Ada"), JSONValue("Ada")},
        {"$count | default", JSONValue(3), JSONValue(3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Bindings::evaluate(QString::fromUtf8(c.text), scope), c.drawn);
        EXPECT_EQ(Bindings::resolveDeep(JSONValue(QString::fromUtf8(c.text)), scope), c.value);
        EXPECT_EQ(Bindings::resolveDeep(JSONValue::array({JSONValue(QString::fromUtf8(c.text))}), scope),
                  JSONValue::array({c.value}));
    }
}

TEST(BindingsResolve, SelectsAlongADottedPath)
{
    const JSONValue value = json(R"({"a": {"b": 1, "0": "key"}, "l": [{"x": "first"}]})");
    EXPECT_EQ(Bindings::select("a..b", value), JSONValue(1));
    EXPECT_EQ(Bindings::select(".a.b.", value), JSONValue(1));
    EXPECT_EQ(Bindings::select("a.0", value), JSONValue("key"));
    EXPECT_EQ(Bindings::select("l.0.x", value), JSONValue("first"));
    EXPECT_EQ(Bindings::select("l.+0.x", value), JSONValue("first"));
    EXPECT_EQ(Bindings::select("l.x", value), JSONValue());
    EXPECT_EQ(Bindings::select("a.b.c", value), JSONValue());
    EXPECT_EQ(Bindings::select("", value), value);
    EXPECT_EQ(Bindings::select("..", value), value);
}

} // namespace
} // namespace merrowby
