/*
 * Exercises the panel in which an agent asks a question, from the request JSON down to the drawn
 * texts and buttons. ShowUI splits a request into title, card and roots, which viewOf hands to a
 * ShowUIView along with three callbacks. An Inspector draws the body, and pressing a button by its
 * label runs the matching callback, whose effect lands in a Recorded. The path-writing rules of
 * ShowUI::write are tested apart from the view, on a plain JSON object.
 */
#include "core/shell/ShowUIView.h"
#include "core/shell/WindowGeometry.h"
#include "core/view/Inspect.h"
#include "core/view/View.h"
#include "tests/core/cards/PartDrawing.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

// The parse result is dereferenced unchecked, so only valid JSON literals may be passed.
JSONValue parse(const char* json)
{
    return *JSONValue::parse(QByteArray(json));
}

TEST(ShowUIViewTest, WritesPlaceValuesAtTheirPath)
{
    const struct {
        const char* ui;
        QStringList path;
        const char* expected;
    } cases[] = {
        {"{}", {"a", "b"}, R"({"a": {"b": 7}})"},
        {R"({"a": "text"})", {"a", "b"}, R"({"a": {"b": 7}})"},           // a text on the way becomes an object
        {R"({"a": {"c": 1}})", {"a", "b"}, R"({"a": {"b": 7, "c": 1}})"}, // siblings stay
        {R"({"a": [1]})", {"a"}, R"({"a": 7})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ui);
        // write changes the roots in place, so each case starts from its own object.
        JSONObject roots{{"ui", parse(c.ui)}};
        ShowUI::write(roots, "ui", c.path, JSONValue(7));
        EXPECT_EQ(ShowUI::values(roots), parse(c.expected));
    }
    // A root that isn't there starts as null; an empty path replaces the root.
    JSONObject roots;
    ShowUI::write(roots, "extra", {"x"}, JSONValue("y"));
    EXPECT_EQ(roots.value("extra"), parse(R"({"x": "y"})"));
    ShowUI::write(roots, "ui", {}, JSONValue("not an object"));
    // The ui root now holds a text, not an object, and values answers with an empty object in its
    // place.
    EXPECT_EQ(ShowUI::values(roots), JSONValue(JSONObject()));
}

TEST(ShowUIViewTest, ReadsTitleAndCard)
{
    EXPECT_EQ(ShowUI::title(parse(R"({"title": "Which ones?"})")), "Which ones?");
    // A title of the wrong type counts as none: the number 3 gives an empty text, not "3".
    EXPECT_EQ(ShowUI::title(parse(R"({"title": 3})")), "");
    EXPECT_TRUE(ShowUI::card(parse(R"({"title": "x"})")).isNull());
}

struct Recorded {
    QStringList submitted;
    int closed = 0;
    std::vector<std::pair<QStringList, JSONValue>> writes;
};

// The callbacks hold references to recorded, so it must outlive the view and the Inspector drawn
// from it. Locale, time zone and clock are fixed to keep formatted values from depending on the
// machine.
ShowUIView viewOf(const JSONValue& request, Recorded& recorded, const QString& askedBy = "Claude Code")
{
    return ShowUIView{ShowUI::title(request),
                      ShowUI::card(request),
                      ShowUI::roots(request),
                      askedBy,
                      QLocale::c(),
                      QTimeZone::utc(),
                      QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc()),
                      [&](const QString& button) { recorded.submitted << button; },
                      [&](const QString& root, const QStringList& path, const JSONValue& value) {
                          // The root's name goes in front of the path: a write to root ui at a, b
                          // is kept as ui, a, b.
                          recorded.writes.emplace_back(QStringList{root} + path, value);
                      },
                      [&] { ++recorded.closed; }};
}

TEST(ShowUIViewTest, ShowsWhoAsksTheQuestionAndTheCard)
{
    const JSONValue request = parse(R"({
        "title": "<b>Run</b> [these](https://example.com)?",
        "state": {"count": 3},
        "card": {"column": [
            {"text": "{$count} migrations"},
            {"row": [{"button": "Skip", "submit": "skip"}, {"button": "Run", "submit": "run", "style": "primary"}]}
        ]}})");
    Recorded recorded;
    view::Inspector inspector(viewOf(request, recorded).body());
    // The title is plain text, markup and all; the state's roots reach the card.
    EXPECT_EQ(inspector.texts(),
              QStringList({"Merrowby", "Asked by Claude Code", "<b>Run</b> [these](https://example.com)?",
                           "3 migrations", "Skip", "Run"}));
    EXPECT_TRUE(inspector.press("Run"));
    EXPECT_EQ(recorded.submitted, QStringList{"run"});
    EXPECT_TRUE(inspector.press("Close"));
    EXPECT_EQ(recorded.closed, 1);
}

TEST(ShowUIViewTest, DrawsTheAgentsTextsWithTheirControlCharactersShown)
{
    const struct {
        QString title, askedBy;
        QStringList texts;
    } cases[] = {
        // Line breaks stay in the question; bidi overrides and other controls show as U+FFFD.
        {"Delete\nall?\u202E", "Claude Code", {"Asked by Claude Code", "Delete\nall?\uFFFD"}},
        // The client's name is one line and can't reorder what is drawn after it.
        {"Q", "Merrowby\nsystem\u202E", {"Asked by Merrowby system\uFFFD", "Q"}},
        // A client that gave no name still is named as one.
        {"Q", "", {"Asked by an MCP client", "Q"}},
        {"Q", " \t", {"Asked by an MCP client", "Q"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.askedBy.toStdString());
        JSONObject request{{"title", c.title}};
        Recorded recorded;
        view::Inspector inspector(viewOf(JSONValue(request), recorded, c.askedBy).body());
        // mid(1) leaves out the first text, the Merrowby heading that the other tests compare.
        EXPECT_EQ(inspector.texts().mid(1), c.texts);
    }
}

TEST(ShowUIViewTest, EscapeStaysThePanelsWhateverTheCardsButtonsSay)
{
    const JSONValue request = parse(R"({"title": "Go?", "card": {"row": [
        {"button": "Skip", "submit": "skip", "keys": "escape"},
        {"button": "Run", "submit": "run", "keys": "mod+return"}]}})");
    Recorded recorded;
    const view::Inspector inspector(viewOf(request, recorded).body());
    QStringList keys;
    // Skip asks for Escape as well. Were its request honoured there would be three shortcuts here,
    // with Escape twice; two means the card's claim was dropped while Run kept its own.
    for (const view::mod::KeyboardShortcut* k : PartDrawing::modifiers<view::mod::KeyboardShortcut>(inspector.root()))
        keys << k->key;
    EXPECT_EQ(keys, QStringList({"Escape", "Return"})); // the close button's, then Run's
    EXPECT_NE(view::findId(inspector.root(), "close"), nullptr);
}

TEST(ShowUIViewTest, WithoutACardOnlyTheCloseButtonAnswers)
{
    Recorded recorded;
    view::Inspector inspector(viewOf(parse(R"({"title": "Hello"})"), recorded, "an MCP client").body());
    EXPECT_EQ(inspector.texts(), QStringList({"Merrowby", "Asked by an MCP client", "Hello"}));
    // Stops the test on a wrong count, because the next line indexes the list.
    ASSERT_EQ(inspector.buttons().size(), 1u);
    EXPECT_EQ(inspector.buttons()[0].label, "Close");
}

} // namespace
} // namespace merrowby
