/*
 * Parses binding texts and checks what the resulting expressions report: which bindings they read
 * and in what order, how pipe arguments turn into JSON and back, and when two expressions are
 * equal. The two helpers turn a text into an expression and a list of bindings into comparable
 * path texts.
 */
#include "expr/Bindings.h"
#include "expr/Expression.h"

#include <gtest/gtest.h>

namespace {

// A text that doesn't parse is reported without stopping the test. The empty literal returned then
// keeps the caller from dereferencing an empty optional.
Expression parse(const char* text)
{
    const Bindings::ParseResult result = Bindings::parse(QString::fromUtf8(text));
    EXPECT_TRUE(result.ok()) << text << ": " << result.error.message.toStdString();
    return result.expression.value_or(Expression::literal(""));
}

QStringList pathTexts(const std::vector<Binding>& bindings)
{
    QStringList out;
    for (const Binding& b : bindings)
        out << b.pathText();
    return out;
}

TEST(Expression, ListsTheBindingsItReads)
{
    const Expression e = parse("A {$x.y | f:$a.b:1:$c | g:$d} B {$z} {$w | h:$x}");
    // Bindings come in reading order, each followed by those in its pipes' arguments. The number 1
    // adds nothing, and the last $x is listed although $x.y was already.
    EXPECT_EQ(pathTexts(e.bindings()), (QStringList{"$x.y", "$a.b", "$c", "$d", "$z", "$w", "$x"}));
    EXPECT_EQ(pathTexts(e.bindingsWithArguments()), (QStringList{"$x.y", "$z", "$w"}));
    // The shorter list keeps arguments inside their binding, so $x.y still carries its pipes f and
    // g.
    EXPECT_EQ(e.bindingsWithArguments()[0].pipes.size(), 2u);

    // Part 0 is the literal "A ", so the first binding is part 1. The reference points into e,
    // which has to outlive it.
    const Binding& first = *e.templateParts()->at(1).binding();
    EXPECT_EQ(pathTexts(first.argumentBindings()), (QStringList{"$a.b", "$c", "$d"}));
    EXPECT_TRUE(first.reads("x"));
    EXPECT_TRUE(first.reads("c"));
    EXPECT_FALSE(first.reads("y")); // path names are not roots
    EXPECT_FALSE(first.reads("z"));

    const Expression whole = parse("$item | f:$now");
    EXPECT_EQ(pathTexts(whole.bindings()), (QStringList{"$item", "$now"}));
    EXPECT_EQ(pathTexts(whole.bindingsWithArguments()), (QStringList{"$item"}));
    EXPECT_TRUE(parse("plain {{$x}}").bindings().empty());
    EXPECT_TRUE(parse("plain").bindingsWithArguments().empty());
}

TEST(Expression, PipeArgumentsAsValues)
{
    const PipeArg object = PipeArg::object({PipeArgEntry("a", PipeArg::number(1)), PipeArgEntry("b", PipeArg::null()),
                                            PipeArgEntry("a", PipeArg::string("later")),
                                            PipeArgEntry("c", PipeArg::boolean(true))});
    // Of two entries with the same key the first wins: "a" stays 1, not "later".
    EXPECT_EQ(object.asJSON(), (JSONValue{{"a", 1}, {"b", JSONValue()}, {"c", true}}));
    EXPECT_EQ(PipeArg::number(2.5).asJSON(), JSONValue(2.5));
    EXPECT_EQ(PipeArg::string("t").asJSON(), JSONValue("t"));
    EXPECT_EQ(PipeArg::boolean(false).asJSON(), JSONValue(false));
    // Without a scope a binding has no value to give, so it becomes null.
    EXPECT_EQ(PipeArg::binding(Binding("x", {}, {})).asJSON(), JSONValue());
    EXPECT_EQ(PipeArg::null().asJSON(), JSONValue());

    EXPECT_EQ(PipeArg::from(JSONValue(3)), PipeArg::number(3));
    EXPECT_EQ(PipeArg::from(JSONValue("t")), PipeArg::string("t"));
    EXPECT_EQ(PipeArg::from(JSONValue(true)), PipeArg::boolean(true));
    // The way back covers only plain values: arrays and objects become null, although an argument
    // can itself be an object.
    EXPECT_EQ(PipeArg::from(JSONValue::array({1})), PipeArg::null());
    EXPECT_EQ(PipeArg::from(JSONValue{{"a", 1}}), PipeArg::null());
    EXPECT_EQ(PipeArg::from(JSONValue()), PipeArg::null());

    const PipeArg kinds[] = {PipeArg::number(1), PipeArg::string(""), PipeArg::boolean(true), PipeArg::object({}),
                             PipeArg::binding(Binding("x", {}, {})), PipeArg::null()};
    QStringList names;
    for (const PipeArg& arg : kinds)
        names << arg.kindName();
    EXPECT_EQ(names, (QStringList{"number", "text", "true/false", "object", "binding", "null"}));
}

TEST(Expression, EqualityIsByValue)
{
    EXPECT_EQ(parse("$x | f:{a:1}"), parse("$x|f:{ a : 1 }"));
    EXPECT_NE(parse("$x | f:{a:1}"), parse("$x | f:{a:2}"));
    EXPECT_NE(parse("$x.a"), parse("$x.b"));
    // A template around a single binding is not the binding itself.
    EXPECT_NE(parse("{$x}"), parse("$x"));
    EXPECT_NE(PipeArg::number(1), PipeArg::string("1"));
}

} // namespace
