/*
 * Draws single button parts from JSON and checks their texts, looks, enablement, notes, dialogs
 * and popovers, and which callbacks a press reaches. The tests hand Drawn a part string,
 * makeButton as the factory and, where needed, root values, a function that adjusts the
 * CardContext and an Environment. The inspector then presses buttons by label or walks the drawn
 * tree, while the calls object records actions and submits. A press changes what is on show, so
 * dialogs and popovers are looked up after the press that opens them. The last test checks
 * softBreaks, a string function, without drawing anything.
 */
#include "core/cards/ButtonPart_p.h"
#include "core/cards/CardEnvironment_p.h"
#include "tests/core/cards/PartDrawing.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using PartDrawing::Drawn;
using PartDrawing::lookOf;
using PartDrawing::modifiers;
using namespace view;

// The ButtonPart is a temporary that ends with the return statement, so the View it gives has to
// carry by itself whatever a later press needs.
View makeButton(const JSONObject& part, const CardContext& context)
{
    return ButtonPart{part, context}.body();
}

// The values that "$name" references in the part strings resolve against. They cover true and
// false-like values as well as an empty text and an explicit null, which behave differently: as a
// label, "$blank" stays empty while "$nothing" turns into the dash.
JSONObject roots()
{
    return {{QStringLiteral("count"), 3},
            {QStringLiteral("busy"), true},
            {QStringLiteral("idle"), 0},
            {QStringLiteral("blank"), ""},
            {QStringLiteral("nothing"), JSONValue()},
            {QStringLiteral("task"), JSONValue{{QStringLiteral("id"), "t7"}, {QStringLiteral("title"), "Milk"}}}};
}

// Sets a single custom key and leaves the rest of the Environment at its defaults. Tests pass the
// result as Drawn's last argument.
Environment withKey(const QString& key, bool value)
{
    Environment env;
    env.custom.insert(key, value);
    return env;
}

// A label that is absent, null or a malformed template such as "{$count" falls back to the dash,
// whereas an empty text is kept as it is. Numbers and booleans are written out as text, and markup
// is shown literally. With count at 3, "{$count} items" gives "3 items".
TEST(ButtonPartTest, LabelTexts)
{
    struct Case {
        const char* part;
        const char* label;
    };
    const Case cases[] = {
        {R"({"on": "go"})", "—"},
        {R"({"button": "{$count} items", "on": "go"})", "3 items"},
        {R"({"button": 5, "on": "go"})", "5"},
        {R"({"button": true, "on": "go"})", "true"},
        {R"({"button": "$blank", "on": "go"})", ""},
        {R"({"button": "$nothing", "on": "go"})", "—"},
        {R"({"button": "{$count", "on": "go"})", "—"},
        {R"({"button": "<b>Go</b>", "on": "go"})", "<b>Go</b>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        const Drawn drawn(c.part, makeButton, roots());
        const std::vector<ButtonInfo> buttons = drawn.inspector.buttons();
        EXPECT_EQ(buttons.size(), 1u) << c.part;
        // Skips to the next case instead of ending the test, and keeps buttons[0] below from
        // reading an empty vector.
        if (buttons.size() != 1u)
            continue;
        // Even the empty label counts as one drawn text, so the "$blank" case expects a list
        // holding one empty string, not an empty list. fromUtf8 is needed because the dash in the
        // narrow literal is not ASCII.
        EXPECT_EQ(drawn.texts(), QStringList{QString::fromUtf8(c.label)}) << c.part;
        EXPECT_EQ(buttons[0].help, QString::fromUtf8(c.label)) << c.part;
    }
}

// Follows a press through to the recorded call: the action name comes from "on" and the map from
// "args" with its references filled in. The later parts cover arguments of the wrong shape, an
// answer id beside an action, and an "on" that is no text.
TEST(ButtonPartTest, APressRunsTheActionWithArgumentsResolvedThen)
{
    Drawn bare(R"({"on": "go"})", makeButton, roots());
    // The part has no label, so the button is found by the dash it shows instead.
    ASSERT_TRUE(bare.inspector.press(QStringLiteral("—")));
    ASSERT_EQ(bare.calls->actions.size(), 1u);
    EXPECT_EQ(bare.calls->actions[0].first, QStringLiteral("go"));
    EXPECT_TRUE(bare.calls->actions[0].second.isEmpty());

    Drawn withArgs(
        R"({"button": "Buy", "on": "buy", "args": {"id": "$task.id", "n": "{$count}x", "keep": [1, "$count"]}})",
        makeButton, roots());
    ASSERT_TRUE(withArgs.inspector.press(QStringLiteral("Buy")));
    ASSERT_EQ(withArgs.calls->actions.size(), 1u);
    // A bare reference keeps the type of its value, even deep inside an array, so "$count" arrives
    // as the number 3. Inside braces it is formatted into text, so "{$count}x" arrives as "3x".
    // The map is wrapped in a JSONValue so that both sides of the comparison have the same type.
    EXPECT_EQ(JSONValue(withArgs.calls->actions[0].second),
              TestJson::json(R"({"id": "t7", "n": "3x", "keep": [1, 3]})"));

    // Arguments that don't give an object are sent as an empty map.
    for (const char* part :
         {R"({"button": "B", "on": "b", "args": "$task.title"})", R"({"button": "B", "on": "b", "args": 4})"}) {
        SCOPED_TRACE(part);
        Drawn drawn(part, makeButton, roots());
        // An ASSERT inside ends only this part's checks.
        [&] {
            ASSERT_TRUE(drawn.inspector.press(QStringLiteral("B")));
            ASSERT_EQ(drawn.calls->actions.size(), 1u) << part;
            EXPECT_TRUE(drawn.calls->actions[0].second.isEmpty()) << part;
        }();
    }

    // An answer id wins over the action; an "on" that is not a text runs nothing.
    Drawn submit(R"({"button": "Yes", "submit": "yes", "on": "go"})", makeButton);
    ASSERT_TRUE(submit.inspector.press(QStringLiteral("Yes")));
    EXPECT_EQ(submit.calls->submits, QStringList{"yes"});
    EXPECT_TRUE(submit.calls->actions.empty());
    Drawn noAction(R"({"button": "No", "on": 3})", makeButton);
    // A true result means that the button was there and could be pressed, not that something ran;
    // the two checks below show that nothing did.
    ASSERT_TRUE(noAction.inspector.press(QStringLiteral("No")));
    EXPECT_TRUE(noAction.calls->actions.empty());
    EXPECT_TRUE(noAction.calls->submits.isEmpty());
}

// The value of "disabled" is judged by truthiness after references are resolved. The text "false"
// is not empty and therefore disables the button, while the boolean false, 0 and an empty text do
// not. A malformed template leaves the button enabled. The last case has no "disabled" key at all
// and is switched off because its action is listed as unavailable.
TEST(ButtonPartTest, DisabledByTruthyValuesAndUnavailableActions)
{
    struct Case {
        const char* part;
        bool enabled;
    };
    const Case cases[] = {
        {R"({"button": "B", "on": "go", "disabled": "$busy"})", false},
        {R"({"button": "B", "on": "go", "disabled": "$idle"})", true},
        {R"({"button": "B", "on": "go", "disabled": "$blank"})", true},
        {R"({"button": "B", "on": "go", "disabled": "false"})", false},
        {R"({"button": "B", "on": "go", "disabled": false})", true},
        {R"({"button": "B", "on": "go", "disabled": "{$busy"})", true},
        {R"({"button": "B", "on": "go"})", true},
        {R"({"button": "B", "on": "far"})", false},
    };
    for (const Case& c : cases) {
        // Marks "far" as unavailable for all the cases, which also shows that an entry for one
        // action leaves buttons for "go" alone.
        Drawn drawn(c.part, makeButton, roots(), [](CardContext& ctx) {
            ctx.unavailable.insert(QStringLiteral("far"), QStringLiteral("Needs iPhone"));
        });
        EXPECT_EQ(drawn.inspector.button(QStringLiteral("B"))->enabled, c.enabled) << c.part;
        // The inspector refuses to press a disabled button, so the result of the press has to
        // match the enabled flag.
        EXPECT_EQ(drawn.inspector.press(QStringLiteral("B")), c.enabled) << c.part;
    }
}

// A button can carry one line of text below it: the last error of its action, or the reason why
// that action is unavailable.
TEST(ButtonPartTest, NotesUnderTheButton)
{
    // Builds the function that adjusts the context. "far" gets both an error and a reason on
    // purpose, so the case below can show that the reason wins; "go" has an error alone.
    auto adjust = [](bool byRow) {
        return [byRow](CardContext& ctx) {
            ctx.errors.insert(QStringLiteral("go"), QStringLiteral("The server said no."));
            ctx.errors.insert(QStringLiteral("far"), QStringLiteral("Failed before."));
            ctx.unavailable.insert(QStringLiteral("far"), QStringLiteral("Needs iPhone"));
            ctx.errorsShownByRow = byRow;
        };
    };
    Drawn error(R"({"button": "B", "on": "go"})", makeButton, {}, adjust(false));
    EXPECT_EQ(error.texts(), QStringList({"B", "The server said no."}));
    const auto errorLook = lookOf(error.inspector.root(), QStringLiteral("The server said no."));
    EXPECT_EQ(errorLook.color, Color::hue(Hue::Red).resolve(ColorScheme::Light));
    EXPECT_EQ(errorLook.font.size, 11);
    // An error may wrap over as many lines as it needs, in contrast to the reason for
    // unavailability, which is held to one line further down.
    EXPECT_EQ(errorLook.lineLimit, std::nullopt);

    Drawn reason(R"({"button": "B", "on": "far"})", makeButton, {}, adjust(false));
    EXPECT_EQ(reason.texts(), QStringList({"B", "Needs iPhone"}));
    const auto reasonLook = lookOf(reason.inspector.root(), QStringLiteral("Needs iPhone"));
    EXPECT_EQ(reasonLook.color, Color::secondary().resolve(ColorScheme::Light));
    EXPECT_EQ(reasonLook.lineLimit, 1);

    // When the row shows errors itself, the button draws neither kind of note, so the label is the
    // single text left in both cases.
    EXPECT_EQ(Drawn(R"({"button": "B", "on": "go"})", makeButton, {}, adjust(true)).texts(), QStringList{"B"});
    EXPECT_EQ(Drawn(R"({"button": "B", "on": "far"})", makeButton, {}, adjust(true)).texts(), QStringList{"B"});
}

// With "confirm" set, the first press opens a question and holds the action back; the action runs
// when the dialog's own button is confirmed, which also closes the dialog. The question is a
// template, so with count at 3 it reads "Delete 3 notes?".
TEST(ButtonPartTest, ConfirmationAsksFirst)
{
    Drawn drawn(
        R"({"button": "Delete all", "on": "wipe", "style": "destructive", "confirm": "Delete {$count} notes?"})",
        makeButton, roots());
    EXPECT_EQ(drawn.inspector.button(QStringLiteral("Delete all"))->role, ButtonRole::Destructive);
    EXPECT_TRUE(drawn.inspector.dialogs().isEmpty());
    ASSERT_TRUE(drawn.inspector.press(QStringLiteral("Delete all")));
    EXPECT_TRUE(drawn.calls->actions.empty());
    EXPECT_EQ(drawn.inspector.dialogs(), QStringList{"Delete 3 notes?"});
    const auto dialogs = modifiers<mod::ConfirmationDialog>(drawn.inspector.root());
    ASSERT_EQ(dialogs.size(), 1u);
    ASSERT_EQ(dialogs[0]->actions.size(), 1u);
    // The dialog's button takes over the destructive role from the part's style. The second half
    // of the test has no such style and expects ButtonRole::None.
    EXPECT_EQ(dialogs[0]->actions[0].role, ButtonRole::Destructive);
    // The dialog's action carries the same label as the button that opened it, so the same text is
    // used to confirm.
    ASSERT_TRUE(drawn.inspector.confirm(QStringLiteral("Delete all")));
    ASSERT_EQ(drawn.calls->actions.size(), 1u);
    EXPECT_EQ(drawn.calls->actions[0].first, QStringLiteral("wipe"));
    EXPECT_TRUE(drawn.inspector.dialogs().isEmpty());

    // Closing the question without its action runs nothing.
    Drawn cancelled(R"({"button": "Go", "on": "go", "confirm": true})", makeButton);
    cancelled.inspector.press(QStringLiteral("Go"));
    // A confirm value that is not a text is still written out as one, so true asks the question
    // "true".
    EXPECT_EQ(cancelled.inspector.dialogs(), QStringList{"true"});
    // Writing false through the binding closes the dialog without going through one of its
    // actions. The refresh that follows redraws the tree, so the next lookups see the closed
    // state.
    modifiers<mod::ConfirmationDialog>(cancelled.inspector.root())[0]->isPresented.set(false);
    cancelled.inspector.refresh();
    EXPECT_TRUE(cancelled.inspector.dialogs().isEmpty());
    EXPECT_TRUE(cancelled.calls->actions.empty());
    // The modifier stays in the tree while the dialog is closed, so its action can still be
    // inspected here.
    EXPECT_EQ(modifiers<mod::ConfirmationDialog>(cancelled.inspector.root())[0]->actions[0].role, ButtonRole::None);

    EXPECT_EQ(
        Drawn(R"({"button": "Go", "on": "go", "confirm": null})", makeButton).inspector.press(QStringLiteral("Go")),
        true);
}

// A popover takes precedence over both "confirm" and "on": the press opens it, asks nothing and
// records no action, although the part sets all three keys.
TEST(ButtonPartTest, PopoverOpensAndNeverAsks)
{
    Drawn drawn(
        R"({"button": "More", "on": "go", "confirm": "Sure?", "popover": [{"button": "Inner", "on": "inner"}]})",
        makeButton);
    ASSERT_TRUE(drawn.inspector.press(QStringLiteral("More")));
    EXPECT_TRUE(drawn.inspector.dialogs().isEmpty());
    EXPECT_TRUE(drawn.calls->actions.empty());
    const auto popovers = modifiers<mod::Popover>(drawn.inspector.root());
    ASSERT_EQ(popovers.size(), 1u);
    EXPECT_TRUE(popovers[0]->isPresented.get());
    EXPECT_EQ(popovers[0]->arrowEdge, Edge::Bottom);
    // The popover's parts use the card's own callbacks.
    ASSERT_TRUE(drawn.inspector.press(QStringLiteral("Inner")));
    ASSERT_EQ(drawn.calls->actions.size(), 1u);
    EXPECT_EQ(drawn.calls->actions[0].first, QStringLiteral("inner"));
    // A second press of the button closes it.
    ASSERT_TRUE(drawn.inspector.press(QStringLiteral("More")));
    // The modifier is looked up again after the press. It remains in the tree while closed, so the
    // check reads its binding instead of expecting it to be gone; the malformed popover below gets
    // no modifier at all.
    EXPECT_FALSE(modifiers<mod::Popover>(drawn.inspector.root())[0]->isPresented.get());

    // A popover that is not an array opens nothing and runs nothing.
    Drawn broken(R"({"button": "More", "on": "go", "popover": "x"})", makeButton);
    ASSERT_TRUE(broken.inspector.press(QStringLiteral("More")));
    EXPECT_TRUE(modifiers<mod::Popover>(broken.inspector.root()).empty());
    EXPECT_TRUE(broken.calls->actions.empty());
}

// A row action that is not revealed stays in the tree but is fully transparent and refuses
// presses. Three things reveal it here: a hovered row, an active screen reader, and an error
// recorded for its own action, whose note would otherwise go unseen.
TEST(ButtonPartTest, RowActionsShowOnlyWhenRevealed)
{
    auto rowAction = [](CardContext& ctx) { ctx.isRowAction = true; };
    Drawn hidden(R"({"button": "Edit", "on": "edit"})", makeButton, {}, rowAction);
    EXPECT_FALSE(hidden.inspector.press(QStringLiteral("Edit")));
    EXPECT_EQ(modifiers<mod::Opacity>(hidden.inspector.root()).front()->value, 0);

    Drawn hovered(R"({"button": "Edit", "on": "edit"})", makeButton, {}, rowAction,
                  withKey(CardEnvironment::listRowHovered, true));
    EXPECT_TRUE(hovered.inspector.press(QStringLiteral("Edit")));
    Drawn reader(R"({"button": "Edit", "on": "edit"})", makeButton, {}, rowAction,
                 withKey(CardEnvironment::voiceOver, true));
    EXPECT_TRUE(reader.inspector.press(QStringLiteral("Edit")));
    // No environment key is set here, so the error under "edit" is the one thing that can make the
    // button pressable.
    Drawn failed(R"({"button": "Edit", "on": "edit"})", makeButton, {}, [](CardContext& ctx) {
        ctx.isRowAction = true;
        ctx.errors.insert(QStringLiteral("edit"), QStringLiteral("Nope."));
    });
    EXPECT_TRUE(failed.inspector.press(QStringLiteral("Edit")));

    // Row actions take the plain look in the tint, or red when destructive.
    const Drawn plain(R"({"button": "Remove", "on": "rm", "style": "destructive"})", makeButton, {}, rowAction,
                      withKey(CardEnvironment::listRowHovered, true));
    const Element* label = PartDrawing::findText(plain.inspector.root(), QStringLiteral("Remove"));
    // Style and foreground are read from the environment that reached the label element, which
    // shows what was applied around it without relying on how the button nests its views.
    EXPECT_EQ(label->env->buttonStyle.kind, ButtonStyle::Kind::Plain);
    EXPECT_EQ(label->env->foreground, Color::hue(Hue::Red));
}

// Checks how style, size, layout and the cell flag combine. Filling a cell makes the button full
// width and lowers the smallest text scale from 0.85 to 0.7. Outside a cell, "grow" or a stacked
// layout with an icon gives full width, and the stacked icon form also allows a second line of
// label.
TEST(ButtonPartTest, LooksAndSizes)
{
    struct Case {
        const char* part;
        bool cell;
        ButtonStyle::Kind style;
        // An empty optional means that the part asks for no size, and the control size is then
        // expected to stay Regular.
        std::optional<ControlSize> size;
        std::optional<int> lines;
        double minScale;
        bool fullWidth;
    };
    const Case cases[] = {
        {R"({"button": "B"})", false, ButtonStyle::Kind::Custom, std::nullopt, 1, 0.85, false},
        {R"({"button": "B", "style": "plain", "size": "l"})", false, ButtonStyle::Kind::Plain, ControlSize::Large, 1,
         0.85, false},
        {R"({"button": "B", "style": "primary", "size": "s"})", false, ButtonStyle::Kind::Custom, ControlSize::Small, 1,
         0.85, false},
        {R"({"button": "B", "grow": true})", false, ButtonStyle::Kind::Custom, std::nullopt, 1, 0.85, true},
        {R"({"button": "B", "layout": "stacked", "icon": "star"})", false, ButtonStyle::Kind::Custom, std::nullopt, 2,
         0.85, true},
        {R"({"button": "B", "layout": "stacked"})", true, ButtonStyle::Kind::Custom, std::nullopt, 1, 0.7, true},
        {R"({"button": "B"})", true, ButtonStyle::Kind::Custom, std::nullopt, 1, 0.7, true},
    };
    for (const Case& c : cases) {
        Drawn drawn(c.part, makeButton, {}, [&](CardContext& ctx) { ctx.fillsCell = c.cell; });
        const auto look = lookOf(drawn.inspector.root(), QStringLiteral("B"));
        const Environment& env = *look.element->env;
        EXPECT_EQ(env.buttonStyle.kind, c.style) << c.part;
        if (c.size)
            EXPECT_EQ(env.controlSize, *c.size) << c.part;
        else
            EXPECT_EQ(env.controlSize, ControlSize::Regular) << c.part;
        EXPECT_EQ(look.lineLimit, c.lines) << c.part;
        EXPECT_DOUBLE_EQ(look.minimumScale, c.minScale) << c.part;
        // The button counts as full width when at least one frame in the tree has an infinite
        // maximum width, wherever that frame sits.
        bool unbounded = false;
        for (const Frame* f : modifiers<Frame>(drawn.inspector.root()))
            unbounded = unbounded || f->maxWidth == infinity;
        EXPECT_EQ(unbounded, c.fullWidth) << c.part;
    }

    // The small and large sizes set a medium label font of their own.
    const auto large =
        lookOf(Drawn(R"({"button": "B", "size": "l"})", makeButton).inspector.root(), QStringLiteral("B"));
    EXPECT_EQ(large.font.size, 15);
    EXPECT_EQ(large.weight, Weight::medium);

    // Icons beside, above or instead of the label.
    const Drawn iconOnly(R"({"button": "Star it", "icon": "star", "icon_only": true, "on": "s"})", makeButton);
    EXPECT_TRUE(iconOnly.texts().isEmpty());
    EXPECT_EQ(iconOnly.inspector.symbols(), QStringList{"star"});
    // The label is no longer drawn, but it still names the button, so lookups by label keep
    // working for icon-only buttons.
    EXPECT_TRUE(iconOnly.inspector.button(QStringLiteral("Star it")).has_value());
    // A reference that resolves to nothing and an empty icon name both leave the symbol out
    // instead of drawing a placeholder.
    EXPECT_EQ(Drawn(R"({"button": "B", "icon": "$missing"})", makeButton).inspector.symbols(), QStringList());
    EXPECT_EQ(Drawn(R"({"button": "B", "icon": ""})", makeButton).inspector.symbols(), QStringList());
}

// Key caps are drawn by default in a card footer and left out elsewhere; a boolean "show_keys"
// overrides either default. The text "yes" is no boolean, so the footer default stays in force.
// "mod" is shown as Ctrl, and "cmd+r" is not accepted, so it draws no caps even when they are
// asked for.
TEST(ButtonPartTest, ShortcutAndKeyCaps)
{
    struct Case {
        const char* part;
        bool footer;
        QStringList texts;
    };
    const Case cases[] = {
        {R"({"button": "Run", "keys": "mod+r"})", true, {"Run", "Ctrl", "R"}},
        {R"({"button": "Run", "keys": "mod+r", "show_keys": false})", true, {"Run"}},
        {R"({"button": "Run", "keys": "mod+r"})", false, {"Run"}},
        {R"({"button": "Run", "keys": "mod+r", "show_keys": true})", false, {"Run", "Ctrl", "R"}},
        {R"({"button": "Run", "keys": "mod+r", "show_keys": "yes"})", true, {"Run", "Ctrl", "R"}},
        {R"({"button": "Run", "keys": "cmd+r", "show_keys": true})", false, {"Run"}},
    };
    for (const Case& c : cases) {
        Drawn drawn(c.part, makeButton, {}, {}, withKey(CardEnvironment::inCardFooter, c.footer));
        EXPECT_EQ(drawn.texts(), c.texts) << c.part;
    }
    const auto shortcuts =
        modifiers<mod::KeyboardShortcut>(Drawn(R"({"button": "Run", "keys": "mod+r"})", makeButton).inspector.root());
    ASSERT_EQ(shortcuts.size(), 1u);
    EXPECT_EQ(shortcuts[0]->key, QStringLiteral("r"));
    EXPECT_EQ(shortcuts[0]->modifiers, unsigned(KeyCtrl));
    // Spaces around the plus sign make the text invalid as a shortcut, and the button is then
    // drawn without one.
    EXPECT_TRUE(
        modifiers<mod::KeyboardShortcut>(Drawn(R"({"button": "Run", "keys": "mod + r"})", makeButton).inspector.root())
            .empty());
}

// Inside a widget, a button goes through the host's widgetButton callback when it does nothing but
// run an action. A confirm question, a submit id, an "on" that is no text, a disabled state or a
// root value named "item" each keep it an ordinary button.
TEST(ButtonPartTest, WidgetButtonsOnlyForPlainActions)
{
    struct Case {
        const char* part;
        JSONObject roots;
        bool widget;
    };
    const Case cases[] = {
        {R"({"button": "Log", "on": "log", "args": {"n": "$count"}})", roots(), true},
        {R"({"button": "Log", "on": "log"})", {{QStringLiteral("item"), 1}}, false},
        {R"({"button": "Log", "on": "log", "confirm": "Sure?"})", {}, false},
        {R"({"button": "Log", "on": "log", "submit": "a"})", {}, false},
        {R"({"button": "Log", "on": 1})", {}, false},
        {R"({"button": "Log", "on": "log", "disabled": true})", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        // Shared ownership lets the callback, which is copied into the context, and the checks
        // below use the same list.
        auto handed = std::make_shared<std::vector<std::pair<QString, JSONObject>>>();
        Drawn drawn(c.part, makeButton, c.roots, [handed](CardContext& ctx) {
            ctx.inWidget = true;
            ctx.widgetButton = [handed](const QString& action, const JSONObject& args, const View& label) {
                handed->emplace_back(action, args);
                // The returned view replaces the button, and its id is the mark by which the test
                // finds it in the tree.
                return label.id(QStringLiteral("widget-button"));
            };
        });
        EXPECT_EQ(drawn.inspector.find(QStringLiteral("widget-button")) != nullptr, c.widget) << c.part;
        // Exactly one of the two forms is drawn: with the widget form there is no ordinary button,
        // and without it there is one.
        EXPECT_EQ(drawn.inspector.buttons().empty(), c.widget) << c.part;
        if (c.widget) {
            // The host receives the action and its resolved arguments while the button is drawn,
            // since nothing is pressed in this test.
            EXPECT_EQ(handed->size(), 1u);
            if (handed->size() != 1u)
                continue;
            EXPECT_EQ(handed->front().first, QStringLiteral("log"));
            EXPECT_EQ(JSONValue(handed->front().second), TestJson::json(R"({"n": 3})"));
        }
    }
}

// Names above 24 characters get a zero-width space after each slash, underscore and dot, which
// allows a line break there without showing anything. Shorter names come back unchanged.
TEST(SoftBreaksTest, BreaksLongNamesAfterSeparators)
{
    EXPECT_EQ(softBreaks(QStringLiteral("short_name.txt")), QStringLiteral("short_name.txt"));
    // This name has exactly 24 characters and stays whole in spite of its many separators.
    EXPECT_EQ(softBreaks(QStringLiteral("a_b/c.d_e_f_g_h_i_j_k_lm")), QStringLiteral("a_b/c.d_e_f_g_h_i_j_k_lm"));
    const QString zw(QChar(0x200B));
    EXPECT_EQ(softBreaks(QStringLiteral("quarterly_report_final_version2.pdf")),
              "quarterly_" + zw + "report_" + zw + "final_" + zw + "version2." + zw + "pdf");
    EXPECT_EQ(softBreaks(QStringLiteral("/usr/local/share/merrowby/x")),
              "/" + zw + "usr/" + zw + "local/" + zw + "share/" + zw + "merrowby/" + zw + "x");
    // Counted in characters: an underscore carrying an accent is not a separator.
    const QString accented =
        QStringLiteral("e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301_\u0301");
    // These are 13 characters but 26 UTF-16 units, so counting units would wrongly treat the text
    // as long.
    EXPECT_EQ(softBreaks(accented), accented);
    // The added 12 characters make 25, just past the limit. The break follows the plain
    // underscore, while the accented one before it gets none.
    EXPECT_EQ(softBreaks(accented + QStringLiteral("_aaaaaaaaaaa")), accented + "_" + zw + "aaaaaaaaaaa");
}

} // namespace
} // namespace merrowby
