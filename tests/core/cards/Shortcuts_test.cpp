/*
 * Follows shortcut text such as "mod+k" from parsing to drawing. The parsed value is compared as
 * cap text, as key and modifier fields, as the modifier put round a view, and as the caps a combo
 * draws. The words in the text aren't the names shown: "mod" comes out as Ctrl, "ctrl" as Super
 * and "opt" as Alt. Text that doesn't parse gives an empty optional, an unwrapped view and a combo
 * with no texts.
 */
#include "core/cards/Shortcuts.h"
#include "tests/core/cards/PartDrawing.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using namespace view;

TEST(ShortcutsTest, ParsesKeysAndShowsTheirCaps)
{
    struct Case {
        const char* text;
        const char* caps; // nullptr: not a shortcut
    };
    // Modifiers come out in a fixed order whatever the input order: "shift+mod+k" shows
    // "Ctrl+Shift+K". A repeated modifier counts once and the empty piece in "mod++k" is dropped,
    // but "mod+" has no key left and fails. Blanks aren't trimmed, so "mod + k" fails. An "e" with
    // a combining accent is two code points yet counts as one key, where "kk" doesn't.
    const Case cases[] = {
        {"mod+k", "Ctrl+K"},
        {"MOD+K", "Ctrl+K"},
        {"ctrl+opt+shift+up", "Super+Alt+Shift+Up"},
        {"shift+mod+k", "Ctrl+Shift+K"},
        {"enter", "Enter"},
        {"return", "Enter"},
        {"escape", "Esc"},
        {"mod+space", "Ctrl+Space"},
        {"shift+tab", "Shift+Tab"},
        {"mod+delete", "Ctrl+Backspace"},
        {"opt+left", "Alt+Left"},
        {"k", "K"},
        {"mod+,", "Ctrl+,"},
        {"mod+1", "Ctrl+1"},
        {"mod++k", "Ctrl+K"},
        {"mod+mod+k", "Ctrl+K"},
        {"mod+é", "Ctrl+É"},
        {"mod+e\u0301", "Ctrl+E\u0301"},
        {"cmd+k", nullptr},
        {"alt+k", nullptr},
        {"esc", nullptr},
        {"mod+pageup", nullptr},
        {"mod+", nullptr},
        {"mod + k", nullptr},
        {"+", nullptr},
        {"", nullptr},
        {"mod+kk", nullptr},
        {"mod+f1", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<Shortcuts::KeyShortcut> parsed = Shortcuts::keyEquivalent(QString::fromUtf8(c.text));
        if (!c.caps) {
            EXPECT_FALSE(parsed) << c.text;
            continue;
        }
        // A failed EXPECT doesn't leave the test, so the check below must skip the case before the
        // optional is read; the later cases still run.
        EXPECT_TRUE(parsed) << c.text;
        if (!parsed)
            continue;
        EXPECT_EQ(Shortcuts::capsText(*parsed), QString::fromUtf8(c.caps)) << c.text;
    }
    EXPECT_FALSE(Shortcuts::parse(std::nullopt));
}

TEST(ShortcutsTest, KeysAndModifiersAsParsed)
{
    const auto up = Shortcuts::keyEquivalent(QStringLiteral("ctrl+opt+shift+up"));
    ASSERT_TRUE(up);
    EXPECT_EQ(up->key.named, Shortcuts::NamedKey::Up);
    EXPECT_EQ(up->modifiers, unsigned(Shortcuts::Super | Shortcuts::Alt | Shortcuts::Shift));
    EXPECT_EQ(Shortcuts::keyEquivalent(QStringLiteral("enter")), Shortcuts::keyEquivalent(QStringLiteral("return")));
    EXPECT_EQ(Shortcuts::keyEquivalent(QStringLiteral("return"))->modifiers, 0u);
    const auto k = Shortcuts::keyEquivalent(QStringLiteral("Mod+K"));
    // The key is stored in lower case and upper-cased for the cap. A capital in the text doesn't
    // imply Shift: "Mod+K" has Ctrl as its one modifier.
    EXPECT_EQ(k->key.character, QStringLiteral("k"));
    EXPECT_EQ(k->modifiers, unsigned(Shortcuts::Ctrl));
}

TEST(ShortcutsTest, AttachesToTheTreeOnlyWhenItParses)
{
    const View content = text(QStringLiteral("Go"));
    const View attached = Shortcut{QStringLiteral("mod+shift+return")}.body(content);
    const auto* modified = attached.node().as<Modified>();
    ASSERT_NE(modified, nullptr);
    const auto* shortcut = std::get_if<mod::KeyboardShortcut>(&modified->modifier);
    ASSERT_NE(shortcut, nullptr);
    // The view tree has its own key names and flags: the key whose cap reads "Enter" is "Return"
    // here, and the modifiers are Key flags instead of the Shortcuts ones.
    EXPECT_EQ(shortcut->key, QStringLiteral("Return"));
    EXPECT_EQ(shortcut->modifiers, unsigned(KeyCtrl | KeyShift));

    const auto meta = std::get<mod::KeyboardShortcut>(
        Shortcut{QStringLiteral("ctrl+opt+k")}.body(content).node().as<Modified>()->modifier);
    // The Super that "ctrl" parses to becomes KeyMeta in the tree.
    EXPECT_EQ(meta.key, QStringLiteral("k"));
    EXPECT_EQ(meta.modifiers, unsigned(KeyMeta | KeyAlt));

    // Comparing shared() checks identity: with no keys, or keys that don't parse, the very same
    // node comes back, with no wrapper round it.
    for (std::optional<QString> keys : {std::optional<QString>(), std::optional<QString>(QStringLiteral("mod + k"))})
        EXPECT_EQ(Shortcut{keys}.body(content).shared(), content.shared());
}

TEST(ShortcutsTest, KeyComboShowsCapsReadAsOneLabel)
{
    Inspector combo(KeyCombo{QStringLiteral("mod+shift+k")}.body());
    EXPECT_EQ(combo.texts(), QStringList({"Ctrl", "Shift", "K"}));
    const auto labels = PartDrawing::modifiers<mod::AccessibilityLabel>(combo.root());
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0]->label, QStringLiteral("Ctrl+Shift+K"));
    // A single stack in the whole tree means that the caps themselves add none, so the spacing
    // read below is the gap between caps.
    const auto rows = findAll(combo.root(), [](const Element& e) { return e.as<Stack>() != nullptr; });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->as<Stack>()->spacing, 2);
    const PartDrawing::TextLook cap = PartDrawing::lookOf(combo.root(), QStringLiteral("K"));
    EXPECT_EQ(cap.font.size, Keycap::textSize);
    EXPECT_EQ(cap.weight, Weight::medium);
    EXPECT_EQ(cap.color, Color::secondary().resolve(ColorScheme::Light));

    // The cap's inner edge is white in the dark scheme and black in the light one.
    for (ColorScheme scheme : {ColorScheme::Light, ColorScheme::Dark}) {
        Environment env;
        env.colorScheme = scheme;
        Inspector one(Keycap{QStringLiteral("K")}.body(), env);
        const auto borders = findAll(one.root(), [](const Element& e) {
            const Shape* s = e.as<Shape>();
            return s && s->stroke;
        });
        ASSERT_EQ(borders.size(), 1u);
        const Rgba edge = borders[0]->as<Shape>()->stroke->color.resolve(scheme);
        // Red alone tells white (1.0) from black (0.0); the opacity, which differs by scheme too,
        // is compared with a small tolerance.
        EXPECT_EQ(edge.r, scheme == ColorScheme::Dark ? 1.0 : 0.0);
        EXPECT_NEAR(edge.a, scheme == ColorScheme::Dark ? Keycap::darkEdgeOpacity : Keycap::lightEdgeOpacity, 1e-6);
    }

    EXPECT_TRUE(Inspector(KeyCombo{QStringLiteral("cmd+k")}.body()).texts().isEmpty());
}

} // namespace
} // namespace merrowby
