/*
 * Draws markdown parts from short JSON strings and checks the element tree that results: its
 * texts, fonts, colours, links and line limits. Most tests hand a part to Drawn together with
 * makeMarkdown, optional scope roots for the bindings and an optional function that changes the
 * card context, then search the tree under drawn.inspector. The heading and spinner tests build
 * their view directly and put it in an Inspector, since no JSON part is involved.
 */
#include "core/cards/CardEnvironment_p.h"
#include "core/cards/Design.h"
#include "core/cards/MarkdownBlocksView.h"
#include "core/cards/MarkdownPart_p.h"
#include "core/cards/Spinner.h"
#include "tests/core/cards/PartDrawing.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using PartDrawing::Drawn;
using PartDrawing::lookOf;
using namespace view;

// The MarkdownPart lives only for this expression, so the view it returns has to stand on its own.
View makeMarkdown(const JSONObject& part, const CardContext& context)
{
    return MarkdownPart{part, context}.body();
}

// "doc" is the same markdown that the links test also writes out literally, so its two drawings
// differ only in where the text comes from.
JSONObject roots()
{
    return {{QStringLiteral("doc"), "[site](https://x.org) or [https://x.org](https://x.org)"},
            {QStringLiteral("nothing"), JSONValue()}};
}

void detectLinks(CardContext& c)
{
    c.detectsLinks = true;
}

// The pointers lead into the tree of `root`, so the Drawn or Inspector that holds it must outlive
// the result.
std::vector<const Element*> all(const Element& root, Kind kind)
{
    return findAll(root, [kind](const Element& e) { return e.kind() == kind; });
}

// The links of the first text whose plain text is `plain`.
QStringList linksOf(const Drawn& drawn, const QString& plain)
{
    // A text that is not found gives an empty list, just as a text without links does.
    QStringList out;
    if (const Element* e = PartDrawing::findText(drawn.inspector.root(), plain))
        for (const TextRun& r : e->as<Text>()->runs)
            if (!r.link.isEmpty())
                out << r.link;
    return out;
}

TEST(MarkdownPartTest, EmptyDocumentsShowTheEmptyLine)
{
    struct Case {
        const char* part;
        QString shown;
        bool emptyLine; // drawn small and secondary, not through the blocks
    };
    // Only a markdown string written in the part and blank after JSON unescaping takes the empty
    // line. A missing key, a binding to nothing and one that does not parse also show the dash,
    // but as ordinary text. An "empty" that is not a string, such as 3, falls back to the dash.
    const Case cases[] = {
        {R"({"markdown": ""})", "—", true},
        {R"({"markdown": " \n \t"})", "—", true},
        {R"({"markdown": "", "empty": "Nothing yet"})", "Nothing yet", true},
        {R"({"markdown": "", "empty": 3})", "—", true},
        {R"({"markdown": "$nothing"})", "—", false},
        {R"({"markdown": "$nothing."})", "—", false}, // does not parse
        {R"({})", "—", false},
        {R"({"markdown": 42})", "42", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        Drawn drawn(c.part, makeMarkdown, roots());
        ASSERT_EQ(drawn.texts(), QStringList{c.shown});
        const PartDrawing::TextLook look = lookOf(drawn.inspector.root(), c.shown);
        // Each look is compared with the flag, not just expected to hold, so ordinary text must
        // also differ from the empty line in size, colour and selection.
        EXPECT_EQ(look.font.size == MarkdownPart::emptySize, c.emptyLine);
        EXPECT_EQ(look.color == Color::secondary().resolve(ColorScheme::Light), c.emptyLine);
        EXPECT_EQ(look.selectable, !c.emptyLine);
    }
}

TEST(MarkdownPartTest, LinksFromBindingsShowOnlyTheirOwnAddress)
{
    const QString shown = QStringLiteral("site or https://x.org");
    Drawn literal(R"md({"markdown": "[site](https://x.org) or [https://x.org](https://x.org)"})md", makeMarkdown,
                  roots(), detectLinks);
    // Both written links survive, the one labelled "site" and the one labelled with its address,
    // hence the same address twice.
    EXPECT_EQ(linksOf(literal, shown), QStringList({"https://x.org", "https://x.org"}));
    Drawn bound(R"({"markdown": "$doc"})", makeMarkdown, roots(), detectLinks);
    // From a binding, "site" loses its link because the label hides where it leads; the second
    // link shows its own address and stays.
    EXPECT_EQ(linksOf(bound, shown), QStringList({"https://x.org"}));
    Drawn dead(R"({"markdown": "$doc"})", makeMarkdown, roots());
    // Without detectsLinks the same words are drawn, but no run carries a link.
    EXPECT_EQ(linksOf(dead, shown), QStringList());

    // Activating a link hands it to the host once.
    const Element* text = PartDrawing::findText(literal.inspector.root(), shown);
    ASSERT_TRUE(text && text->as<Text>()->onLink);
    text->as<Text>()->onLink(QStringLiteral("https://x.org"));
    EXPECT_EQ(literal.calls->opened, QList<QUrl>({QUrl(QStringLiteral("https://x.org"))}));
}

TEST(MarkdownPartTest, LinesLimitBlocksAndTheirLines)
{
    // "lines" works twice: 2 keeps the first two of five blocks and also becomes the line limit of
    // each kept text.
    const char* five = R"({"markdown": "one\n\ntwo\n\nthree\n\nfour\n\nfive", "lines": 2})";
    Drawn limited(five, makeMarkdown);
    EXPECT_EQ(limited.texts(), QStringList({"one", "two"}));
    EXPECT_EQ(lookOf(limited.inspector.root(), QStringLiteral("two")).lineLimit, 2);
    // The string "2" is not taken as a number, so all five blocks stay and no line limit is set.
    Drawn asText(R"({"markdown": "one\n\ntwo\n\nthree\n\nfour\n\nfive", "lines": "2"})", makeMarkdown);
    EXPECT_EQ(asText.texts().size(), 5);
    EXPECT_EQ(lookOf(asText.inspector.root(), QStringLiteral("five")).lineLimit, std::nullopt);
    Drawn zero(R"({"markdown": "one\n\ntwo", "lines": 0})", makeMarkdown);
    EXPECT_EQ(zero.texts(), QStringList({"one"})) << "a limit below one keeps one block";
    Drawn negative(R"({"markdown": "one\n\ntwo", "lines": -3})", makeMarkdown);
    EXPECT_EQ(negative.texts(), QStringList({"one"}));
    // Only the block count is raised to one; the text still receives the -3 as written.
    EXPECT_EQ(lookOf(negative.inspector.root(), QStringLiteral("one")).lineLimit, -3);
    Drawn huge(R"({"markdown": "one\n\ntwo", "lines": 1e12})", makeMarkdown);
    EXPECT_EQ(huge.texts(), QStringList({"one", "two"})) << "a limit beyond int keeps every block";

    // Text that could be selected elsewhere loses that inside a widget.
    Drawn widget(R"({"markdown": "one"})", makeMarkdown, {}, [](CardContext& c) { c.inWidget = true; });
    EXPECT_FALSE(lookOf(widget.inspector.root(), QStringLiteral("one")).selectable);
}

TEST(MarkdownPartTest, DrawsEveryKindOfBlock)
{
    // No blank lines separate the blocks, so each kind has to end the one before it by its own
    // first characters. The \n sequences are JSON escapes, since the C++ string is raw.
    const char* doc =
        R"({"markdown": "# One\n### Three\n- bullet\n7. seventh\n- [x] done\n- [ ] todo\n> said\n```sh\nls -la\n```\n| a | b |\n|---|---|\n| 1 | 2 |\n---\nend"})";
    Drawn drawn(doc, makeMarkdown);
    EXPECT_EQ(drawn.texts(), QStringList({"One", "Three", "\u2022", "bullet", "7.", "seventh", "done", "todo", "said",
                                          "ls -la", "a", "b", "1", "2", "end"}));
    const Element& root = drawn.inspector.root();
    EXPECT_EQ(lookOf(root, "One").font.size, Design::scaled(TextStyle::Title3).size);
    EXPECT_EQ(lookOf(root, "One").weight, Weight::semibold);
    EXPECT_EQ(lookOf(root, "Three").weight, Weight::semibold);
    EXPECT_EQ(lookOf(root, "Three").font.size, Design::scaled(TextStyle::Body).size) << "deep headings, full reading";
    EXPECT_EQ(lookOf(root, "a").weight, Weight::semibold);
    EXPECT_TRUE(lookOf(root, "ls -la").font.monospaced);
    EXPECT_EQ(lookOf(root, "said").color, Color::secondary().resolve(ColorScheme::Light));
    EXPECT_EQ(lookOf(root, "done").color, Color::secondary().resolve(ColorScheme::Light));
    EXPECT_TRUE(PartDrawing::findText(root, "done")->as<Text>()->runs.front().strikethrough);
    EXPECT_FALSE(PartDrawing::findText(root, "todo")->as<Text>()->runs.front().strikethrough);
    EXPECT_TRUE(drawn.inspector.buttons().empty()) << "a task's mark takes no clicks";
    EXPECT_EQ(drawn.inspector.symbols(), QStringList{"checkmark"}) << "only the done task is ticked";
    EXPECT_EQ(all(root, Kind::Divider).size(), 2u); // under the table's header, and the rule
    // Code and tables scroll sideways instead of wrapping.
    const auto scrolls = all(root, Kind::Scroll);
    // One scroll belongs to the fenced code and one to the table.
    ASSERT_EQ(scrolls.size(), 2u);
    for (const Element* s : scrolls)
        EXPECT_TRUE(s->as<Scroll>()->horizontal && !s->as<Scroll>()->vertical);
}

TEST(MarkdownBlocksViewTest, HeadingsOfTheCommonReading)
{
    // Only the text is set, so the other fields keep their defaults. The same "### Three" gets the
    // Body size when drawn through MarkdownPart and the Headline size here.
    MarkdownBlocksView common{.text = QStringLiteral("### Three")};
    Inspector ins(common.body());
    EXPECT_EQ(lookOf(ins.root(), "Three").font.size, Design::scaled(TextStyle::Headline).size);
}

TEST(SpinnerTest, LineWidthAndMotion)
{
    // Sides 20 and 40 give 0.15 of the side, 3 and 6. At that ratio 8 would give 1.2, but 1.5 is
    // expected, so small spinners keep a thicker line.
    for (auto [side, width] : {std::pair{8.0, 1.5}, std::pair{20.0, 3.0}, std::pair{40.0, 6.0}})
        EXPECT_DOUBLE_EQ((Spinner{side}).lineWidth(), width) << side;

    Environment still;
    still.custom.insert(CardEnvironment::reduceMotion, true);
    for (bool reduce : {false, true}) {
        Inspector ins(spinnerView(20), reduce ? still : Environment{});
        const auto found = findAll(ins.root(), [](const Element& e) { return e.as<Spinner>() != nullptr; });
        ASSERT_EQ(found.size(), 1u);
        // Reduced motion must stop the turning without removing the spinner, so one is found in
        // both rounds.
        EXPECT_EQ(found[0]->as<Spinner>()->turning, !reduce);
        EXPECT_EQ(found[0]->as<Spinner>()->size, 20);
    }
    const View plain = text("x");
    EXPECT_EQ(selectableText(plain, false).shared(), plain.shared()) << "off leaves the view as it was";
}

// Fenced code is coloured by its fence's language, and plain without one.
TEST(MarkdownPartTest, FencedCodeIsColouredByItsLanguage)
{
    const JSONObject doc{{QStringLiteral("doc"), QStringLiteral("```json\n{\"a\": 1}\n```\n\n```\nplain 1\n```")}};
    const Drawn drawn(R"({"markdown": "$doc"})", makeMarkdown, doc);
    const Element* json = PartDrawing::findText(drawn.inspector.root(), QStringLiteral("{\"a\": 1}"));
    ASSERT_TRUE(json);
    std::vector<std::optional<Color>> colours;
    for (const TextRun& r : json->as<Text>()->runs)
        colours.push_back(r.color);
    // The five runs are the brace, the key "a" in teal, the colon with its space, the number 1 in
    // blue and the closing brace. Punctuation has no colour of its own.
    EXPECT_EQ(colours, (std::vector<std::optional<Color>>{std::nullopt, Color::hue(Hue::Teal), std::nullopt,
                                                          Color::hue(Hue::Blue), std::nullopt}));
    const Element* plain = PartDrawing::findText(drawn.inspector.root(), QStringLiteral("plain 1"));
    ASSERT_TRUE(plain);
    // Without a language the code is not split up: one run holds the whole line.
    ASSERT_EQ(plain->as<Text>()->runs.size(), 1u);
    EXPECT_EQ(plain->as<Text>()->runs[0].color, std::nullopt);
}

} // namespace
} // namespace merrowby
