/*
 * Folds what a view tree would draw into one number, so that two trees can be compared without
 * walking both. print goes down the tree depth first, adding each node's own values, its
 * environment's fingerprint where the node draws from it, and then its contents. A closure or
 * picture can't be compared this way, so meeting one stops the walk and the whole tree's
 * fingerprint becomes 0. An environment change is applied on the way down, and the nodes below it
 * are printed with the changed environment. Equal input gives equal numbers within a run, while a
 * match between different trees is unlikely rather than impossible.
 */
#include "core/view/Fingerprint.h"

#include "core/text/Hashing.h"

#include <QHashFunctions>

#include <type_traits>
#include <variant>

namespace merrowby {

namespace view {

namespace {

// Values folded into one fingerprint.
class Print {
public:
    explicit Print(std::size_t seed) : h_(seed) {}
    // A hash that happens to be 0 is given out as 1, so a real fingerprint is never taken for a
    // missing one.
    std::size_t value() const { return h_ == 0 ? 1 : h_; } // 0 stands for no fingerprint

    // Takes bool, int, size_t and enums alike, which lets kinds, flags and counts be streamed
    // without casts.
    template <class T>
    requires std::is_integral_v<T> || std::is_enum_v<T> Print& operator<<(T v) { return mix(std::size_t(v)); }
    Print& operator<<(double v) { return mix(qHash(v)); }
    Print& operator<<(const QString& v) { return mix(qHash(v)); }
    Print& operator<<(const Color& v) { return mix(qHash(v, 0)); }
    // Whether there is a value goes in first, so an absent number and a present 0 differ: none
    // adds false, while 0 adds true and then 0.
    template <class T>
    Print& operator<<(const std::optional<T>& v)
    {
        *this << bool(v);
        return v ? *this << *v : *this;
    }
    Print& operator<<(const Font& f)
    {
        // Every field that changes the drawn font has to be in this chain; one left out would let
        // two different fonts share a fingerprint.
        return *this << f.family << f.size << f.weight << f.relativeTo << f.monospacedDigits << f.monospaced
                     << f.italic;
    }
    Print& operator<<(const Alignment& a) { return *this << a.h << a.v; }
    Print& operator<<(const EdgeInsets& e) { return *this << e.top << e.leading << e.bottom << e.trailing; }
    Print& operator<<(const ShapeGeometry& g) { return *this << g.kind << g.cornerRadius << g.continuous << g.inset; }
    Print& operator<<(const StrokeStyle& s) { return *this << s.color << s.width << s.inside; }

private:
    Print& mix(std::size_t v)
    {
        h_ = Hashing::combine(h_, v);
        return *this;
    }
    std::size_t h_;
};

// The values of a modifier that holds no closure.
void printModifier(Print& p, const Modifier& m)
{
    // The variant's index keeps modifiers with the same values apart, such as an opacity of 1 and
    // a layout priority of 1.
    p << m.index();
    std::visit(
        [&p](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            // A type without a branch in this chain adds only its index. A modifier newly listed
            // in plainModifier therefore needs a branch for its values, or a change in them would
            // go unnoticed.
            if constexpr (std::is_same_v<T, mod::Padding>)
                p << v.insets;
            else if constexpr (std::is_same_v<T, Frame>)
                p << v.width << v.height << v.minWidth << v.idealWidth << v.maxWidth << v.minHeight << v.idealHeight
                  << v.maxHeight << v.alignment;
            else if constexpr (std::is_same_v<T, mod::Background> || std::is_same_v<T, mod::Overlay>)
                p << v.alignment; // the content is printed apart
            else if constexpr (std::is_same_v<T, mod::Opacity>)
                p << v.value;
            else if constexpr (std::is_same_v<T, mod::Clip>)
                p << v.shape;
            else if constexpr (std::is_same_v<T, mod::Shadow>)
                p << v.color << v.radius << v.x << v.y;
            else if constexpr (std::is_same_v<T, mod::FixedSize>)
                p << v.horizontal << v.vertical;
            else if constexpr (std::is_same_v<T, mod::LayoutPriority>)
                p << v.value;
            else if constexpr (std::is_same_v<T, mod::GridCellColumns>)
                p << v.count;
            else if constexpr (std::is_same_v<T, mod::ShrinksToFit>)
                p << v.least;
            else if constexpr (std::is_same_v<T, mod::Help>)
                p << v.text;
            else if constexpr (std::is_same_v<T, mod::KeyboardShortcut>)
                p << v.key << v.modifiers;
            else if constexpr (std::is_same_v<T, mod::HitTesting>)
                p << v.enabled;
            else if constexpr (std::is_same_v<T, mod::Identity>)
                p << v.id;
            else if constexpr (std::is_same_v<T, mod::AccessibilityLabel>)
                p << v.label;
            else if constexpr (std::is_same_v<T, mod::AccessibilityHidden>)
                p << v.hidden;
            else if constexpr (std::is_same_v<T, mod::AccessibilityValue>)
                p << v.value;
            else if constexpr (std::is_same_v<T, mod::AccessibilityHint>)
                p << v.hint;
            // Hidden draws from nothing more; the others never get here (see plainModifier).
        },
        m);
}

// The values of a node itself, not of what it holds; false for a node holding a closure or a
// picture.
bool printNode(Print& p, const Node& n)
{
    // The kind leads, so nodes of different kinds with like values don't print the same.
    p << n.kind();
    // There is no default case, which lets a compiler warn when a new kind is missing here; until
    // it is added, the return after the switch leaves it without a fingerprint.
    switch (n.kind()) {
    case Kind::Empty:
    case Kind::Divider:
        return true;
    case Kind::Stack: {
        // Only the stack's own settings are added; print adds the children afterwards.
        const Stack& s = *n.as<Stack>();
        p << s.kind << s.alignment << s.spacing;
        // Its placement is a closure: drawn anew every time.
        return !s.placement;
    }
    case Kind::Spacer:
        p << n.as<Spacer>()->minLength;
        return true;
    case Kind::Grid: {
        const Grid& g = *n.as<Grid>();
        p << g.alignment << g.horizontalSpacing << g.verticalSpacing << int(g.narrowing);
        // Only the rows' alignments go in here; print adds the number of cells and the cells
        // themselves.
        for (const GridRow& r : g.rows)
            p << r.alignment;
        return true;
    }
    case Kind::Text: {
        const Text& t = *n.as<Text>();
        // The link handler isn't part of this: print has already turned away a text that has one.
        for (const TextRun& r : t.runs)
            p << r.text << r.symbol << r.color << r.background << r.weight << r.italic << r.underline << r.strikethrough
              << r.monospaced << r.link;
        p << t.runs.size() << t.font << t.weight << t.color << t.monospacedDigits << t.tracking;
        return true;
    }
    case Kind::Symbol: {
        const Symbol& s = *n.as<Symbol>();
        p << s.name << s.color;
        return true;
    }
    case Kind::Shape: {
        const Shape& s = *n.as<Shape>();
        p << s.geometry << s.fill << s.stroke;
        return true;
    }
    case Kind::Spinner: {
        const Spinner& s = *n.as<Spinner>();
        p << s.size << s.turning;
        return true;
    }
    case Kind::NotBuilt:
        p << n.as<NotBuilt>()->kind;
        return true;
    case Kind::Player:
        p << n.as<Player>()->file << n.as<Player>()->clip;
        return true;
    case Kind::Beam: {
        const Beam& b = *n.as<Beam>();
        p << b.shown << b.fades << b.radius;
        for (const Rgba& c : {b.head, b.tail})
            p << c.r << c.g << c.b << c.a;
        return true;
    }
    case Kind::Modified:
        // Reached only for modifiers that plainModifier accepts, as print tests that before
        // calling printNode.
        printModifier(p, n.as<Modified>()->modifier);
        return true;
    case Kind::Button:
    case Kind::Scroll:
    case Kind::Image:
    case Kind::Drawing:
    case Kind::TextInput:
    case Kind::Slider:
    case Kind::Map:
    case Kind::Camera:
    case Kind::Canvas:
    case Kind::Builder:
    case Kind::Timeline:
        // What was folded in before this point doesn't matter, since a false result makes
        // fingerprintOf drop the whole print.
        return false;
    }
    return false;
}

// Whether the renderer draws a node of this kind from values of its environment.
bool readsEnvironment(Kind k)
{
    // Limits the effect of an environment to nodes that draw from it: a stack of spacers keeps its
    // fingerprint when the scheme turns from light to dark, while one holding a text gets a new
    // one. A kind that starts to read the environment must be added here.
    switch (k) {
    case Kind::Text:
    case Kind::Symbol:
    case Kind::Shape:
    case Kind::Divider:
    case Kind::Spinner:
    case Kind::Beam:
        return true;
    default:
        return false;
    }
}

template <class T, class... Kinds>
constexpr bool oneOf = (std::is_same_v<T, Kinds> || ...);

// Modifiers that hold no closure.
bool plainModifier(const Modifier& m)
{
    return std::visit(
        [](const auto& v) {
            // The list names what may be printed, so a modifier not on it counts as holding a
            // closure and costs the tree its fingerprint, which errs towards drawing again.
            return oneOf<std::decay_t<decltype(v)>, mod::Padding, Frame, mod::Background, mod::Overlay, mod::Opacity,
                         mod::Clip, mod::Shadow, mod::Hidden, mod::FixedSize, mod::LayoutPriority, mod::GridCellColumns,
                         mod::ShrinksToFit, mod::Help, mod::KeyboardShortcut, mod::HitTesting, mod::TakesPointer,
                         mod::AccessibilityLabel, mod::AccessibilityHidden, mod::AccessibilityValue,
                         mod::AccessibilityHint, mod::Identity>;
        },
        m);
}

// `envPrint` is the fingerprint of `env`, taken once for every node drawn in it.
bool print(Print& p, const View& v, const Environment& env, std::size_t envPrint)
{
    const Node& n = v.node();
    switch (n.kind()) {
    case Kind::Button: // an action
    case Kind::Scroll: // a scroll handler
        return false;
    case Kind::Text:
        // A text is refused only when it has a link handler; other texts go on to printNode.
        if (n.as<Text>()->onLink)
            return false;
        break;
    case Kind::Modified:
        // Handled ahead of the plainModifier test, which would refuse it for its closure. The
        // closure needn't be compared, because its effect shows in the environment it produces.
        if (const auto* change = std::get_if<mod::EnvironmentChange>(&n.as<Modified>()->modifier)) {
            // Known only once applied, as resolving applies it.
            p << n.kind();
            // With nothing to apply, the content stays in the same environment and the fingerprint
            // already taken still holds.
            if (!change->apply)
                return print(p, n.as<Modified>()->content, env, envPrint);
            // Changed on a copy, so siblings outside this modifier still see the original. The
            // fingerprint must be taken anew below, as envPrint describes the environment before
            // the change.
            Environment changed = env;
            change->apply(changed);
            return print(p, n.as<Modified>()->content, changed, fingerprintOf(changed));
        }
        if (!plainModifier(n.as<Modified>()->modifier))
            return false;
        break;
    default:
        break;
    }
    if (!printNode(p, n))
        return false;
    if (readsEnvironment(n.kind()))
        p << envPrint;
    switch (n.kind()) {
    case Kind::Stack:
        // The count marks where the children end. Without it, a stack holding [A] and then B would
        // print like one holding [A, B], both being stack, stack, A, B; with it the counts are 2
        // and 1 against 1 and 2.
        p << n.as<Stack>()->children.size();
        for (const View& c : n.as<Stack>()->children)
            if (!print(p, c, env, envPrint))
                return false;
        return true;
    case Kind::Grid:
        for (const GridRow& r : n.as<Grid>()->rows) {
            // Counted per row, so moving a cell from the end of one row to the start of the next
            // changes the fingerprint.
            p << r.cells.size();
            for (const View& c : r.cells)
                if (!print(p, c, env, envPrint))
                    return false;
        }
        return true;
    case Kind::Modified: {
        const Modified& m = *n.as<Modified>();
        // The attached view is part of what is drawn, so a closure inside a background or overlay
        // refuses the whole tree just as one in the content does.
        if (const auto* bg = std::get_if<mod::Background>(&m.modifier); bg && !print(p, bg->content, env, envPrint))
            return false;
        if (const auto* ov = std::get_if<mod::Overlay>(&m.modifier); ov && !print(p, ov->content, env, envPrint))
            return false;
        return print(p, m.content, env, envPrint);
    }
    default:
        return true;
    }
}

} // namespace

std::size_t fingerprintOf(const Environment& e)
{
    Print p(0);
    // A new environment value that Text, Symbol, Shape, Divider, Spinner or Beam draws from
    // belongs in this chain. Custom values take no part, and of the button style only the kind
    // does, as its body is a closure.
    p << e.colorScheme << e.tint << e.font << e.fontWeight << e.foreground << e.monospacedDigits << e.tracking
      << e.lineLimit << e.minimumScaleFactor << e.truncationMode << e.multilineTextAlignment << e.textSelectable
      << e.controlSize << e.enabled << e.appearsActive << e.buttonStyle.kind;
    return p.value();
}

// envPrint must be fingerprintOf(env); it is passed in so that a caller with many views in one
// environment computes it once.
std::size_t fingerprintOf(const View& v, const Environment& env, std::size_t envPrint)
{
    Print p(0);
    // 0 tells the caller there is nothing to compare by. It can't be mistaken for a result,
    // because value() never returns 0.
    return print(p, v, env, envPrint) ? p.value() : 0;
}

} // namespace view
} // namespace merrowby
