#pragma once

// Layout of a drawn tree as pure geometry: how big each view wants to be for a size offered to
// it, and where each view goes inside its container. It knows views, never items; the little it
// needs from the items (how big a text is) it asks through LayoutItems, and every frame it places
// it hands back the same way.

#include "core/view/View.h"

#include <QRectF>
#include <QSizeF>

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace merrowby {

namespace ui {

// A size offered to a view: none asks for its ideal size, infinity for its largest.
struct Proposal {
    std::optional<double> width, height;
    bool operator==(const Proposal&) const = default;
};

// One drawn view as layout sees it. Its owner keeps the tree (the views laid out inside it and
// the one around it); layout keeps its measurements and its frame here.
class LayoutNode {
public:
    virtual ~LayoutNode() = default;

    // The views laid out inside: stack children, grid cells row by row, a button's label, a
    // scroll's content, a modifier's content.
    virtual std::size_t childCount() const = 0;
    virtual LayoutNode& child(std::size_t index) const = 0;
    // The views drawn with it: a modifier's background or overlay.
    virtual std::size_t attachmentCount() const = 0;
    virtual LayoutNode& attachment(std::size_t index) const = 0;
    // The view this one is laid out in; null at the top.
    virtual LayoutNode* enclosing() const = 0;

    const view::Node& node() const { return view.node(); }
    view::Kind kind() const { return node().kind(); }
    const view::Modifier* modifier() const
    {
        const view::Modified* modified = node().as<view::Modified>();
        return modified ? &modified->modifier : nullptr;
    }
    // Whether the nearest container around this view (past its modifiers) is a stack of `kind`.
    bool parentIsStack(view::Stack::Kind kind) const;

    view::View view;
    std::vector<int> gridRowSizes;
    // The ideal size of an image (its picture's pixels) or a symbol (its glyph's square).
    QSizeF intrinsic{0, 0};
    // Sizes measured since the view or one inside it last changed, a few proposals at a time.
    std::vector<std::pair<Proposal, QSizeF>> cache;
    // The view changed in a way that may change its size: measured and placed again.
    bool layoutDirty = true;
    // Where it was placed last, in its container.
    QRectF frame{0, 0, -1, -1};
    // What it is drawn scaled by (a view that shrinks to fit, placed in less room than its ideal
    // size): its item keeps the unscaled size, frame's size divided by this.
    double scale = 1;
    // A row whose children run past its end, which its item cuts off.
    bool cutsOverflow = false;
};

// What layout needs from the items that draw the views.
class LayoutItems {
public:
    // The size of a text offered `proposal`, and the distance from its top to its first baseline.
    virtual QSizeF measureText(LayoutNode& text, Proposal proposal) = 0;
    virtual double textAscent(LayoutNode& text) = 0;
    // A view was placed at a new frame in its container; a scroll view then learns the size of
    // the content it scrolls, before that content is placed.
    virtual void placed(LayoutNode& node, const QRectF& frame) = 0;
    virtual void scrollContentSized(LayoutNode& scroll, const QSizeF& size) = 0;

protected:
    ~LayoutItems() = default;
};

class Layout {
public:
    explicit Layout(LayoutItems& items) : items_(items) {}

    // Drops the measurements of every view that changed and of the views around it; whether
    // anything under `node` changed.
    bool settle(LayoutNode& node);
    QSizeF measure(LayoutNode& node, Proposal proposal);
    // Places `node` at `frame` and everything inside it; views whose frame stays and that did not
    // change are left as they are.
    void place(LayoutNode& node, const QRectF& frame);

private:
    QSizeF measureImpl(LayoutNode& node, Proposal proposal);
    std::vector<QRectF> arrange(LayoutNode& node, const QSizeF& size);
    std::optional<double> baseline(LayoutNode& node, const QSizeF& size);
    // The scale a view that shrinks to fit is drawn at in `size`, and its size unscaled.
    std::pair<double, QSizeF> shrunk(LayoutNode& node, const view::mod::ShrinksToFit& fit, Proposal proposal);
    struct StackLayout {
        std::vector<QSizeF> sizes;
        QSizeF total;
    };
    StackLayout stackLayout(LayoutNode& node, Proposal proposal);
    // Each kind of stack fills in the size of every child and the stack's own.
    void firstFitLayout(LayoutNode& node, Proposal proposal, StackLayout& out);
    void placedLayout(LayoutNode& node, Proposal proposal, StackLayout& out);
    void flowLayout(LayoutNode& node, Proposal proposal, StackLayout& out);
    void overlayLayout(LayoutNode& node, Proposal proposal, StackLayout& out);
    // A row or a column: its children share the length along it.
    void lineLayout(LayoutNode& node, const view::Stack& stack, Proposal proposal, StackLayout& out);
    struct StackAxis;
    // A length offered along the line: every child measured at its ideal length, then the room
    // shared out when there is more or less of it.
    void fitLine(LayoutNode& node, const StackAxis& axis, double available, std::vector<QSizeF>& sizes);
    // Room to spare: every child keeps its ideal length and the flexible ones (spacers,
    // unbounded frames) share what is left, least flexible first.
    void shareSpareRoom(LayoutNode& node, const StackAxis& axis, double available, std::vector<QSizeF>& sizes);
    // Too little room: least flexible children first, higher layout priorities before lower
    // ones, each offered its fair share of what is left: an equal share, but none offered more
    // than its ideal length while another is short of its own (a flexible space, as long as it
    // ideally is, leaves the rest to the text beside it).
    void shareTooLittleRoom(LayoutNode& node, const StackAxis& axis, double available, std::vector<QSizeF>& sizes);
    // The height of a row aligned on its children's text baselines.
    double baselineHeight(LayoutNode& node, const std::vector<QSizeF>& sizes);
    // The candidate of a first-that-fits stack whose ideal width fits the width offered.
    std::size_t firstFitting(LayoutNode& node, Proposal proposal);
    std::vector<QRectF> stackRects(LayoutNode& node, const QSizeF& size);
    // Where each child of a flow goes for a width offered (none: one line).
    std::vector<QRectF> flowRects(LayoutNode& node, std::optional<double> width);
    // A Placed stack's placement for a width offered, its children's rectangles and height.
    view::Placement::Result placement(LayoutNode& node, std::optional<double> width, bool commit);
    std::vector<QRectF> placedRects(LayoutNode& node, std::optional<double> width, bool commit);
    struct GridLayout {
        std::vector<double> columns, rows;
        std::vector<int> spans, firstColumn, rowOf;
        QSizeF total;
    };
    GridLayout gridLayout(LayoutNode& node, Proposal proposal);

    LayoutItems& items_;
};

// A length as placed: an unbounded one stands for a very large one.
double bounded(double length);

// Whether a node of the same kind keeps its own measured size (children are judged apart).
bool sameLayout(const view::Node& left, const view::Node& right);

// Where a shape placed at frame draws: a circle keeps to the middle square, the inset and a
// stroke centred on the edge move the edge, and the corner radius follows.
struct ShapeFrame {
    QRectF rect;
    double radius = 0;
};
ShapeFrame shapeFrame(const view::Shape& shape, const QRectF& frame);

} // namespace ui
} // namespace merrowby
