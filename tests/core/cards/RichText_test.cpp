/*
 * Checks how card text becomes drawable parts: icon tokens are cut out as pieces, inline markdown
 * is read into styled spans, and addresses in finished spans are turned into links. Most tests
 * walk a table and compare the whole result, so a wrong split between neighbouring pieces fails as
 * surely as a wrong link. The tests on long texts bound the work instead: one by processor time,
 * the other by how far and how long an address is followed. One table of addresses is read at run
 * time from a JSON file in the source tree.
 */
#include "core/cards/RichText.h"
#include "core/json/JSONValue.h"
#include "tests/core/TestText.h"

#include <QFile>
#include <gtest/gtest.h>

#include <ctime>

namespace merrowby {

namespace {

using RichText::Piece;
using RichText::Span;
using Pieces = std::vector<Piece>;

TEST(RichText, SplitsIconTokensFromText)
{
    // One character more than the 64 that the IconNames test accepts, so a token with this name
    // has to stay text.
    const QString longName = QString(65, u'a');
    struct Case {
        QString text;
        Pieces expected;
    };
    // A token is a name and at most one word after it: "{icon:star.fill:red}" gives the icon
    // star.fill with red. If any part fails, the whole token stays as typed, inside one plain
    // piece: "navy" is refused although "star" alone would pass, and so are an empty name, a third
    // part and a marker in capitals. An empty text gives no pieces, not one empty piece.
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
    // Processor time, which a loaded machine doesn't stretch; a search to the end for each marker
    // would take minutes of it.
    const std::clock_t started = std::clock();
    // The single closing brace at the end gives the first marker a body of 19 999 further markers,
    // which is no icon name. All 120 001 characters must come back as one plain piece.
    const QString tokens = QStringLiteral("{icon:").repeated(count) + u'}';
    EXPECT_EQ(RichText::pieces(tokens), Pieces{Piece::plain(tokens)});
    // Each unit starts something that it never finishes: an address in angle brackets, a character
    // reference, a tag. The ">" added at the end is a closer that every earlier "<" could look
    // for.
    for (const char* unit : {"<http://a ", "&#1", "a<b"}) {
        const QString text = QString::fromUtf8(unit).repeated(count) + u'>';
        const std::vector<Span> spans = RichText::inlineMarkdown(text, true, false, true);
        ASSERT_EQ(spans.size(), 1u) << unit;
        EXPECT_TRUE(spans[0].link.isEmpty()) << unit;
    }
    // The limit covers the icon text and all three markdown texts together.
    EXPECT_LT(double(std::clock() - started) / CLOCKS_PER_SEC, 3);
}

TEST(RichText, IconNames)
{
    for (const QString& name :
         {QStringLiteral("a"), QStringLiteral("star.fill"), QStringLiteral("42"), QString(64, u'x')})
        EXPECT_TRUE(RichText::isIconName(name)) << name.toStdString();
    // Letters must be small and plain: a capital, a hyphen, an underscore, a space or an accented
    // letter each spoils the name. 65 characters is the first length refused.
    for (const QString& name : {QString(), QStringLiteral("Star"), QStringLiteral("a-b"), QStringLiteral("a_b"),
                                QStringLiteral("a b"), QStringLiteral("\u00e9"), QString(65, u'x')})
        EXPECT_FALSE(RichText::isIconName(name)) << name.toStdString();
}

TEST(RichText, ReadsEmphasisCodeAndLinks)
{
    const std::vector<Span> spans = RichText::inlineMarkdown(QStringLiteral("**b** _i_ `c`"), true, false, true);
    // The fields after the text are bold, italic, code and link. Each space is a span of its own
    // because its style differs from both neighbours.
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

// The shared table of addresses (tests/peers/link-cases.json, also run through linkify-it by
// tests/peers/link-peer.mjs): each text's links as a card shows them. A link is its text, or
// its text and address when they differ.
TEST(RichText, DetectsTheAddressesOfTheSharedTable)
{
    // The macro is a string literal that the compiler joins with the path, so the test finds the
    // table from any working directory.
    QFile file(QStringLiteral(MERROWBY_SOURCE_DIR "/tests/peers/link-cases.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::optional<JSONValue> table = JSONValue::parse(file.readAll());
    ASSERT_TRUE(table && table->isArray());
    for (const JSONValue& row : *table->arrayValue()) {
        const QString text = row["text"].plainText();
        SCOPED_TRACE(text.toStdString());
        std::vector<std::pair<QString, QString>> expected;
        for (const JSONValue& link : *row["links"].arrayValue()) {
            if (link.isArray())
                expected.emplace_back(link.arrayValue()->at(0).plainText(), link.arrayValue()->at(1).plainText());
            else
                expected.emplace_back(link.plainText(), link.plainText());
        }
        std::vector<std::pair<QString, QString>> found;
        QString joined;
        for (const Span& span : RichText::detectLinks({Span{text}})) {
            joined += span.text;
            if (!span.link.isEmpty())
                found.emplace_back(span.text, span.link);
        }
        EXPECT_EQ(found, expected);
        // Detection may cut a span into several but must not lose or change a character.
        EXPECT_EQ(joined, text);
    }
}

TEST(RichText, DetectedLinksKeepTheLinksAndStylesAlreadyThere)
{
    struct Case {
        const char* name;
        std::vector<Span> spans;
        std::vector<Span> expected;
    };
    const Case cases[] = {
        {"only the address is linked",
         {{"see https://x.org now"}},
         {{"see "}, {"https://x.org", false, false, false, "https://x.org"}, {" now"}}},
        {"a scheme in capitals is linked",
         {{"HTTPS://X.ORG"}},
         {{"HTTPS://X.ORG", false, false, false, "HTTPS://X.ORG"}}},
        {"a bare mail address opens as mailto", {{"me@x.org"}}, {{"me@x.org", false, false, false, "mailto:me@x.org"}}},
        {"other schemes stay text",
         {{"ftp://x.org/a tel:+15551234 file:///etc/passwd"}},
         {{"ftp://x.org/a tel:+15551234 file:///etc/passwd"}}},
        {"an existing link keeps its own address",
         {{"https://x.org/a", false, false, false, "https://y.org"}},
         {{"https://x.org/a", false, false, false, "https://y.org"}}},
        {"an address partly over a link gets no link",
         {{"https://x.org", false, false, false, "https://y.org"}, {"/more and https://z.org"}},
         {{"https://x.org", false, false, false, "https://y.org"},
          {"/more and "},
          {"https://z.org", false, false, false, "https://z.org"}}},
        {"an address across styles keeps each style",
         {{"go "}, {"https://x.org/", true}, {"page", false, true}},
         {{"go "},
          {"https://x.org/", true, false, false, "https://x.org/page"},
          {"page", false, true, false, "https://x.org/page"}}},
        {"an empty text", {}, {}},
        {"no address", {{"plain words. and more"}}, {{"plain words. and more"}}},
        {"a bidi control ends an address",
         {{"https://x.org/a\u202Egpj.exe"}},
         {{"https://x.org/a", false, false, false, "https://x.org/a"}, {"\u202Egpj.exe"}}},
        {"a control character ends an address",
         {{"https://x.org/a\ab"}},
         {{"https://x.org/a", false, false, false, "https://x.org/a"}, {"\ab"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RichText::detectLinks(c.spans), c.expected);
    }
}

TEST(RichText, DetectsLinksInHugeTextsWithinBounds)
{
    // Long runs that look like the start of an address, and one address far in.
    const QString text = QString("(a.").repeated(60'000) + QString("x").repeated(50'000) + " https://x.org";
    // The address starts after 60 000 × 3 + 50 000 characters and a space, so 230 001 characters
    // in, and is left as text.
    const std::vector<Span> spans = RichText::detectLinks({Span{text}});
    QString joined;
    for (const Span& span : spans) {
        joined += span.text;
        EXPECT_TRUE(span.link.isEmpty()) << "beyond the searched length";
    }
    // The part that is not searched must still be returned.
    EXPECT_EQ(joined, text);
    // An address too long to link whole gets no link, nor does an address written inside it.
    const QString near = QString("x").repeated(1'000) + " https://x.org/" + QString("a").repeated(5'000)
                         + "?next=https://y.org then https://z.org";
    const std::vector<Span> capped = RichText::detectLinks({Span{near}});
    ASSERT_EQ(capped.size(), 2u);
    EXPECT_TRUE(capped[0].link.isEmpty());
    EXPECT_EQ(capped[1].link, "https://z.org");
}

} // namespace
} // namespace merrowby
