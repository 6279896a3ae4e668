#pragma once

// The view tree: plain values that describe what a card (or any window content) shows.
//
// Build a tree with the free functions of namespace `view` and chain modifiers; every call
// returns a new value and leaves its input untouched, so subtrees can be shared freely:
//
//   using namespace view;
//   View v = vstack(HAlign::Leading, 8, {
//       text("Groceries").font(Font::system(15, Weight::semibold)),
//       hstack({symbol("star.fill").foreground(Color::hue(Hue::Yellow)), text("3 items")}),
//       button("Add", [ctx] { ctx.onAction("add", {}); }).help("Add an item"),
//   }).padding(12).background(roundedRectangle(14).fill(Color::secondary().opacity(0.1)));
//
// Handlers are closures held by the tree. Modifiers wrap the view they are called on (the order
// matters as in any declarative layout: padding then background differs from the reverse).
// Environment values (tint, font, foreground, colour scheme, control size, line limit, custom
// keys...) flow down to every descendant until a nearer modifier overrides them.
//
// Identity and view-owned state: a view's identity is its position among its siblings, or the
// id given with `.id(...)`. `build(...)` defers a subtree until it is placed; its closure gets a
// BuildScope that reads the environment and holds state keyed by the view's identity. The host
// (the renderer, or a test Inspector) keeps that state for as long as the identity stays in the
// tree, so a redraw with a new tree does not reset it:
//
//   build([](BuildScope& s) {
//       auto open = s.state<bool>("open", false);
//       return button(open.get() ? "Close" : "Open", [open] { open.set(!open.get()); });
//   });
//
// Parts not drawn yet are `notBuilt(kind)`: it draws nothing and tests can find it.

#include <algorithm>
#include <array>
#include <any>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include "core/async/Cancellation.h"
#include "core/view/Color.h"
#include "core/view/Font.h"

class QPainter;

namespace merrowby {

namespace RemoteImages {
struct Picture; // network/RemotePicture.h
}

namespace view {

inline constexpr double infinity = std::numeric_limits<double>::infinity();

// ---- geometry words ---------------------------------------------------------------------

enum class HAlign { Leading, Center, Trailing };
enum class VAlign { Top, Center, Bottom, FirstTextBaseline, LastTextBaseline };

struct Alignment {
    HAlign h = HAlign::Center;
    VAlign v = VAlign::Center;
    static const Alignment center, leading, trailing, top, bottom, topLeading, topTrailing, bottomLeading,
        bottomTrailing;
    friend bool operator==(const Alignment&, const Alignment&) = default;
};
inline constexpr Alignment Alignment::center{HAlign::Center, VAlign::Center};
inline constexpr Alignment Alignment::leading{HAlign::Leading, VAlign::Center};
inline constexpr Alignment Alignment::trailing{HAlign::Trailing, VAlign::Center};
inline constexpr Alignment Alignment::top{HAlign::Center, VAlign::Top};
inline constexpr Alignment Alignment::bottom{HAlign::Center, VAlign::Bottom};
inline constexpr Alignment Alignment::topLeading{HAlign::Leading, VAlign::Top};
inline constexpr Alignment Alignment::topTrailing{HAlign::Trailing, VAlign::Top};
inline constexpr Alignment Alignment::bottomLeading{HAlign::Leading, VAlign::Bottom};
inline constexpr Alignment Alignment::bottomTrailing{HAlign::Trailing, VAlign::Bottom};

enum class Edge { Top, Leading, Bottom, Trailing };

// A set of edges for padding.
enum Edges : unsigned {
    EdgeTop = 1,
    EdgeLeading = 2,
    EdgeBottom = 4,
    EdgeTrailing = 8,
    EdgesHorizontal = EdgeLeading | EdgeTrailing,
    EdgesVertical = EdgeTop | EdgeBottom,
    EdgesAll = EdgesHorizontal | EdgesVertical,
};

struct EdgeInsets {
    double top = 0, leading = 0, bottom = 0, trailing = 0;
    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

enum class Axis { Vertical, Horizontal };
enum class TextAlignment { Leading, Center, Trailing };
// Where a text that doesn't fit is cut: at its end, or in the middle (a path keeps its start and
// its last folder).
enum class TruncationMode { Tail, Middle };
enum class ControlSize { Mini, Small, Regular, Large, ExtraLarge };
enum class ButtonRole { None, Destructive, Cancel };
enum class Cadence { Minute, Second };
enum class ContentMode { Fit, Fill };

// Modifier keys of a keyboard shortcut.
enum KeyModifier : unsigned { KeyCtrl = 1, KeyShift = 2, KeyAlt = 4, KeyMeta = 8 };

// ---- the value handle --------------------------------------------------------------------

struct Node;
struct Environment;
struct Frame;
struct ShapeGeometry;
struct StrokeStyle;
struct ButtonStyle;
struct DialogAction;
struct MenuItem;
struct DragOut;
template <class T>
struct Binding;

// A view: an immutable, cheaply copied handle to one node of the tree.
class View {
public:
    View(); // draws nothing
    explicit View(std::shared_ptr<const Node> node) : node_(std::move(node)) {}

    const Node& node() const { return *node_; }
    const std::shared_ptr<const Node>& shared() const { return node_; }

    // Layout
    [[nodiscard]] View padding(double all = 8) const;
    [[nodiscard]] View padding(unsigned edges, double amount) const;
    [[nodiscard]] View padding(EdgeInsets insets) const;
    [[nodiscard]] View frame(const Frame& frame) const;
    // Fills the available width (and height when `height` is true) at an alignment.
    [[nodiscard]] View fill(Alignment alignment = Alignment::center, bool height = false) const;
    [[nodiscard]] View fixedSize(bool horizontal = true, bool vertical = true) const;
    [[nodiscard]] View layoutPriority(double priority) const;
    [[nodiscard]] View gridCellColumns(int count) const;
    // Offered less room than its ideal size, the view keeps the layout of that size and is drawn
    // scaled down as a whole to the room, to no less than `least` of it: a picture in a row too
    // narrow for it shrinks rather than running past the edge.
    [[nodiscard]] View shrinksToFit(double least) const;

    // Decoration
    [[nodiscard]] View background(const View& content, Alignment alignment = Alignment::center) const;
    [[nodiscard]] View background(const Color& color) const; // fills the view's bounds
    [[nodiscard]] View overlay(const View& content, Alignment alignment = Alignment::center) const;
    [[nodiscard]] View opacity(double value) const;
    [[nodiscard]] View clipShape(const ShapeGeometry& shape) const;
    [[nodiscard]] View shadow(const Color& color, double radius, double x = 0, double y = 0) const;
    [[nodiscard]] View hidden() const; // keeps its space, draws nothing, takes no input

    // Shapes only (no effect on other views): paint of the shape itself.
    [[nodiscard]] View fill(const Color& color) const;
    [[nodiscard]] View stroke(const Color& color, double width = 1) const;       // centred on the edge
    [[nodiscard]] View strokeBorder(const Color& color, double width = 1) const; // inside the edge

    // Environment (flows down)
    [[nodiscard]] View foreground(const Color& color) const;
    [[nodiscard]] View tint(const std::optional<Color>& color) const; // none: leaves the tint unchanged
    [[nodiscard]] View font(const Font& font) const;
    [[nodiscard]] View fontWeight(int weight) const;
    [[nodiscard]] View monospacedDigit(bool on = true) const;
    [[nodiscard]] View tracking(double points) const;
    [[nodiscard]] View lineLimit(std::optional<int> lines) const;
    [[nodiscard]] View minimumScaleFactor(double factor) const;
    [[nodiscard]] View truncationMode(TruncationMode mode) const;
    [[nodiscard]] View multilineTextAlignment(TextAlignment alignment) const;
    [[nodiscard]] View textSelection(bool selectable) const;
    [[nodiscard]] View colorScheme(ColorScheme scheme) const;
    [[nodiscard]] View controlSize(ControlSize size) const;
    [[nodiscard]] View disabled(bool disabled = true) const;
    [[nodiscard]] View buttonStyle(const ButtonStyle& style) const;
    [[nodiscard]] View environment(const QString& key, std::any value) const;
    [[nodiscard]] View transformEnvironment(std::function<void(Environment&)> change) const;

    // Interaction
    [[nodiscard]] View help(const QString& tooltip) const;
    [[nodiscard]] View keyboardShortcut(const QString& key, unsigned modifiers = 0) const;
    [[nodiscard]] View confirmationDialog(const QString& title, const Binding<bool>& isPresented,
                                          std::vector<DialogAction> actions) const;
    [[nodiscard]] View popover(const Binding<bool>& isPresented, const View& content,
                               Edge arrowEdge = Edge::Bottom) const;
    // A right-click opens `items` at the pointer, in a menu window of its own.
    [[nodiscard]] View contextMenu(std::vector<MenuItem> items) const;
    // A drop-down menu: while `isPresented` is true, `items` show in a menu window of their own
    // beyond the view's `edge` (flipped or shifted to stay on the screen); a choice, Escape, a
    // press elsewhere or the window hiding sets it false.
    [[nodiscard]] View menu(const Binding<bool>& isPresented, std::vector<MenuItem> items,
                            Edge edge = Edge::Bottom) const;
    [[nodiscard]] View onHover(std::function<void(bool)> action) const;
    [[nodiscard]] View onAppear(std::function<void()> action) const;
    [[nodiscard]] View onDisappear(std::function<void()> action) const;
    [[nodiscard]] View focused(const Binding<bool>& focused) const;
    [[nodiscard]] View allowsHitTesting(bool enabled) const;
    // Takes every press and hover over its frame that its content leaves, so nothing beneath it
    // is pressed, opens its menu or lights up: for what floats over other views.
    [[nodiscard]] View takesPointer() const;
    [[nodiscard]] View accessibilityLabel(const QString& label) const;
    [[nodiscard]] View accessibilityHidden(bool hidden = true) const;
    [[nodiscard]] View accessibilityValue(const QString& value) const;
    // What pressing or dropping on the view does, read out after its label and value.
    [[nodiscard]] View accessibilityHint(const QString& hint) const;
    // A place to drop things dragged from other programs: `targeted` hears a drag come over the
    // view (true) and leave it (false); `drop` gets the URLs of the dropped items in their order
    // and answers whether it took them. With `accepts` false drags are refused outright.
    [[nodiscard]] View onDropURLs(bool accepts, std::function<void(bool over)> targeted,
                                  std::function<bool(const QList<QUrl>& urls)> drop) const;
    // Something to drag out of the view into other programs (see DragOut): a press on the view
    // that moves 4 points starts the drag; clicks, hovers and scrolls still reach what lies beneath.
    [[nodiscard]] View onDragOut(DragOut drag) const;
    // Keys pressed while the view has the keyboard: the handler gets the key's name ("Up",
    // "Down", "Return", a letter or digit) and the KeyModifier flags held, and answers whether it
    // took the key (else it goes on to the views around). The view takes the keyboard when it
    // appears while nothing else in its window has it, and when a press lands inside it.
    [[nodiscard]] View onKeyPress(std::function<bool(const QString& key, unsigned modifiers)> handler) const;

    // Identity: views with the same id keep their items and state across redraws.
    [[nodiscard]] View id(const QString& identity) const;

private:
    std::shared_ptr<const Node> node_{};
};

// ---- bindings and view-owned state -------------------------------------------------------

// A two-way connection to a value someone else owns.
template <class T>
struct Binding {
    std::function<T()> get{};
    std::function<void(T)> set{};

    static Binding constant(T value)
    {
        return {[value] { return value; }, [](T) {}};
    }
};

namespace detail {
struct StateBox {
    std::any value{};
    std::function<void()> changed{}; // set by the owning store: schedules a redraw
};
} // namespace detail

// A piece of view-owned state. Copies share the same storage; set() asks the host to redraw.
template <class T>
class State {
public:
    State() = default;
    explicit State(std::shared_ptr<detail::StateBox> box) : box_(std::move(box)) {}

    const T& get() const { return *std::any_cast<T>(&box_->value); }
    void set(T value) const
    {
        box_->value = std::move(value);
        if (box_->changed)
            box_->changed();
    }
    // Asks the host to redraw as set() does, without holding the state alive: for a value
    // kept in the state that reports its own changes.
    std::function<void()> notifier() const
    {
        return [weak = std::weak_ptr<detail::StateBox>(box_)] {
            if (const auto box = weak.lock(); box && box->changed)
                box->changed();
        };
    }
    Binding<T> binding() const
    {
        auto box = box_;
        return {[box] { return *std::any_cast<T>(&box->value); },
                [box](T v) {
                    box->value = std::move(v);
                    if (box->changed)
                        box->changed();
                }};
    }

private:
    std::shared_ptr<detail::StateBox> box_{};
};

// Holds the state of every view identity in one tree. The host marks the identities it meets
// during a pass and drops the rest at its end.
class StateStore {
public:
    StateStore();
    void setOnChange(std::function<void()> onChange); // called when any state is set
    void beginPass();
    void endPass(); // drops state whose identity was not met since beginPass()
    std::shared_ptr<detail::StateBox> box(const QString& key, bool* created);
    // An empty box in place of the one under key (whose holders no longer redraw).
    std::shared_ptr<detail::StateBox> replace(const QString& key);
    int size() const;

private:
    struct Entry {
        std::shared_ptr<detail::StateBox> box{};
        quint64 pass = 0;
    };
    QHash<QString, Entry> entries_{};
    quint64 pass_ = 0;
    std::shared_ptr<std::function<void()>> onChange_{};
};

// ---- environment -------------------------------------------------------------------------

struct ButtonConfiguration;
using ButtonStyleBody = std::function<View(const ButtonConfiguration&, const Environment&)>;

// How a button draws. Automatic and Plain are the renderer's; Custom calls `body` each time the
// button's pressed, hovered, focused or enabled state changes.
struct ButtonStyle {
    enum class Kind { Automatic, Plain, Link, Custom };
    Kind kind = Kind::Automatic;
    ButtonStyleBody body{};

    static ButtonStyle plain() { return {Kind::Plain, {}}; }
    static ButtonStyle link() { return {Kind::Link, {}}; }
    static ButtonStyle custom(ButtonStyleBody body) { return {Kind::Custom, std::move(body)}; }
};

struct Environment {
    ColorScheme colorScheme = ColorScheme::Light;
    std::optional<Color> tint{}; // none: the system accent
    Font font = Font::system(TextStyle::Body);
    std::optional<int> fontWeight{}; // overrides the weight of fonts below
    Color foreground = Color::primary();
    bool monospacedDigits = false;
    double tracking = 0;
    std::optional<int> lineLimit{};
    double minimumScaleFactor = 1;
    TruncationMode truncationMode = TruncationMode::Tail;
    TextAlignment multilineTextAlignment = TextAlignment::Leading;
    bool textSelectable = false;
    ControlSize controlSize = ControlSize::Regular;
    bool enabled = true;
    bool appearsActive = true; // the window that shows the view is the active one (its owner says)
    ButtonStyle buttonStyle{};
    QHash<QString, std::any> custom{};

    // A custom value of type T under key, or null when absent or of another type.
    template <class T>
    const T* value(const QString& key) const
    {
        auto it = custom.constFind(key);
        return it == custom.constEnd() ? nullptr : std::any_cast<T>(&it.value());
    }
    template <class T>
    T valueOr(const QString& key, T fallback) const
    {
        const T* v = value<T>(key);
        return v ? *v : fallback;
    }
    // The tint as drawn: the tint, else the accent.
    Color effectiveTint() const { return tint ? *tint : Color::accent(); }
};

// What a deferred subtree sees while it is built: the environment and its identity's state.
class BuildScope {
public:
    BuildScope(const Environment& env, StateStore* store, QString identity)
        : env_(env),
          store_(store),
          identity_(std::move(identity))
    {}

    const Environment& environment() const { return env_; }

    template <class T>
    State<T> state(const QString& name, T initial)
    {
        bool created = false;
        auto b = box(name, &created);
        // A value of another type belongs to another view that stood here: this one starts
        // afresh, and handlers of the old one keep their own value.
        if (!created && !std::any_cast<T>(&b->value))
            b = freshBox(name);
        if (created || !b->value.has_value())
            b->value = std::move(initial);
        return State<T>(b);
    }
    // State whose first value is made lazily, the first time the view is installed.
    template <class T, class Make>
    State<T> stateWith(const QString& name, Make make)
    {
        bool created = false;
        auto b = box(name, &created);
        if (!created && !std::any_cast<T>(&b->value))
            b = freshBox(name);
        if (created || !b->value.has_value())
            b->value = T(make());
        return State<T>(b);
    }

private:
    std::shared_ptr<detail::StateBox> box(const QString& name, bool* created);
    std::shared_ptr<detail::StateBox> freshBox(const QString& name);
    const Environment& env_;
    StateStore* store_{};
    QString identity_{};
};

// ---- primitive payloads ------------------------------------------------------------------

enum class ShapeKind { Rectangle, RoundedRectangle, Capsule, Circle };

struct ShapeGeometry {
    ShapeKind kind = ShapeKind::Rectangle;
    double cornerRadius = 0; // rounded rectangle
    bool continuous = true;  // smooth corners
    double inset = 0;        // grown outward when negative
    friend bool operator==(const ShapeGeometry&, const ShapeGeometry&) = default;

    static ShapeGeometry rectangle() { return {}; }
    static ShapeGeometry rounded(double radius, bool continuous = true)
    {
        return {ShapeKind::RoundedRectangle, radius, continuous, 0};
    }
    static ShapeGeometry capsule() { return {ShapeKind::Capsule, 0, true, 0}; }
    static ShapeGeometry circle() { return {ShapeKind::Circle, 0, true, 0}; }
};

struct StrokeStyle {
    Color color{};
    double width = 1;
    bool inside = false; // drawn inside the edge (a border) rather than centred on it
};

// FirstFit shows only the first child whose ideal width fits the width offered (the last when
// none does); the others take no room and are not drawn. Flow lays its children at their ideal
// sizes from the leading edge, top-aligned in lines, starting a new line when a child would pass
// the width offered (a child wider than that takes a line of its own); `spacing` goes between
// the children of a line and between lines. Placed puts each child where its `place` says for
// the width offered (see Placement).
struct Placement;
struct Stack {
    enum class Kind { Vertical, Horizontal, Overlay, FirstFit, Flow, Placed } kind = Kind::Vertical;
    Alignment alignment{};           // vertical stacks read h, horizontal v, overlays both
    std::optional<double> spacing{}; // none: the default spacing
    std::vector<View> children{};
    std::shared_ptr<const Placement> placement{}; // Placed only
};

// Where a Placed stack's children go: `place` gets the width offered (none: its ideal), the height each child
// takes at a width (proposed no height), and whether the layout is placing (true) or only
// measuring (false); it answers one rectangle per child (x, y, width, height from the stack's
// top-leading corner) and the content's height. Kept by pointer, so a layout may hold a cache.
struct Placement {
    struct Rect {
        double x = 0, y = 0, width = 0, height = 0;
        friend bool operator==(const Rect&, const Rect&) = default;
    };
    struct Result {
        std::vector<Rect> rects;
        double height = 0;
    };
    using HeightOf = std::function<double(std::size_t child, double width)>;
    std::function<Result(std::optional<double> width, const HeightOf& heightOf, bool commit)> place{};
};

struct Spacer {
    std::optional<double> minLength{}; // none: the default minimum
};

struct Divider {};

struct GridRow {
    std::vector<View> cells{};
    std::optional<VAlign> alignment{};
};

// How a grid whose columns are wider than the room offered gives up width.
enum class GridNarrowing {
    Evenly,      // every column by the same factor
    WidestFirst, // the widest columns down to a common width; narrower ones keep theirs
};

struct Grid {
    std::vector<GridRow> rows{};
    Alignment alignment{};
    std::optional<double> horizontalSpacing{};
    std::optional<double> verticalSpacing{};
    GridNarrowing narrowing = GridNarrowing::Evenly;
};

// One run of attributed text: a piece of text, or an inline symbol when `symbol` is set.
struct TextRun {
    QString text{};
    QString symbol{};
    std::optional<Color> color{};
    std::optional<Color> background{}; // behind the run's glyphs (a highlighted range)
    std::optional<int> weight{};
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    bool monospaced = false;
    QString link{}; // when set, activating the run hands it to the text's onLink
    friend bool operator==(const TextRun&, const TextRun&) = default;
};

// Text is always plain: no markup is ever interpreted.
struct Text {
    std::vector<TextRun> runs{};
    std::optional<Font> font{};   // overrides the environment font
    std::optional<int> weight{};  // overrides the weight of the font
    std::optional<Color> color{}; // overrides the environment foreground
    std::optional<bool> monospacedDigits{};
    std::optional<double> tracking{};
    std::function<void(const QString& link)> onLink{};

    QString plain() const; // the runs' texts in order; inline symbols are left out
    // Whether the two draw the same: every member but the link handler.
    bool drawsAs(const Text& other) const;
};

// A symbol by name; a name without a glyph draws nothing, like a symbol that does not exist.
struct Symbol {
    QString name{};
    std::optional<Color> color{}; // none: the foreground
};

// A raster image: encoded bytes (PNG, JPEG...), a local file, or a decoded picture, whose
// pixels are drawn two to a point. An animated picture plays, at most 30 frames a second and
// on a clock every view shares, while `animates` is on; otherwise its first frame shows. A
// picture is drawn only inside `clip` when it has one (round what shows of it: the fitted
// picture, or the bounds a filling one covers).
struct Image {
    QByteArray data{};
    QString file{};
    bool resizable = false;
    ContentMode contentMode = ContentMode::Fit;
    std::shared_ptr<const RemoteImages::Picture> picture{};
    bool animates = false;
    std::optional<ShapeGeometry> clip{};
    bool smooth = true; // false: scaled by nearest pixel, so a code's modules stay sharp
};

struct Shape {
    ShapeGeometry geometry{};
    std::optional<Color> fill{}; // none and no stroke: filled with the foreground
    std::optional<StrokeStyle> stroke{};
};

struct ButtonConfiguration {
    View label{};
    ButtonRole role = ButtonRole::None;
    bool pressed = false;
    bool hovered = false; // the pointer is inside and the button is enabled
    bool focused = false;
    bool enabled = true;
};

struct Button {
    View label{};
    std::function<void()> action{};
    ButtonRole role = ButtonRole::None;
};

struct Scroll {
    View content{};
    bool vertical = true;
    bool horizontal = false;
    bool showsIndicators = true;
    // Starts at the bottom (the trailing end when it scrolls only sideways), and goes back there
    // when the content's size changes.
    bool anchorsAtEnd = false;
    // Told the content's offset from the top, the height shown and the content's height
    // whenever one of them changes.
    std::function<void(double offset, double viewport, double content)> onScroll{};
    // The explicit id of a view inside the content kept in view: whenever it changes, the area
    // scrolls the least that brings that view wholly into view (none: no view is kept).
    std::optional<QString> revealed{};
};

// The activity indicator: a faint ring with a bright arc in the foreground colour, in a square
// of side `size`; the arc turns once every 0.9 seconds unless `turning` is off.
struct Spinner {
    double size = 16;
    bool turning = true;

    static constexpr double period = 0.9;      // seconds for one turn
    static constexpr double arcFraction = 0.3; // of the circle's outline
    static constexpr double ringOpacity = 0.3;
    static constexpr double framesPerSecond = 30; // at most
    // The stroke: 15% of the side, at least 1.5 points; the strokes stay inside the square.
    double lineWidth() const { return std::max(size * 0.15, 1.5); }
};

// A kind of part not drawn yet: draws nothing, tests can see which kind is missing.
struct NotBuilt {
    QString kind{};
};

// A subtree built when it is placed, with the environment and view-owned state.
struct Builder {
    std::function<View(BuildScope&)> body{};
};

// A subtree rebuilt every minute (at the start of each clock minute) or every second (counted
// from when the tree is drawn, not on whole clock seconds). `now` is the time of the tick.
// With a schedule, the subtree is rebuilt on the schedule's dates instead, and the cadence is
// not used: given the host's time it tells the date to draw and the next date, if any.
struct ScheduleStep {
    QDateTime draw;
    std::optional<QDateTime> next;
};
struct Timeline {
    Cadence cadence = Cadence::Minute;
    std::function<View(const QDateTime& now)> body{};
    std::function<ScheduleStep(const QDateTime& now)> schedule{};
};

// How a drawing's mark is painted: one colour, or colours spread evenly from the mark's leading
// edge to its trailing edge (linear; across the whole drawing when `acrossDrawing`; from the top
// edge to the bottom one when `downward`), or around
// the mark's centre from 12 o'clock, clockwise (angular), or outwards from a centre given in
// unit points of the mark's bounds, between two radii in points (radial).
struct Paint {
    enum class Kind { Solid, Linear, Angular, Radial };
    Kind kind = Kind::Solid;
    std::vector<Color> colors{};
    bool acrossDrawing = false;
    double centerX = 0.5, centerY = 0.5; // radial
    double startRadius = 0, endRadius = 0;
    bool downward = false; // linear

    static Paint solid(Color color) { return {Kind::Solid, {std::move(color)}, false}; }
    static Paint linear(std::vector<Color> colors, bool acrossDrawing = false)
    {
        return {Kind::Linear, std::move(colors), acrossDrawing};
    }
    static Paint linearDown(std::vector<Color> colors)
    {
        Paint paint{Kind::Linear, std::move(colors)};
        paint.downward = true;
        return paint;
    }
    static Paint angular(std::vector<Color> colors) { return {Kind::Angular, std::move(colors), false}; }
    static Paint radial(std::vector<Color> colors, double centerX, double centerY, double startRadius, double endRadius)
    {
        return {Kind::Radial, std::move(colors), false, centerX, centerY, startRadius, endRadius};
    }
};

// One mark of a drawing, in the drawing's points (origin top left): a rectangle with rounded
// corners, or an arc of the circle inscribed in the bounds, stroked, from `from` to `to` as
// fractions of the circle counted from 12 o'clock, clockwise, or the outline of a rectangle
// with rounded corners stroked inside its bounds (butt caps, miter joins), solid or dashed, or a
// line through points.
struct Mark {
    enum class Kind { Rect, Arc, Outline, Line };
    Kind kind = Kind::Rect;
    double x = 0, y = 0, width = 0, height = 0;
    double cornerRadius = 0; // rectangles
    double from = 0, to = 1; // arcs
    double lineWidth = 1;    // arcs
    bool roundCap = false;   // arcs: round ends, else flat
    // Outlines: lengths on and off in points, repeated (none: solid), and how far into the
    // pattern the outline starts.
    std::vector<double> dashes{};
    double dashPhase = 0;
    // Lines: a polyline through these points (x and y in turn) stroked `lineWidth` wide with
    // round joins (and round ends with `roundCap`); the rectangle is not used.
    std::vector<double> points{};
    Paint paint{};
    // Drawn only inside this rounded rectangle, when set.
    struct Clip {
        double x = 0, y = 0, width = 0, height = 0, cornerRadius = 0;
    };
    std::optional<Clip> clip{};
};

// Marks drawn in the rectangle the drawing is given (it takes the size offered, like a shape).
// `draw` is asked again whenever the size changes or the tree is drawn again; an animated
// drawing is also asked about 30 times a second while shown, `seconds` counting from when it
// first appeared.
struct Drawing {
    std::function<std::vector<Mark>(double width, double height, double seconds)> draw{};
    bool clipCapsule = false; // the marks are clipped to a capsule of the drawing's bounds
    bool animated = false;
};

// Typed text: one line, or several lines (Return inserts a line break there). The text is the
// field's value as drawn; an edit by the person reports the whole new text. A host keeps the
// caret and selection while the tree's text only echoes what was typed.
struct TextInput {
    QString text{};
    QString placeholder{};
    bool multiline = false;
    bool monospaced = false;
    bool secure = false; // one line drawn as bullets, for keys and passwords
    std::function<void(const QString& text)> onEdit{};
    // Return on one line, Ctrl+Return on several, taken before any shortcut of the window; none:
    // the key goes on to the window (its default button).
    std::function<void()> onSubmit{};
    // The up (-1) and down (+1) arrows with whether Shift is held, taken before any shortcut of
    // the window; true when handled.
    std::function<bool(int step, bool shift)> onArrow{};
    // The left and right arrows and Space ("Left", "Right", "Space") without modifiers on one
    // line, asked before the field moves its cursor or types; true when handled, which keeps the
    // key from the field.
    std::function<bool(const QString& key)> onKey{};
    // Keyboard focus: told when the control gains or loses it; `focus` asks for it.
    std::function<void(bool focused)> onFocus{};
    bool focus = false;
};

// A value picked on a track between min and max, in steps when `step` is set. `onChange` gets
// every new value; `onEditing` is told when a drag begins (true) and ends (false).
struct Slider {
    double value = 0;
    double min = 0;
    double max = 1;
    std::optional<double> step{};
    std::function<void(double value)> onChange{};
    std::function<void(bool dragging)> onEditing{};
};

// A place on a map: latitude and longitude in degrees.
struct MapPlace {
    double lat = 0;
    double lng = 0;
    friend bool operator==(const MapPlace&, const MapPlace&) = default;
};

// The region a map's camera shows: its centre and the degrees it spans.
struct MapRegion {
    MapPlace center{};
    double latDelta = 0;
    double lngDelta = 0;
    friend bool operator==(const MapRegion&, const MapRegion&) = default;
};

struct MapMarker {
    MapPlace place{};
    QString title{};
    QString symbol{}; // drawn white on the marker; a name without a glyph draws none
    Color tint{};
};

// A map over the Web Mercator world, taking the size it is offered: XYZ tiles behind (only
// when `tile` is given), then a route of straight segments, then the markers. The renderer
// moves it (drag to pan, wheel to zoom): it frames `camera` whenever that changes (none: the
// whole world), and tells `onMove` the region the person moved it to. A click on a marker tells
// `onSelect` its index. `tile` is asked for a tile by zoom and numbers and answers through
// `done`, now or later, with the tile's encoded picture (empty: none); the renderer asks only for
// the tiles it shows and cancels `unwanted` once it no longer shows the tile. With tiles, the
// renderer draws `attribution` in the map's bottom trailing corner.
struct Map {
    std::vector<MapMarker> markers{};
    std::vector<MapPlace> route{};
    Color routeColor{};
    double routeWidth = 3;
    std::optional<MapRegion> camera{};
    std::function<void(int index)> onSelect{};
    std::function<void(const MapRegion& shown)> onMove{};
    std::function<void(int z, int x, int y, CancelToken unwanted, std::function<void(const QByteArray& picture)> done)>
        tile{};
    QString attribution{};
};

// A surface drawn on with the pointer, taking the size it is offered. The renderer paints
// `still` (what stays put between gestures: a backdrop and finished marks) once for each
// `stillKey` and size, keeps those pixels, and paints `live` (what a running gesture adds) over
// them on every frame, so a gesture never paints the still part again. A press, each move while
// pressed and the release reach `onDrag` (the point in the surface's own coordinates, with the
// surface's size; it answers false when only the live part changed, which the renderer then
// paints again without a new tree) and `onDragEnd`; without `onDrag` the surface takes no
// pointer. The painters
// name QPainter only; the renderer hands theirs in, its origin at the surface's top left. Both
// parts are painted only inside `clip` when it has one.
struct Canvas {
    quint64 stillKey = 0;
    std::function<void(QPainter& painter, double width, double height)> still{};
    std::function<void(QPainter& painter, double width, double height)> live{};
    // Where `live` paints, in the surface's coordinates (none: nowhere, so nothing is painted);
    // without it the live part may paint anywhere.
    std::function<std::optional<std::array<double, 4>>(double width, double height)> liveBounds{};
    std::function<bool(double x, double y, double width, double height)> onDrag{};
    std::function<void(double width, double height)> onDragEnd{};
    std::optional<ShapeGeometry> clip{};
};

// ---- modifier payloads -------------------------------------------------------------------

// Fixed sizes (width, height) win over the flexible bounds of the same axis.
struct Frame {
    std::optional<double> width = std::nullopt;
    std::optional<double> height = std::nullopt;
    std::optional<double> minWidth = std::nullopt;
    std::optional<double> idealWidth = std::nullopt;
    std::optional<double> maxWidth = std::nullopt;
    std::optional<double> minHeight = std::nullopt;
    std::optional<double> idealHeight = std::nullopt;
    std::optional<double> maxHeight = std::nullopt;
    Alignment alignment = Alignment::center;
};

struct DialogAction {
    QString label{};
    std::function<void()> action{};
    ButtonRole role = ButtonRole::None;
};

// One entry of a menu (`contextMenu`, `menu`): drawn in a menu window of its own.
struct MenuItem {
    QString label{};
    QString symbol{};
    std::function<void()> action{};
    ButtonRole role = ButtonRole::None;
    bool disabled = false;
    // A line between groups of entries: its label and action are ignored.
    bool divider = false;
    // A title over the entries that follow: drawn small and dimmed, never chosen.
    bool section = false;
    // Drawn with a tick: a switch that is on, or the chosen entry of a picker.
    bool checked = false;
    // The keys shown beside the label ("Ctrl+W"); pressing them is the window's business.
    QString shortcut{};
    // A submenu's entries: the entry opens them beside itself and runs no action.
    std::vector<MenuItem> items{};
};

// One thing a drag out of a view hands over: a file, or a text when `file` is empty.
struct DragItem {
    QUrl file{};
    QString text{};
    friend bool operator==(const DragItem&, const DragItem&) = default;
};

// What a view offers to drag out. `items` is asked when a drag is about to begin (none or an
// empty list: no drag, and the press goes on to what lies beneath); `ended` hears whether the
// drop target took it, once, after the drag is over, also when the view is no longer drawn by
// then (the drop happened all the same), so it holds nothing the view owns.
struct DragOut {
    std::function<std::optional<std::vector<DragItem>>()> items{};
    std::function<void(bool taken)> ended{};
};

namespace mod {
struct Padding {
    EdgeInsets insets{};
};
struct Background {
    View content{};
    Alignment alignment{};
};
struct Overlay {
    View content{};
    Alignment alignment{};
};
struct EnvironmentChange {
    std::function<void(Environment&)> apply{};
};
struct Opacity {
    double value = 1;
};
struct Clip {
    ShapeGeometry shape{};
};
struct Shadow {
    Color color{};
    double radius = 0, x = 0, y = 0;
};
struct Hidden {};
struct FixedSize {
    bool horizontal = true, vertical = true;
};
struct LayoutPriority {
    double value = 0;
};
struct GridCellColumns {
    int count = 1;
};
struct ShrinksToFit {
    double least = 1;
};
struct Help {
    QString text{};
};
struct KeyboardShortcut {
    QString key{};
    unsigned modifiers = 0;
};
struct ConfirmationDialog {
    QString title{};
    Binding<bool> isPresented{};
    std::vector<DialogAction> actions{}; // the cancel choice is added by the renderer
};
struct Popover {
    Binding<bool> isPresented{};
    View content{};
    Edge arrowEdge = Edge::Bottom;
};
struct ContextMenu {
    std::vector<MenuItem> items{};
};
struct Menu {
    Binding<bool> isPresented{};
    std::vector<MenuItem> items{};
    Edge edge = Edge::Bottom;
};
struct OnHover {
    std::function<void(bool)> action{};
};
struct OnAppear {
    std::function<void()> action{};
};
struct OnDisappear {
    std::function<void()> action{};
};
struct Focused {
    Binding<bool> focused{};
};
struct HitTesting {
    bool enabled = true;
};
struct TakesPointer {};
struct AccessibilityLabel {
    QString label{};
};
struct AccessibilityHidden {
    bool hidden = true;
};
struct AccessibilityValue {
    QString value{};
};
struct AccessibilityHint {
    QString hint{};
};
struct Identity {
    QString id{};
};
struct DropURLs {
    bool accepts = false;
    std::function<void(bool over)> targeted{};
    std::function<bool(const QList<QUrl>& urls)> drop{};
};
struct DragOut {
    view::DragOut drag{};
};
struct KeyPress {
    std::function<bool(const QString& key, unsigned modifiers)> handler{};
};
} // namespace mod

using Modifier =
    std::variant<mod::Padding, Frame, mod::Background, mod::Overlay, mod::EnvironmentChange, mod::Opacity, mod::Clip,
                 mod::Shadow, mod::Hidden, mod::FixedSize, mod::LayoutPriority, mod::GridCellColumns, mod::ShrinksToFit,
                 mod::Help, mod::KeyboardShortcut, mod::ConfirmationDialog, mod::Popover, mod::ContextMenu,
                 mod::OnHover, mod::OnAppear, mod::OnDisappear, mod::Focused, mod::HitTesting, mod::AccessibilityLabel,
                 mod::AccessibilityHidden, mod::Identity, mod::AccessibilityValue, mod::DropURLs,
                 mod::AccessibilityHint, mod::DragOut, mod::TakesPointer, mod::KeyPress, mod::Menu>;

// A modifier applied to one view.
struct Modified {
    Modifier modifier{};
    View content{};
};

// A recorded clip from a local file with inline controls (play and pause, the time, a bar to
// seek), taking the size it is offered (320 by 180 points where none is). Nothing plays until
// the person starts it, nothing loops, and it pauses when it leaves the tree; a new file gives
// a new player that is not playing. The video and its controls are drawn only inside `clip`
// when it has one.
struct Player {
    QString file{};
    std::optional<ShapeGeometry> clip{};
};

// The live picture of a camera, filling the space it is offered (cut to it, never letterboxed)
// on black. It runs only while it stands in a window on screen, and every picture of one camera
// shares one session. `refused` is asked each time before the picture starts: a text it gives
// shows instead (the camera's own problems, none found or none free, show the same way). The
// picture is drawn only inside `clip` when it has one.
struct Camera {
    QString name{}; // as the card names it; empty: the default camera
    std::function<std::optional<QString>()> refused{};
    std::optional<ShapeGeometry> clip{};
};

// The border beam: a short bright arc of the `tail` colour running into the `head` one, with a
// soft glow, along the edge of a rounded rectangle of `radius` filling the space offered. Its
// item shows and hides it (over a fade when `fades`), and turns it once every few seconds while
// its window is on screen and the environment doesn't ask for stillness (CardEnvironment's
// reduceMotion and lowPower); otherwise it stands at its resting angle. It takes no pointer.
struct Beam {
    bool shown = false;
    bool fades = false;
    double radius = 12;
    Rgba head{1, 1, 1, 1};
    Rgba tail{1, 1, 1, 1};
};

// ---- the node ----------------------------------------------------------------------------

// The kinds of node, in the order of Node::Payload's alternatives (a new primitive is added to
// both, at the same place).
enum class Kind {
    Empty,
    Stack,
    Spacer,
    Divider,
    Grid,
    Text,
    Symbol,
    Image,
    Shape,
    Button,
    Scroll,
    Spinner,
    NotBuilt,
    Builder,
    Timeline,
    Drawing,
    TextInput,
    Slider,
    Map,
    Player,
    Camera,
    Canvas,
    Beam,
    Modified,
};

struct Node {
    using Payload = std::variant<std::monostate, Stack, Spacer, Divider, Grid, Text, Symbol, Image, Shape, Button,
                                 Scroll, Spinner, NotBuilt, Builder, Timeline, Drawing, TextInput, Slider, Map, Player,
                                 Camera, Canvas, Beam, Modified>;
    Payload payload{};

    Kind kind() const { return static_cast<Kind>(payload.index()); }
    template <class T>
    const T* as() const
    {
        return std::get_if<T>(&payload);
    }
};
static_assert(std::variant_size_v<Node::Payload> == std::size_t(Kind::Modified) + 1);
static_assert(std::is_same_v<std::variant_alternative_t<std::size_t(Kind::Text), Node::Payload>, Text>);
static_assert(std::is_same_v<std::variant_alternative_t<std::size_t(Kind::Builder), Node::Payload>, Builder>);

// ---- builders ----------------------------------------------------------------------------

View empty();
View vstack(std::vector<View> children);
View vstack(HAlign alignment, std::optional<double> spacing, std::vector<View> children);
View hstack(std::vector<View> children);
View hstack(VAlign alignment, std::optional<double> spacing, std::vector<View> children);
View zstack(std::vector<View> children);
View zstack(Alignment alignment, std::vector<View> children);
View firstFit(std::vector<View> candidates);
View flow(double spacing, std::vector<View> children);
// Children where `placement` puts them (a masonry wall, say).
View placed(Placement placement, std::vector<View> children);
View spacer(std::optional<double> minLength = std::nullopt);
View divider();
View grid(std::vector<GridRow> rows, Alignment alignment = Alignment::center,
          std::optional<double> horizontalSpacing = std::nullopt, std::optional<double> verticalSpacing = std::nullopt,
          GridNarrowing narrowing = GridNarrowing::Evenly);

View text(const QString& plain);
View text(Text text);
View richText(std::vector<TextRun> runs);
TextRun run(const QString& text);
TextRun symbolRun(const QString& name, std::optional<Color> color = std::nullopt);

View symbol(const QString& name);
View image(Image image);

View shape(Shape shape);
View rectangle();
View roundedRectangle(double radius, bool continuous = true);
View capsule();
View circle();

View button(const View& label, std::function<void()> action, ButtonRole role = ButtonRole::None);
View button(const QString& title, std::function<void()> action, ButtonRole role = ButtonRole::None);

View scroll(const View& content, bool vertical = true, bool horizontal = false, bool showsIndicators = true);

View spinner(double size, bool turning = true);
View notBuilt(const QString& kind);

View build(std::function<View(BuildScope&)> body);
View timeline(Cadence cadence, std::function<View(const QDateTime& now)> body);
View timeline(std::function<ScheduleStep(const QDateTime& now)> schedule,
              std::function<View(const QDateTime& now)> body);
View drawing(Drawing drawing);
View textInput(TextInput input);
View slider(Slider slider);
View map(Map map);
View player(Player player);
View camera(Camera camera);
View canvas(Canvas canvas);
View beam(Beam beam);

// Space between stack children and grid cells when no spacing is given.
inline constexpr double defaultSpacing = 8;

} // namespace view
} // namespace merrowby
