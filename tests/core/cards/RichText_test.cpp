#include "core/cards/RichText.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using RichText::Piece;
using RichText::Span;
using Pieces = std::vector<Piece>;

TEST(RichText, SplitsIconTokensFromText)
{
    const QString longName = QString(65, u'a');
    struct Case {
        QString text;
        Pieces expected;
    };
    const Case cases[] = {
        {"a {icon:star} b", {Piece::plain("a "), Piece::icon("star"), Piece::plain(" b")}},
        {"{icon:star.fill:red}x", {Piece::icon("star.fill", "red"), Piece::plain("x")}},
        {"{icon:Star}", {Piece::plain("{icon:Star}")}},
        {"{icon:a:red:b}", {Piece::plain("{icon:a:red:b}")}},
        {"{icon:star:navy}", {Piece::plain("{icon:star:navy}")}},
        {"{icon::red}", {Piece::plain("{icon::red}")}},
        {"{icon:" + longName + "}", {Piece::plain("{icon:" + longName + "}")}},
        {"{icon:star", {Piece::plain("{icon:star")}},
        {"end {icon:", {Piece::plain("end {icon:")}},
        // A later token inside a bad one's body still counts.
        {"{icon:bad {icon:star:red}", {Piece::plain("{icon:bad "), Piece::icon("star", "red")}},
        {"{ICON:star}", {Piece::plain("{ICON:star}")}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(RichText::pieces(c.text), c.expected);
    }
}

TEST(RichText, LongTextsOfOpenMarkersAreReadOnce)
{
    // Markers that never close are looked past once, not searched to the text's end for each:
    // a fetched text of a few hundred kilobytes draws at once.
    constexpr int count = 20000;
    QElapsedTimer clock;
    clock.start();
    const QString tokens = QStringLiteral("{icon:").repeated(count) + u'}';
    EXPECT_EQ(RichText::pieces(tokens), Pieces{Piece::plain(tokens)});
    for (const char* unit : {"<http://a ", "&#1", "a<b"}) {
        const QString text = QString::fromUtf8(unit).repeated(count) + u'>';
        const std::vector<Span> spans = RichText::inlineMarkdown(text, true, false, true);
        ASSERT_EQ(spans.size(), 1u) << unit;
        EXPECT_TRUE(spans[0].link.isEmpty()) << unit;
    }
    EXPECT_LT(clock.elapsed(), 3000);
}

TEST(RichText, IconNames)
{
    for (const QString& name :
         {QStringLiteral("a"), QStringLiteral("star.fill"), QStringLiteral("42"), QString(64, u'x')})
        EXPECT_TRUE(RichText::isIconName(name)) << name.toStdString();
    for (const QString& name : {QString(), QStringLiteral("Star"), QStringLiteral("a-b"), QStringLiteral("a_b"),
                                QStringLiteral("a b"), QStringLiteral("\u00e9"), QString(65, u'x')})
        EXPECT_FALSE(RichText::isIconName(name)) << name.toStdString();
}

TEST(RichText, ReadsEmphasisCodeAndLinks)
{
    const std::vector<Span> spans = RichText::inlineMarkdown(QStringLiteral("**b** _i_ `c`"), true, false, true);
    const std::vector<Span> expected{
        {"b", true}, {" "}, {"i", false, true}, {" "}, {"c", false, false, true},
    };
    EXPECT_EQ(spans, expected);
}

TEST(RichText, KeepsOnlySafeLinksItMayShow)
{
    struct Case {
        const char* text;
        bool links, autolink, titled;
        std::vector<Span> expected;
    };
    const Case cases[] = {
        {"[site](https://x.org)", true, false, true, {{"site", false, false, false, "https://x.org"}}},
        {"[site](https://x.org)", true, false, false, {{"site"}}},
        {"[https://x.org](https://x.org)",
         true,
         false,
         false,
         {{"https://x.org", false, false, false, "https://x.org"}}},
        {"<https://x.org>", true, false, false, {{"https://x.org", false, false, false, "https://x.org"}}},
        {"[mail](MAILTO:a@b.org)", true, false, true, {{"mail", false, false, false, "MAILTO:a@b.org"}}},
        {"[f](ftp://x.org/a)", true, false, true, {{"f"}}},
        {"[r](relative/page)", true, false, true, {{"r"}}},
        {"[j](javascript:alert(1))", true, false, true, {{"j"}}},
        {"[f](file:///etc/passwd)", true, false, true, {{"f"}}},
        {"[site](https://x.org)", false, true, true, {{"site"}}},
        {"see https://x.org", false, true, true, {{"see https://x.org"}}},
        {"see https://x.org/a. or me@x.org",
         true,
         true,
         true,
         {{"see "},
          {"https://x.org/a", false, false, false, "https://x.org/a"},
          {". or "},
          {"me@x.org", false, false, false, "mailto:me@x.org"}}},
        {"see https://x.org", true, false, true, {{"see https://x.org"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RichText::inlineMarkdown(QString::fromUtf8(c.text), c.links, c.autolink, c.titled), c.expected);
    }
}

} // namespace
} // namespace merrowby
