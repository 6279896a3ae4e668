#include "core/pipes/Formatters.h"

#include <gtest/gtest.h>

#include <ctime>

namespace merrowby {

namespace {

JSONValue match(const char* text, qint64 start, qint64 end, JSONArray groups = {})
{
    return JSONValue{{"text", QString::fromUtf8(text)},
                     {"start", double(start)},
                     {"end", double(end)},
                     {"groups", JSONValue(std::move(groups))}};
}

JSONValue pipe(const JSONValue& value, const QString& name, std::vector<PipeArg> args)
{
    return Formatters::apply(value, Pipe(name, std::move(args)), QLocale::c(), QTimeZone::utc(),
                             QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc()));
}

PipeArg text(const char* t)
{
    return PipeArg::string(QString::fromUtf8(t));
}

} // namespace

TEST(Patterns, MatchesGiveTextPositionsInCharactersAndGroups)
{
    EXPECT_EQ(Formatters::matches("a1b22", "[0-9]+"), JSONValue::array({match("1", 1, 2), match("22", 3, 5)}));
    EXPECT_EQ(Formatters::matches("b", "(a)|(b)"), JSONValue::array({match("b", 0, 1, {JSONValue(), "b"})}));
    // A flag of two scalars and a letter with a combining accent each count as one character.
    EXPECT_EQ(Formatters::matches(QStringLiteral("\U0001F1E9\U0001F1EAe\u0301 x9"), "\\d"),
              JSONValue::array({match("9", 4, 5)}));
    // A match that cuts a character in two is left out; its group too.
    EXPECT_EQ(Formatters::matches(QStringLiteral("e\u0301"), "e"), JSONValue(JSONArray()));
    EXPECT_EQ(Formatters::matches("ab", "x*"), JSONValue::array({match("", 0, 0), match("", 1, 1), match("", 2, 2)}));
    EXPECT_EQ(Formatters::matches("ABC", "(?i)b"), JSONValue::array({match("B", 1, 2)}));
    EXPECT_EQ(Formatters::matches("none", "\\d"), JSONValue(JSONArray()));
    EXPECT_TRUE(Formatters::matches("abc", "(").isNull());
}

TEST(Patterns, MatchesStopAtTheLimitAndLongTextsAreNotSearched)
{
    for (const int count : {999, 1000, 1001, 5000}) {
        SCOPED_TRACE(count);
        const JSONValue found = Formatters::matches(QString(count, u'a'), "a");
        EXPECT_EQ(found.arrayValue()->size(), size_t(std::min(count, Formatters::matchLimit)));
    }
    const QString atLimit(Formatters::textToolLimit, u'a');
    const QString overLimit = atLimit + u'a';
    EXPECT_TRUE(Formatters::matches(atLimit, "b").isArray());
    EXPECT_TRUE(Formatters::matches(overLimit, "b").isNull());
    EXPECT_EQ(Formatters::replacingMatches(overLimit, "a", "b"), std::nullopt);
    // The plain replace has no length limit.
    EXPECT_EQ(pipe(overLimit, "replace", {text("a"), text("")}), JSONValue(QString()));
}

TEST(Patterns, CatastrophicPatternsGiveNullWithinTheBudget)
{
    const QString text = QString(10000, u'a') + u'!';
    const struct {
        const char* pattern;
    } cases[] = {{"(a+)+$"}, {"(a|aa)+$"}, {"(a*)*b"}, {"^(\\w+\\s?)*$"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        const std::clock_t started = std::clock();
        EXPECT_TRUE(Formatters::matches(text, QString::fromLatin1(c.pattern)).isNull());
        EXPECT_EQ(Formatters::replacingMatches(text, QString::fromLatin1(c.pattern), "x"), std::nullopt);
        // Two runs of 0.1 s each: the processor time they took, which a loaded machine doesn't
        // stretch, where an unbounded run would take minutes.
        EXPECT_LT(double(std::clock() - started) / CLOCKS_PER_SEC, 1.5);
    }
    // The budget holds even when matches were found before it ran out.
    const QString mixed = QStringLiteral("b ") + text;
    EXPECT_TRUE(Formatters::matches(mixed, "b|(a+)+$").isNull());
}

TEST(Patterns, ReplaceExpandsTemplatesInRegularExpressionMode)
{
    const struct {
        QString text;
        QString pattern;
        QString templ;
        std::optional<QString> out;
    } cases[] = {
        {"ann@example.org", "(\\w+)@", "$1 at ", QStringLiteral("ann at example.org")},
        {"a-b", "(\\w)-(\\w)", "$2$1$0", QStringLiteral("baa-b")},
        {"cost", "o", "\\$1", QStringLiteral("c$1st")},
        {"cost", "o", "$", QStringLiteral("c$st")},
        {"abc", "(b)", "[$12]", QStringLiteral("a[b2]c")}, // only group 1 exists
        {"abc", "b", "[$1]", QStringLiteral("a[]c")},
        {"abc", "(x)?b", "[$1]", QStringLiteral("a[]c")},
        {"abc", "z", "y", QStringLiteral("abc")},
        {"ab", "x*", "-", QStringLiteral("-a-b-")},
        {"abc", "(", "x", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.pattern + u' ' + c.templ).toStdString());
        EXPECT_EQ(Formatters::replacingMatches(c.text, c.pattern, c.templ), c.out);
    }
}

TEST(Patterns, ReplaceAndMatchesPipesShapeEachKindOfValue)
{
    const JSONValue list =
        JSONValue::array({"a1", 22, true, JSONValue(), JSONValue::array({"a1"}), JSONValue{{"k", 1}}});
    // Plain mode: the template is taken literally, numbers and truth values become texts.
    EXPECT_EQ(pipe(list, "replace", {text("1"), text("$1")}),
              JSONValue::array({"a$1", "22", "true", JSONValue(), JSONValue::array({"a1"}), JSONValue{{"k", 1}}}));
    EXPECT_EQ(pipe("banana", "replace", {text("a")}), JSONValue("bnn"));
    EXPECT_EQ(pipe("banana", "replace", {text(""), text("x")}), JSONValue("banana"));
    EXPECT_EQ(pipe(5, "replace", {text(""), text("x")}), JSONValue("5"));
    EXPECT_EQ(pipe("a$1b", "replace", {text("$1"), text("-")}), JSONValue("a-b"));
    EXPECT_EQ(pipe(12, "replace", {PipeArg::number(1), PipeArg::number(3)}), JSONValue("32"));
    EXPECT_EQ(pipe(JSONValue{{"k", "a"}}, "replace", {text("a"), text("b")}), (JSONValue{{"k", "a"}}));
    // Regular-expression mode: a bad pattern (as from a binding) makes each text element null.
    EXPECT_EQ(pipe(JSONValue::array({"x", 1, JSONValue::array({})}), "replace", {text("("), text(""), text("regex")}),
              JSONValue::array({JSONValue(), JSONValue(), JSONValue::array({})}));
    EXPECT_EQ(pipe("a1b2", "replace", {text("\\d"), text("#"), text("regex")}), JSONValue("a#b#"));
    // matches: texts, numbers and truth values are searched; lists and objects give null.
    EXPECT_EQ(pipe(1234, "matches", {text("3")}), JSONValue::array({match("3", 2, 3)}));
    EXPECT_EQ(pipe("abc", "matches", {text("")}), JSONValue(JSONArray()));
    EXPECT_TRUE(pipe(JSONValue::array({"a"}), "matches", {text("a")}).isNull());
    EXPECT_TRUE(pipe(JSONValue{{"a", 1}}, "matches", {text("a")}).isNull());
}

} // namespace merrowby
