/*
 * Parses shortcut texts such as "mod+k" into a key and a modifier set, and turns those into key
 * caps, a joined label or the view tree's names. keyEquivalent is the one parser: Shortcut
 * attaches its result to a control, and KeyCombo draws it as a line of Keycaps. Text that doesn't
 * parse yields none, which leaves the control as it was or draws nothing.
 */
#include "core/cards/Shortcuts.h"

#include "core/cards/Design.h"
#include "core/text/Unicode.h"

#include <algorithm>
#include <utility>

namespace merrowby {

namespace Shortcuts {

namespace {

// Maps a written key name to its key; two names may share one, as "return" and "enter" do.
struct NamedEntry {
    const char16_t* name;
    NamedKey key;
};

// Matched after lower-casing; there are no short forms ("esc") and no page or function keys.
constexpr NamedEntry namedKeys[] = {
    {u"space", NamedKey::Space},   {u"return", NamedKey::Return}, {u"enter", NamedKey::Return},
    {u"escape", NamedKey::Escape}, {u"tab", NamedKey::Tab},       {u"delete", NamedKey::Delete},
    {u"up", NamedKey::Up},         {u"down", NamedKey::Down},     {u"left", NamedKey::Left},
    {u"right", NamedKey::Right},
};

struct ModifierEntry {
    const char16_t* word;
    Modifier modifier;
};

// The words don't line up with the bits of the same name: "ctrl+k" parses to Super with "k" and
// shows as the caps "Super" and "K".
constexpr ModifierEntry modifierWords[] = {{u"mod", Ctrl}, {u"ctrl", Super}, {u"opt", Alt}, {u"shift", Shift}};

// The two spellings of a key differ only for Return and Escape, but caps and viewKey must each
// read their own.
struct NamedText {
    NamedKey key;
    const char* cap;     // shown on the key cap
    const char* viewKey; // the toolkit's portable key name
};

constexpr NamedText namedTexts[] = {
    {NamedKey::Space, "Space", "Space"},
    {NamedKey::Return, "Enter", "Return"},
    {NamedKey::Escape, "Esc", "Escape"},
    {NamedKey::Tab, "Tab", "Tab"},
    {NamedKey::Delete, "Backspace", "Backspace"},
    {NamedKey::Up, "Up", "Up"},
    {NamedKey::Down, "Down", "Down"},
    {NamedKey::Left, "Left", "Left"},
    {NamedKey::Right, "Right", "Right"},
};

const NamedText& namedText(NamedKey key)
{
    for (const NamedText& t : namedTexts) {
        if (t.key == key)
            return t;
    }
    // Reached only if a NamedKey has no row in the table, and such a key would read as Space. A
    // key added to the enum needs a row here as well.
    return namedTexts[0];
}

} // namespace

std::optional<KeyShortcut> keyEquivalent(const QString& text)
{
    const QString lower = Unicode::toLower(text);
    // No trimming: "mod + k" keeps its spaces inside the pieces and fails.
    const QStringList pieces = lower.split(u'+', Qt::SkipEmptyParts);
    // Empty pieces are skipped, so "mod++k" reads like "mod+k", while "" and "+" leave no pieces
    // at all. A plus sign is therefore always a separator and never the key.
    if (pieces.isEmpty())
        return std::nullopt;

    KeyShortcut result;
    // Every piece but the last must be a modifier word, and one unknown word fails the whole text.
    // The bits are OR-ed, so order and repeats don't matter: "shift+mod+mod+k" equals
    // "mod+shift+k".
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
        bool known = false;
        for (const ModifierEntry& m : modifierWords) {
            if (pieces[i] == QStringView(m.word)) {
                result.modifiers |= m.modifier;
                known = true;
                break;
            }
        }
        if (!known)
            return std::nullopt;
    }

    const QString& key = pieces.back();
    for (const NamedEntry& n : namedKeys) {
        if (key == QStringView(n.name)) {
            result.key.named = n.key;
            return result;
        }
    }
    // Counts grapheme clusters, not code units, so a letter with a combining accent is still one
    // key. Longer words that aren't named keys fail here, including a modifier word in last place,
    // as in "mod+shift".
    if (Unicode::graphemeCount(key) == 1) {
        result.key.character = key;
        return result;
    }
    return std::nullopt;
}

std::optional<KeyShortcut> parse(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    return keyEquivalent(*text);
}

QStringList caps(const KeyShortcut& shortcut)
{
    // The order is fixed by these tests, not by the text: "shift+mod+k" also gives "Ctrl",
    // "Shift", "K".
    QStringList out;
    if (shortcut.modifiers & Ctrl)
        out << QStringLiteral("Ctrl");
    if (shortcut.modifiers & Super)
        out << QStringLiteral("Super");
    if (shortcut.modifiers & Alt)
        out << QStringLiteral("Alt");
    if (shortcut.modifiers & Shift)
        out << QStringLiteral("Shift");
    if (shortcut.key.named) {
        out << QString::fromLatin1(namedText(*shortcut.key.named).cap);
    } else {
        // A letter shows in capitals, as printed on the key; a character whose capital form
        // is longer (ß) shows as written.
        QString upper = Unicode::toUpper(shortcut.key.character);
        out << (Unicode::graphemeCount(upper) == 1 ? upper : shortcut.key.character);
    }
    return out;
}

QString capsText(const KeyShortcut& shortcut)
{
    return caps(shortcut).join(u'+');
}

QString viewKey(const KeyEquivalent& key)
{
    if (key.named)
        return QString::fromLatin1(namedText(*key.named).viewKey);
    return key.character;
}

unsigned viewModifiers(unsigned modifiers)
{
    // Translated bit by bit, so the values of Modifier don't have to match those of the view's key
    // flags.
    unsigned out = 0;
    if (modifiers & Ctrl)
        out |= view::KeyCtrl;
    if (modifiers & Super)
        out |= view::KeyMeta;
    if (modifiers & Alt)
        out |= view::KeyAlt;
    if (modifiers & Shift)
        out |= view::KeyShift;
    return out;
}

} // namespace Shortcuts

view::View Shortcut::body(const view::View& content) const
{
    std::optional<Shortcuts::KeyShortcut> shortcut = Shortcuts::parse(keys);
    // Parsed shortcuts are compared, not texts, so a reserved "mod+return" also blocks
    // "mod+enter".
    if (!shortcut || std::find(reserved.begin(), reserved.end(), *shortcut) != reserved.end())
        return content;
    return content.keyboardShortcut(Shortcuts::viewKey(shortcut->key), Shortcuts::viewModifiers(shortcut->modifiers));
}

view::View Keycap::body() const
{
    // The glyph is copied into the closure because the Keycap is often a temporary, as in
    // KeyCombo. Building late gives access to the color scheme, which picks the edge's color and
    // the opacities.
    return view::build([glyph = glyph](view::BuildScope& scope) {
        using namespace view;
        const bool dark = scope.environment().colorScheme == ColorScheme::Dark;
        const Color edge = dark ? Color::white().opacity(darkEdgeOpacity) : Color::black().opacity(lightEdgeOpacity);
        // The clip has to come after the overlays: the bottom line is a plain rectangle, and its
        // ends would otherwise stick out past the rounded corners.
        const View face = roundedRectangle(radius)
                              .fill(Color::primary().opacity(faceOpacity))
                              .overlay(roundedRectangle(radius).strokeBorder(edge, edgeWidth))
                              .overlay(rectangle()
                                           .fill(Color::black().opacity(dark ? darkBottomOpacity : lightBottomOpacity))
                                           .frame(Frame{.height = bottomHeight}),
                                       Alignment::bottom)
                              .clipShape(ShapeGeometry::rounded(radius));
        // Padding and minimum sides come before the background, so the face covers them too. A
        // single letter keeps the minimum width, and a longer cap such as "Backspace" widens its
        // key.
        return text(glyph)
            .font(Design::fixed(textSize, Weight::medium))
            .foreground(Color::secondary())
            .padding(EdgesHorizontal, inset)
            .frame(Frame{.minWidth = minSide, .minHeight = minSide})
            .background(face);
    });
}

view::View KeyCombo::body() const
{
    using namespace view;
    std::optional<Shortcuts::KeyShortcut> shortcut = Shortcuts::keyEquivalent(keys);
    if (!shortcut)
        return empty();
    std::vector<View> capViews;
    // "mod+shift+k" gives three caps, "Ctrl", "Shift" and "K", and the label "Ctrl+Shift+K".
    for (const QString& cap : Shortcuts::caps(*shortcut))
        capViews.push_back(Keycap{cap}.body());
    // Read as one label; caps are Linux key names, so they are joined the way Linux writes them.
    return hstack(VAlign::Center, spacing, std::move(capViews))
        .fixedSize()
        .accessibilityLabel(Shortcuts::capsText(*shortcut));
}
} // namespace merrowby
