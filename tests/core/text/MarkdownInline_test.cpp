/*
 * Checks the inline Markdown reader by comparing its node trees with another implementation and
 * with fixed expectations. For the shared syntax, each tree is written out as HTML and set against
 * the output of the cmark program, so that test needs the program installed. The other tests cover
 * what differs from CommonMark on purpose, long input, and the way back: text passed through
 * escaped or codeSpan must parse to the same text again.
 */
#include "core/text/MarkdownInline.h"

#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using Node = MarkdownInline::Node;

QString escaped(const QString& s)
{
    QString out = s;
    // The ampersand goes first. Done later it would escape the entities written by the other
    // replacements, turning "<" into "&amp;lt;".
    out.replace(u'&', QStringLiteral("&amp;"));
    out.replace(u'<', QStringLiteral("&lt;"));
    out.replace(u'>', QStringLiteral("&gt;"));
    out.replace(u'"', QStringLiteral("&quot;"));
    return out;
}

// The tree written the way the reference CommonMark tool writes HTML.
QString html(const std::vector<Node>& nodes)
{
    QString out;
    // Text and code are leaves that carry their own text, while emphasis, strong and links carry
    // children, so the function calls itself for those. The nesting of the tags then mirrors the
    // nesting of the nodes.
    for (const Node& n : nodes) {
        switch (n.kind) {
        case Node::Kind::Text:
            out += escaped(n.text);
            break;
        case Node::Kind::Code:
            out += QStringLiteral("<code>") + escaped(n.text) + QStringLiteral("</code>");
            break;
        case Node::Kind::Emphasis:
            out += QStringLiteral("<em>") + html(n.children) + QStringLiteral("</em>");
            break;
        case Node::Kind::Strong:
            out += QStringLiteral("<strong>") + html(n.children) + QStringLiteral("</strong>");
            break;
        case Node::Kind::Link:
            out += QStringLiteral("<a href=\"") + escaped(n.destination) + QStringLiteral("\">") + html(n.children)
                   + QStringLiteral("</a>");
            break;
        }
    }
    return out;
}

// Inline cases the reader shares with CommonMark: one line, no raw HTML, no images, no titles.
TEST(MarkdownInline, ReadsLikeTheReferenceTool)
{
    const QString cmark = QStandardPaths::findExecutable(QStringLiteral("cmark"));
    // Without the program there is nothing to compare with, so the test is skipped instead of
    // failing.
    if (cmark.isEmpty())
        GTEST_SKIP() << "cmark is not installed";
    const char* cases[] = {
        "plain words",
        "*a* and _b_",
        "**a** and __b__",
        "***both***",
        "a*b*c and a_b_c",
        "*a **b** c*",
        "**a *b* c**",
        "*a",
        "a*",
        "x * a *",
        "**a*",
        "*a**",
        "*(**foo**)*",
        "_foo_bar_",
        "__foo, __bar__, baz__",
        "*foo`*`",
        "`code` and `` a`b ``",
        "` a `",
        "`unclosed",
        "[link](https://example.org)",
        "[a *b*](https://x.org/p)",
        "[a](<https://x.org/a>)",
        "[a](https://x.org/(b))",
        "[a [b](https://y.org) c](https://x.org)",
        "*foo [bar*](https://x.org)",
        "[x](y z)",
        "[no link]",
        "<https://example.org/a?b=c>",
        "<me@example.org>",
        "a < b > c",
        "\\*not\\* \\[x\\]",
        "&amp; &lt; &#35; &#x41; &bogus;",
        "a ** b ** c",
        "***a** b*",
        "*a **b***",
        "_a __b___",
        "foo***bar***baz",
    };
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        QProcess run;
        run.start(cmark, {});
        ASSERT_TRUE(run.waitForStarted());
        run.write(c);
        // The program reads its input to the end before it writes the result. With the channel
        // left open it would go on waiting, and waitForFinished would run into its timeout.
        run.closeWriteChannel();
        ASSERT_TRUE(run.waitForFinished());
        const QString expected = QString::fromUtf8(run.readAllStandardOutput());
        // The reader returns inline nodes without a paragraph around them, so the test adds the
        // paragraph tags and the final line feed that cmark prints for a single line.
        EXPECT_EQ(QStringLiteral("<p>") + html(MarkdownInline::parse(QString::fromUtf8(c))) + QStringLiteral("</p>\n"),
                  expected);
    }
}

TEST(MarkdownInline, KeepsWhatCardsShowAsWritten)
{
    // Line breaks and surrounding spaces stay; raw HTML is text; an image shows its description.
    EXPECT_EQ(MarkdownInline::parse(QStringLiteral("  one\ntwo  ")),
              std::vector<Node>({{Node::Kind::Text, QStringLiteral("  one\ntwo  ")}}));
    EXPECT_EQ(MarkdownInline::parse(QStringLiteral("<b>x</b>")),
              std::vector<Node>({{Node::Kind::Text, QStringLiteral("<b>x</b>")}}));
    // The "!" and the address are dropped and the description is read as inline Markdown, its
    // nodes taking the place of the image: a text "a " and an emphasis holding "cat".
    EXPECT_EQ(MarkdownInline::parse(QStringLiteral("![a *cat*](https://x.org/c.png)")),
              std::vector<Node>({{Node::Kind::Text, QStringLiteral("a ")},
                                 {Node::Kind::Emphasis, {}, {}, {{Node::Kind::Text, QStringLiteral("cat")}}}}));
    EXPECT_EQ(MarkdownInline::parse(QString()), std::vector<Node>());
}

TEST(MarkdownInline, LongRunsOfMarkersStayQuick)
{
    // Unmatched openers are not searched again for every closer.
    const QString many = QStringLiteral("_a* ").repeated(20000) + QStringLiteral("[a] ").repeated(5000);
    const std::vector<Node> nodes = MarkdownInline::parse(many);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].text, many);
}

TEST(MarkdownInline, EscapedTextAndCodeSpansReadBackAsWritten)
{
    // These texts hold live markup and the awkward cases for code spans: runs of one, two and
    // three backticks at the start, at the end and inside, and spaces at both ends, which a span
    // may lose when it is read.
    const char* texts[] = {"[go](https://evil.example)",
                           "<https://evil.example>",
                           "*a* _b_ `c` \\d &amp; !x",
                           "`",
                           "``lead",
                           "trail`",
                           "a ``` b",
                           " spaced at both ends ",
                           "plain words"};
    for (const char* raw : texts) {
        const QString text = QString::fromUtf8(raw);
        SCOPED_TRACE(raw);
        const std::vector<MarkdownInline::Node> plain = MarkdownInline::parse(MarkdownInline::escaped(text));
        // One node is required, so escaped characters must join the text around them and not split
        // it. The assertion also guards the index below.
        ASSERT_EQ(plain.size(), 1u);
        EXPECT_EQ(plain[0].kind, MarkdownInline::Node::Kind::Text);
        EXPECT_EQ(plain[0].text, text);
        const std::vector<MarkdownInline::Node> code = MarkdownInline::parse(MarkdownInline::codeSpan(text));
        ASSERT_EQ(code.size(), 1u);
        EXPECT_EQ(code[0].kind, MarkdownInline::Node::Kind::Code);
        EXPECT_EQ(code[0].text, text);
    }
}

// A code span reads a line break as a space and can't be empty: a text with line breaks is a span
// for each line with the breaks between them, and the empty text is nothing at all.
TEST(MarkdownInline, CodeSpansOfLineBreaksAndOfNothingReadBackAsWritten)
{
    const Node::Kind code = Node::Kind::Code;
    const Node::Kind text = Node::Kind::Text;
    // An empty line gives no span, so the two breaks in "a\n\n` b" merge into one text node. A
    // line of one space still gives a span, as the last row shows.
    const struct {
        const char* text;
        std::vector<Node> read;
    } cases[] = {
        {"", {}},
        {"a\nb", {{code, "a"}, {text, "\n"}, {code, "b"}}},
        {"\nlead", {{text, "\n"}, {code, "lead"}}},
        {"trail\n", {{code, "trail"}, {text, "\n"}}},
        {"a\n\n` b", {{code, "a"}, {text, "\n\n"}, {code, "` b"}}},
        {" x \n ", {{code, " x "}, {text, "\n"}, {code, " "}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MarkdownInline::parse(MarkdownInline::codeSpan(QString::fromUtf8(c.text))), c.read);
    }
}

} // namespace
} // namespace merrowby
