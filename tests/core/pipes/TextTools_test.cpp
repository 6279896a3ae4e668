/*
 * Checks the text pipes trim, wrap, case and reverse on texts, numbers, booleans, null, lists and
 * objects, then the word splitter and the case styles beneath them. The first two tests go through
 * the pipe helper, which shows how a value's kind decides whether it is converted, handled element
 * by element or left alone. The later tests call words and cased directly, to pin word boundaries
 * and capitalisation.
 */
#include "core/pipes/Formatters.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

// Uses the C locale and the epoch as the clock, so number texts such as "12.5" don't depend on the
// machine's settings.
JSONValue pipe(const JSONValue& value, const QString& name, std::vector<PipeArg> args = {})
{
    return Formatters::apply(value, Pipe(name, std::move(args)), QLocale::c(), QTimeZone::utc(),
                             QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc()));
}

PipeArg text(const char* t)
{
    return PipeArg::string(QString::fromUtf8(t));
}

} // namespace

TEST(TextTools, TrimWrapAndCaseShapeEachKindOfValue)
{
    const JSONValue object{{"a", " x "}};
    // The inner list shows how deep the pipes reach: trim shapes the direct elements, turning 2
    // into "2", but leaves " b " in the nested list untouched.
    const JSONValue list = JSONValue::array({" a ", 2, JSONValue(), JSONValue::array({" b "})});
    struct Case {
        const char* name;
        JSONValue value;
        std::vector<PipeArg> args;
        JSONValue expected;
    };
    // Scalars come out as texts, while null and objects pass through unchanged. Wrap uses its
    // first text on both sides when the second argument is absent or not a text, and does nothing
    // when the first is not a text. Case with an unknown style such as "upper" keeps the wording
    // but still turns a number into text, so 7 becomes "7".
    const Case cases[] = {
        {"trim", QStringLiteral("  a b \n"), {}, "a b"},
        {"trim", QStringLiteral("\u2028\u00a0\u0085 x y\r\n\t"), {}, "x y"},
        {"trim", 5, {}, "5"},
        {"trim", list, {}, JSONValue::array({"a", "2", JSONValue(), JSONValue::array({" b "})})},
        {"trim", object, {}, object},
        {"trim", JSONValue(), {}, JSONValue()},
        {"wrap", "x", {text("<b>"), text("</b>")}, "<b>x</b>"},
        {"wrap", true, {text("|")}, "|true|"},
        {"wrap", JSONValue(), {text("|")}, JSONValue()},
        {"wrap", "x", {text("*"), PipeArg::number(1)}, "*x*"},
        {"wrap", "x", {PipeArg::number(1)}, "x"},
        {"wrap", JSONValue::array({"a", 1}), {text("(")}, JSONValue::array({"(a(", "(1("})},
        {"case", "hello world", {text("snake")}, "hello_world"},
        {"case", 12.5, {text("kebab")}, "12-5"},
        {"case", "Hello", {text("upper")}, "Hello"},
        {"case", 7, {PipeArg::number(1)}, "7"},
        {"case", JSONValue::array({"a b", object}), {text("camel")}, JSONValue::array({"aB", object})},
        {"case", object, {text("snake")}, object},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 of %2").arg(c.name, Formatters::compactJSON(c.value)).toStdString());
        EXPECT_EQ(pipe(c.value, c.name, c.args), c.expected);
    }
}

TEST(TextTools, ReverseKeepsCharactersWholeAndLeavesOtherKinds)
{
    EXPECT_EQ(pipe("abc", "reverse"), "cba");
    // A carriage return with its line feed counts as one character, so the pair isn't swapped.
    EXPECT_EQ(pipe("a\r\nb", "reverse"), "b\r\na");
    // A flag and a letter with a combining accent stay one character each.
    EXPECT_EQ(pipe(QStringLiteral("\U0001F1E9\U0001F1EAe\u0301x"), "reverse"),
              QStringLiteral("xe\u0301\U0001F1E9\U0001F1EA"));
    // Unlike trim, reverse doesn't turn a number or a boolean into text.
    EXPECT_EQ(pipe(12, "reverse"), 12);
    EXPECT_EQ(pipe(true, "reverse"), true);
    // A list has its order reversed but not its elements: "ab" stays "ab".
    EXPECT_EQ(pipe(JSONValue::array({1, "ab", JSONValue()}), "reverse"), JSONValue::array({JSONValue(), "ab", 1}));
    const JSONValue object{{"a", 1}};
    EXPECT_EQ(pipe(object, "reverse"), object);
}

TEST(TextTools, WordsSplitAtCaseChangesAndNonWordCharacters)
{
    // In a run of capitals the last one starts the next word if a lowercase letter follows, so
    // "ABCd" gives "AB" and "Cd". Digits don't split a word, and a text without letters or digits
    // has no words.
    const std::pair<const char*, QStringList> cases[] = {
        {"hello world", {"hello", "world"}},
        {"helloWorld", {"hello", "World"}},
        {"parseXMLResponse", {"parse", "XML", "Response"}},
        {"ABCd", {"AB", "Cd"}},
        {"snake_case-name", {"snake", "case", "name"}},
        {"version2Beta", {"version2Beta"}},
        {"!!! 🙂 ...", {}},
        {"straße_Öl", {"straße", "Öl"}},
    };
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(Formatters::words(QString::fromUtf8(input)), expected);
    }
}

TEST(TextTools, CaseStyles)
{
    // Index k reads both lists, so these results must stay in the order of caseStyles, with one
    // entry per style.
    const QStringList forHelloWorld{"Hello World", "Hello world", "helloWorld", "HelloWorld",
                                    "hello_world", "hello-world", "HELLO_WORLD"};
    for (qsizetype k = 0; k < Formatters::caseStyles().size(); ++k) {
        SCOPED_TRACE(Formatters::caseStyles()[k].toStdString());
        EXPECT_EQ(Formatters::cased("hello world", Formatters::caseStyles()[k]), forHelloWorld[k]);
    }
    // Sentence and title keep the separators, as the two spaces in "École  d'été" show, while the
    // joining styles drop them. Uppercasing ß lengthens the text to "SS". Style names are
    // case-sensitive: "Snake" is unknown, so the text comes back as it was.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"XMLServerError", "snake", "xml_server_error"},
        {"Hello big-World", "camel", "helloBigWorld"},
        {"!!!", "kebab", ""},
        {"123 ABC def", "sentence", "123 Abc def"},
        {"hELLO wORLD", "title", "Hello World"},
        {"straße maß", "constant", "STRASSE_MASS"},
        {"ßig öl", "pascal", "SSigÖl"},
        {"ÉCOLE  d'été", "sentence", "École  d'été"},
        {"keep me", "Snake", "keep me"},
    };
    for (const auto& [input, style, expected] : cases) {
        SCOPED_TRACE(QStringLiteral("%1 as %2").arg(QString::fromUtf8(input), style).toStdString());
        EXPECT_EQ(Formatters::cased(QString::fromUtf8(input), style), QString::fromUtf8(expected));
    }
}

} // namespace merrowby
