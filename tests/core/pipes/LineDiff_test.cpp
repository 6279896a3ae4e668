/*
 * Checks the line by line comparison of two texts, first through Formatters::lineDiff and then
 * through the diff pipe built on it. Each output line starts with two characters: spaces for kept,
 * minus for removed, plus for added. Past the line limit lineDiff gives no value, which the pipe
 * turns into null.
 */
#include "core/pipes/Formatters.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

QString lines(std::initializer_list<const char*> parts)
{
    QStringList out;
    for (const char* part : parts)
        out.push_back(QString::fromUtf8(part));
    return out.join(u'\n');
}

QString numbered(int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out.push_back(QString::number(i));
    return out.join(u'\n');
}

} // namespace

TEST(LineDiff, MarksEveryLineKeptRemovedOrAdded)
{
    // An empty text counts as one empty line, so two empty texts give one kept line, and a final
    // line feed adds an empty line that can be removed. Removals come before additions at the same
    // place. For a moved line the longer common run stays: b and c are kept, a is removed and
    // added.
    const struct {
        const char* label;
        QString before;
        QString after;
        QString out;
    } cases[] = {
        {"changed line", lines({"a", "b", "c"}), lines({"a", "x", "c"}), lines({"  a", "- b", "+ x", "  c"})},
        {"added first", "x", lines({"y", "x"}), lines({"+ y", "  x"})},
        {"equal", lines({"a", "b"}), lines({"a", "b"}), lines({"  a", "  b"})},
        {"both empty", "", "", "  "},
        {"empty before", "", "one", lines({"- ", "+ one"})},
        {"CR LF against LF", "a\r\nb\r\n", "a\nb\n", lines({"  a", "  b", "  "})},
        {"trailing line feed", "a\nb\n", "a\nb", lines({"  a", "  b", "- "})},
        {"moved line", lines({"a", "b", "c"}), lines({"b", "c", "a"}), lines({"- a", "  b", "  c", "+ a"})},
        {"composed and decomposed", QStringLiteral("caf\u00e9"), QStringLiteral("cafe\u0301"),
         QStringLiteral("  caf\u00e9")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Formatters::lineDiff(c.before, c.after), c.out);
    }
}

TEST(LineDiff, LineLimitAndThePipe)
{
    const QString thousand = numbered(1000);
    const QString changed = QString(thousand).replace(QStringLiteral("\n500\n"), QStringLiteral("\nfive hundred\n"));
    const auto difference = Formatters::lineDiff(thousand, changed);
    ASSERT_TRUE(difference);
    EXPECT_TRUE(difference->contains(QStringLiteral("\n- 500\n+ five hundred\n")));
    // 999 kept lines, one removed and one added make 1001 lines, with 1000 line feeds between
    // them.
    EXPECT_EQ(difference->count(u'\n'), 1000);
    // Entirely different texts of 1000 lines build the whole table.
    EXPECT_TRUE(Formatters::lineDiff(thousand, QString(thousand).replace(u'1', u'x')));
    // The limit holds for either side alone: 1000 lines pass and 1001 do not, even against a
    // single line.
    EXPECT_EQ(Formatters::lineDiff(numbered(1001), "x"), std::nullopt);
    EXPECT_EQ(Formatters::lineDiff("x", numbered(1001)), std::nullopt);

    const auto diff = [](const JSONValue& value, std::vector<PipeArg> args) {
        return Formatters::apply(value, Pipe("diff", std::move(args)), QLocale::c(), QTimeZone::utc(), QDateTime());
    };
    // Numbers are compared by their text. Without an argument, the other side is the empty text.
    EXPECT_EQ(diff(12, {PipeArg::number(13)}), JSONValue(lines({"- 12", "+ 13"})));
    EXPECT_EQ(diff("a", {}), JSONValue(lines({"- a", "+ "})));
    EXPECT_TRUE(diff(numbered(1001), {PipeArg::string("x")}).isNull());
    // Lists, objects and null have no lines to compare and give null, even with a valid argument.
    for (const JSONValue& value : {JSONValue::array({"a"}), JSONValue{{"a", 1}}, JSONValue()})
        EXPECT_TRUE(diff(value, {PipeArg::string("a")}).isNull());
}

} // namespace merrowby
