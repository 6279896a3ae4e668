/*
 * Sizes and positions a tree of view nodes in two phases: measuring answers how large a node is
 * for a proposed size, and placing gives a node its rectangle and passes rectangles on to its
 * children. In a proposal an absent length asks for the ideal size, zero for the least and
 * infinity for the most a node would take. Stacks and grids are computed by the same functions in
 * both phases, so the positions agree with the sizes reported. Measured sizes are kept in a cache
 * on each node, so after a change settle has to run before measure or place. Texts are measured by
 * the items object, which is also told where each node lands.
 */
#include "ui/view/Layout_p.h"

#include <algorithm>
#include <cmath>

namespace merrowby {

namespace ui {

using namespace view;

namespace {

constexpr double dividerThickness = 1;
constexpr double defaultShapeSide = 10; // a shape offered no size at all
constexpr double playerWidth = 320;     // a player offered no width
constexpr double playerHeight = 180;    // a player offered no height
// It is also the flexibility given to a child that can grow without end, so that sorting works on
// finite numbers.
constexpr double huge = 1e7;            // stands for an unbounded length when placing

// Compares just the fields that change a size or a position. A modifier type without a branch here
// counts as unchanged, so a new one that affects layout needs its own branch.
bool sameModifierLayout(const Modifier& left, const Modifier& right)
{
    // Equal indexes mean both variants hold the same type; without this check the std::get calls
    // on the right side below would throw.
    if (left.index() != right.index())
        return false;
    if (const auto* padding = std::get_if<mod::Padding>(&left))
        return padding->insets == std::get<mod::Padding>(right).insets;
    if (const auto* leftFrame = std::get_if<Frame>(&left)) {
        const Frame& rightFrame = std::get<Frame>(right);
        return leftFrame->width == rightFrame.width && leftFrame->height == rightFrame.height
               && leftFrame->minWidth == rightFrame.minWidth && leftFrame->idealWidth == rightFrame.idealWidth
               && leftFrame->maxWidth == rightFrame.maxWidth && leftFrame->minHeight == rightFrame.minHeight
               && leftFrame->idealHeight == rightFrame.idealHeight && leftFrame->maxHeight == rightFrame.maxHeight
               && leftFrame->alignment == rightFrame.alignment;
    }
    if (const auto* leftFixed = std::get_if<mod::FixedSize>(&left)) {
        const auto& rightFixed = std::get<mod::FixedSize>(right);
        return leftFixed->horizontal == rightFixed.horizontal && leftFixed->vertical == rightFixed.vertical;
    }
    if (const auto* priority = std::get_if<mod::LayoutPriority>(&left))
        return priority->value == std::get<mod::LayoutPriority>(right).value;
    if (const auto* columns = std::get_if<mod::GridCellColumns>(&left))
        return columns->count == std::get<mod::GridCellColumns>(right).count;
    if (const auto* fit = std::get_if<mod::ShrinksToFit>(&left))
        return fit->least == std::get<mod::ShrinksToFit>(right).least;
    if (std::holds_alternative<mod::Background>(left) || std::holds_alternative<mod::Overlay>(left))
        return (std::holds_alternative<mod::Background>(left) ? std::get<mod::Background>(left).alignment
                                                              : std::get<mod::Overlay>(left).alignment)
               == (std::holds_alternative<mod::Background>(right) ? std::get<mod::Background>(right).alignment
                                                                  : std::get<mod::Overlay>(right).alignment);
    // Environment changes are judged where they land (texts, symbols); the rest don't size.
    return true;
}

// Finds the outermost modifier of type T by walking inwards through directly nested modifiers, and
// stops at the first node that isn't one. With a priority of 2 wrapped around a priority of 1 the
// result is 2. The pointer refers into the node itself, so it is good only as long as that node
// is.
template <class T>
const T* outerModifier(const LayoutNode& layoutNode)
{
    const Node* node = &layoutNode.node();
    while (const Modified* modified = node->as<Modified>()) {
        if (const T* found = std::get_if<T>(&modified->modifier))
            return found;
        node = &modified->content.node();
    }
    return nullptr;
}

// An explicit minimum of 0 is kept; the default applies only when none was set.
double spacerMin(const Spacer& spacer)
{
    return spacer.minLength ? *spacer.minLength : defaultSpacing;
}

// Absent and infinite lengths pass through unchanged, so a request for the ideal or the greatest
// size keeps its meaning inside the padding. Finite ones stop at 0: with 8 on both sides, 100
// becomes 84 and 10 becomes 0.
Proposal inset(Proposal proposal, const EdgeInsets& in)
{
    auto shrink = [](std::optional<double> length, double by) -> std::optional<double> {
        if (!length || !std::isfinite(*length))
            return length;
        return std::max(0.0, *length - by);
    };
    return {shrink(proposal.width, in.leading + in.trailing), shrink(proposal.height, in.top + in.bottom)};
}

// One axis of a Frame, so that width and height follow the same rules. It is filled by position in
// measureImpl and arrange, so the order of the fields matters.
struct FrameAxis {
    std::optional<double> fixed, min, ideal, max;
};

// What a frame offers its child along one axis. A fixed length wins; otherwise the offer is held
// between min and max, with max applied last. With min 50 and max 200, an offer of 300 becomes 200
// and one of 20 becomes 50. When nothing is offered the limits aren't applied: the child gets the
// ideal length or, without one, no length.
std::optional<double> frameChildProposal(const FrameAxis& axis, std::optional<double> offered)
{
    if (axis.fixed)
        return axis.fixed;
    if (axis.min || axis.max) {
        if (!offered)
            return axis.ideal;
        double length = *offered;
        if (axis.min)
            length = std::max(length, *axis.min);
        if (axis.max)
            length = std::min(length, *axis.max);
        return length;
    }
    if (!offered)
        return axis.ideal;
    return offered;
}

// The length the frame itself reports, from the offer it was given and the length its child took.
// A fixed frame ignores the child; one without limits is as long as its child, unless nothing was
// offered and it has an ideal length.
double frameResult(const FrameAxis& axis, std::optional<double> offered, double child)
{
    if (axis.fixed)
        return *axis.fixed;
    if (!axis.min && !axis.max)
        return (!offered && axis.ideal) ? *axis.ideal : child;
    double length = offered ? *offered : (axis.ideal ? *axis.ideal : child);
    // A missing limit is replaced by the child's length. With only max 200, an offer of 300 around
    // a child of 80 gives 200, and an offer of 60 gives 80. With only min 50, an offer of 300
    // gives 80 for a child of 80 and 50 for a child of 30.
    length = axis.max ? std::min(length, *axis.max) : std::min(length, child);
    length = std::max(length, axis.min ? *axis.min : child);
    return length;
}

// A child larger than the space gets a negative offset when centred or trailing: 120 centred in
// 100 starts at -10 and sticks out equally on both sides.
double alignOffset(HAlign alignment, double space, double size)
{
    switch (alignment) {
    case HAlign::Leading:
        return 0;
    case HAlign::Center:
        return (space - size) / 2;
    case HAlign::Trailing:
        return space - size;
    }
    return 0;
}

// Baselines can't be found from one child's size alone, so here they count as top. Rows that align
// by baseline work out their offsets in stackRects instead.
double alignOffset(VAlign alignment, double space, double size)
{
    switch (alignment) {
    case VAlign::Top:
    case VAlign::FirstTextBaseline:
    case VAlign::LastTextBaseline:
        return 0;
    case VAlign::Center:
        return (space - size) / 2;
    case VAlign::Bottom:
        return space - size;
    }
    return 0;
}

// The child keeps its size even when it is larger than the space; nothing is cut here.
QRectF aligned(const QSizeF& child, const QSizeF& space, Alignment alignment)
{
    return QRectF(alignOffset(alignment.h, space.width(), child.width()),
                  alignOffset(alignment.v, space.height(), child.height()), child.width(), child.height());
}

} // namespace

// A subtraction such as centring would turn two infinite lengths into NaN, so a length that isn't
// finite is replaced before it is stored in a frame.
double bounded(double length)
{
    return std::isfinite(length) ? length : huge;
}

// Looks past the modifiers around a node, so a spacer with padding still counts as standing in its
// row or column. Only the nearest ancestor that isn't a modifier is judged; without one the answer
// is false.
bool LayoutNode::parentIsStack(Stack::Kind kind) const
{
    const LayoutNode* outer = enclosing();
    while (outer && outer->kind() == Kind::Modified)
        outer = outer->enclosing();
    const Stack* stack = outer ? outer->node().as<Stack>() : nullptr;
    return stack && stack->kind == kind;
}

// Judges the two nodes alone: how many children they have counts, but what those children are does
// not. A true result therefore says nothing about the subtrees.
bool sameLayout(const Node& left, const Node& right)
{
    if (&left == &right)
        return true;
    // The cases below dereference as<T>() for both sides on the strength of this check.
    if (left.kind() != right.kind())
        return false;
    switch (left.kind()) {
    case Kind::Stack: {
        const Stack& leftStack = *left.as<Stack>();
        const Stack& rightStack = *right.as<Stack>();
        return leftStack.kind == rightStack.kind && leftStack.alignment == rightStack.alignment
               && leftStack.spacing == rightStack.spacing && leftStack.children.size() == rightStack.children.size();
    }
    case Kind::Spacer:
        return left.as<Spacer>()->minLength == right.as<Spacer>()->minLength;
    case Kind::Grid: {
        const Grid& leftGrid = *left.as<Grid>();
        const Grid& rightGrid = *right.as<Grid>();
        if (!(leftGrid.alignment == rightGrid.alignment) || leftGrid.horizontalSpacing != rightGrid.horizontalSpacing
            || leftGrid.verticalSpacing != rightGrid.verticalSpacing || leftGrid.narrowing != rightGrid.narrowing
            || leftGrid.rows.size() != rightGrid.rows.size())
            return false;
        // The row counts are already known to be equal. The cells in each row matter because
        // gridLayout gives out columns by position within the row.
        for (std::size_t i = 0; i < leftGrid.rows.size(); ++i)
            if (leftGrid.rows[i].cells.size() != rightGrid.rows[i].cells.size()
                || leftGrid.rows[i].alignment != rightGrid.rows[i].alignment)
                return false;
        return true;
    }
    case Kind::Image: {
        const Image& leftImage = *left.as<Image>();
        const Image& rightImage = *right.as<Image>();
        return leftImage.data == rightImage.data && leftImage.file == rightImage.file
               && leftImage.picture == rightImage.picture && leftImage.resizable == rightImage.resizable
               && leftImage.contentMode == rightImage.contentMode;
    }
    case Kind::Shape: {
        // A stroke centred on the edge grows the drawn item past the frame.
        auto outside = [](const Shape& shape) {
            // Only a stroke outside the frame counts, since shapeFrame grows the geometry for that
            // kind alone. Changing the width of an inside stroke leaves the layout as it was.
            return shape.stroke && !shape.stroke->inside ? shape.stroke->width : 0.0;
        };
        return left.as<Shape>()->geometry == right.as<Shape>()->geometry
               && outside(*left.as<Shape>()) == outside(*right.as<Shape>());
    }
    case Kind::Scroll: {
        const Scroll& leftScroll = *left.as<Scroll>();
        const Scroll& rightScroll = *right.as<Scroll>();
        return leftScroll.vertical == rightScroll.vertical && leftScroll.horizontal == rightScroll.horizontal;
    }
    case Kind::Modified:
        return sameModifierLayout(left.as<Modified>()->modifier, right.as<Modified>()->modifier);
    default:
        return true; // texts and symbols compare their drawn properties instead
    }
}

// Gives the rectangle and the corner radius a shape is drawn with inside its layout frame. The
// rectangle may reach past the frame when a stroke is centred on the edge.
ShapeFrame shapeFrame(const Shape& shape, const QRectF& frame)
{
    QRectF geometry = frame;
    const double side = std::min(frame.width(), frame.height());
    double radius = 0;
    switch (shape.geometry.kind) {
    case ShapeKind::Rectangle:
        break;
    case ShapeKind::RoundedRectangle:
        // No more than half the shorter side, so that neighbouring corners can't overlap: a radius
        // of 16 in a frame of 40 by 20 becomes 10.
        radius = std::min(shape.geometry.cornerRadius, side / 2);
        break;
    case ShapeKind::Capsule:
        radius = side / 2;
        break;
    case ShapeKind::Circle:
        // The largest square that fits, centred: in a frame of 100 by 40 it is 40 wide and starts
        // 30 from the left.
        geometry = QRectF(frame.x() + (frame.width() - side) / 2, frame.y() + (frame.height() - side) / 2, side, side);
        radius = side / 2;
        break;
    }
    // How far each edge moves outwards; negative moves it inwards. An inset of 3 with a centred
    // stroke of 2 gives -3 + 1 = -2, so the rectangle loses 2 on every side.
    const double grow = -shape.geometry.inset + ((shape.stroke && !shape.stroke->inside) ? shape.stroke->width / 2 : 0);
    geometry.adjust(-grow, -grow, grow, grow);
    // The radius follows the edge so that the curve keeps its centre: a radius of 8 with edges
    // moved in by 2 becomes 6. A square corner stays square, and the result below stops at 0.
    if (grow != 0 && radius > 0)
        radius += grow;
    return {geometry, std::max(0.0, radius)};
}

// Carries dirtiness from the leaves up, because the size of a node depends on what is inside it,
// and drops the cached sizes along the way. Both later phases rely on it: measure answers from the
// cache without looking at layoutDirty, and place doesn't go below a node that is clean and keeps
// its frame.
bool Layout::settle(LayoutNode& node)
{
    bool dirty = node.layoutDirty;
    // The call stands to the left of the || so that it runs for every child; the other way round,
    // one dirty child would keep its later siblings from being visited.
    for (std::size_t i = 0; i < node.childCount(); ++i)
        dirty = settle(node.child(i)) || dirty;
    for (std::size_t i = 0; i < node.attachmentCount(); ++i)
        dirty = settle(node.attachment(i)) || dirty;
    if (dirty) {
        node.cache.clear();
        node.layoutDirty = true;
    }
    return dirty;
}

// Answers from the cache when the same proposal was measured before. A row alone may ask a child
// for its ideal, least, greatest and final length, so without the cache the work would multiply
// with each level of nesting.
QSizeF Layout::measure(LayoutNode& node, Proposal proposal)
{
    for (const auto& [measuredFor, measured] : node.cache)
        if (measuredFor == proposal)
            return measured;
    const QSizeF size = measureImpl(node, proposal);
    // The oldest entry goes first, so a node keeps at most eight sizes.
    if (node.cache.size() >= 8)
        node.cache.erase(node.cache.begin());
    node.cache.emplace_back(proposal, size);
    return size;
}

// The size may be infinite: spacers and shapes hand an infinite offer straight back, and that
// answer is how stacks and grids recognise a child that can grow.
QSizeF Layout::measureImpl(LayoutNode& node, Proposal proposal)
{
    switch (node.kind()) {
    case Kind::Stack:
        return stackLayout(node, proposal).total;
    case Kind::Grid:
        return gridLayout(node, proposal).total;
    case Kind::Spacer: {
        const double min = spacerMin(*node.node().as<Spacer>());
        auto along = [&](std::optional<double> length) { return length ? std::max(min, *length) : min; };
        // A spacer in a row has no height and one in a column no width, so it doesn't make the
        // stack thicker.
        if (node.parentIsStack(Stack::Kind::Horizontal))
            return {along(proposal.width), 0};
        if (node.parentIsStack(Stack::Kind::Vertical))
            return {0, along(proposal.height)};
        return {along(proposal.width), along(proposal.height)};
    }
    case Kind::Divider:
        // Inside a row the divider is a vertical line, anywhere else a horizontal one. With no
        // length offered it answers 0, so it doesn't lengthen the stack around it.
        if (node.parentIsStack(Stack::Kind::Horizontal))
            return {dividerThickness, proposal.height ? *proposal.height : 0};
        return {proposal.width ? *proposal.width : 0, dividerThickness};
    case Kind::Text:
        return items_.measureText(node, proposal);
    case Kind::Symbol:
    case Kind::Spinner:
        // The proposal plays no part here, so the intrinsic size has to be set before the node is
        // measured.
        return node.intrinsic;
    case Kind::TextInput: {
        // Takes the width offered; one line tall, or as tall as offered for several lines.
        const bool lines = node.node().as<TextInput>()->multiline;
        // An infinite offer is answered with the intrinsic width. A row with room to spare
        // therefore doesn't see the field as able to grow, while a finite offer, such as a
        // column's width, is taken in full.
        const double width =
            proposal.width && std::isfinite(*proposal.width) ? std::max(0.0, *proposal.width) : node.intrinsic.width();
        const double height = lines && proposal.height && std::isfinite(*proposal.height)
                                  ? std::max(0.0, *proposal.height)
                                  : node.intrinsic.height();
        return {width, height};
    }
    case Kind::Slider:
        return {proposal.width && std::isfinite(*proposal.width) ? std::max(0.0, *proposal.width)
                                                                 : node.intrinsic.width(),
                node.intrinsic.height()};
    case Kind::Image: {
        const Image& img = *node.node().as<Image>();
        const QSizeF natural = node.intrinsic;
        // An image with an empty side also leaves here, which keeps the divisions below from
        // dividing by zero.
        if (!img.resizable || natural.isEmpty())
            return natural;
        if (!proposal.width && !proposal.height)
            return natural;
        // A missing side becomes so long that it doesn't limit the fit. A picture of 200 by 100
        // offered a width of 100 and no height is scaled by the smaller of 0.5 and 100000, and
        // comes out as 100 by 50.
        const double pw = proposal.width ? *proposal.width : huge, ph = proposal.height ? *proposal.height : huge;
        // An infinite offer is handed back as it is, which tells the parent that the image can
        // grow; a side that wasn't offered keeps its natural length.
        if (!std::isfinite(pw) || !std::isfinite(ph))
            return {proposal.width ? *proposal.width : natural.width(),
                    proposal.height ? *proposal.height : natural.height()};
        const double sx = pw / natural.width(), sy = ph / natural.height();
        const double scale = img.contentMode == ContentMode::Fit ? std::min(sx, sy) : std::max(sx, sy);
        if (img.contentMode == ContentMode::Fill)
            return {pw, ph};
        return {natural.width() * scale, natural.height() * scale};
    }
    case Kind::Shape:
    case Kind::Drawing:
    case Kind::Map:
    case Kind::Camera:
    case Kind::Canvas:
    case Kind::Beam:
        // An infinite offer is returned unchanged, which makes these views flexible in rows,
        // columns and grids.
        return {proposal.width ? *proposal.width : defaultShapeSide,
                proposal.height ? *proposal.height : defaultShapeSide};
    case Kind::Player:
        // Unlike a shape, a player answers an infinite offer with its default side, so a row or
        // column with room to spare leaves it at that length.
        return {proposal.width && std::isfinite(*proposal.width) ? std::max(0.0, *proposal.width) : playerWidth,
                proposal.height && std::isfinite(*proposal.height) ? std::max(0.0, *proposal.height) : playerHeight};
    case Kind::Button:
        return node.childCount() == 0 ? QSizeF() : measure(node.child(0), proposal);
    case Kind::Scroll: {
        const Scroll& scroll = *node.node().as<Scroll>();
        if (node.childCount() == 0)
            return {};
        // Along a direction that scrolls the content is offered no length and takes its ideal one;
        // the other direction passes on the scroll view's own offer.
        const QSizeF size = measure(node.child(0), {scroll.horizontal ? std::nullopt : proposal.width,
                                                    scroll.vertical ? std::nullopt : proposal.height});
        // A scroll view takes the room it is offered, and its content's size where offered none.
        auto side = [](std::optional<double> offered, double content) {
            // An infinite offer is returned as it is, so a scroll view counts as flexible in the
            // stack around it.
            return offered && std::isfinite(*offered) ? std::max(0.0, *offered) : offered ? *offered : content;
        };
        return {side(proposal.width, size.width()), side(proposal.height, size.height())};
    }
    case Kind::Modified: {
        if (node.childCount() == 0)
            return {};
        // The first child alone decides the size. Backgrounds and overlays are attachments, which
        // are measured in arrange once the size is known.
        LayoutNode& child = node.child(0);
        const Modifier& modifier = *node.modifier();
        if (const auto* pad = std::get_if<mod::Padding>(&modifier)) {
            // With insets of 8 on either side, an offer of 100 reaches the child as 84; if the
            // child takes 50, the padded view reports 66.
            const QSizeF size = measure(child, inset(proposal, pad->insets));
            return {size.width() + pad->insets.leading + pad->insets.trailing,
                    size.height() + pad->insets.top + pad->insets.bottom};
        }
        if (const auto* frame = std::get_if<Frame>(&modifier)) {
            const FrameAxis widthAxis{frame->width, frame->minWidth, frame->idealWidth, frame->maxWidth};
            const FrameAxis heightAxis{frame->height, frame->minHeight, frame->idealHeight, frame->maxHeight};
            // The child sees the offer after the frame's limits, while the result is worked out
            // from the offer as it came in.
            const QSizeF size = measure(child, {frameChildProposal(widthAxis, proposal.width),
                                                frameChildProposal(heightAxis, proposal.height)});
            return {frameResult(widthAxis, proposal.width, size.width()),
                    frameResult(heightAxis, proposal.height, size.height())};
        }
        // Holding back the offer makes the child take its ideal length on that side, so it isn't
        // squeezed there.
        if (const auto* fs = std::get_if<mod::FixedSize>(&modifier))
            return measure(
                child, {fs->horizontal ? std::nullopt : proposal.width, fs->vertical ? std::nullopt : proposal.height});
        if (const auto* fit = std::get_if<mod::ShrinksToFit>(&modifier)) {
            // The reported size is the scaled one, so the views around make room only for what is
            // drawn.
            const auto [scale, ideal] = shrunk(node, *fit, proposal);
            return ideal * scale;
        }
        return measure(child, proposal);
    }
    default:
        return {0, 0};
    }
}

// Returns the scale and the child's ideal size before scaling. The child is laid out at its ideal
// size and then scaled down as a whole, and the scale doesn't go above 1, so spare room won't
// enlarge it.
std::pair<double, QSizeF> Layout::shrunk(LayoutNode& node, const mod::ShrinksToFit& fit, Proposal proposal)
{
    const QSizeF ideal = node.childCount() == 0 ? QSizeF() : measure(node.child(0), {});
    double scale = 1;
    // An absent or infinite side sets no limit, and an ideal side of 0 is left out because it
    // would be divided by.
    if (proposal.width && std::isfinite(*proposal.width) && ideal.width() > 0)
        scale = std::min(scale, std::max(0.0, *proposal.width) / ideal.width());
    if (proposal.height && std::isfinite(*proposal.height) && ideal.height() > 0)
        scale = std::min(scale, std::max(0.0, *proposal.height) / ideal.height());
    // The least scale wins over fitting. An ideal size of 200 by 40 offered 100 by 30 needs 0.5,
    // but with a least scale of 0.6 it stays 120 wide and runs over by 20.
    return {std::max(scale, std::clamp(fit.least, 0.0, 1.0)), ideal};
}

// Picks the first child whose ideal width fits the width offered. The last child is the fallback
// and isn't tested, and without a finite width the first child is taken. The node needs at least
// one child, as count - 1 would wrap round at zero; stackLayout returns before that can happen.
std::size_t Layout::firstFitting(LayoutNode& node, Proposal proposal)
{
    const std::size_t count = node.childCount();
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (!proposal.width || !std::isfinite(*proposal.width))
            return i;
        // The half unit allows for rounding, so a child that fits exactly isn't turned down.
        if (measure(node.child(i), {std::nullopt, proposal.height}).width() <= *proposal.width + 0.5)
            return i;
    }
    return count - 1;
}

namespace {

// The level at which children share `room`, each taking at most its ideal length (`wanted`);
// none when all their ideals fit.
std::optional<double> fairLevel(std::vector<double> wanted, double room)
{
    // In ascending order, the children that want less than an equal share are settled first, and
    // what they leave goes to the larger ones.
    std::sort(wanted.begin(), wanted.end());
    for (std::size_t m = 0; m < wanted.size(); ++m) {
        // Asks whether the children still left could all have this much. For 20, 60 and 90 in a
        // room of 120: three times 20 fits and leaves 100, twice 60 doesn't, so the level is 100 /
        // 2 = 50, and 20 + 50 + 50 fills the room.
        if (wanted[m] * double(wanted.size() - m) > room)
            return room / double(wanted.size() - m);
        room -= wanted[m];
    }
    return std::nullopt;
}

// A child of a row or column as the length along it is shared.
struct StackItem {
    // The child's number in the node, needed because sorting changes the order of the items.
    std::size_t index;
    // min is the length held back for a child while the ones before it are served: its ideal
    // length when there is room to spare, its least when there is too little. flex is how far it
    // can go beyond that.
    double priority, min, flex;
};

// Higher layout priorities first, then the least flexible.
void byFlexibility(std::vector<StackItem>& items)
{
    // The least flexible go first because what they don't use can still be taken up by the ones
    // after them. The sort is stable, so equal children keep their order.
    std::stable_sort(items.begin(), items.end(), [](const StackItem& left, const StackItem& right) {
        if (left.priority != right.priority)
            return left.priority > right.priority;
        return left.flex < right.flex;
    });
}

// A child without a priority counts as 0, so a negative one puts a child after its unmarked
// siblings.
double priorityOf(LayoutNode& child)
{
    const auto* pr = outerModifier<mod::LayoutPriority>(child);
    return pr ? pr->value : 0.0;
}

} // namespace

// The lengths of a row along its width and of a column along its height, and across.
struct Layout::StackAxis {
    bool horizontal = true;
    std::optional<double> cross; // the length offered across

    // The length across goes along with every proposal, so a text in a column wraps at the
    // column's width while only the height offered varies.
    Proposal propose(std::optional<double> along) const
    {
        return horizontal ? Proposal{along, cross} : Proposal{cross, along};
    }
    double mainOf(const QSizeF& size) const { return horizontal ? size.width() : size.height(); }
    double crossOf(const QSizeF& size) const { return horizontal ? size.height() : size.width(); }
};

// Works out the children's sizes and the total, but no positions; stackRects adds those. Each kind
// of stack fills the same result, with one size per child in child order.
Layout::StackLayout Layout::stackLayout(LayoutNode& node, Proposal proposal)
{
    const Stack& stack = *node.node().as<Stack>();
    StackLayout out;
    const std::size_t count = node.childCount();
    out.sizes.resize(count);
    // The helpers below count on at least one child, for instance where they multiply the spacing
    // by count - 1.
    if (count == 0)
        return out;
    if (stack.kind == Stack::Kind::FirstFit)
        firstFitLayout(node, proposal, out);
    else if (stack.kind == Stack::Kind::Placed)
        placedLayout(node, proposal, out);
    else if (stack.kind == Stack::Kind::Flow)
        flowLayout(node, proposal, out);
    else if (stack.kind == Stack::Kind::Overlay)
        overlayLayout(node, proposal, out);
    else
        lineLayout(node, stack, proposal, out);
    return out;
}

void Layout::firstFitLayout(LayoutNode& node, Proposal proposal, StackLayout& out)
{
    const std::size_t count = node.childCount();
    const std::size_t chosen = firstFitting(node, proposal);
    // The children not chosen get an empty size, by which stackRects recognises them as not shown.
    for (std::size_t i = 0; i < count; ++i)
        out.sizes[i] = i == chosen ? measure(node.child(i), proposal) : QSizeF(0, 0);
    out.total = out.sizes[chosen];
}

void Layout::placedLayout(LayoutNode& node, Proposal proposal, StackLayout& out)
{
    const std::size_t count = node.childCount();
    // Measuring never commits: a placement's cache changes only when it is placed.
    const view::Placement::Result placed = placement(node, proposal.width, false);
    double widest = 0;
    // A placement may return fewer rectangles than there are children; the sizes of the rest stay
    // as they were created, and rectangles beyond the last child are ignored.
    for (std::size_t i = 0; i < count && i < placed.rects.size(); ++i) {
        out.sizes[i] = QSizeF(std::max(0.0, placed.rects[i].width), std::max(0.0, placed.rects[i].height));
        widest = std::max(widest, placed.rects[i].x + placed.rects[i].width);
    }
    const bool bounded = proposal.width && std::isfinite(*proposal.width);
    // With a finite offer the stack takes that width whatever its children use; otherwise it ends
    // at the rightmost edge among them.
    out.total = {bounded ? *proposal.width : widest, placed.height};
}

void Layout::flowLayout(LayoutNode& node, Proposal proposal, StackLayout& out)
{
    const std::size_t count = node.childCount();
    const std::vector<QRectF> placed = flowRects(node, proposal.width);
    double widest = 0, bottom = 0;
    for (std::size_t i = 0; i < count; ++i) {
        out.sizes[i] = placed[i].size();
        widest = std::max(widest, placed[i].right());
        bottom = std::max(bottom, placed[i].bottom());
    }
    const double maxWidth = proposal.width ? *proposal.width : infinity;
    // A child wider than the line doesn't widen the stack: one of 130 in an offer of 100 leaves
    // the total at 100.
    out.total = {std::min(maxWidth, widest), bottom};
}

void Layout::overlayLayout(LayoutNode& node, Proposal proposal, StackLayout& out)
{
    const std::size_t count = node.childCount();
    double width = 0, height = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // The children don't compete for room here: each one is offered the whole proposal, and
        // the largest width and height make up the total.
        out.sizes[i] = measure(node.child(i), proposal);
        width = std::max(width, out.sizes[i].width());
        height = std::max(height, out.sizes[i].height());
    }
    out.total = {width, height};
}

void Layout::lineLayout(LayoutNode& node, const Stack& stack, Proposal proposal, StackLayout& out)
{
    const std::size_t count = node.childCount();
    const bool horizontal = stack.kind == Stack::Kind::Horizontal;
    const double spacing = stack.spacing ? *stack.spacing : defaultSpacing;
    const std::optional<double> main = horizontal ? proposal.width : proposal.height;
    const StackAxis axis{horizontal, horizontal ? proposal.height : proposal.width};

    // With no finite length there is nothing to share out, so the children get the same absent or
    // infinite length. One that can grow makes the total infinite, which in turn marks this stack
    // as flexible for its parent.
    if (!main || !std::isfinite(*main)) {
        for (std::size_t i = 0; i < count; ++i)
            out.sizes[i] = measure(node.child(i), axis.propose(main));
    } else {
        // The gaps come off first, and the children share what is left. Gaps wider than the whole
        // length leave 0.
        fitLine(node, axis, std::max(0.0, *main - spacing * double(count - 1)), out.sizes);
    }
    double total = spacing * double(count - 1), crossMax = 0;
    for (const QSizeF& size : out.sizes) {
        total += axis.mainOf(size);
        crossMax = std::max(crossMax, axis.crossOf(size));
    }
    // Overlaps (a negative spacing) wider than the items take no room rather than less than none,
    // which would pull the views after the stack over its start.
    total = std::max(0.0, total);
    // Children that can't shrink to the width offered run past the row's end, where it cuts them
    // (see LayoutNode::cutsOverflow): the row itself keeps to the width, so nothing around it widens.
    if (horizontal && main && std::isfinite(*main))
        total = std::min(total, std::max(0.0, *main));
    // Moving children to a common baseline can make a row taller than its tallest child, so the
    // largest height isn't enough here.
    if (horizontal && (stack.alignment.v == VAlign::FirstTextBaseline || stack.alignment.v == VAlign::LastTextBaseline))
        crossMax = baselineHeight(node, out.sizes);
    out.total = horizontal ? QSizeF(total, crossMax) : QSizeF(crossMax, total);
}

// First gives each child its ideal length, then compares the sum with the room. Both sharing
// functions rely on finding those ideal sizes in sizes when they start.
void Layout::fitLine(LayoutNode& node, const StackAxis& axis, double available, std::vector<QSizeF>& sizes)
{
    const std::size_t count = node.childCount();
    double idealTotal = 0;
    for (std::size_t i = 0; i < count; ++i) {
        sizes[i] = measure(node.child(i), axis.propose(std::nullopt));
        idealTotal += axis.mainOf(sizes[i]);
    }
    if (std::abs(idealTotal - available) < 0.5) {
        // Exactly the ideal length (the usual case for columns, as tall as their content):
        // every child keeps its ideal length.
    } else if (idealTotal < available) {
        shareSpareRoom(node, axis, available, sizes);
    } else {
        shareTooLittleRoom(node, axis, available, sizes);
    }
}

// Children that can't grow keep their ideal length, and the others divide what remains.
void Layout::shareSpareRoom(LayoutNode& node, const StackAxis& axis, double available, std::vector<QSizeF>& sizes)
{
    const std::size_t count = node.childCount();
    std::vector<StackItem> flexible;
    double remaining = available;
    for (std::size_t i = 0; i < count; ++i) {
        const double ideal = axis.mainOf(sizes[i]);
        // An infinite offer shows how far the child can grow. One that gains no more than half a
        // unit is treated as fixed, and its ideal length comes off the room.
        const double hi = axis.mainOf(measure(node.child(i), axis.propose(infinity)));
        if (hi > ideal + 0.5)
            flexible.push_back({i, priorityOf(node.child(i)), ideal, std::isfinite(hi) ? hi - ideal : huge});
        else
            remaining -= ideal;
    }
    byFlexibility(flexible);
    std::size_t left = flexible.size();
    double later = 0;
    for (const StackItem& it : flexible)
        later += it.min;
    for (const StackItem& it : flexible) {
        // An equal share, but never so much that the ones after it lose their ideal length.
        later -= it.min;
        // The divisor still counts this child. With 100 to share between ideals of 10 and 70, the
        // first gets the smaller of 50 and 100 - 70, which is 30, and the second the remaining 70.
        const double share = std::max(it.min, std::min(remaining / double(left--), remaining - later));
        sizes[it.index] = measure(node.child(it.index), axis.propose(share));
        // What the child really took is subtracted, not what it was offered, so length it turns
        // down goes to the ones after it.
        remaining -= axis.mainOf(sizes[it.index]);
    }
}

// Serves the children in groups of equal priority, highest first. While a group is served, the
// groups after it are only sure of their least lengths, so low priorities shrink first.
void Layout::shareTooLittleRoom(LayoutNode& node, const StackAxis& axis, double available, std::vector<QSizeF>& sizes)
{
    const std::size_t count = node.childCount();
    std::vector<StackItem> items;
    std::vector<double> ideals(count);
    items.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        LayoutNode& child = node.child(i);
        // An offer of 0 shows the least length the child can come down to, and the infinite one
        // below shows the greatest.
        const double lo = axis.mainOf(measure(child, axis.propose(0.0)));
        const double hi = axis.mainOf(measure(child, axis.propose(infinity)));
        ideals[i] = axis.mainOf(sizes[i]);
        items.push_back({i, priorityOf(child), lo, std::isfinite(hi) ? hi - lo : huge});
    }
    byFlexibility(items);
    double remaining = available;
    std::size_t k = 0;
    // The items are sorted by priority, so a group is a run from k up to end.
    while (k < items.size()) {
        std::size_t end = k;
        while (end < items.size() && items[end].priority == items[k].priority)
            ++end;
        // reserved holds the least lengths of all lower priorities, laterInGroup those of the
        // group members still to come. With 100 to share, a child whose ideal is 80 is offered 90
        // if a lower priority child needs at least 10; if it takes 80, the other one is left with
        // 20.
        double reserved = 0, laterInGroup = 0;
        for (std::size_t j = end; j < items.size(); ++j)
            reserved += items[j].min;
        for (std::size_t j = k; j < end; ++j)
            laterInGroup += items[j].min;
        std::size_t left = end - k;
        for (std::size_t j = k; j < end; ++j, --left) {
            laterInGroup -= items[j].min;
            const double room = remaining - reserved;
            std::vector<double> wanted;
            for (std::size_t m = j; m < end; ++m)
                wanted.push_back(ideals[items[m].index]);
            // Worked out again for each child from those not yet sized, since the ones before may
            // have taken more or less than they were offered.
            const std::optional<double> level = fairLevel(std::move(wanted), room);
            const double ideal = ideals[items[j].index];
            // With a level, a child gets its ideal length or the level, whichever is less. Without
            // one the ideals of the group fit, and the child is offered an equal part of the room
            // if that is more than its ideal.
            const double fair = level ? std::min(ideal, *level) : std::max(ideal, room / double(left));
            // Never so much that the ones after it can't have their least.
            const double share = std::max(0.0, std::min(fair, room - laterInGroup));
            sizes[items[j].index] = measure(node.child(items[j].index), axis.propose(share));
            // A child that doesn't shrink to its share can bring this below zero; the ones after
            // it are then offered 0 rather than a negative length.
            remaining -= axis.mainOf(sizes[items[j].index]);
        }
        k = end;
    }
}

// The height of a row whose children meet at one baseline: the most above it plus the most below
// it. A child 20 tall with its baseline at 15 and one 30 tall with its baseline at 12 need 15 + 18
// = 33.
double Layout::baselineHeight(LayoutNode& node, const std::vector<QSizeF>& sizes)
{
    double above = 0, below = 0;
    for (std::size_t i = 0; i < node.childCount(); ++i) {
        // A child without a baseline stands on the line with its bottom edge; stackRects makes the
        // same choice, and the two have to agree.
        const double firstBaseline = baseline(node.child(i), sizes[i]).value_or(sizes[i].height());
        above = std::max(above, firstBaseline);
        below = std::max(below, sizes[i].height() - firstBaseline);
    }
    return above + below;
}

// The children's rectangles in the stack's own coordinates, one per child in child order.
std::vector<QRectF> Layout::stackRects(LayoutNode& node, const QSizeF& size)
{
    const Stack& stack = *node.node().as<Stack>();
    // The sizes are shared out again for the final size, which may differ from the ones tried
    // while measuring.
    const StackLayout stacked = stackLayout(node, {size.width(), size.height()});
    std::vector<QRectF> rects(stacked.sizes.size());
    if (stack.kind == Stack::Kind::FirstFit) {
        // The chosen child gets the whole of the stack's size, even if it measured smaller, and
        // the others an empty rectangle.
        for (std::size_t i = 0; i < rects.size(); ++i)
            rects[i] = stacked.sizes[i].isEmpty() ? QRectF(0, 0, 0, 0) : QRectF(QPointF(0, 0), size);
        return rects;
    }
    if (stack.kind == Stack::Kind::Overlay) {
        for (std::size_t i = 0; i < rects.size(); ++i)
            rects[i] = aligned(stacked.sizes[i], size, stack.alignment);
        return rects;
    }
    if (stack.kind == Stack::Kind::Flow)
        return flowRects(node, size.width());
    if (stack.kind == Stack::Kind::Placed)
        return placedRects(node, size.width(), true);
    const bool horizontal = stack.kind == Stack::Kind::Horizontal;
    const double spacing = stack.spacing ? *stack.spacing : defaultSpacing;
    const bool byBaseline =
        horizontal && (stack.alignment.v == VAlign::FirstTextBaseline || stack.alignment.v == VAlign::LastTextBaseline);
    std::vector<double> baselines;
    double maxBaseline = 0;
    if (byBaseline) {
        for (std::size_t i = 0; i < rects.size(); ++i) {
            baselines.push_back(baseline(node.child(i), stacked.sizes[i]).value_or(stacked.sizes[i].height()));
            maxBaseline = std::max(maxBaseline, baselines.back());
        }
    }
    double at = 0;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const QSizeF& childSize = stacked.sizes[i];
        if (horizontal) {
            // Each child moves down by what its baseline lacks to the lowest one: with baselines
            // at 15 and 12 the tops are 0 and 3.
            const double top = byBaseline ? maxBaseline - baselines[i]
                                          : alignOffset(stack.alignment.v, size.height(), childSize.height());
            rects[i] = QRectF(at, top, childSize.width(), childSize.height());
            at += childSize.width() + spacing;
        } else {
            rects[i] = QRectF(alignOffset(stack.alignment.h, size.width(), childSize.width()), at, childSize.width(),
                              childSize.height());
            at += childSize.height() + spacing;
        }
    }
    return rects;
}

// Runs the stack's own placement function. Without one the result is empty, and the callers go on
// to leave the children without size.
view::Placement::Result Layout::placement(LayoutNode& node, std::optional<double> width, bool commit)
{
    const Stack& stack = *node.node().as<Stack>();
    if (!stack.placement || !stack.placement->place)
        return {};
    // The function sees a finite width or none, so it has no infinity to deal with.
    const std::optional<double> offered = width && std::isfinite(*width) ? width : std::nullopt;
    // Lets the placement ask how tall a child is at a width of its choosing; a number past the
    // last child gives 0. It refers to the node by reference, so it can be used only while this
    // call lasts.
    const auto heightOf = [this, &node](std::size_t child, double childWidth) {
        if (child >= node.childCount())
            return 0.0;
        return measure(node.child(child), {childWidth, std::nullopt}).height();
    };
    return stack.placement->place(offered, heightOf, commit);
}

// Returns one rectangle per child however many the placement gave: children it left out get an
// empty one, surplus ones are dropped, and negative sizes become 0.
std::vector<QRectF> Layout::placedRects(LayoutNode& node, std::optional<double> width, bool commit)
{
    const view::Placement::Result result = placement(node, width, commit);
    std::vector<QRectF> rects(node.childCount(), QRectF(0, 0, 0, 0));
    for (std::size_t i = 0; i < rects.size() && i < result.rects.size(); ++i) {
        const view::Placement::Rect& rect = result.rects[i];
        rects[i] = QRectF(rect.x, rect.y, std::max(0.0, rect.width), std::max(0.0, rect.height));
    }
    return rects;
}

// Fills lines from the left and starts a new one when the next child doesn't fit. flowLayout reads
// its total off these same rectangles, so the measured size matches the positions.
std::vector<QRectF> Layout::flowRects(LayoutNode& node, std::optional<double> width)
{
    const Stack& stack = *node.node().as<Stack>();
    const double spacing = stack.spacing ? *stack.spacing : defaultSpacing;
    const double maxWidth = width ? *width : infinity;
    std::vector<QRectF> rects(node.childCount());
    double x = 0, y = 0, lineHeight = 0;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        // Children are never shrunk: each takes its ideal size, and one wider than the line
        // starts a line of its own and sticks out past its end.
        const QSizeF ideal = measure(node.child(i), {std::nullopt, std::nullopt});
        // The first test keeps a child that is too wide from leaving an empty line before it. With
        // a width of 100, a spacing of 8 and three children of 40 by 20, the third would end at
        // 136, so it goes to x 0 and y 28.
        if (x > 0 && x + ideal.width() > maxWidth) {
            y += lineHeight + spacing;
            x = 0;
            lineHeight = 0;
        }
        rects[i] = QRectF(QPointF(x, y), ideal);
        x += ideal.width() + spacing;
        lineHeight = std::max(lineHeight, ideal.height());
    }
    return rects;
}

// Finds the column widths first and the row heights after them, because a cell's height depends on
// the width it gets. The height offered isn't used.
Layout::GridLayout Layout::gridLayout(LayoutNode& node, Proposal proposal)
{
    const Grid& grid = *node.node().as<Grid>();
    GridLayout out;
    const double hs = grid.horizontalSpacing ? *grid.horizontalSpacing : defaultSpacing;
    const double vs = grid.verticalSpacing ? *grid.verticalSpacing : defaultSpacing;
    int columns = 0;
    std::size_t k = 0;
    // The cells are one flat list of children, and gridRowSizes says how many belong to each row.
    // Those counts have to add up to the number of children, as the loops below look up a span for
    // every child.
    for (std::size_t r = 0; r < node.gridRowSizes.size(); ++r) {
        int col = 0;
        for (int c = 0; c < node.gridRowSizes[r]; ++c, ++k) {
            const auto* span = outerModifier<mod::GridCellColumns>(node.child(k));
            // A column count below 1 is treated as 1, so each cell moves the next one along.
            const int sp = std::max(1, span ? span->count : 1);
            out.spans.push_back(sp);
            out.firstColumn.push_back(col);
            out.rowOf.push_back(int(r));
            col += sp;
        }
        columns = std::max(columns, col);
    }
    out.columns.assign(std::size_t(columns), 0.0);
    std::vector<bool> flexible(std::size_t(columns), false);
    // Columns that some cell covers alone; the others take their widths from the wider cells.
    std::vector<bool> ownCell(std::size_t(columns), false);
    const bool offered = proposal.width && std::isfinite(*proposal.width);
    for (std::size_t i = 0; i < node.childCount(); ++i) {
        LayoutNode& child = node.child(i);
        const QSizeF ideal = measure(child, {std::nullopt, std::nullopt});
        if (out.spans[i] == 1) {
            out.columns[std::size_t(out.firstColumn[i])] =
                std::max(out.columns[std::size_t(out.firstColumn[i])], ideal.width());
            ownCell[std::size_t(out.firstColumn[i])] = true;
        }
        // A flexible cell across several columns (a divider under a header) takes what they
        // add up to; only a cell of its own column widens it.
        if (out.spans[i] == 1 && offered && !std::isfinite(measure(child, {infinity, std::nullopt}).width()))
            flexible[std::size_t(out.firstColumn[i])] = true;
    }
    // Columns no cell covers alone (every cell there spans several) share the wider cells: their
    // ideal widths, and the room offered when such a cell is flexible.
    for (std::size_t i = 0; i < node.childCount(); ++i) {
        if (out.spans[i] == 1)
            continue;
        const int first = out.firstColumn[i], last = std::min(columns, first + out.spans[i]);
        int shared = 0;
        // Starts with the gaps inside the cell, which belong to its width as much as the columns
        // do.
        double covered = hs * (last - first - 1);
        for (int c = first; c < last; ++c) {
            covered += out.columns[std::size_t(c)];
            shared += ownCell[std::size_t(c)] ? 0 : 1;
        }
        // When each column it covers has a cell of its own, the wide cell fits itself to them and
        // widens nothing.
        if (shared == 0)
            continue;
        LayoutNode& child = node.child(i);
        const bool flexibleCell = offered && !std::isfinite(measure(child, {infinity, std::nullopt}).width());
        // A cell with an ideal width of 200 over two columns 8 apart, one of them already 60 wide,
        // lacks 200 - 68 = 132, which goes to the other column. A later wide cell over the same
        // columns adds only what is still missing then.
        const double missing = measure(child, {std::nullopt, std::nullopt}).width() - covered;
        for (int c = first; c < last; ++c) {
            if (ownCell[std::size_t(c)])
                continue;
            if (missing > 0)
                out.columns[std::size_t(c)] += missing / shared;
            flexible[std::size_t(c)] = flexible[std::size_t(c)] || flexibleCell;
        }
    }
    if (proposal.width && std::isfinite(*proposal.width) && columns > 0) {
        const double available = std::max(0.0, *proposal.width - hs * (columns - 1));
        double fixedSum = 0;
        int flexCount = 0;
        for (int c = 0; c < columns; ++c) {
            if (flexible[std::size_t(c)])
                ++flexCount;
            else
                fixedSum += out.columns[std::size_t(c)];
        }
        if (flexCount > 0) {
            // Flexible columns get equal widths whatever their ideal. In a width of 300 with a gap
            // of 8 and a fixed column of 100, a single flexible one gets 192. They get 0 when the
            // fixed columns use up the room.
            const double each = std::max(0.0, (available - fixedSum) / flexCount);
            for (int c = 0; c < columns; ++c)
                if (flexible[std::size_t(c)])
                    out.columns[std::size_t(c)] = each;
        } else if (fixedSum > available && fixedSum > 0 && grid.narrowing == GridNarrowing::WidestFirst) {
            // The widest columns come down to the one width at which all columns fit.
            std::vector<double> ascending = out.columns;
            std::sort(ascending.begin(), ascending.end());
            double rest = available, cap = 0;
            for (std::size_t c = 0; c < ascending.size(); ++c) {
                const double left = double(ascending.size() - c);
                // The same search as in fairLevel. Columns of 40, 100 and 160 in 200: three times
                // 40 fits and leaves 160, twice 100 doesn't, so the cap is 80 and the widths
                // become 40, 80 and 80.
                if (ascending[c] * left > rest) {
                    cap = rest / left;
                    break;
                }
                rest -= ascending[c];
            }
            for (double& width : out.columns)
                width = std::min(width, cap);
        } else if (fixedSum > available && fixedSum > 0) {
            // Every column shrinks by the same factor: 100 and 300 in a room of 200 become 50 and
            // 150.
            for (double& width : out.columns)
                width *= available / fixedSum;
        }
    }
    out.rows.assign(node.gridRowSizes.size(), 0.0);
    for (std::size_t i = 0; i < node.childCount(); ++i) {
        double width = hs * (out.spans[i] - 1);
        for (int s = 0; s < out.spans[i] && out.firstColumn[i] + s < columns; ++s)
            width += out.columns[std::size_t(out.firstColumn[i] + s)];
        // Measured at the final width of the cell, so that text which wraps in a narrowed column
        // makes its row taller.
        const QSizeF size = measure(node.child(i), {width, std::nullopt});
        out.rows[std::size_t(out.rowOf[i])] = std::max(out.rows[std::size_t(out.rowOf[i])], size.height());
    }
    // A row whose cells all draw nothing takes no room and no spacing.
    const auto shownRows =
        std::count_if(node.gridRowSizes.begin(), node.gridRowSizes.end(), [](int cells) { return cells > 0; });
    // A row without cells adds no gap. arrange leaves out the same rows when it adds up the
    // positions, so the two must change together.
    double width = columns > 0 ? hs * (columns - 1) : 0, height = shownRows > 0 ? vs * double(shownRows - 1) : 0;
    for (double column : out.columns)
        width += column;
    for (double row : out.rows)
        height += row;
    out.total = {width, height};
    return out;
}

// Returns the rectangles of the children followed by those of the attachments, in the node's own
// coordinates. place hands them out in exactly that order. Kinds that contain nothing return an
// empty list.
std::vector<QRectF> Layout::arrange(LayoutNode& node, const QSizeF& size)
{
    switch (node.kind()) {
    case Kind::Stack:
        return stackRects(node, size);
    case Kind::Grid: {
        const Grid& grid = *node.node().as<Grid>();
        const GridLayout cells = gridLayout(node, {size.width(), std::nullopt});
        const double hs = grid.horizontalSpacing ? *grid.horizontalSpacing : defaultSpacing;
        const double vs = grid.verticalSpacing ? *grid.verticalSpacing : defaultSpacing;
        std::vector<double> colX(cells.columns.size()), rowY(cells.rows.size());
        double at = 0;
        for (std::size_t c = 0; c < cells.columns.size(); ++c) {
            colX[c] = at;
            at += cells.columns[c] + hs;
        }
        at = 0;
        for (std::size_t r = 0; r < cells.rows.size(); ++r) {
            rowY[r] = at;
            if (node.gridRowSizes[r] > 0)
                at += cells.rows[r] + vs;
        }
        std::vector<QRectF> rects(node.childCount());
        for (std::size_t i = 0; i < node.childCount(); ++i) {
            const std::size_t c0 = std::size_t(cells.firstColumn[i]);
            double width = hs * (cells.spans[i] - 1);
            for (int s = 0; s < cells.spans[i] && c0 + std::size_t(s) < cells.columns.size(); ++s)
                width += cells.columns[c0 + std::size_t(s)];
            const std::size_t row = std::size_t(cells.rowOf[i]);
            const QSizeF cell(width, cells.rows[row]);
            // A row can override the vertical alignment only; the horizontal one comes from the
            // grid.
            Alignment alignment = grid.alignment;
            if (grid.rows[row].alignment)
                alignment.v = *grid.rows[row].alignment;
            // Now that the row height is known it is offered too, so a shape can fill its cell; a
            // child that stays smaller is aligned within it.
            const QSizeF childSize = measure(node.child(i), {cell.width(), cell.height()});
            rects[i] = aligned(childSize, cell, alignment).translated(c0 < colX.size() ? colX[c0] : 0, rowY[row]);
        }
        return rects;
    }
    case Kind::Button:
        return {QRectF(QPointF(), size)};
    case Kind::Scroll: {
        const Scroll& scroll = *node.node().as<Scroll>();
        if (node.childCount() == 0)
            return {};
        const QSizeF childSize =
            measure(node.child(0), {scroll.horizontal ? std::nullopt : std::optional<double>(size.width()),
                                    scroll.vertical ? std::nullopt : std::optional<double>(size.height())});
        // In a scrolling direction the content keeps its own length, which may be longer than the
        // view; in the other it is made to fill the view.
        return {QRectF(0, 0, scroll.horizontal ? childSize.width() : size.width(),
                       scroll.vertical ? childSize.height() : size.height())};
    }
    case Kind::Modified: {
        if (node.childCount() == 0)
            return {};
        LayoutNode& child = node.child(0);
        const Modifier& modifier = *node.modifier();
        std::vector<QRectF> rects;
        if (const auto* pad = std::get_if<mod::Padding>(&modifier)) {
            const EdgeInsets& in = pad->insets;
            rects.push_back(QRectF(in.leading, in.top, std::max(0.0, size.width() - in.leading - in.trailing),
                                   std::max(0.0, size.height() - in.top - in.bottom)));
        } else if (const auto* frame = std::get_if<Frame>(&modifier)) {
            const FrameAxis widthAxis{frame->width, frame->minWidth, frame->idealWidth, frame->maxWidth};
            const FrameAxis heightAxis{frame->height, frame->minHeight, frame->idealHeight, frame->maxHeight};
            // The final size now serves as the offer, and the child is aligned within it if it
            // takes less or more.
            QSizeF childSize = measure(
                child, {frameChildProposal(widthAxis, size.width()), frameChildProposal(heightAxis, size.height())});
            rects.push_back(aligned(childSize, size, frame->alignment));
        } else if (const auto* fs = std::get_if<mod::FixedSize>(&modifier)) {
            const QSizeF childSize =
                measure(child, {fs->horizontal ? std::nullopt : std::optional<double>(size.width()),
                                fs->vertical ? std::nullopt : std::optional<double>(size.height())});
            rects.push_back(aligned(childSize, size, Alignment::center));
        } else if (const auto* fit = std::get_if<mod::ShrinksToFit>(&modifier)) {
            // In the view's own coordinates, which its scale shrinks: the child at its ideal size.
            rects.push_back(QRectF(QPointF(), shrunk(node, *fit, {size.width(), size.height()}).second));
        } else {
            rects.push_back(QRectF(QPointF(), size));
        }
        Alignment alignment = Alignment::center;
        if (const auto* bg = std::get_if<mod::Background>(&modifier))
            alignment = bg->alignment;
        if (const auto* ov = std::get_if<mod::Overlay>(&modifier))
            alignment = ov->alignment;
        // Attachments are offered the size of the view they belong to and aligned with it. One
        // that comes out larger sticks out without moving anything else.
        for (std::size_t i = 0; i < node.attachmentCount(); ++i)
            rects.push_back(aligned(measure(node.attachment(i), {size.width(), size.height()}), size, alignment));
        return rects;
    }
    default:
        return {};
    }
}

// The distance from the top of the node to the baseline of the first child that has one, or
// nothing if none does. Rows use it to line up their children.
std::optional<double> Layout::baseline(LayoutNode& node, const QSizeF& size)
{
    switch (node.kind()) {
    case Kind::Text:
        return items_.textAscent(node);
    case Kind::Symbol:
        // Set at four fifths of the height, so 16 for a symbol 20 tall.
        return size.height() * 0.8;
    case Kind::Stack:
    case Kind::Button:
    case Kind::Modified: {
        if (node.childCount() == 0)
            return std::nullopt;
        if (const mod::ShrinksToFit* fit =
                node.modifier() ? std::get_if<mod::ShrinksToFit>(node.modifier()) : nullptr) {
            // arrange gives the child of such a node in coordinates before scaling, so the
            // baseline is found at the ideal size and then scaled: 30 at a scale of 0.5 becomes
            // 15.
            const auto [scale, ideal] = shrunk(node, *fit, {size.width(), size.height()});
            const std::optional<double> inner = baseline(node.child(0), ideal);
            return inner ? std::optional<double>(*inner * scale) : std::nullopt;
        }
        // The child's position has to be added, so the children are arranged for this size first.
        // Attachments come after them in the list and aren't asked.
        const std::vector<QRectF> rects = arrange(node, size);
        for (std::size_t i = 0; i < node.childCount() && i < rects.size(); ++i)
            if (auto childBaseline = baseline(node.child(i), rects[i].size()))
                return rects[i].top() + *childBaseline;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Gives the node its frame and then goes down to its children and attachments, whose rectangles
// are relative to this node. settle has to run first, or changes further down could be passed
// over.
void Layout::place(LayoutNode& node, const QRectF& given)
{
    const QRectF bounds(given.x(), given.y(), bounded(std::max(0.0, given.width())),
                        bounded(std::max(0.0, given.height())));
    // Leaves out the whole subtree when nothing in it changed and the frame is the same. This
    // works because settle has marked every ancestor of a changed node as dirty.
    if (!node.layoutDirty && node.frame == bounds)
        return;
    node.frame = bounds;
    // Reset each time, so that a node which no longer shrinks doesn't keep an earlier scale.
    node.scale = 1;
    if (const mod::ShrinksToFit* fit = node.modifier() ? std::get_if<mod::ShrinksToFit>(node.modifier()) : nullptr)
        node.scale = shrunk(node, *fit, {bounds.width(), bounds.height()}).first;
    const std::vector<QRectF> rects = arrange(node, bounds.size());
    const Stack* stack = node.node().as<Stack>();
    // A row reports no more than the width it was offered, even when its children need more, so it
    // has to be noted here whether they run past either end. The half unit keeps rounding from
    // counting as overflow.
    node.cutsOverflow = stack && stack->kind == Stack::Kind::Horizontal
                        && std::any_of(rects.begin(), rects.end(), [&](const QRectF& rect) {
                               return rect.left() < -0.5 || rect.right() > bounds.width() + 0.5;
                           });
    items_.placed(node, bounds);
    // A scroll view's one rect is its content's: the scrolled area takes its size first.
    if (node.kind() == Kind::Scroll && node.childCount() > 0)
        items_.scrollContentSized(node, rects[0].size());
    // One counter runs through children and attachments alike, matching the order of arrange. The
    // checks against the size cover nodes for which arrange returns fewer rectangles, such as a
    // modifier without a child.
    std::size_t k = 0;
    for (std::size_t i = 0; i < node.childCount(); ++i)
        if (k < rects.size())
            place(node.child(i), rects[k++]);
    for (std::size_t i = 0; i < node.attachmentCount(); ++i)
        if (k < rects.size())
            place(node.attachment(i), rects[k++]);
    // Cleared once the subtree is placed, so that the next call with the same frame can return at
    // once.
    node.layoutDirty = false;
}

} // namespace ui
} // namespace merrowby
