/*
 * Draws one JSON part at a time through PartView and reads back the element tree, along with the
 * calls its context recorded. The local Drawn does all of this in its constructor: it builds a
 * context over a small scope, lets the test adjust it, then hands the body to an inspector. Tests
 * therefore change the context through the adjust callback, because a change made after
 * construction would come too late for the drawing. Actions and opened addresses land in the
 * shared calls object, which outlives the context the constructor made.
 */
#include "core/cards/CardEnvironment_p.h"
#include "core/cards/PartView.h"
#include "core/cards/PosterLook.h"
#include "core/catalogue/Catalogue.h"
#include "core/platform/Availability.h"
#include "core/surfaces/Dragging.h"
#include "core/view/Inspect.h"
#include "core/view/View.h"
#include "tests/core/TestJson.h"
#include "tests/core/cards/CardTesting.h"
#include "tests/core/cards/PartDrawing.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

// One part, drawn and ready to inspect. Pointers and references taken from the inspector's tree
// are good only while this object lives, so tests that keep menu items or elements also keep the
// Drawn in a named variable.
struct Drawn {
    // Shared with the context, so what the view's closures record when a test runs them later can
    // still be read here.
    std::shared_ptr<CardTesting::Calls> calls = std::make_shared<CardTesting::Calls>();
    view::Inspector inspector;

    Drawn(const char* part, const std::function<void(CardContext&)>& adjust = {}, const view::Environment& env = {})
        : inspector(view::empty(), env)
    {
        // The names the parts refer to with "$". "show" and "zero" are there to be falsy, and
        // "missing" is left out on purpose so that tests can refer to a value that doesn't exist.
        CardContext context =
            CardTesting::context(calls, CardTesting::scopeWith({{QStringLiteral("show"), false},
                                                                {QStringLiteral("zero"), 0},
                                                                {QStringLiteral("site"), "https://example.com/a"},
                                                                {QStringLiteral("name"), "Ada"}}));
        // The default is an empty function, and calling one throws. The adjustment has to come
        // before the body is built, as the view takes the context as it is then.
        if (adjust)
            adjust(context);
        inspector.update(PartView{json(part), context}.body());
    }

    // True only if the root itself is the empty view; a wrapper around an empty view would count
    // as drawn.
    bool empty() const { return inspector.root().kind() == view::Kind::Empty; }
};

// A kind the build doesn't draw shows a marker naming the part that was dispatched; every
// other kind of the vocabulary is drawn by a view of its own. Both follow the build's one
// availability table.
TEST(PartViewTest, EveryKindNotBuiltYetSaysSo)
{
    // Every kind gets the plain text "x", whether or not that suits it. Only the not-built marker
    // is checked, so a kind may draw its fallback for a value it can't use and still pass.
    for (const QString& kind : Catalogue::partKinds()) {
        const QString part = QStringLiteral(R"({"%1": "x"})").arg(kind);
        const Drawn drawn(part.toUtf8().constData());
        if (Availability::unavailableParts().contains(kind))
            EXPECT_EQ(drawn.inspector.notBuilt(), QStringList{kind}) << kind.toStdString();
        else
            EXPECT_FALSE(drawn.inspector.notBuilt().contains(kind)) << kind.toStdString();
    }
    // The styles of a column are checked apart, since the loop above only gives the kind without a
    // style.
    EXPECT_TRUE(Drawn(R"({"column": [], "style": "inset"})").inspector.notBuilt().isEmpty());
    EXPECT_TRUE(Drawn(R"({"column": [], "style": "tile"})").inspector.notBuilt().isEmpty());
}

TEST(PartViewTest, FirstKindInCatalogueOrderWins)
{
    // "menu" comes before "list" in the catalogue's order, containers come last.
    const Drawn menu(R"({"grid": [], "list": "$rows", "menu": "Menu"})");
    // "menu" is last both as written and by alphabet, so this would fail if either of those orders
    // chose the kind.
    EXPECT_TRUE(menu.inspector.notBuilt().isEmpty());
    EXPECT_TRUE(menu.inspector.button("Menu"));
    // An "icon" beside a "drop" is the drop zone's option, not a kind.
    const Drawn zone(R"({"icon": "star", "drop": {}})");
    EXPECT_TRUE(zone.inspector.notBuilt().isEmpty());
    // Exactly one symbol: the star is shown inside the drop zone and replaces any symbol of its
    // own.
    EXPECT_EQ(zone.inspector.symbols(), QStringList{"star"});
}

TEST(PartViewTest, NothingIsDrawnForPartsThatAreNotShown)
{
    // Four reasons to draw nothing: the part isn't an object, it has no known kind, its platforms
    // leave this one out, or its "when" is falsy. False, zero, an empty text, null and a missing
    // name all count as falsy, whether written directly or reached through "$". An empty platforms
    // list leaves every platform out.
    const char* hidden[] = {
        R"("just text")",
        R"({"colour": "red"})",
        R"({"qr": "x", "platforms": ["ios"]})",
        R"({"qr": "x", "platforms": []})",
        R"({"qr": "x", "when": false})",
        R"({"qr": "x", "when": 0})",
        R"({"qr": "x", "when": ""})",
        R"({"qr": "x", "when": null})",
        R"({"qr": "x", "when": "$show"})",
        R"({"qr": "x", "when": "$zero"})",
        R"({"qr": "x", "when": "$missing"})",
        R"({"qr": "x", "when": "{$show"})",
    };
    for (const char* part : hidden)
        EXPECT_TRUE(Drawn(part).empty()) << part;

    // The counterparts. "platforms" restricts only as an array, so the bare text "ios" is ignored,
    // and an array holding a zero is still a true "when".
    const char* shown[] = {
        R"({"qr": "x", "platforms": ["ios", "macos"]})",
        R"({"qr": "x", "platforms": "ios"})",
        R"({"qr": "x", "when": true})",
        R"({"qr": "x", "when": "{$show}"})", // a template is a text, and not empty
        R"({"qr": "x", "when": "$name"})",
        R"({"qr": "x", "when": [0]})",
    };
    for (const char* part : shown)
        EXPECT_FALSE(Drawn(part).empty()) << part;
}

TEST(PartViewTest, WidgetsHideInteractivePartsAndShowPlaceholders)
{
    // The flag is the only difference from the app, so whatever changes below is due to it.
    const auto inWidget = [](CardContext& context) { context.inWidget = true; };
    for (const char* part :
         {R"({"field": "x"})", R"({"checklist": "x"})", R"({"drop": {}})", R"({"menu": []})", R"({"canvas": "x"})"})
        EXPECT_TRUE(Drawn(part, inWidget).empty()) << part;

    // A map or a player isn't dropped like the parts above: a symbol and a line of text take its
    // place and send the reader to the card.
    const Drawn map(R"({"map": {}})", inWidget);
    EXPECT_EQ(map.inspector.texts(), QStringList{"Open the card to see the map"});
    EXPECT_EQ(map.inspector.symbols(), QStringList{"map"});
    const Drawn player(R"({"player": "x"})", inWidget);
    EXPECT_EQ(player.inspector.texts(), QStringList{"Open the card to play this"});
    EXPECT_EQ(player.inspector.symbols(), QStringList{"play.rectangle"});
    // Out of a widget the map is drawn as a map.
    const Drawn card(R"({"map": {}})");
    EXPECT_TRUE(card.inspector.notBuilt().isEmpty());
    EXPECT_EQ(
        view::findAll(card.inspector.root(), [](const view::Element& e) { return e.kind() == view::Kind::Map; }).size(),
        1u);

    // No context menu in a widget.
    const Drawn menu(R"({"qr": "x", "context_menu": [{"on": "a", "label": "A"}]})", inWidget);
    // The part itself may still be drawn here; only the menu modifier has to be absent.
    EXPECT_TRUE(view::findAll(menu.inspector.root(), [](const view::Element& e) {
                    return e.modifier() && std::holds_alternative<view::mod::ContextMenu>(*e.modifier());
                }).empty());
}

// The first Frame in the order findAll visits, which is the outermost as long as a wrapper is
// visited before what it wraps. It is returned by value, so callers may pass the root of a
// temporary Drawn that is gone by the end of the statement.
std::optional<view::Frame> outerFrame(const view::Element& root)
{
    for (const view::Element* e : view::findAll(root, [](const view::Element& e) { return e.modifier() != nullptr; })) {
        if (const view::Frame* frame = std::get_if<view::Frame>(e->modifier()))
            return *frame;
    }
    return std::nullopt;
}

TEST(PartViewTest, GrowTakesTheFullWidthOnlyForTheBoolTrue)
{
    // Growing has to work the same in both places, so the whole check runs twice.
    for (bool widget : {false, true}) {
        SCOPED_TRACE(widget ? "in a widget" : "in the app");
        const auto adjust = [widget](CardContext& context) { context.inWidget = widget; };
        const std::optional<view::Frame> grown =
            outerFrame(Drawn(R"({"qr": "x", "grow": true})", adjust).inspector.root());
        // A missing frame is reported, then the round is skipped: the fields below can't be read
        // without it, but the other round should still run.
        EXPECT_TRUE(grown);
        if (!grown)
            continue;
        EXPECT_EQ(grown->maxWidth, view::infinity);
        EXPECT_EQ(grown->alignment, view::Alignment::leading);
        // The text "true" and the number 1 don't count as true here, unlike in "when", where any
        // truthy value will do.
        for (const char* part : {R"({"qr": "x", "grow": "true"})", R"({"qr": "x", "grow": 1})", R"({"qr": "x"})"}) {
            const std::optional<view::Frame> frame = outerFrame(Drawn(part, adjust).inspector.root());
            // The part may have a frame for other reasons, so only an unlimited or absent maxWidth
            // is ruled out.
            EXPECT_TRUE(!frame || !frame->maxWidth) << part;
        }
    }
}

TEST(PartViewTest, ContextMenuRunsItsActionsThroughTheContext)
{
    // Two of the four entries can be used. One without "on" has nothing to run and one that isn't
    // an object can't be read; both are left out without disturbing the order of the rest.
    const Drawn drawn(R"({"qr": "x", "context_menu": [
        {"on": "rename", "label": "Rename {$name}", "icon": "pencil", "args": {"who": "$name"}},
        {"label": "no action"},
        {"on": "delete", "label": "Delete", "style": "destructive"},
        "not an object"]})");
    const std::vector<const view::Element*> menus = view::findAll(drawn.inspector.root(), [](const view::Element& e) {
        return e.modifier() && std::holds_alternative<view::mod::ContextMenu>(*e.modifier());
    });
    ASSERT_EQ(menus.size(), 1u);
    // Refers into the tree that drawn holds, so drawn has to stay alive until the last item has
    // been run.
    const std::vector<view::MenuItem>& items = std::get<view::mod::ContextMenu>(*menus[0]->modifier()).items;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].label, QStringLiteral("Rename Ada"));
    EXPECT_EQ(items[0].symbol, QStringLiteral("pencil"));
    EXPECT_EQ(items[1].label, QStringLiteral("Delete"));
    EXPECT_EQ(items[1].role, view::ButtonRole::Destructive);
    // Runs the closures directly, as choosing the menu items would. The calls are recorded in that
    // order.
    items[0].action();
    items[1].action();
    ASSERT_EQ(drawn.calls->actions.size(), 2u);
    EXPECT_EQ(drawn.calls->actions[0].first, QStringLiteral("rename"));
    // Names in "args" are looked up before the action is sent, so the host gets "Ada" and not
    // "$name".
    EXPECT_EQ(JSONValue(drawn.calls->actions[0].second), json(R"({"who": "Ada"})"));
    EXPECT_EQ(drawn.calls->actions[1].first, QStringLiteral("delete"));
    EXPECT_FALSE(items[0].disabled || items[1].disabled);
    // Labels in the menu aren't part of the drawn texts, and with no errors in the context no
    // message is added either.
    EXPECT_TRUE(drawn.inspector.texts().isEmpty());
}

TEST(PartViewTest, ContextMenuShowsItsActionsMessagesAndDisablesWhatCannotRun)
{
    const char* part = R"({"qr": "x", "context_menu": [
        {"on": "zap", "label": "Zap"}, {"on": "apply", "label": "Apply"}, {"on": "zap", "label": "Zap again"}]})";
    // Three errors but only two belong to this menu, and only "apply" is also marked unavailable.
    // That keeps the two effects apart: an error gives a message, being unavailable disables the
    // item.
    const auto failing = [](CardContext& context) {
        context.errors.insert(QStringLiteral("zap"), QStringLiteral("Zap failed"));
        context.errors.insert(QStringLiteral("apply"), QStringLiteral("Apply failed"));
        context.errors.insert(QStringLiteral("other"), QStringLiteral("Not ours"));
        context.unavailable.insert(QStringLiteral("apply"), QStringLiteral("Needs an iPhone"));
    };
    const Drawn drawn(part, failing);
    EXPECT_TRUE(drawn.inspector.notBuilt().isEmpty());
    // One message for each action, not for each item: "zap" is in the menu twice but its message
    // appears once. The message for "other" stays out because no item here runs it. "Apply failed"
    // comes first although the menu starts with "zap".
    EXPECT_EQ(drawn.inspector.texts(), (QStringList{"Apply failed", "Zap failed"}));
    const std::vector<const view::Element*> menus = view::findAll(drawn.inspector.root(), [](const view::Element& e) {
        return e.modifier() && std::holds_alternative<view::mod::ContextMenu>(*e.modifier());
    });
    ASSERT_EQ(menus.size(), 1u);
    const std::vector<view::MenuItem>& items = std::get<view::mod::ContextMenu>(*menus[0]->modifier()).items;
    ASSERT_EQ(items.size(), 3u);
    // Both "zap" items stay enabled, so an action that failed can be tried again.
    EXPECT_EQ((QList<bool>{items[0].disabled, items[1].disabled, items[2].disabled}),
              (QList<bool>{false, true, false}));

    // Inside a list row the list shows the messages itself.
    const Drawn inRow(part, [&failing](CardContext& context) {
        failing(context);
        // Having "item" in the scope is what makes this a list row; the errors are the same as
        // above.
        context.scope = CardTesting::scopeWith({{QStringLiteral("item"), JSONValue{{"id", 1}}}});
    });
    EXPECT_TRUE(inRow.inspector.texts().isEmpty());
}

// A part with "drag" lays the host's drag source behind itself; after a drop the target took,
// the notice runs on_dragged with the list row's item, else with what was dragged.
TEST(PartViewTest, DragLaysTheHostsDragSourceBehindThePart)
{
    // Everything the drag source was asked for, in order. It is shared by all the drawings of this
    // test, so the indexes keep counting up: 0 for the text, 1 for the row, 2 for the quiet part.
    struct Given {
        std::vector<DragPayload> payloads;
        std::vector<std::function<void()>> notices;
    };
    const auto given = std::make_shared<Given>();
    const auto host = [given](CardContext& c) {
        c.dragSource = [given](const DragPayload& payload, std::function<void()> dragged) {
            given->payloads.push_back(payload);
            given->notices.push_back(std::move(dragged));
            // The DragOut modifier serves as a mark that sources can find in the tree, which shows
            // that the view returned by the host was really laid.
            return view::rectangle().onDragOut({});
        };
    };
    // The pointers returned go into the tree of the Drawn passed in. With a temporary they may be
    // used only within the same statement, as in the size and empty checks below.
    const auto sources = [](const Drawn& d) { return PartDrawing::modifiers<view::mod::DragOut>(d.inspector.root()); };

    const Drawn text(R"({"qr": "x", "drag": {"text": "Hi {$name}"}, "on_dragged": "moved"})", host);
    EXPECT_EQ(sources(text).size(), 1u);
    ASSERT_EQ(given->payloads.size(), 1u);
    // The template in "text" is filled in before the host sees the payload.
    EXPECT_EQ(given->payloads[0], DragPayload::ofText("Hi Ada"));
    // Stands in for the host reporting a drop that was taken. Until then the part has run no
    // action.
    given->notices[0]();
    ASSERT_EQ(text.calls->actions.size(), 1u);
    EXPECT_EQ(text.calls->actions[0].first, "moved");
    EXPECT_EQ(JSONValue(text.calls->actions[0].second), json(R"({"item": "Hi Ada"})"));

    const Drawn row(R"({"qr": "x", "drag": {"files": ["/a", "/b"]}, "on_dragged": "moved"})", [&](CardContext& c) {
        host(c);
        // Adds "item" to the scope already there instead of replacing it, so the other names can
        // still be looked up.
        c.scope = c.scope.with(JSONObject{{QStringLiteral("item"), json(R"({"id": 7})")}});
    });
    ASSERT_EQ(given->payloads.size(), 2u);
    EXPECT_EQ(given->payloads[1], DragPayload::ofFiles({"/a", "/b"}));
    given->notices[1]();
    ASSERT_EQ(row.calls->actions.size(), 1u);
    // The row's item wins over the payload: the action gets the object with id 7, not the two
    // paths.
    EXPECT_EQ(JSONValue(row.calls->actions[0].second), json(R"({"item": {"id": 7}})"));

    // Without on_dragged the notice does nothing; without a drag source or a drag, nothing is laid.
    const Drawn quiet(R"({"qr": "x", "drag": "/a"})", host);
    EXPECT_EQ(sources(quiet).size(), 1u);
    // back() is the notice of the part just drawn; the two before it belong to other parts with
    // calls of their own.
    given->notices.back()();
    EXPECT_TRUE(quiet.calls->actions.empty());
    EXPECT_TRUE(sources(Drawn(R"({"qr": "x", "drag": "/a"})")).empty());
    EXPECT_TRUE(sources(Drawn(R"({"qr": "x"})", host)).empty());
    // "files" that isn't a list gives no payload, so the host isn't asked even though "drag" is
    // present.
    EXPECT_TRUE(sources(Drawn(R"({"qr": "x", "drag": {"files": 3}})", host)).empty());
    // One each for the text, the row and the quiet part. The last two cases had a host, so a count
    // of 3 shows it wasn't called for them.
    EXPECT_EQ(given->payloads.size(), 3u);
}

// Outside a list row the dragged value is the payload's: one path as a text, several as an array.
TEST(PartViewTest, AfterADragOutsideAListTheActionGetsWhatWasDragged)
{
    // The action's "item" takes the simplest form that fits: two paths stay an array, a list of
    // one path becomes a plain text, and so does a path given directly.
    const struct {
        const char* drag;
        const char* item;
    } cases[] = {
        {R"({"files": ["/a", "/b"]})", R"(["/a", "/b"])"},
        {R"({"files": ["/a"]})", R"("/a")"},
        {R"("/tmp/report.pdf")", R"("/tmp/report.pdf")"},
        {R"({"text": "Hi"})", R"("Hi")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drag);
        // Declared before the part because the callbacks write to it by reference. A new one for
        // each case means a notice left from the case before can't make this one pass.
        std::function<void()> notice;
        const std::string written = std::string(R"({"qr": "x", "on_dragged": "moved", "drag": )") + c.drag + "}";
        const Drawn part(written.c_str(), [&notice](CardContext& context) {
            context.dragSource = [&notice](const DragPayload&, std::function<void()> dragged) {
                notice = std::move(dragged);
                return view::rectangle();
            };
        });
        // Calling an empty function would throw, so the test stops here if the host was never
        // asked for a source.
        ASSERT_TRUE(notice);
        notice();
        ASSERT_EQ(part.calls->actions.size(), 1u);
        EXPECT_EQ(part.calls->actions[0].second, (JSONObject{{"item", json(c.item)}}));
    }
}

TEST(PartViewTest, LinkShowsItsLabelAndHandsValidAddressesToTheHost)
{
    Drawn link(R"({"link": "Visit {$name}", "url": "$site"})");
    EXPECT_EQ(link.inspector.texts(), QStringList{"Visit Ada"});
    EXPECT_TRUE(link.inspector.press(QStringLiteral("Visit Ada")));
    // "$site" was looked up in the scope, and the address went to the host once, as a QUrl.
    EXPECT_EQ(link.calls->opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/a"))});

    for (const char* part :
         {R"({"link": "A", "url": "not a url at all %%"})", R"({"link": "A", "url": 42})",
          R"({"link": "A", "url": "$missing"})", R"({"link": "A"})", R"({"link": "A", "url": ""})"}) {
        Drawn nothing(part);
        // The link is still there and can be pressed; an address that is malformed, not a text,
        // missing or empty just means that pressing it opens nothing.
        EXPECT_TRUE(nothing.inspector.press(QStringLiteral("A"))) << part;
        EXPECT_TRUE(nothing.calls->opened.isEmpty()) << part;
    }
    // A label that is null or can't be found is shown as a dash, so the link doesn't turn into an
    // invisible button.
    EXPECT_EQ(Drawn(R"({"link": null, "url": "https://x.org"})").inspector.texts(), QStringList{"—"});
    EXPECT_EQ(Drawn(R"({"link": "$missing", "url": "https://x.org"})").inspector.texts(), QStringList{"—"});

    const Drawn refused(R"({"link": "Open", "url": "https://x.org"})", [](CardContext& context) {
        // A link runs no named action, so its message is looked up under "open" and shown after
        // the label.
        context.errors.insert(QStringLiteral("open"), QStringLiteral("You haven't allowed 'notes' to use 'open:url'"));
    });
    EXPECT_EQ(refused.inspector.texts(), (QStringList{"Open", "You haven't allowed 'notes' to use 'open:url'"}));
}

TEST(PartViewTest, DividerAndSpacer)
{
    const Drawn plain(R"({"divider": true})");
    const auto dividers = [](const Drawn& d) {
        return view::findAll(d.inspector.root(),
                             [](const view::Element& e) { return e.kind() == view::Kind::Divider; });
    };
    ASSERT_EQ(dividers(plain).size(), 1u);
    // Comparing a double exactly works only if the view is given this same value; 0.6 worked out
    // some other way could differ in the last bit.
    const auto faded = view::findAll(plain.inspector.root(), [](const view::Element& e) {
        const view::Modifier* m = e.modifier();
        return m && std::holds_alternative<view::mod::Opacity>(*m) && std::get<view::mod::Opacity>(*m).value == 0.6;
    });
    EXPECT_EQ(faded.size(), 1u);

    view::Environment posterCard;
    // The poster look reaches the part through the environment, not the context, so it goes in as
    // the third argument and the adjustment is left empty.
    posterCard.custom.insert(CardEnvironment::poster, PosterLook{view::Color::hue(view::Hue::Blue),
                                                                 view::Color::white(), CardStyle{"blue", "white"}});
    const Drawn poster(R"({"divider": true})", {}, posterCard);
    // On a poster card the line is a rectangle instead of the system divider, so both are checked:
    // no divider is left and exactly one rectangle is drawn.
    EXPECT_TRUE(dividers(poster).empty());
    const auto rules = view::findAll(poster.inspector.root(), [](const view::Element& e) {
        const view::Shape* shape = e.as<view::Shape>();
        return shape && shape->geometry.kind == view::ShapeKind::Rectangle;
    });
    EXPECT_EQ(rules.size(), 1u);

    const Drawn spacer(R"({"spacer": true})");
    // The spacer has to be the root itself: as() looks at this one element, so any wrapper would
    // give null here.
    const view::Spacer* drawn = spacer.inspector.root().as<view::Spacer>();
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->minLength, 0);
}

} // namespace
} // namespace merrowby
