/*
 * Checks how a code box is coloured, marked, sized and copied. The first tests call the static
 * colouring and marking steps on plain strings and compare the runs they return, while the sizing
 * test reads the computed shape without drawing anything. The later ones draw the whole part,
 * press its buttons and look at the text, the runs and what reached a recording clipboard.
 * References such as $env or $forty resolve against the roots each test passes in, and the list of
 * copies is shared between the test body and the environment handed to the part.
 */
#include "core/cards/CardEnvironment.h"
#include "core/cards/CodePart_p.h"
#include "tests/core/TestText.h"
#include "tests/core/cards/PartDrawing.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using PartDrawing::Drawn;
using namespace view;

// Passed to Drawn as the builder, so a test gives only JSON and roots and this turns them into the
// part's view.
View makeCode(const JSONObject& part, const CardContext& context)
{
    return CodePart{part, context}.body();
}

// Reads the shape straight from the part, with no inspector in between. The text must parse to a
// JSON object, because the result of objectValue() is dereferenced at once.
CodePart::Shape shapeOf(const char* part, JSONObject roots = {}, bool inWidget = false)
{
    CardContext context =
        CardTesting::context(std::make_shared<CardTesting::Calls>(), CardTesting::scopeWith(std::move(roots)));
    context.inWidget = inWidget;
    const JSONValue value = TestJson::json(part);
    return CodePart{*value.objectValue(), context}.shape();
}

// Runs as "text" or "text:colour" entries, the colour a hue's name, "+bold" when bold.
QStringList describe(const std::vector<TextRun>& runs)
{
    // A run's colour is found by comparing it with each hue here. A colour outside this table adds
    // no suffix and would read like an uncoloured run, so a test that expects another hue needs it
    // listed first.
    const std::vector<std::pair<Hue, const char*>> names{
        {Hue::Pink, "pink"}, {Hue::Green, "green"}, {Hue::Blue, "blue"},     {Hue::Orange, "orange"},
        {Hue::Gray, "gray"}, {Hue::Teal, "teal"},   {Hue::Indigo, "indigo"}, {Hue::Red, "red"}};
    QStringList out;
    for (const TextRun& r : runs) {
        QString entry = r.text;
        if (r.color) {
            for (const auto& [hue, name] : names) {
                if (*r.color == Color::hue(hue))
                    entry += u':' + QString::fromLatin1(name);
            }
        }
        if (r.weight == Weight::bold)
            entry += QStringLiteral("+bold");
        out.append(entry);
    }
    return out;
}

TEST(CodePartTest, HighlightingColoursEachKind)
{
    struct Case {
        const char* text;
        std::optional<QString> lang;
        bool masking;
        QStringList runs;
    };
    // Masking replaces each character of an env value, quotes included, but keeps line breaks: the
    // five characters of "x\ny" with its quotes become two bullets, the break and two bullets. The
    // key, the equals sign and the comment stay readable. A language without rules, like ruby
    // here, gives the same single uncoloured run as no language at all.
    const Case cases[] = {
        {R"({"a": 1, "b": null} // c)",
         QStringLiteral("json"),
         false,
         {"{", "\"a\":teal", ": ", "1:blue", ", ", "\"b\":teal", ": ", "null:orange", "} ", "// c:gray"}},
        {"# Title\n`x`", QStringLiteral("md"), false, {"# Title:blue+bold", "\n", "`x`:green"}},
        {"<a href=\"x\">", QStringLiteral("xml"), false, {"<a:pink", " ", "href:teal", "=", "\"x\":green", ">:pink"}},
        {"echo $X", QStringLiteral("sh"), false, {"echo:pink", " ", "$X:indigo"}},
        {"export K=ab # c\nL=\"x\ny\"",
         QStringLiteral("env"),
         true,
         {"export:pink", " ", "K:teal", "=", "••:green", " ", "# c:gray", "\n", "L:teal", "=", "••\n••:green"}},
        {"K=ab", QStringLiteral("env"), false, {"K:teal", "=", "ab:green"}},
        // An empty value colours nothing and leaves no empty run.
        {"K= #x", QStringLiteral("env"), false, {"K:teal", "= ", "#x:gray"}},
        {"select 1", QStringLiteral("ruby"), false, {"select 1"}},
        {"select 1", std::nullopt, false, {"select 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(describe(CodePart::highlighted(QString::fromUtf8(c.text), c.lang, c.masking)), c.runs);
    }
    // Plain text carries no attributes at all.
    const std::vector<TextRun> plain = CodePart::highlighted(QStringLiteral("x"), std::nullopt, false);
    // describe() leaves out attributes it has no word for, so this compares the run itself with a
    // bare one.
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0], run(QStringLiteral("x")));
}

TEST(CodePartTest, DiffColoursLinesByTheirStart)
{
    // The file headers "---" and "+++" start like removed and added lines, yet stay uncoloured.
    // Each run is one line with its break, and a CRLF comes out as a single line feed.
    EXPECT_EQ(describe(CodePart::diffColoured(QStringLiteral("--- a\r\n+++ b\r\n-old\n+new\n same"), true)),
              (QStringList{"--- a\n", "+++ b\n", "-old\n:red", "+new\n:green", " same"}));
    // A final break leaves a last, empty line with no line feed after it.
    EXPECT_EQ(describe(CodePart::diffColoured(QStringLiteral("+a\u2028-b\n"), true)),
              (QStringList{"+a\n:green", "-b\n:red"}));
    // With the flag off the same kind of line keeps its text and gets no colour.
    EXPECT_EQ(describe(CodePart::diffColoured(QStringLiteral("+a\n"), false)), QStringList{"+a\n"});
}

TEST(CodePartTest, MarksHighlightRangesTheCurrentOneStronger)
{
    // "é" as e and a combining mark is one character.
    const std::vector<TextRun> runs{run(QString::fromUtf8("ae\u0301")), [] {
                                        // The second run has a colour of its own, to show that
                                        // marking adds a background without losing what the run
                                        // already carries.
                                        TextRun r = run(QStringLiteral("cde"));
                                        r.color = Color::hue(Hue::Pink);
                                        return r;
                                    }()};
    // Writes the background as @weak or @strong and a foreground colour as :coloured. A run with
    // neither is its bare text, so an unmarked stretch can't pass for a marked one.
    const auto backgrounds = [](const std::vector<TextRun>& out) {
        QStringList list;
        for (const TextRun& r : out) {
            QString entry = r.text;
            if (r.background == Color::accent().opacity(CodePart::markOpacity))
                entry += QStringLiteral("@weak");
            else if (r.background == Color::accent().opacity(CodePart::currentMarkOpacity))
                entry += QStringLiteral("@strong");
            if (r.color)
                entry += QStringLiteral(":coloured");
            list.append(entry);
        }
        return list;
    };
    // Offsets count characters across both runs: a is 0, é is 1 and c, d, e are 2 to 4, with the
    // end exclusive. The first range covers a, é and c, the second c, d and e, so c lies in both.
    const JSONValue overlapping = TestJson::json(R"([{"start":0,"end":3},{"start":2,"end":5,"text":"x"}])");
    // Mark 1 is the current one, and it wins on the shared c: all of "cde" is strong and only "aé"
    // stays weak.
    EXPECT_EQ(backgrounds(CodePart::marked(runs, *overlapping.arrayValue(), 1)),
              (QStringList{QString::fromUtf8("ae\u0301@weak"), "cde@strong:coloured"}));
    // Without a current mark the overlap on c is no stronger than the rest, so "cde" remains one
    // weak run.
    EXPECT_EQ(backgrounds(CodePart::marked(runs, *overlapping.arrayValue(), std::nullopt)),
              (QStringList{QString::fromUtf8("ae\u0301@weak"), "cde@weak:coloured"}));

    // Skipped: past the end, a text, a fraction, a missing key, empty and reversed ranges.
    const JSONValue bad = TestJson::json(R"([{"start":4,"end":6},{"start":"0","end":1},{"start":0.5,"end":1},
        {"end":1},{"start":1,"end":1},{"start":2,"end":1},7,{"start":4,"end":5}])");
    // The current index counts entries as they stand in the list, skipped ones too. The one valid
    // range, 4 to 5, is entry 7, and it comes out strong; counting just the valid ones would make
    // it entry 0 and leave it weak.
    EXPECT_EQ(backgrounds(CodePart::marked(runs, *bad.arrayValue(), 7)),
              (QStringList{QString::fromUtf8("ae\u0301"), "cd:coloured", "e@strong:coloured"}));

    // Only the first thousand marks are drawn.
    JSONArray many(CodePart::maxMarks, TestJson::json(R"({"start":0,"end":1})"));
    // This mark sits right after the last one allowed. Were it drawn, the e would split off from
    // "cde" with a weak background.
    many.push_back(TestJson::json(R"({"start":4,"end":5})"));
    EXPECT_EQ(backgrounds(CodePart::marked(runs, many, std::nullopt)),
              (QStringList{"a@weak", QString::fromUtf8("e\u0301"), "cde:coloured"}));
}

TEST(CodePartTest, BoxHeightAndCopyButtonsFollowTheLines)
{
    QStringList forty;
    for (int i = 1; i <= 40; ++i)
        forty.append(QStringLiteral("line %1").arg(i));
    QStringList thirty = forty.mid(0, 30);
    // Roots for the sizing cases. "two" ends in a break, which adds no third line, and "long" is a
    // single line that has to wrap.
    const JSONObject roots{{QStringLiteral("forty"), forty.join(u'\n')},
                           {QStringLiteral("thirty"), thirty.join(u'\n')},
                           {QStringLiteral("long"), QStringLiteral("x").repeated(250)},
                           {QStringLiteral("two"), QStringLiteral("a\r\nb\r\n")},
                           {QStringLiteral("three"), QStringLiteral("a\nb\nc")}};
    struct Case {
        const char* part;
        qsizetype total;
        double height;
        bool icon;
        std::optional<QString> copyAll;
    };
    // Height is 16 for each visible row plus 16 of padding: 5 rows give 96, 40 give 656. Asking
    // for 50 rows of a 40-line text doesn't stretch the box. With wrapping and no "lines", thirty
    // lines stop at 12 rows (208), and the 250 letters of one line count as 5 rows (96) until
    // "lines" cuts them to 3 (64). A "lines" or "copy" given as text is ignored, and a missing,
    // broken or empty code still takes one row (32).
    const Case cases[] = {
        {R"({"code":"$forty","lines":5})", 40, 96, false, QStringLiteral("Copy all 40 lines")},
        {R"({"code":"$forty","lines":50})", 40, 656, true, std::nullopt},
        {R"({"code":"$forty","lines":40})", 40, 656, true, std::nullopt},
        {R"({"code":"$two"})", 2, 48, true, std::nullopt},
        {R"({"code":"$thirty","wrap":true})", 30, 208, true, std::nullopt},
        {R"({"code":"$long","wrap":true})", 1, 96, true, std::nullopt},
        {R"({"code":"$long","wrap":true,"lines":3})", 1, 64, true, std::nullopt},
        {R"({"code":"$three","lines":0})", 3, 16, false, QStringLiteral("Copy all 3 lines")},
        // A negative count of lines is none: the box keeps its padding, never a negative height.
        {R"({"code":"$three","lines":-3})", 3, 16, false, QStringLiteral("Copy all 3 lines")},
        {R"({"code":"$three","lines":"2"})", 3, 64, true, std::nullopt},
        {R"({"code":"$three","copy":false})", 3, 64, false, std::nullopt},
        {R"({"code":"$three","copy":"false"})", 3, 64, true, std::nullopt},
        {R"({"code":"$missing"})", 1, 32, true, std::nullopt},
        {R"({"code":"$("})", 1, 32, true, std::nullopt},
        {R"({"code":""})", 1, 32, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        const CodePart::Shape shape = shapeOf(c.part, roots);
        // The total counts lines of the text, not the rows shown: the wrapped 250 letters are one
        // line although the box is five rows high.
        EXPECT_EQ(shape.total, c.total);
        EXPECT_EQ(shape.boxHeight, c.height);
        // The icon and the copy-all button don't appear together. The button takes over when
        // "lines" hides part of the text, and "copy": false removes both.
        EXPECT_EQ(shape.copyIcon, c.icon);
        EXPECT_EQ(shape.copyAll, c.copyAll);
    }
    // The one line counted for a missing value is the dash that is shown in its place.
    EXPECT_EQ(shapeOf(R"({"code":"$missing"})", roots).text, QStringLiteral("—"));
    // Outside a widget this same part offers "Copy all 40 lines".
    const CodePart::Shape widget = shapeOf(R"({"code":"$forty","lines":5})", roots, true);
    EXPECT_FALSE(widget.copyIcon);
    EXPECT_EQ(widget.copyAll, std::nullopt);
}

// The environment with a clipboard that records each copy.
Environment recordingCopies(std::shared_ptr<std::vector<std::pair<QString, bool>>> copies)
{
    // The callback holds its own share of the list, so copies can still be recorded for as long as
    // the environment is in use. The flag stored beside the text tells whether it was handed over
    // as a secret.
    Environment env;
    env.custom.insert(CardEnvironment::copyText, CardEnvironment::CopyText([copies](const QString& text, bool secret) {
                          copies->emplace_back(text, secret);
                      }));
    return env;
}

TEST(CodePartTest, MaskedValuesShowOnlyWhenRevealedAndCopyInTheClear)
{
    // The language comes from a reference and in capitals, and is still taken as env.
    const QString secrets = QStringLiteral("API_KEY=abc123\nexport TOKEN=\"x y\"\n");
    const JSONObject roots{{QStringLiteral("env"), secrets}, {QStringLiteral("lang"), QStringLiteral("ENV")}};
    auto copies = std::make_shared<std::vector<std::pair<QString, bool>>>();
    Drawn drawn(R"({"code":"$env","lang":"$lang","mask":true})", makeCode, roots, {}, recordingCopies(copies));
    // Bullets match the value's length: six for abc123, five for "x y" with its quotes and space.
    // The final line break isn't drawn.
    const QString hidden = QString::fromUtf8("API_KEY=••••••\nexport TOKEN=•••••");
    EXPECT_EQ(drawn.texts(), QStringList{hidden});
    EXPECT_FALSE(drawn.inspector.button(QStringLiteral("Hide values")));
    ASSERT_TRUE(drawn.inspector.press(QStringLiteral("Copy")));
    ASSERT_EQ(copies->size(), 1u);
    // The copy is the source itself, unmasked and with the final break that the drawing leaves
    // out, and it is flagged as secret.
    EXPECT_EQ(copies->back(), std::make_pair(secrets, true));

    // Pressing swaps the button for "Hide values" and redraws the text, so the later press looks
    // for the new label.
    ASSERT_TRUE(drawn.inspector.press(QStringLiteral("Show values")));
    EXPECT_EQ(drawn.texts(), QStringList{QStringLiteral("API_KEY=abc123\nexport TOKEN=\"x y\"")});
    EXPECT_EQ(drawn.inspector.symbols(), (QStringList{"eye.slash", "doc.on.doc"}));
    ASSERT_TRUE(drawn.inspector.press(QStringLiteral("Hide values")));
    EXPECT_EQ(drawn.texts(), QStringList{hidden});

    // In a widget values stay hidden and nothing can be pressed.
    Drawn widget(R"({"code":"$env","lang":"env","mask":true})", makeCode, roots,
                 [](CardContext& c) { c.inWidget = true; }, recordingCopies(copies));
    // The widget starts hidden as the card does, but has no button to reveal or copy with.
    EXPECT_EQ(widget.texts(), QStringList{hidden});
    EXPECT_TRUE(widget.inspector.buttons().empty());

    // Masking needs env: JSON is coloured, never masked, and its copy is no secret.
    const JSONObject json{{QStringLiteral("doc"), QStringLiteral("{\"k\": \"v\"}")}};
    // "mask" is set here as well, so it is the language alone that makes the difference.
    Drawn coloured(R"({"code":"$doc","lang":"json","mask":true})", makeCode, json, {}, recordingCopies(copies));
    EXPECT_EQ(coloured.texts(), QStringList{"{\"k\": \"v\"}"});
    EXPECT_FALSE(coloured.inspector.button(QStringLiteral("Show values")));
    ASSERT_TRUE(coloured.inspector.press(QStringLiteral("Copy")));
    EXPECT_EQ(copies->back(), std::make_pair(QStringLiteral("{\"k\": \"v\"}"), false));
}

// Returns the first text in the drawn tree, or null when there is none, so callers assert it
// before use. The pointer leads into the tree held by drawn and must not be kept past it or past a
// redraw.
const Text* codeText(const Drawn& drawn)
{
    const auto found = findAll(drawn.inspector.root(), [](const Element& e) { return e.as<Text>() != nullptr; });
    return found.empty() ? nullptr : found.front()->as<Text>();
}

TEST(CodePartTest, DiffMaskAndMarksChooseTheColouring)
{
    const JSONObject roots{{QStringLiteral("diff"), QStringLiteral("-\"a\"\n+1\n")},
                           {QStringLiteral("env"), QStringLiteral("K=v")},
                           {QStringLiteral("at"), 1},
                           {QStringLiteral("found"), TestJson::json(R"([{"start":0,"end":1},{"start":4,"end":5}])")}};
    // The diff colours win over JSON highlighting: the quoted "a" has no run of its own and goes
    // red with its line.
    Drawn diff(R"({"code":"$diff","lang":"json","diff":true})", makeCode, roots);
    ASSERT_TRUE(codeText(diff));
    EXPECT_EQ(describe(codeText(diff)->runs), (QStringList{"-\"a\"\n:red", "+1:green"}));

    // Masking in turn wins over diff, so the value stays hidden even when both are asked for.
    Drawn masked(R"({"code":"$env","lang":"env","diff":true,"mask":true})", makeCode, roots);
    ASSERT_TRUE(codeText(masked));
    EXPECT_EQ(describe(codeText(masked)->runs), (QStringList{"K:teal", "=", "•:green"}));

    // The text is -"a", a break, +1 and a break. The marks cover offset 0, the minus, and offset
    // 4, the first break, which counts as a character like any other. That cuts the drawn text
    // into four runs: the minus, the quoted a, the break and +1.
    Drawn marks(R"({"code":"$diff","marks":"$found","mark":"$at"})", makeCode, roots);
    ASSERT_TRUE(codeText(marks));
    const std::vector<TextRun>& runs = codeText(marks)->runs;
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].background, Color::accent().opacity(CodePart::markOpacity));
    EXPECT_EQ(runs[1].background, std::nullopt);
    EXPECT_EQ(runs[2].text, QStringLiteral("\n"));
    // "mark" is read from $at, which is 1, so the second range is the current one.
    EXPECT_EQ(runs[2].background, Color::accent().opacity(CodePart::currentMarkOpacity));
    // The drawn text has no final empty line, and the copy-all button copies every line.
    EXPECT_EQ(codeText(marks)->plain(), QStringLiteral("-\"a\"\n+1"));

    auto copies = std::make_shared<std::vector<std::pair<QString, bool>>>();
    Drawn cut(R"({"code":"$diff","lines":1})", makeCode, roots, {}, recordingCopies(copies));
    ASSERT_TRUE(cut.inspector.press(QStringLiteral("Copy all 2 lines")));
    ASSERT_EQ(copies->size(), 1u);
    // Only one line is visible, yet the button copies the whole source with its final break. It is
    // no env text, so the secret flag is off.
    EXPECT_EQ(copies->back(), std::make_pair(QStringLiteral("-\"a\"\n+1\n"), false));
    EXPECT_EQ(cut.inspector.symbols(), QStringList{"doc.on.doc"});
}

} // namespace
} // namespace merrowby
