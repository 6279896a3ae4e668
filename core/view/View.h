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

#include "core/view/Color.h"
#include "core/view/Environment.h"
#include "core/view/Font.h"
#include "core/view/Geometry.h"
#include "core/view/Modifiers.h"
#include "core/view/Primitives.h"
#include "core/view/State.h"

#include <QDateTime>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

namespace merrowby {

namespace view {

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
