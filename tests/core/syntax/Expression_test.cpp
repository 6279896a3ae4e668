/*
 * Checks parsed expressions as plain values: which bindings they read, how pipe arguments turn
 * into JSON and back, and when two of them are equal. Most inputs are texts that parse sends
 * through Bindings::parse, while the argument tests build PipeArg values directly. The tests share
 * no state, so they can run in any order.
 */
#include "core/expr/Bindings.h"
#include "core/syntax/Expression.h"

#include <QSet>
#include <gtest/gtest.h>

#include <unordered_set>

namespace merrowby {

namespace {

// A text that doesn't parse is reported with its message, and an empty literal stands in so that a
// value can be returned.
Expression parse(const char* text)
{
    const Bindings::ParseResult result = Bindings::parse(QString::fromUtf8(text));
    EXPECT_TRUE(result.ok()) << text << ": " << result.error.message.toStdString();
    return result.expression.value_or(Expression::literal(""));
}

// Keeps the path alone, without pipes, so "$x.y | f" is listed as "$x.y".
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
    // The order is that of the text, with each binding followed by its own arguments. Repeated
    // roots are not merged: $x.y comes first and $x last.
    EXPECT_EQ(pathTexts(e.bindings()), (QStringList{"$x.y", "$a.b", "$c", "$d", "$z", "$w", "$x"}));
    // Lists only the bindings that stand by themselves; their arguments stay inside their pipes,
    // which is why the first still has two, f and g.
    EXPECT_EQ(pathTexts(e.bindingsWithArguments()), (QStringList{"$x.y", "$z", "$w"}));
    EXPECT_EQ(e.bindingsWithArguments()[0].pipes.size(), 2u);

    // Part 0 is the text "A ", so part 1 is the first binding.
    const Binding& first = *e.templateParts()->at(1).binding();
    EXPECT_EQ(pathTexts(first.argumentBindings()), (QStringList{"$a.b", "$c", "$d"}));
    // An argument's root counts as read, as c does here, but z belongs to another binding of the
    // template.
    EXPECT_TRUE(first.reads("x"));
    EXPECT_TRUE(first.reads("c"));
    EXPECT_FALSE(first.reads("y")); // path names are not roots
    EXPECT_FALSE(first.reads("z"));
    // One name has the composed letter, the other an e with a combining accent; root names match
    // by canonical equivalence.
    EXPECT_TRUE(parse("$x | f:$caf\u00e9").bindingValue()->reads("cafe\u0301"));

    const Expression whole = parse("$item | f:$now");
    EXPECT_EQ(pathTexts(whole.bindings()), (QStringList{"$item", "$now"}));
    EXPECT_EQ(pathTexts(whole.bindingsWithArguments()), (QStringList{"$item"}));
    // Doubled braces are literal text, so the $x within them is not a binding.
    EXPECT_TRUE(parse("plain {{$x}}").bindings().empty());
    EXPECT_TRUE(parse("plain").bindingsWithArguments().empty());
}

TEST(Expression, PipeArgumentsAsValues)
{
    const PipeArg object =
        PipeArg::object({PipeArgEntry("a", PipeArg::number(1)), PipeArgEntry("b", PipeArg::null()),
                         PipeArgEntry("a", PipeArg::string("later")), PipeArgEntry("c", PipeArg::boolean(true))});
    // For a repeated key the first entry wins: "a" stays 1 and "later" is dropped. A null entry is
    // kept as a member.
    EXPECT_EQ(object.asJSON(), (JSONValue{{"a", 1}, {"b", JSONValue()}, {"c", true}}));
    EXPECT_EQ(PipeArg::number(2.5).asJSON(), JSONValue(2.5));
    EXPECT_EQ(PipeArg::string("t").asJSON(), JSONValue("t"));
    EXPECT_EQ(PipeArg::boolean(false).asJSON(), JSONValue(false));
    // A binding has no value of its own until it is evaluated, so it becomes null.
    EXPECT_EQ(PipeArg::binding(Binding("x", {}, {})).asJSON(), JSONValue());
    EXPECT_EQ(PipeArg::null().asJSON(), JSONValue());

    EXPECT_EQ(PipeArg::from(JSONValue(3)), PipeArg::number(3));
    EXPECT_EQ(PipeArg::from(JSONValue("t")), PipeArg::string("t"));
    EXPECT_EQ(PipeArg::from(JSONValue(true)), PipeArg::boolean(true));
    // Only numbers, texts and booleans come back as arguments. Lists and objects turn into null,
    // so an object argument doesn't survive asJSON followed by from.
    EXPECT_EQ(PipeArg::from(JSONValue::array({1})), PipeArg::null());
    EXPECT_EQ(PipeArg::from(JSONValue{{"a", 1}}), PipeArg::null());
    EXPECT_EQ(PipeArg::from(JSONValue()), PipeArg::null());

    const PipeArg kinds[] = {PipeArg::number(1),
                             PipeArg::string(""),
                             PipeArg::boolean(true),
                             PipeArg::object({}),
                             PipeArg::binding(Binding("x", {}, {})),
                             PipeArg::null()};
    QStringList names;
    for (const PipeArg& arg : kinds)
        names << arg.kindName();
    EXPECT_EQ(names, (QStringList{"number", "text", "true/false", "object", "binding", "null"}));
}

TEST(Expression, EqualityAndHashingAreByValue)
{
    // Texts compare by canonical equivalence: a composed and a decomposed accent are one text.
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    // Spacing doesn't matter, but kind and structure do: the number 1 is not the text '1', a null
    // argument is not a missing one, and a template of one binding is not that binding alone.
    // Since 0 equals -0, their hashes must agree although their bits differ.
    const Case cases[] = {
        {"$x | f:{a:1}", "$x|f:{ a : 1 }", true},
        {"$café.é | f:'é':{é:'é'}", "$café.é | f:'é':{é:'é'}", true},
        {"{$x} café", "{$x} café", true},
        {"café", "café", true},
        {"$x | f:0", "$x | f:-0", true},
        {"$x | f:{a:1}", "$x | f:{a:2}", false},
        {"$x | f:{a:1, b:2}", "$x | f:{b:2, a:1}", false}, // entries keep their order
        {"$x | f:1", "$x | f:'1'", false},
        {"$x | f:$y", "$x | f:'$y'", false},
        {"$x | f:null", "$x | f", false},
        {"$x.a", "$x.b", false},
        {"$x.a", "$x | a", false},
        {"{$x}", "$x", false},
        {"Cafe", "cafe", false},
    };
    for (const Case& c : cases) {
        const Expression a = parse(c.a), b = parse(c.b);
        EXPECT_EQ(a == b, c.equal) << c.a << " / " << c.b;
        // Hashes are compared only for equal pairs, because unequal values may collide.
        if (c.equal) {
            EXPECT_EQ(a.hash(), b.hash()) << c.a;
            EXPECT_EQ(qHash(a), qHash(b)) << c.a;
        }
    }

    // Each parsed type hashes consistently with its equality, and works as a hash key.
    const Expression x = parse("$café | f:'é':{k:1}"), y = parse("$café | f:'é':{k:1}");
    const Binding& bx = *x.bindingValue();
    const Binding& by = *y.bindingValue();
    EXPECT_EQ(std::hash<Binding>()(bx), std::hash<Binding>()(by));
    EXPECT_EQ(std::hash<Pipe>()(bx.pipes[0]), std::hash<Pipe>()(by.pipes[0]));
    EXPECT_EQ(std::hash<PipeArg>()(bx.pipes[0].args[0]), std::hash<PipeArg>()(by.pipes[0].args[0]));
    // The second argument is the object {k:1}, and this takes its first entry.
    EXPECT_EQ(std::hash<PipeArgEntry>()(bx.pipes[0].args[1].objectValue()->front()),
              std::hash<PipeArgEntry>()(by.pipes[0].args[1].objectValue()->front()));
    EXPECT_EQ(std::hash<TemplatePart>()(TemplatePart{bx}), std::hash<TemplatePart>()(TemplatePart{by}));
    const BindingError e1{"café", 2}, e2{"café", 2};
    EXPECT_EQ(e1, e2);
    EXPECT_EQ(std::hash<BindingError>()(e1), std::hash<BindingError>()(e2));
    EXPECT_NE(e1, (BindingError{"café", 3}));

    const std::unordered_set<Expression> set{x, y, parse("$x"), parse("$x")};
    // Four go in and two remain: x equals y, and $x is there twice.
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(QSet<Binding>({bx, by}).size(), 1);
}

} // namespace
} // namespace merrowby
