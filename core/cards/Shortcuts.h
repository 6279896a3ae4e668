#pragma once

// Keyboard shortcuts as documents write them ("mod+k", "ctrl+opt+left", "shift+return"):
// the parser, the modifier that attaches one to a control, and the key caps that show one.
//
// The modifier words follow the desktop's convention: "mod" is Ctrl, "ctrl" is Super, "opt" is
// Alt and "shift" is Shift. Key caps read the same way ("Ctrl+Shift+K").

#include "core/view/View.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace merrowby {

namespace Shortcuts {

// The named keys a shortcut may end in ("enter" is the same key as "return"; "delete" is the
// key that deletes backwards).
enum class NamedKey { Space, Return, Escape, Tab, Delete, Up, Down, Left, Right };

// The key of a shortcut: a named key, or else one character.
struct KeyEquivalent {
    std::optional<NamedKey> named;
    QString character; // one grapheme cluster, lower-cased as written; empty for a named key
    friend bool operator==(const KeyEquivalent&, const KeyEquivalent&) = default;
};

// The modifier set of a shortcut.
enum Modifier : unsigned { Ctrl = 1, Super = 2, Alt = 4, Shift = 8 };

struct KeyShortcut {
    KeyEquivalent key;
    unsigned modifiers = 0; // Modifier bits
    friend bool operator==(const KeyShortcut&, const KeyShortcut&) = default;
};

// The shortcut a text stands for, or none when the text is not a valid shortcut. Pure.
std::optional<KeyShortcut> keyEquivalent(const QString& text);
// The same for an optional text; none gives none.
std::optional<KeyShortcut> parse(const std::optional<QString>& text);

// The key caps of a shortcut: its modifiers in the order Ctrl, Super, Alt, Shift, then its key
// ("Ctrl", "Shift", "K").
QStringList caps(const KeyShortcut& shortcut);
// The caps joined with "+": "Ctrl+Shift+K".
QString capsText(const KeyShortcut& shortcut);

// The key as the tree's keyboard shortcut names it: a key name of the toolkit's portable form
// ("Return", "Escape", "Space", "Tab", "Backspace", "Up"...) or the character itself.
QString viewKey(const KeyEquivalent& key);
// The modifier set as the tree's keyboard-shortcut modifier bits.
unsigned viewModifiers(unsigned modifiers);

} // namespace Shortcuts

// Attaches the shortcut of `keys` to a control; keys that don't parse, or that are reserved,
// attach nothing.
struct Shortcut {
    std::optional<QString> keys;
    std::vector<Shortcuts::KeyShortcut> reserved{};

    view::View body(const view::View& content) const;
};

// One key cap: the glyph on a softly filled rounded key with a fine inner edge and a darker
// bottom edge, at least 20 points square.
struct Keycap {
    QString glyph;

    view::View body() const;

    static constexpr double textSize = 12;
    static constexpr double inset = 4; // left and right of the glyph
    static constexpr double minSide = 20;
    static constexpr double radius = 6;
    static constexpr double faceOpacity = 0.08;
    static constexpr double edgeWidth = 0.5;
    static constexpr double darkEdgeOpacity = 0.08;  // white
    static constexpr double lightEdgeOpacity = 0.06; // black
    static constexpr double bottomHeight = 1;
    static constexpr double darkBottomOpacity = 0.15; // black
    static constexpr double lightBottomOpacity = 0.08;
};

// The key caps of a shortcut text, 2 points apart, read as one label ("Ctrl+Shift+K"). Keys
// that don't parse show nothing.
struct KeyCombo {
    QString keys;

    view::View body() const;

    // Spacing between caps.
    static constexpr double spacing = 2;
};
} // namespace merrowby
