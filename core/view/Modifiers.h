#pragma once

// The value handle `View` with the modifiers it is chained with, and what each modifier holds:
// frames, dialogs, menus (`MenuItem`), drags and the `mod` payloads a `Modified` node wraps.

#include "core/view/Color.h"
#include "core/view/Font.h"
#include "core/view/Geometry.h"
#include "core/view/State.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace merrowby {

namespace view {

// ---- the value handle --------------------------------------------------------------------

struct Node;
struct Environment;
struct Frame;
struct StrokeStyle;
struct ButtonStyle;
struct DialogAction;
struct MenuItem;
struct DragOut;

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

} // namespace view
} // namespace merrowby
