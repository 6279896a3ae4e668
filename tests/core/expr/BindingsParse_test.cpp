#include "core/expr/Bindings.h"
#include "core/text/Unicode.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace merrowby {

namespace {

Binding bind(QString root, QStringList path = {}, std::vector<Pipe> pipes = {})
{
    return Binding(std::move(root), std::move(path), std::move(pipes));
}

TemplatePart text(const char* t)
{
    return TemplatePart{QString::fromUtf8(t)};
}
TemplatePart hole(Binding b)
{
    return TemplatePart{std::move(b)};
}

TEST(BindingsParse, ChoosesLiteralBindingOrTemplate)
{
    const Binding x = bind("x");
    struct Case {
        const char* input;
        Expression expected;
    };
    const Case cases[] = {
        {"", Expression::literal("")},
        {"Price: $5", Expression::literal("Price: $5")},
        {" $x", Expression::literal(" $x")},
        {"$$", Expression::literal("$")},
        {"$$5 off", Expression::literal("$5 off")},
        {"$${$x}", Expression::templated({text("$"), hole(x)})},
        {"$$}}{{", Expression::literal("$}{")},
        {"$x   ", Expression::binding(x)},
        {"{{$x}}", Expression::literal("{$x}")},
        {"{ $x }", Expression::templated({hole(x)})},
        {"{  $x}", Expression::templated({hole(x)})},
        {"a}b", Expression::literal("a}b")},
        {"{x}", Expression::literal("{x}")},
        {"{ x $y}", Expression::literal("{ x $y}")},
        {"{a}}b{{c", Expression::literal("{a}b{c")},
        {"{$a}{$b}", Expression::templated({hole(bind("a")), hole(bind("b"))})},
        {"Ends {$t | until}, {{ok}}",
         Expression::templated({text("Ends "), hole(bind("t", {}, {Pipe("until", {})})), text(", {ok}")})},
        {"{{{$x}}}", Expression::templated({text("{"), hole(x), text("}")})},
        {"$item.a.0", Expression::binding(bind("item", {"a", "0"}))},
        {"$x|upper", Expression::binding(bind("x", {}, {Pipe("upper", {})}))},
        {"$x  |  upper  ", Expression::binding(bind("x", {}, {Pipe("upper", {})}))},
        {"$x | f:$y.z | g",
         Expression::binding(bind("x", {}, {Pipe("f", {PipeArg::binding(bind("y", {"z"}))}), Pipe("g", {})}))},
        {"$_a-1 | f_2", Expression::binding(bind("_a-1", {}, {Pipe("f_2", {})}))},
        {"$\u00e9tat-2.\u00f1", Expression::binding(bind("\u00e9tat-2", {"\u00f1"}))},
        {"$\u0663\u0664", Expression::binding(bind("\u0663\u0664"))},
        // A sign carrying a combining mark is another character, not the sign.
        {"$\u0301x", Expression::literal("$\u0301x")},
        {"{\u0301$x}", Expression::literal("{\u0301$x}")},
        {"{$x}a\u0301", Expression::templated({hole(x), text("a\u0301")})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const QString input = QString::fromUtf8(c.input);
        const Bindings::ParseResult result = Bindings::parse(input);
        EXPECT_TRUE(result.ok()) << c.input << ": " << result.error.message.toStdString();
        if (!result.ok())
            continue;
        EXPECT_EQ(*result.expression, c.expected) << c.input;
    }
}

TEST(BindingsParse, ReadsEveryArgumentForm)
{
    struct Case {
        const char* args; // written after "$x | f:"
        std::vector<PipeArg> expected;
    };
    const Case cases[] = {
        {"'a b'", {PipeArg::string("a b")}},
        {"'it\\'s':'a\\\\b':'\\n'", {PipeArg::string("it's"), PipeArg::string("a\\b"), PipeArg::string("n")}},
        {"''", {PipeArg::string("")}},
        {"  'x'", {PipeArg::string("x")}},
        {"'{$y}|:'", {PipeArg::string("{$y}|:")}},
        {"-1.5:-.5:007:2.:0",
         {PipeArg::number(-1.5), PipeArg::number(-0.5), PipeArg::number(7), PipeArg::number(2), PipeArg::number(0)}},
        {"true:false:null", {PipeArg::boolean(true), PipeArg::boolean(false), PipeArg::null()}},
        {"$y:$z.0.w", {PipeArg::binding(bind("y")), PipeArg::binding(bind("z", {"0", "w"}))}},
        {"{}", {PipeArg::object({})}},
        {"{ }", {PipeArg::object({})}},
        {"{a:1, 'b c':'d'}",
         {PipeArg::object({PipeArgEntry("a", PipeArg::number(1)), PipeArgEntry("b c", PipeArg::string("d"))})}},
        {"{ a.b-c : -2 ,k:true,n:null, 'q\\'':'v' }",
         {PipeArg::object({PipeArgEntry("a.b-c", PipeArg::number(-2)), PipeArgEntry("k", PipeArg::boolean(true)),
                           PipeArgEntry("n", PipeArg::null()), PipeArgEntry("q'", PipeArg::string("v"))})}},
        {"{a:1}:'t'", {PipeArg::object({PipeArgEntry("a", PipeArg::number(1))}), PipeArg::string("t")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const QString input = QStringLiteral("$x | f:") + QString::fromUtf8(c.args);
        const Bindings::ParseResult result = Bindings::parse(input);
        EXPECT_TRUE(result.ok()) << c.args << ": " << result.error.message.toStdString();
        if (!result.ok())
            continue;
        EXPECT_EQ(*result.expression, Expression::binding(bind("x", {}, {Pipe("f", c.expected)}))) << c.args;
    }
}

TEST(BindingsParse, FailsWithTheAuthorsMessageAndPosition)
{
    const QString nameHint = QStringLiteral(" (for a literal '$' at the start of text, write '$$', e.g. \"$$5 off\")");
    const QString unexpectedTail = QStringLiteral(
        "' after the binding. A whole-string binding is `$path | pipe`; to mix text and values, write a template "
        "like \"Text {$path}\"; for a literal '$' at the start, write '$$'");
    struct Case {
        const char* input;
        QString message;
        qsizetype offset;
    };
    const Case cases[] = {
        {"$5 off", "Unexpected 'o" + unexpectedTail, 3},
        {"{$x y}", "Expected '}' to close the binding, found 'y'", 4},
        {"{$x", "Missing '}' to close the binding", 3},
        {"$x.!", "Expected a name after '$' or '.', found '!'" + nameHint, 3},
        {"$", "Expected a name after '$' or '.'" + nameHint, 1},
        {"$x |", "Expected a formatter name after '|'", 4},
        {"$x | f: ", "Expected a formatter argument after ':'", 8},
        {"$x | f:.5",
         "Expected a formatter argument (a number, 'quoted text', true, false, null, {key:'value'} or a $binding), "
         "found '.'. Quote text arguments with single quotes",
         7},
        {"$x | f:{a:{b:1}}", "Objects can't be nested inside formatter arguments", 10},
        {"$x | f:{a:$y}",
         QString::fromUtf8("A binding can't be a value inside {\u2026}; only a whole argument can be "
                           "one, e.g. time:$item.tz"),
         10},
        {"$x | f:'abc", "Missing closing ' in a quoted argument", 11},
        {"$x | f:1.2.3", "'1.2.3' is not a number", 12},
        {"$x | f:{a:1,}", "Expected a key in {key:'value'}, found '}'", 12},
        {"$x | f:{a 1}", "Expected ':' after key 'a' in {key:'value'}", 10},
        {"$x | f:{a:1", "Unclosed '{' in a formatter argument", 11},
        {"$x | f:{a:1 b}", "Expected ',' or '}' in {key:'value'}, found 'b'", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const Bindings::ParseResult result = Bindings::parse(QString::fromUtf8(c.input));
        EXPECT_FALSE(result.ok()) << c.input;
        if (result.ok())
            continue;
        EXPECT_EQ(result.error.message, c.message) << c.input;
        EXPECT_EQ(result.error.offset, c.offset) << c.input;
    }
}

TEST(BindingsParse, FaultPositions)
{
    struct Case {
        const char* input;
        qsizetype offset;
        const char* found; // the character named in the message, or nullptr
    };
    const Case cases[] = {
        {"$x y", 3, "y"},
        {"$x .y", 3, "."}, // no spaces around a point
        {"$x\t", 2, "\t"},
        {"$x | f :1", 7, ":"}, // a space before the colon ends the pipe
        {"{$x | f :1}", 8, ":"},
        {"$x | upper-case", 10, "-"}, // formatter names hold no "-"
        {"$x | f:trueish", 7, "t"},
        {"$x | f:true_", 7, "t"},
        {"$x | f:1e5", 8, "e"}, // no exponents: the number is 1
        {"$x | f:-", 8, nullptr},
        {"$x | f:\u00bd", 8, nullptr}, // a vulgar fraction is a digit but not a number
        {"$x | f:\u0663", 8, nullptr}, // so are digits of other scripts
        {"$x | f:{a", 9, nullptr},
        {"$x | f:{a:", 10, nullptr},
        {"$x | f:{a:1,", 12, nullptr},
        {"$x | f:{", 8, nullptr},
        {"$x | f:{,}", 8, ","},
        {"$x | f:{'a", 10, nullptr},
        {"$x | f:'a\\", 10, nullptr}, // a final backslash is ordinary; the quote stays open
        {"$x.", 3, nullptr},
        {"{$}", 2, "}"},
        {"$${$x", 5, nullptr}, // the dropped dollar sign still counts
        // Offsets count characters, not code units.
        {"e\u0301\U0001F600{$x", 5, nullptr},
        {"{$x \U0001F600}", 4, "\U0001F600"},
        {"{$x}\u0301", 3, "}\u0301"}, // a brace with a combining mark does not close
        {"{$x \U0001F44D\U0001F3FD}", 4, "\U0001F44D\U0001F3FD"},
        {"$x | f:'a\r\n", 10, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const Bindings::ParseResult result = Bindings::parse(QString::fromUtf8(c.input));
        EXPECT_FALSE(result.ok()) << c.input;
        if (result.ok())
            continue;
        EXPECT_EQ(result.error.offset, c.offset) << c.input << ": " << result.error.message.toStdString();
        if (c.found) {
            EXPECT_TRUE(result.error.message.contains("found '" + QString::fromUtf8(c.found) + "'")
                        || result.error.message.startsWith("Unexpected '" + QString::fromUtf8(c.found) + "'"))
                << c.input << ": " << result.error.message.toStdString();
        }
    }
}

// Any text parses or fails with a position inside it, and the same text always gives the same
// result.
TEST(BindingsParse, AnyInputIsSafe)
{
    const QStringList pieces{"$",       "{",      "}",    "|",          ":",      "'",     "\\",   ".",
                             ",",       "-",      "1",    " ",          "a",      "_",     "true", "\t",
                             "e\u0301", "\u0301", "\r\n", "\U0001F600", "\u0663", "\u00bd"};
    std::mt19937 random(7);
    for (int round = 0; round < 20000; ++round) {
        QString input;
        const int length = int(random() % 14);
        for (int k = 0; k < length; ++k)
            input += pieces[qsizetype(random() % pieces.size())];
        const Bindings::ParseResult result = Bindings::parse(input);
        if (!result.ok()) {
            EXPECT_GE(result.error.offset, 0) << input.toStdString();
            EXPECT_LE(result.error.offset, Unicode::graphemeCount(input)) << input.toStdString();
            EXPECT_FALSE(result.error.message.isEmpty());
        }
        const Bindings::ParseResult again = Bindings::parse(input);
        EXPECT_EQ(again.expression, result.expression);
        EXPECT_EQ(again.error, result.error);
    }
    // Numbers beyond a double read as the C reader reads them.
    const auto only = [](const QString& args) {
        return Bindings::parse("$x | f:" + args).expression->bindingValue()->pipes[0].args[0];
    };
    EXPECT_EQ(only("1" + QString(400, u'0')), PipeArg::number(std::numeric_limits<double>::infinity()));
    EXPECT_EQ(only("-1" + QString(400, u'0') + ".5"), PipeArg::number(-std::numeric_limits<double>::infinity()));
    EXPECT_EQ(only("0." + QString(400, u'0') + "1"), PipeArg::number(0));

    // Long runs stay linear and within the text.
    EXPECT_TRUE(Bindings::parse(QString(100000, u'{')).ok());
    EXPECT_EQ(Bindings::parse("$x | f:" + QString(100000, u'0') + ".").expression->bindingValue()->pipes[0].args.size(),
              1u);
    EXPECT_FALSE(Bindings::parse("$x | f:'" + QString(100000, u'\\')).ok());
}

// A held text is parsed once: it and its copies share one parse, found by where the text's
// characters are, and an equal text read again shares it. Another text never gets it, also one
// that comes to sit where a dropped text sat, and texts dropped in their thousands don't push out
// the ones still held.
TEST(BindingsParse, KeepsTheParseOfEachHeldText)
{
    const QString held = QString::fromUtf8("Total {$price | number:2} left");
    const std::shared_ptr<const Expression> first = Bindings::parsedOnce(held);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, *Bindings::parse(held).expression);
    const QString copy = held;
    EXPECT_EQ(Bindings::parsedOnce(copy).get(), first.get());
    // The same text in storage of its own (a document read again) shares it too.
    const QString again = QString::fromUtf8("Total {$price | number:2} left");
    EXPECT_EQ(Bindings::parsedOnce(again).get(), first.get());

    // Texts of one length made and dropped in turn, so that their characters come to sit where
    // the last one's sat; each more than the table's size.
    for (int i = 0; i < 20000; ++i) {
        const QString made = QStringLiteral("{$key_%1}").arg(i, 5, 10, QLatin1Char('0'));
        const std::shared_ptr<const Expression> parsed = Bindings::parsedOnce(made);
        ASSERT_TRUE(parsed) << made.toStdString();
        ASSERT_EQ(*parsed, *Bindings::parse(made).expression) << made.toStdString();
    }
    EXPECT_EQ(Bindings::parsedOnce(held).get(), first.get());

    // A text that doesn't parse has none, kept or not; a literal of the code and a long text are
    // parsed without being kept, and still right.
    EXPECT_FALSE(Bindings::parsedOnce(QString::fromUtf8("{$price")));
    EXPECT_FALSE(Bindings::parsedOnce(QString::fromUtf8("{$price")));
    EXPECT_EQ(*Bindings::parsedOnce(QStringLiteral("$a.b")), *Bindings::parse(QStringLiteral("$a.b")).expression);
    const QString longText = QString(2000, u'x') + QStringLiteral("{$a}");
    EXPECT_EQ(*Bindings::parsedOnce(longText), *Bindings::parse(longText).expression);
}

} // namespace
} // namespace merrowby
