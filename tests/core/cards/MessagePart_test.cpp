/*
 * Draws message parts as chat bubbles, system lines and notes, and checks their texts, links,
 * fills, clicks, line limits and avatars. Each test loops over a table of JSON parts and traces
 * the current one, so a failure names its case. Bindings are read from roots(), and what the card
 * asks of its host, such as opening a link or running an action, is recorded in drawn.calls. All
 * but the last test build MessagePart directly; the avatar test goes through PartView.
 */
#include "core/cards/Design.h"
#include "core/cards/MessagePart_p.h"
#include "core/cards/PartView.h"
#include "tests/core/cards/PartDrawing.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using PartDrawing::Drawn;
using PartDrawing::rgba;
using namespace view;

View makeMessage(const JSONObject& part, const CardContext& context)
{
    return MessagePart{part, context}.body();
}

// "empty" and "nothing" are kept apart on purpose of the result: a note title bound to "empty" is
// left out, while one bound to "nothing" shows the dash.
JSONObject roots()
{
    return {{QStringLiteral("item"), JSONObject{{QStringLiteral("id"), 7}, {QStringLiteral("text"), "Hello"}}},
            {QStringLiteral("empty"), ""},
            {QStringLiteral("nothing"), JSONValue()},
            {QStringLiteral("site"), "https://x.org"}};
}

void withLinks(CardContext& context)
{
    context.detectsLinks = true;
}

// The texts drawn, each with its runs' links ("text" or "text -> link" for every linked run).
QStringList linkedRuns(const Element& root)
{
    // Only linked runs enter the list, so a tree without links gives an empty one.
    QStringList out;
    for (const Element* e : findAll(root, [](const Element& e) { return e.as<Text>() != nullptr; }))
        for (const TextRun& r : e->as<Text>()->runs)
            if (!r.link.isEmpty())
                out.push_back(r.text + " -> " + r.link);
    return out;
}

// The fills of the rounded rectangles drawn: the bubble's, or the note's.
std::vector<Rgba> panelFills(const Element& root)
{
    // Shapes without a fill and shapes of another kind are passed over. Each fill is resolved in
    // its own element's environment, so the result already reflects the light or dark scheme.
    std::vector<Rgba> out;
    for (const Element* e : findAll(root, [](const Element& e) { return e.as<Shape>() != nullptr; }))
        if (const Shape* s = e->as<Shape>(); s->fill && s->geometry.kind == ShapeKind::RoundedRectangle)
            out.push_back(s->fill->resolve(*e->env));
    return out;
}

// A bubble shows the name unless the sender is exactly "me"; "Me" with a capital counts as
// somebody else. A system line shows the message alone, without name or time. A note shows the
// name even for "me", and its style wins over a sender of "system".
TEST(MessagePart, ChoosesTheLookAndTheTextsItShows)
{
    // Time and status are joined by a dot only when both have text, as in "9:00 · read"; a part
    // that is empty, null or does not parse is left out. A message with no value shows the dash in
    // a bubble or system line, but a note simply omits it, so a note with nothing else draws no
    // text at all.
    const struct {
        // Markdown is read only when the key is the JSON value true. The string "true" leaves
        // "**b**" as typed. An icon mark is not text once markdown is read, so only " ok" remains
        // of that message.
        const char* part;
        QStringList texts;
    } cases[] = {
        {R"J({"message": "hi"})J", {"hi"}},
        {R"J({"message": "$item.text", "from": "them", "name": "Ann"})J", {"Ann", "Hello"}},
        {R"J({"message": "hi", "from": "Me", "name": "Ann"})J", {"Ann", "hi"}},
        {R"J({"message": "hi", "from": "me", "name": "Ann"})J", {"hi"}},
        {R"J({"from": "system"})J", {"—"}},
        {R"J({"message": "{$x", "from": "system"})J", {"—"}},
        {R"J({"message": "Ann joined", "from": "system", "name": "Ann", "time": "9:00"})J", {"Ann joined"}},
        {R"J({})J", {"—"}},
        {R"J({"message": null})J", {"—"}},
        {R"J({"message": "hi", "time": "9:00", "status": "read"})J", {"hi", "9:00 · read"}},
        {R"J({"message": "hi", "status": "read"})J", {"hi", "read"}},
        {R"J({"message": "hi", "time": "$nothing", "status": "$empty"})J", {"hi"}},
        {R"J({"message": "hi", "time": "{$x"})J", {"hi"}},
        {R"J({"style": "note", "from": "system", "message": "hi", "title": "T"})J", {"T", "hi"}},
        {R"J({"style": "note", "from": "me", "name": "Ann", "message": "hi"})J", {"Ann", "hi"}},
        {R"J({"style": "note", "title": "T"})J", {"T"}},
        {R"J({"style": "note", "message": "$nothing"})J", {}},
        {R"J({"style": "note", "title": "$nothing", "message": "hi"})J", {"—", "hi"}},
        {R"J({"style": "note", "title": "$empty", "message": "hi"})J", {"hi"}},
        {R"J({"style": "$item.text", "message": "hi"})J", {"hi"}},
        {R"J({"message": "**b** and _i_", "markdown": true})J", {"b and i"}},
        {R"J({"message": "**b**", "markdown": "true"})J", {"**b**"}},
        {R"J({"message": "# Plan\n- tea", "markdown": true})J", {"Plan", "•", "tea"}},
        {R"J({"message": "{icon:star:yellow} ok", "markdown": true})J", {" ok"}},
        {R"J({"message": "{icon:star:yellow} ok"})J", {"{icon:star:yellow} ok"}},
        // Control and bidi characters of a message show instead of acting.
        {"{\"message\": \"a\\u202Eb\\u0007c\", \"name\": \"x\\u202Dy\"}", {"x\uFFFDy", "a\uFFFDb\uFFFDc"}},
    };
    // In the last case each unwanted character becomes exactly one U+FFFD, in the name as well as
    // in the message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        Drawn drawn(c.part, makeMessage, roots());
        EXPECT_EQ(drawn.texts(), c.texts);
    }
}

TEST(MessagePart, LinksAreDetectedOnlyWhereTheCardAllowsThem)
{
    const struct {
        const char* part;
        bool links;
        // A link refused for its scheme, such as javascript, does not stop detection in the rest
        // of the message, so "y.org" is still linked.
        QStringList expected;
    } cases[] = {
        {R"J({"message": "see https://x.org/a. ok"})J", true, {"https://x.org/a -> https://x.org/a"}},
        {R"J({"message": "see https://x.org/a. ok"})J", false, {}},
        {R"J({"message": "mail me@x.org", "style": "note"})J", true, {"me@x.org -> mailto:me@x.org"}},
        {R"J({"message": "ftp://x.org/a or tel:+1555"})J", true, {}},
        {R"J({"message": "[site](https://x.org) and y.org", "markdown": true})J",
         true,
         {"site -> https://x.org", "y.org -> http://y.org"}},
        // A message built from bindings may not dress an address up as other text.
        {R"J({"message": "[site]({$site}) and y.org", "markdown": true})J", true, {"y.org -> http://y.org"}},
        {R"J({"message": "[site](javascript:alert(1)) and y.org", "markdown": true})J",
         true,
         {"y.org -> http://y.org"}},
        {R"J({"message": "# T\n- see https://x.org", "markdown": true})J", true, {"https://x.org -> https://x.org"}},
        {R"J({"message": "[site](https://x.org)", "markdown": true})J", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        Drawn drawn(c.part, makeMessage, roots(), [&](CardContext& context) { context.detectsLinks = c.links; });
        EXPECT_EQ(linkedRuns(drawn.inspector.root()), c.expected);
    }
}

TEST(MessagePart, AClickedLinkGoesToTheCardsOpener)
{
    // Bubble, note and markdown message have to hand over their links in the same way, even when
    // the address sits inside bold text.
    for (const char* part :
         {R"J({"message": "see https://x.org/a"})J", R"J({"message": "see https://x.org/a", "style": "note"})J",
          R"J({"message": "see **https://x.org/a**", "markdown": true})J"}) {
        SCOPED_TRACE(part);
        Drawn drawn(part, makeMessage, roots(), withLinks);
        // Texts without a link handler are left out, and exactly one must remain before its
        // handler is called as a click would call it.
        const std::vector<const Element*> texts =
            findAll(drawn.inspector.root(), [](const Element& e) { return e.as<Text>() && e.as<Text>()->onLink; });
        ASSERT_EQ(texts.size(), 1u);
        texts.front()->as<Text>()->onLink(QStringLiteral("https://x.org/a"));
        EXPECT_EQ(drawn.calls->opened, QList<QUrl>{QUrl("https://x.org/a")});
    }
}

TEST(MessagePart, BubbleFillsFollowTheSenderAndTone)
{
    const Color accent = Color::hue(Hue::Purple);
    // The tone is dereferenced at once, so its name must be one that Design knows.
    const Color red = *Design::tone(QStringLiteral("bad"), accent);
    // The user's own bubble is filled with the full accent, or with a tint of the tone, 0.16 in
    // light and 0.22 in dark. Others get the primary colour at 0.07 in both schemes, which still
    // resolves differently in each. The unknown tone "nope" changes nothing.
    const struct {
        const char* part;
        ColorScheme scheme;
        Rgba fill;
    } cases[] = {
        {R"J({"message": "hi", "from": "me"})J", ColorScheme::Light, rgba(accent)},
        {R"J({"message": "hi", "from": "me", "tone": "bad"})J", ColorScheme::Light, rgba(red.opacity(0.16))},
        {R"J({"message": "hi", "from": "me", "tone": "bad"})J", ColorScheme::Dark,
         rgba(red.opacity(0.22), ColorScheme::Dark)},
        {R"J({"message": "hi"})J", ColorScheme::Light, rgba(Color::primary().opacity(0.07))},
        {R"J({"message": "hi", "tone": "nope"})J", ColorScheme::Dark,
         rgba(Color::primary().opacity(0.07), ColorScheme::Dark)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        Environment env;
        env.colorScheme = c.scheme;
        Drawn drawn(
            c.part, makeMessage, {}, [&](CardContext& context) { context.accent = accent; }, env);
        // Comparing the whole list also requires that the bubble is the only filled rounded
        // rectangle.
        EXPECT_EQ(panelFills(drawn.inspector.root()), std::vector<Rgba>{c.fill});
    }
}

TEST(MessagePart, NoteTintsAndItsAction)
{
    // A known hue wins over the tone, so "red" with "good" is red, at 0.13 in light and 0.2 in
    // dark. The unknown hue "navy" gives way to the tone. With neither, the tint is a faint black
    // on light and a faint white on dark.
    const struct {
        const char* part;
        ColorScheme scheme;
        Color fill;
    } tints[] = {
        {R"J({"style": "note", "message": "m", "hue": "red", "tone": "good"})J", ColorScheme::Light,
         Color::hue(Hue::Red).opacity(0.13)},
        {R"J({"style": "note", "message": "m", "hue": "red"})J", ColorScheme::Dark, Color::hue(Hue::Red).opacity(0.2)},
        {R"J({"style": "note", "message": "m", "hue": "navy", "tone": "good"})J", ColorScheme::Light,
         Design::tone(QStringLiteral("good"), std::nullopt)->opacity(0.13)},
        {R"J({"style": "note", "message": "m"})J", ColorScheme::Light, Color::black().opacity(0.035)},
        {R"J({"style": "note", "message": "m"})J", ColorScheme::Dark, Color::white().opacity(0.06)},
    };
    for (const auto& c : tints) {
        SCOPED_TRACE(c.part);
        Environment env;
        env.colorScheme = c.scheme;
        Drawn drawn(c.part, makeMessage, {}, {}, env);
        // The expected colour is resolved in the same scheme as the drawing; otherwise the dark
        // cases would compare different colours.
        EXPECT_EQ(panelFills(drawn.inspector.root()), std::vector<Rgba>{rgba(c.fill, c.scheme)});
    }

    // A note takes clicks only if "on" is a string and the action is available. Arguments that are
    // missing or not an object, such as 5, run the action with an empty object, while "$item.id"
    // is resolved to 7. The last case is not a note, so its "on" gives nothing to press.
    const struct {
        const char* part;
        bool unavailable;
        std::optional<JSONObject> runs; // none: the note takes no click
    } clicks[] = {
        {R"J({"style": "note", "title": "T", "on": "open", "args": {"id": "$item.id", "n": 1}})J", false,
         JSONObject{{QStringLiteral("id"), 7}, {QStringLiteral("n"), 1}}},
        {R"J({"style": "note", "title": "T", "on": "open", "args": 5})J", false, JSONObject()},
        {R"J({"style": "note", "title": "T", "on": "open"})J", false, JSONObject()},
        {R"J({"style": "note", "title": "T", "on": "open"})J", true, std::nullopt},
        {R"J({"style": "note", "title": "T", "on": 5})J", false, std::nullopt},
        {R"J({"title": "T", "on": "open"})J", false, std::nullopt},
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.part);
        Drawn drawn(c.part, makeMessage, roots(), [&](CardContext& context) {
            if (c.unavailable)
                context.unavailable.insert(QStringLiteral("open"), QStringLiteral("Not here"));
        });
        // The note is pressed by its title, and the result must say whether there was anything to
        // press.
        EXPECT_EQ(drawn.inspector.press("T"), c.runs.has_value());
        if (c.runs) {
            // Stops here if nothing was recorded, since the lines below read the first action.
            ASSERT_EQ(drawn.calls->actions.size(), 1u);
            EXPECT_EQ(drawn.calls->actions[0].first, "open");
            EXPECT_EQ(drawn.calls->actions[0].second, *c.runs);
        }
    }
}

TEST(MessagePart, LinesLimitTheTextOnlyWhenWrittenAsAWholeNumber)
{
    // Neither the string "2" nor 2.5 is converted or rounded; both leave the text without a limit.
    // The rule is the same for bubbles and notes.
    const struct {
        const char* part;
        std::optional<int> lines;
        // Off only for the note with an action, where the click belongs to the note and not to
        // selecting its text.
        bool selectable;
    } cases[] = {
        {R"J({"message": "a long text", "lines": 2})J", 2, true},
        {R"J({"message": "a long text", "lines": "2"})J", std::nullopt, true},
        {R"J({"message": "a long text", "lines": 2.5})J", std::nullopt, true},
        {R"J({"message": "a long text", "style": "note", "lines": 3})J", 3, true},
        {R"J({"message": "a long text", "style": "note", "on": "open"})J", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        Drawn drawn(c.part, makeMessage);
        const auto look = PartDrawing::lookOf(drawn.inspector.root(), "a long text");
        EXPECT_EQ(look.lineLimit, c.lines);
        EXPECT_EQ(look.selectable, c.selectable);
    }
}

// It is the presence of the "avatar" key that counts, not its value: an empty string still draws
// initials. "Ann Lee" gives "AL", "Bo" gives "B" and a missing name gives "?". Messages from "me"
// draw none even with the key, while notes do.
TEST(MessagePart, TheSenderAvatarShowsOnlyForOthersWithAnAvatarKey)
{
    const struct {
        const char* part;
        QStringList texts;
    } cases[] = {
        {R"J({"message": "hi", "name": "Ann Lee", "avatar": ""})J", {"AL", "Ann Lee", "hi"}},
        {R"J({"message": "hi", "name": "Ann Lee"})J", {"Ann Lee", "hi"}},
        {R"J({"message": "hi", "avatar": ""})J", {"?", "hi"}},
        {R"J({"message": "hi", "from": "me", "name": "Ann Lee", "avatar": ""})J", {"hi"}},
        {R"J({"message": "hi", "style": "note", "avatar": "", "name": "Bo"})J", {"B", "Bo", "hi"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        // PartView receives the whole part as a JSON value, so this drawing also depends on the
        // part being recognised as a message.
        Drawn drawn(c.part, [](const JSONObject& part, const CardContext& context) {
            return PartView{JSONValue(part), context}.body();
        });
        EXPECT_EQ(drawn.texts(), c.texts);
        // Nothing in the part may be reported as not built, which the texts alone would not
        // reveal.
        EXPECT_TRUE(drawn.inspector.notBuilt().isEmpty());
    }
}

} // namespace
} // namespace merrowby
