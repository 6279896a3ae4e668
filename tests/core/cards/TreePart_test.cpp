// The tree part: the lines of a JSON value (order, ids as JSON Pointers, previews, what opens),
// looking a value up by pointer against the RFC 6901 examples, and the outline as drawn: taps,
// "Copy Value", the limit, widgets, and a value 500 levels deep kept within the card.

#include "core/cards/CardEnvironment.h"
#include "core/cards/PartView.h"
#include "core/cards/TreePart_p.h"
#include "tests/core/cards/PartDrawing.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using PartDrawing::Drawn;

JSONValue json(const char* text)
{
    return *JSONValue::parse(QByteArray(text));
}

QStringList ids(const TreeRows::Lines& lines)
{
    QStringList out;
    for (const TreeRows::Row& row : lines.rows)
        out.append(row.id);
    return out;
}

// The document of RFC 6901's section 5 and what each of its pointers names.
TEST(TreeRows, PointersOfTheStandardsExamples)
{
    const JSONValue document = json(R"({"foo": ["bar", "baz"], "": 0, "a/b": 1, "c%d": 2, "e^f": 3, "g|h": 4,
        "i\\j": 5, "k\"l": 6, " ": 7, "m~n": 8})");
    const struct {
        const char* pointer;
        const char* named;
    } cases[] = {
        {"", nullptr},
        {"/foo", R"(["bar", "baz"])"},
        {"/foo/0", R"("bar")"},
        {"/", "0"},
        {"/a~1b", "1"},
        {"/c%d", "2"},
        {"/e^f", "3"},
        {"/g|h", "4"},
        {"/i\\j", "5"},
        {"/k\"l", "6"},
        {"/ ", "7"},
        {"/m~0n", "8"},
        // Nothing there: null.
        {"/foo/2", "null"},
        {"/foo/-1", "null"},
        {"/foo/x", "null"},
        {"/missing", "null"},
        {"/foo/0/x", "null"},
        // A "~" with no 0 or 1 after it stays as written.
        {"/m~n", "8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pointer);
        EXPECT_EQ(TreeRows::value(QString::fromUtf8(c.pointer), document), c.named ? json(c.named) : document);
    }
    // Every line's id names that line's own value.
    const TreeRows::Lines lines = TreeRows::build(document, 5, {}, 500);
    for (const TreeRows::Row& row : lines.rows)
        EXPECT_EQ(TreeRows::preview(TreeRows::value(row.id, document)), row.preview) << row.id.toStdString();
    EXPECT_TRUE(ids(lines).contains("/a~1b"));
    EXPECT_TRUE(ids(lines).contains("/m~0n"));
}

TEST(TreeRows, LinesOpenAndLimit)
{
    const JSONValue value = json(R"({"b": 1, "a": [true, null], "é": {}, "z": []})");
    const TreeRows::Lines lines = TreeRows::build(value, 1, {}, 500);
    EXPECT_EQ(ids(lines), (QStringList{"", "/a", "/b", "/z", "/é"}));
    EXPECT_EQ(lines.rows[0].preview, "{4 fields}");
    EXPECT_TRUE(lines.rows[0].open);
    EXPECT_EQ(lines.rows[1].preview, "[2 items]");
    EXPECT_FALSE(lines.rows[1].open);
    EXPECT_EQ(lines.rows[1].key, "a");
    EXPECT_FALSE(lines.rows[0].key);
    // Opening a: its elements, one level deeper. An empty container never opens.
    const TreeRows::Lines opened = TreeRows::build(value, 1, {"/a", "/z"}, 500);
    EXPECT_EQ(ids(opened), (QStringList{"", "/a", "/a/0", "/a/1", "/b", "/z", "/é"}));
    EXPECT_EQ(opened.rows[2].kind, "boolean");
    EXPECT_EQ(opened.rows[3].kind, "null");
    EXPECT_EQ(opened.rows[3].depth, 2);
    EXPECT_FALSE(opened.rows[5].open);
    EXPECT_TRUE(opened.rows[5].container);
    // A toggle flips the default: the root closed under open 1; open 0 shows only the root.
    EXPECT_EQ(ids(TreeRows::build(value, 1, {""}, 500)), QStringList{""});
    EXPECT_EQ(ids(TreeRows::build(value, 0, {}, 500)), QStringList{""});
    EXPECT_EQ(TreeRows::build(value, 3, {}, 500).rows.size(), 7u);
    // The limit: that many lines, and a flag only when something was left out.
    const TreeRows::Lines cut = TreeRows::build(json(R"({"a": 1, "b": 2, "c": 3, "d": 4, "e": 5})"), 1, {}, 3);
    EXPECT_EQ(ids(cut), (QStringList{"", "/a", "/b"}));
    EXPECT_TRUE(cut.more);
    EXPECT_FALSE(TreeRows::build(json(R"({"a": 1, "b": 2})"), 1, {}, 3).more);
    EXPECT_TRUE(TreeRows::build(json("[1]"), 1, {}, 0).rows.empty());
    EXPECT_TRUE(TreeRows::build(json("[1]"), 1, {}, 0).more);
}

TEST(TreeRows, Previews)
{
    QString long300 = QString(150, u'x') + QLatin1Char('\n') + QString(149, u'y');
    // Characters of many code units each: 199 of them are far longer than 199 units.
    const QString heavy = QStringLiteral("e") + QString(40, QChar(0x0301));
    const QString heavy250 = heavy.repeated(250);
    const struct {
        JSONValue value;
        QString preview;
    } cases[] = {
        {JSONValue(long300),
         QLatin1Char('"') + QString(150, u'x') + QChar(0x23CE) + QString(48, u'y') + QChar(0x2026) + QLatin1Char('"')},
        {JSONValue(QString(200, u'é')), QLatin1Char('"') + QString(200, u'é') + QLatin1Char('"')},
        {JSONValue(QStringLiteral("a\tb\rc")), QStringLiteral("\"a\tb\rc\"")},
        // A carriage return before a line feed is a character of its own once the feed is "⏎".
        {JSONValue(QString(100, u'a') + QStringLiteral("\r\n").repeated(60)),
         QLatin1Char('"') + QString(100, u'a') + QStringLiteral("\r\u23CE").repeated(49) + QLatin1Char('\r')
             + QChar(0x2026) + QLatin1Char('"')},
        {JSONValue(heavy250), QLatin1Char('"') + heavy.repeated(199) + QChar(0x2026) + QLatin1Char('"')},
        {JSONValue(heavy.repeated(200)), QLatin1Char('"') + heavy.repeated(200) + QLatin1Char('"')},
        {JSONValue(QString(1000000, u'z')), QLatin1Char('"') + QString(199, u'z') + QChar(0x2026) + QLatin1Char('"')},
        {json("[]"), "[0 items]"},
        {json("[1]"), "[1 item]"},
        {json("[1,2,3,4,5,6,7,8,9,10,11,12]"), "[12 items]"},
        {json(R"({"a": 1})"), "{1 field}"},
        {json("{}"), "{0 fields}"},
        {JSONValue(), "null"},
        {JSONValue(true), "true"},
        {JSONValue(42), "42"},
        {JSONValue(1.5), "1.5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TreeRows::preview(c.value), c.preview) << c.preview.left(40).toStdString();
}

struct Copied {
    QStringList texts;
};

Drawn drawTree(const char* part, JSONObject roots = {}, bool widget = false,
               std::shared_ptr<Copied> copied = std::make_shared<Copied>())
{
    view::Environment env;
    env.custom.insert(CardEnvironment::copyText,
                      CardEnvironment::CopyText([copied](const QString& text, bool) { copied->texts.append(text); }));
    return Drawn(
        part,
        [](const JSONObject& object, const CardContext& context) {
            return PartView{object, context}.body();
        },
        std::move(roots), [widget](CardContext& context) { context.inWidget = widget; }, env);
}

TEST(TreePart, EmptyValuesSingleValuesAndTheOutline)
{
    const JSONObject roots{{"doc", json(R"({"b": 1, "a": [true, null]})")},
                           {"none", JSONValue()},
                           {"label", JSONValue(QStringLiteral("Nothing yet"))}};
    const struct {
        const char* part;
        QStringList texts;
    } cases[] = {
        {R"({"tree": null})", {"—"}},
        {R"({"tree": "$none"})", {"—"}},
        {R"({"tree": "{$doc"})", {"—"}},
        {R"({"tree": [], "empty": "$label"})", {"Nothing yet"}},
        {R"({"tree": {}, "empty": 5})", {"—"}},
        {R"({"tree": 42})", {"42"}},
        {R"({"tree": {"k\u202E": "v\u0007"}})", {"{1 field}", "k\uFFFD:", "\"v\uFFFD\""}},
        // Only line feeds become "⏎": tabs and carriage returns show as written.
        {R"({"tree": {"k": "a\tb\rc\r\nd"}})", {"{1 field}", "k:", "\"a\tb\rc\r\u23CEd\""}},
        {R"({"tree": "plain words"})", {"\"plain words\""}},
        {R"({"tree": "$doc"})", {"{2 fields}", "a:", "[2 items]", "b:", "1"}},
        {R"({"tree": "$doc", "open": 3})", {"{2 fields}", "a:", "[2 items]", "0:", "true", "1:", "null", "b:", "1"}},
        {R"({"tree": "$doc", "open": "3"})", {"{2 fields}", "a:", "[2 items]", "b:", "1"}},
        {R"({"tree": "$doc", "limit": 2})", {"{2 fields}", "a:", "[2 items]", "More rows not shown"}},
        {R"({"tree": "$doc", "limit": 0})", {"More rows not shown"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        EXPECT_EQ(drawTree(c.part, roots).texts(), c.texts);
    }
    const Drawn number = drawTree(R"({"tree": 42})");
    EXPECT_EQ(PartDrawing::lookOf(number.inspector.root(), "42").color,
              PartDrawing::rgba(view::Color::hue(view::Hue::Blue)));
    EXPECT_TRUE(number.inspector.symbols().isEmpty());
    // A line's mark, key and preview sit on one baseline, whatever font each has.
    const Drawn outline = drawTree(R"({"tree": "$doc"})", roots);
    const auto lines = view::findAll(outline.inspector.root(), [](const view::Element& e) {
        const view::Stack* stack = e.as<view::Stack>();
        return stack && stack->kind == view::Stack::Kind::Horizontal;
    });
    ASSERT_EQ(lines.size(), 3u);
    for (const view::Element* line : lines)
        EXPECT_EQ(line->as<view::Stack>()->alignment.v, view::VAlign::FirstTextBaseline);
}

TEST(TreePart, TapsOpenAndCloseAndCopyValueCopiesTheLinesValue)
{
    const JSONObject roots{{"doc", json(R"({"b": 1, "a": [true, null], "a/b": {"k": "v"}, "m~n": "text"})")}};
    auto copied = std::make_shared<Copied>();
    Drawn drawn = drawTree(R"({"tree": "$doc"})", roots, false, copied);
    ASSERT_TRUE(drawn.inspector.press("a: [2 items]"));
    EXPECT_TRUE(drawn.texts().contains("true"));
    EXPECT_EQ(drawn.inspector.symbols().mid(0, 2), (QStringList{"chevron.down", "chevron.down"}));
    ASSERT_TRUE(drawn.inspector.press("a: [2 items]"));
    EXPECT_FALSE(drawn.texts().contains("true"));
    // The root closes and opens again.
    ASSERT_TRUE(drawn.inspector.press("{4 fields}"));
    EXPECT_EQ(drawn.texts(), QStringList{"{4 fields}"});
    ASSERT_TRUE(drawn.inspector.press("{4 fields}"));

    // Each line's menu copies its own value: a string bare, anything else as pretty JSON.
    std::vector<const view::mod::ContextMenu*> menus =
        PartDrawing::modifiers<view::mod::ContextMenu>(drawn.inspector.root());
    ASSERT_EQ(menus.size(), 5u);
    for (const view::mod::ContextMenu* menu : menus) {
        ASSERT_EQ(menu->items.size(), 1u);
        EXPECT_EQ(menu->items[0].label, "Copy Value");
        menu->items[0].action();
    }
    EXPECT_EQ(copied->texts[0], "{\n  \"a\": [\n    true,\n    null\n  ],\n  \"a/b\": {\n    \"k\": \"v\"\n  },\n  "
                                "\"b\": 1,\n  \"m~n\": \"text\"\n}");
    EXPECT_EQ(copied->texts[2], "{\n  \"k\": \"v\"\n}"); // the line of the key a/b, id /a~1b
    EXPECT_EQ(copied->texts[4], "text");                 // the line of m~n, id /m~0n

    // In a widget: the default open state, no taps and no menu.
    const Drawn widget = drawTree(R"({"tree": "$doc"})", roots, true);
    EXPECT_TRUE(widget.inspector.buttons().empty());
    EXPECT_TRUE(PartDrawing::modifiers<view::mod::ContextMenu>(widget.inspector.root()).empty());
    EXPECT_EQ(widget.texts().size(), drawn.texts().size());
}

// A value 500 levels deep, all open: at most the limit of lines, and no line indented past the
// deepest inset, so the outline stays within the card.
TEST(TreePart, AValueFiveHundredLevelsDeepIsBounded)
{
    JSONValue deep(QStringLiteral("bottom"));
    for (int i = 0; i < 500; ++i)
        deep = JSONValue(JSONObject{{"k", deep}});
    const TreeRows::Lines lines = TreeRows::build(deep, 1000, {}, TreeRows::defaultLimit);
    EXPECT_EQ(lines.rows.size(), std::size_t(TreeRows::defaultLimit));
    EXPECT_TRUE(lines.more);
    EXPECT_EQ(lines.rows.back().depth, 499);
    const Drawn drawn = drawTree(R"({"tree": "$deep", "open": 1000, "limit": 600})", JSONObject{{"deep", deep}});
    EXPECT_EQ(drawn.texts().back(), "\"bottom\"");
    double widest = 0;
    for (const view::mod::Padding* padding : PartDrawing::modifiers<view::mod::Padding>(drawn.inspector.root()))
        widest = std::max(widest, padding->insets.leading);
    EXPECT_EQ(widest, TreePart::deepestIndent * TreePart::indent);
}

} // namespace
} // namespace merrowby
