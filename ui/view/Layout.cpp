#include "ui/view/Layout_p.h"

#include <algorithm>
#include <cmath>

namespace merrowby {

namespace ui {

using namespace view;

namespace {

constexpr double kDividerThickness = 1;
constexpr double kDefaultShapeSide = 10; // a shape offered no size at all
constexpr double kHuge = 1e7;            // stands for an unbounded length when placing

bool sameModifierLayout(const Modifier& a, const Modifier& b)
{
    if (a.index() != b.index())
        return false;
    if (const auto* p = std::get_if<mod::Padding>(&a))
        return p->insets == std::get<mod::Padding>(b).insets;
    if (const auto* f = std::get_if<Frame>(&a)) {
        const Frame& g = std::get<Frame>(b);
        return f->width == g.width && f->height == g.height && f->minWidth == g.minWidth
               && f->idealWidth == g.idealWidth && f->maxWidth == g.maxWidth && f->minHeight == g.minHeight
               && f->idealHeight == g.idealHeight && f->maxHeight == g.maxHeight && f->alignment == g.alignment;
    }
    if (const auto* f = std::get_if<mod::FixedSize>(&a)) {
        const auto& g = std::get<mod::FixedSize>(b);
        return f->horizontal == g.horizontal && f->vertical == g.vertical;
    }
    if (const auto* p = std::get_if<mod::LayoutPriority>(&a))
        return p->value == std::get<mod::LayoutPriority>(b).value;
    if (const auto* c = std::get_if<mod::GridCellColumns>(&a))
        return c->count == std::get<mod::GridCellColumns>(b).count;
    if (std::holds_alternative<mod::Background>(a) || std::holds_alternative<mod::Overlay>(a))
        return (std::holds_alternative<mod::Background>(a) ? std::get<mod::Background>(a).alignment
                                                           : std::get<mod::Overlay>(a).alignment)
               == (std::holds_alternative<mod::Background>(b) ? std::get<mod::Background>(b).alignment
                                                              : std::get<mod::Overlay>(b).alignment);
    // Environment changes are judged where they land (texts, symbols); the rest don't size.
    return true;
}

template <class T>
const T* outerModifier(const LayoutNode& n)
{
    const Node* node = &n.node();
    while (const Modified* m = node->as<Modified>()) {
        if (const T* t = std::get_if<T>(&m->modifier))
            return t;
        node = &m->content.node();
    }
    return nullptr;
}

double spacerMin(const Spacer& s)
{
    return s.minLength ? *s.minLength : kDefaultSpacing;
}

Proposal inset(Proposal p, const EdgeInsets& in)
{
    auto shrink = [](std::optional<double> v, double by) -> std::optional<double> {
        if (!v || !std::isfinite(*v))
            return v;
        return std::max(0.0, *v - by);
    };
    return {shrink(p.w, in.leading + in.trailing), shrink(p.h, in.top + in.bottom)};
}

struct FrameAxis {
    std::optional<double> fixed, min, ideal, max;
};

std::optional<double> frameChildProposal(const FrameAxis& a, std::optional<double> p)
{
    if (a.fixed)
        return a.fixed;
    if (a.min || a.max) {
        if (!p)
            return a.ideal;
        double v = *p;
        if (a.min)
            v = std::max(v, *a.min);
        if (a.max)
            v = std::min(v, *a.max);
        return v;
    }
    if (!p)
        return a.ideal;
    return p;
}

double frameResult(const FrameAxis& a, std::optional<double> p, double child)
{
    if (a.fixed)
        return *a.fixed;
    if (!a.min && !a.max)
        return (!p && a.ideal) ? *a.ideal : child;
    double v = p ? *p : (a.ideal ? *a.ideal : child);
    v = a.max ? std::min(v, *a.max) : std::min(v, child);
    v = std::max(v, a.min ? *a.min : child);
    return v;
}

double alignOffset(HAlign a, double space, double size)
{
    switch (a) {
    case HAlign::Leading:
        return 0;
    case HAlign::Center:
        return (space - size) / 2;
    case HAlign::Trailing:
        return space - size;
    }
    return 0;
}

double alignOffset(VAlign a, double space, double size)
{
    switch (a) {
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

QRectF aligned(const QSizeF& child, const QSizeF& space, Alignment a)
{
    return QRectF(alignOffset(a.h, space.width(), child.width()), alignOffset(a.v, space.height(), child.height()),
                  child.width(), child.height());
}

} // namespace

double bounded(double v)
{
    return std::isfinite(v) ? v : kHuge;
}

bool LayoutNode::parentIsStack(Stack::Kind k) const
{
    const LayoutNode* p = enclosing();
    while (p && p->kind() == Kind::Modified)
        p = p->enclosing();
    const Stack* s = p ? p->node().as<Stack>() : nullptr;
    return s && s->kind == k;
}

bool sameLayout(const Node& a, const Node& b)
{
    if (&a == &b)
        return true;
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case Kind::Stack: {
        const Stack& x = *a.as<Stack>();
        const Stack& y = *b.as<Stack>();
        return x.kind == y.kind && x.alignment == y.alignment && x.spacing == y.spacing
               && x.children.size() == y.children.size();
    }
    case Kind::Spacer:
        return a.as<Spacer>()->minLength == b.as<Spacer>()->minLength;
    case Kind::Grid: {
        const Grid& x = *a.as<Grid>();
        const Grid& y = *b.as<Grid>();
        if (!(x.alignment == y.alignment) || x.horizontalSpacing != y.horizontalSpacing
            || x.verticalSpacing != y.verticalSpacing || x.rows.size() != y.rows.size())
            return false;
        for (std::size_t i = 0; i < x.rows.size(); ++i)
            if (x.rows[i].cells.size() != y.rows[i].cells.size() || x.rows[i].alignment != y.rows[i].alignment)
                return false;
        return true;
    }
    case Kind::Image: {
        const Image& x = *a.as<Image>();
        const Image& y = *b.as<Image>();
        return x.data == y.data && x.file == y.file && x.resizable == y.resizable && x.contentMode == y.contentMode;
    }
    case Kind::Shape: {
        // A stroke centred on the edge grows the drawn item past the frame.
        auto outside = [](const Shape& s) { return s.stroke && !s.stroke->inside ? s.stroke->width : 0.0; };
        return a.as<Shape>()->geometry == b.as<Shape>()->geometry && outside(*a.as<Shape>()) == outside(*b.as<Shape>());
    }
    case Kind::Scroll: {
        const Scroll& x = *a.as<Scroll>();
        const Scroll& y = *b.as<Scroll>();
        return x.vertical == y.vertical && x.horizontal == y.horizontal;
    }
    case Kind::Modified:
        return sameModifierLayout(a.as<Modified>()->modifier, b.as<Modified>()->modifier);
    default:
        return true; // texts and symbols compare their drawn properties instead
    }
}

ShapeFrame shapeFrame(const Shape& s, const QRectF& r)
{
    QRectF geometry = r;
    const double side = std::min(r.width(), r.height());
    double radius = 0;
    switch (s.geometry.kind) {
    case ShapeKind::Rectangle:
        break;
    case ShapeKind::RoundedRectangle:
        radius = std::min(s.geometry.cornerRadius, side / 2);
        break;
    case ShapeKind::Capsule:
        radius = side / 2;
        break;
    case ShapeKind::Circle:
        geometry = QRectF(r.x() + (r.width() - side) / 2, r.y() + (r.height() - side) / 2, side, side);
        radius = side / 2;
        break;
    }
    const double grow = -s.geometry.inset + ((s.stroke && !s.stroke->inside) ? s.stroke->width / 2 : 0);
    geometry.adjust(-grow, -grow, grow, grow);
    if (grow != 0 && radius > 0)
        radius += grow;
    return {geometry, std::max(0.0, radius)};
}

bool Layout::settle(LayoutNode& n)
{
    bool dirty = n.layoutDirty;
    for (std::size_t i = 0; i < n.childCount(); ++i)
        dirty = settle(n.child(i)) || dirty;
    for (std::size_t i = 0; i < n.attachmentCount(); ++i)
        dirty = settle(n.attachment(i)) || dirty;
    if (dirty) {
        n.cache.clear();
        n.layoutDirty = true;
    }
    return dirty;
}

QSizeF Layout::measure(LayoutNode& n, Proposal p)
{
    for (const auto& [prop, s] : n.cache)
        if (prop == p)
            return s;
    const QSizeF s = measureImpl(n, p);
    if (n.cache.size() >= 8)
        n.cache.erase(n.cache.begin());
    n.cache.emplace_back(p, s);
    return s;
}

QSizeF Layout::measureImpl(LayoutNode& n, Proposal p)
{
    switch (n.kind()) {
    case Kind::Stack:
        return stackLayout(n, p).total;
    case Kind::Grid:
        return gridLayout(n, p).total;
    case Kind::Spacer: {
        const double min = spacerMin(*n.node().as<Spacer>());
        auto along = [&](std::optional<double> v) { return v ? std::max(min, *v) : min; };
        if (n.parentIsStack(Stack::Kind::Horizontal))
            return {along(p.w), 0};
        if (n.parentIsStack(Stack::Kind::Vertical))
            return {0, along(p.h)};
        return {along(p.w), along(p.h)};
    }
    case Kind::Divider:
        if (n.parentIsStack(Stack::Kind::Horizontal))
            return {kDividerThickness, p.h ? *p.h : 0};
        return {p.w ? *p.w : 0, kDividerThickness};
    case Kind::Text:
        return items_.measureText(n, p);
    case Kind::Symbol:
    case Kind::Spinner:
        return n.intrinsic;
    case Kind::TextInput: {
        // Takes the width offered; one line tall, or as tall as offered for several lines.
        const bool lines = n.node().as<TextInput>()->multiline;
        const double w = p.w && std::isfinite(*p.w) ? std::max(0.0, *p.w) : n.intrinsic.width();
        const double h = lines && p.h && std::isfinite(*p.h) ? std::max(0.0, *p.h) : n.intrinsic.height();
        return {w, h};
    }
    case Kind::Slider:
        return {p.w && std::isfinite(*p.w) ? std::max(0.0, *p.w) : n.intrinsic.width(), n.intrinsic.height()};
    case Kind::Image: {
        const Image& img = *n.node().as<Image>();
        const QSizeF natural = n.intrinsic;
        if (!img.resizable || natural.isEmpty())
            return natural;
        if (!p.w && !p.h)
            return natural;
        const double pw = p.w ? *p.w : kHuge, ph = p.h ? *p.h : kHuge;
        if (!std::isfinite(pw) || !std::isfinite(ph))
            return {p.w ? *p.w : natural.width(), p.h ? *p.h : natural.height()};
        const double sx = pw / natural.width(), sy = ph / natural.height();
        const double scale = img.contentMode == ContentMode::Fit ? std::min(sx, sy) : std::max(sx, sy);
        if (img.contentMode == ContentMode::Fill)
            return {pw, ph};
        return {natural.width() * scale, natural.height() * scale};
    }
    case Kind::Shape:
    case Kind::Drawing:
        return {p.w ? *p.w : kDefaultShapeSide, p.h ? *p.h : kDefaultShapeSide};
    case Kind::Button:
        return n.childCount() == 0 ? QSizeF() : measure(n.child(0), p);
    case Kind::Scroll: {
        const Scroll& s = *n.node().as<Scroll>();
        if (n.childCount() == 0)
            return {};
        const QSizeF c = measure(n.child(0), {s.horizontal ? std::nullopt : p.w, s.vertical ? std::nullopt : p.h});
        // A scroll view takes the room it is offered, and its content's size where offered none.
        auto side = [](std::optional<double> offered, double content) {
            return offered && std::isfinite(*offered) ? std::max(0.0, *offered) : offered ? *offered : content;
        };
        return {side(p.w, c.width()), side(p.h, c.height())};
    }
    case Kind::Modified: {
        if (n.childCount() == 0)
            return {};
        LayoutNode& c = n.child(0);
        const Modifier& m = *n.modifier();
        if (const auto* pad = std::get_if<mod::Padding>(&m)) {
            const QSizeF s = measure(c, inset(p, pad->insets));
            return {s.width() + pad->insets.leading + pad->insets.trailing,
                    s.height() + pad->insets.top + pad->insets.bottom};
        }
        if (const auto* f = std::get_if<Frame>(&m)) {
            const FrameAxis x{f->width, f->minWidth, f->idealWidth, f->maxWidth};
            const FrameAxis y{f->height, f->minHeight, f->idealHeight, f->maxHeight};
            const QSizeF s = measure(c, {frameChildProposal(x, p.w), frameChildProposal(y, p.h)});
            return {frameResult(x, p.w, s.width()), frameResult(y, p.h, s.height())};
        }
        if (const auto* fs = std::get_if<mod::FixedSize>(&m))
            return measure(c, {fs->horizontal ? std::nullopt : p.w, fs->vertical ? std::nullopt : p.h});
        return measure(c, p);
    }
    default:
        return {0, 0};
    }
}

std::size_t Layout::firstFitting(LayoutNode& n, Proposal p)
{
    const std::size_t count = n.childCount();
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (!p.w || !std::isfinite(*p.w))
            return i;
        if (measure(n.child(i), {std::nullopt, p.h}).width() <= *p.w + 0.5)
            return i;
    }
    return count - 1;
}

Layout::StackLayout Layout::stackLayout(LayoutNode& n, Proposal p)
{
    const Stack& s = *n.node().as<Stack>();
    StackLayout out;
    const std::size_t count = n.childCount();
    out.sizes.resize(count);
    if (count == 0)
        return out;
    if (s.kind == Stack::Kind::FirstFit) {
        const std::size_t chosen = firstFitting(n, p);
        for (std::size_t i = 0; i < count; ++i)
            out.sizes[i] = i == chosen ? measure(n.child(i), p) : QSizeF(0, 0);
        out.total = out.sizes[chosen];
        return out;
    }
    if (s.kind == Stack::Kind::Overlay) {
        double w = 0, h = 0;
        for (std::size_t i = 0; i < count; ++i) {
            out.sizes[i] = measure(n.child(i), p);
            w = std::max(w, out.sizes[i].width());
            h = std::max(h, out.sizes[i].height());
        }
        out.total = {w, h};
        return out;
    }
    const bool horizontal = s.kind == Stack::Kind::Horizontal;
    const double spacing = s.spacing ? *s.spacing : kDefaultSpacing;
    const std::optional<double> main = horizontal ? p.w : p.h;
    const std::optional<double> cross = horizontal ? p.h : p.w;
    auto propose = [&](std::optional<double> along) {
        return horizontal ? Proposal{along, cross} : Proposal{cross, along};
    };
    auto mainOf = [&](const QSizeF& z) { return horizontal ? z.width() : z.height(); };
    auto crossOf = [&](const QSizeF& z) { return horizontal ? z.height() : z.width(); };

    if (!main || !std::isfinite(*main)) {
        for (std::size_t i = 0; i < count; ++i)
            out.sizes[i] = measure(n.child(i), propose(main));
    } else {
        const double available = std::max(0.0, *main - spacing * double(count - 1));
        double idealTotal = 0;
        for (std::size_t i = 0; i < count; ++i) {
            out.sizes[i] = measure(n.child(i), propose(std::nullopt));
            idealTotal += mainOf(out.sizes[i]);
        }
        struct Item {
            std::size_t index;
            double priority, min, flex;
        };
        auto byFlexibility = [](std::vector<Item>& items) {
            std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
                if (a.priority != b.priority)
                    return a.priority > b.priority;
                return a.flex < b.flex;
            });
        };
        auto priorityOf = [](LayoutNode& c) {
            const auto* pr = outerModifier<mod::LayoutPriority>(c);
            return pr ? pr->value : 0.0;
        };
        if (std::abs(idealTotal - available) < 0.5) {
            // Exactly the ideal length (the usual case for columns, as tall as their content):
            // every child keeps its ideal length.
        } else if (idealTotal < available) {
            // Room to spare: every child keeps its ideal length and the flexible ones (spacers,
            // unbounded frames) share what is left, least flexible first.
            std::vector<Item> flexible;
            double remaining = available;
            for (std::size_t i = 0; i < count; ++i) {
                const double ideal = mainOf(out.sizes[i]);
                const double hi = mainOf(measure(n.child(i), propose(infinity)));
                if (hi > ideal + 0.5)
                    flexible.push_back({i, priorityOf(n.child(i)), ideal, std::isfinite(hi) ? hi - ideal : kHuge});
                else
                    remaining -= ideal;
            }
            byFlexibility(flexible);
            std::size_t left = flexible.size();
            for (const Item& it : flexible) {
                const double share = std::max(it.min, remaining / double(left--));
                out.sizes[it.index] = measure(n.child(it.index), propose(share));
                remaining -= mainOf(out.sizes[it.index]);
            }
        } else {
            // Too little room: least flexible children first, each offered an equal share of
            // what is left, higher layout priorities before lower ones.
            std::vector<Item> items;
            items.reserve(count);
            for (std::size_t i = 0; i < count; ++i) {
                LayoutNode& c = n.child(i);
                const double lo = mainOf(measure(c, propose(0.0)));
                const double hi = mainOf(measure(c, propose(infinity)));
                items.push_back({i, priorityOf(c), lo, std::isfinite(hi) ? hi - lo : kHuge});
            }
            byFlexibility(items);
            double remaining = available;
            std::size_t k = 0;
            while (k < items.size()) {
                std::size_t end = k;
                while (end < items.size() && items[end].priority == items[k].priority)
                    ++end;
                double reserved = 0;
                for (std::size_t j = end; j < items.size(); ++j)
                    reserved += items[j].min;
                std::size_t left = end - k;
                for (std::size_t j = k; j < end; ++j, --left) {
                    const double share = std::max(0.0, (remaining - reserved) / double(left));
                    out.sizes[items[j].index] = measure(n.child(items[j].index), propose(share));
                    remaining -= mainOf(out.sizes[items[j].index]);
                }
                k = end;
            }
        }
    }
    double total = spacing * double(count - 1), crossMax = 0;
    for (const QSizeF& z : out.sizes) {
        total += mainOf(z);
        crossMax = std::max(crossMax, crossOf(z));
    }
    if (horizontal && (s.alignment.v == VAlign::FirstTextBaseline || s.alignment.v == VAlign::LastTextBaseline)) {
        double above = 0, below = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const double b = baseline(n.child(i), out.sizes[i]).value_or(out.sizes[i].height());
            above = std::max(above, b);
            below = std::max(below, out.sizes[i].height() - b);
        }
        crossMax = above + below;
    }
    out.total = horizontal ? QSizeF(total, crossMax) : QSizeF(crossMax, total);
    return out;
}

std::vector<QRectF> Layout::stackRects(LayoutNode& n, const QSizeF& size)
{
    const Stack& s = *n.node().as<Stack>();
    const StackLayout l = stackLayout(n, {size.width(), size.height()});
    std::vector<QRectF> rects(l.sizes.size());
    if (s.kind == Stack::Kind::FirstFit) {
        for (std::size_t i = 0; i < rects.size(); ++i)
            rects[i] = l.sizes[i].isEmpty() ? QRectF(0, 0, 0, 0) : QRectF(QPointF(0, 0), size);
        return rects;
    }
    if (s.kind == Stack::Kind::Overlay) {
        for (std::size_t i = 0; i < rects.size(); ++i)
            rects[i] = aligned(l.sizes[i], size, s.alignment);
        return rects;
    }
    const bool horizontal = s.kind == Stack::Kind::Horizontal;
    const double spacing = s.spacing ? *s.spacing : kDefaultSpacing;
    const bool byBaseline =
        horizontal && (s.alignment.v == VAlign::FirstTextBaseline || s.alignment.v == VAlign::LastTextBaseline);
    std::vector<double> baselines;
    double maxBaseline = 0;
    if (byBaseline) {
        for (std::size_t i = 0; i < rects.size(); ++i) {
            baselines.push_back(baseline(n.child(i), l.sizes[i]).value_or(l.sizes[i].height()));
            maxBaseline = std::max(maxBaseline, baselines.back());
        }
    }
    double at = 0;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const QSizeF& z = l.sizes[i];
        if (horizontal) {
            const double y =
                byBaseline ? maxBaseline - baselines[i] : alignOffset(s.alignment.v, size.height(), z.height());
            rects[i] = QRectF(at, y, z.width(), z.height());
            at += z.width() + spacing;
        } else {
            rects[i] = QRectF(alignOffset(s.alignment.h, size.width(), z.width()), at, z.width(), z.height());
            at += z.height() + spacing;
        }
    }
    return rects;
}

Layout::GridLayout Layout::gridLayout(LayoutNode& n, Proposal p)
{
    const Grid& g = *n.node().as<Grid>();
    GridLayout out;
    const double hs = g.horizontalSpacing ? *g.horizontalSpacing : kDefaultSpacing;
    const double vs = g.verticalSpacing ? *g.verticalSpacing : kDefaultSpacing;
    int columns = 0;
    std::size_t k = 0;
    for (std::size_t r = 0; r < n.gridRowSizes.size(); ++r) {
        int col = 0;
        for (int c = 0; c < n.gridRowSizes[r]; ++c, ++k) {
            const auto* span = outerModifier<mod::GridCellColumns>(n.child(k));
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
    for (std::size_t i = 0; i < n.childCount(); ++i) {
        LayoutNode& c = n.child(i);
        const QSizeF ideal = measure(c, {std::nullopt, std::nullopt});
        if (out.spans[i] == 1)
            out.columns[std::size_t(out.firstColumn[i])] =
                std::max(out.columns[std::size_t(out.firstColumn[i])], ideal.width());
        // A flexible cell across several columns (a divider under a header) takes what they
        // add up to; only a cell of its own column widens it.
        if (out.spans[i] == 1 && p.w && std::isfinite(*p.w)
            && !std::isfinite(measure(c, {infinity, std::nullopt}).width()))
            flexible[std::size_t(out.firstColumn[i])] = true;
    }
    if (p.w && std::isfinite(*p.w) && columns > 0) {
        const double available = std::max(0.0, *p.w - hs * (columns - 1));
        double fixedSum = 0;
        int flexCount = 0;
        for (int c = 0; c < columns; ++c) {
            if (flexible[std::size_t(c)])
                ++flexCount;
            else
                fixedSum += out.columns[std::size_t(c)];
        }
        if (flexCount > 0) {
            const double each = std::max(0.0, (available - fixedSum) / flexCount);
            for (int c = 0; c < columns; ++c)
                if (flexible[std::size_t(c)])
                    out.columns[std::size_t(c)] = each;
        } else if (fixedSum > available && fixedSum > 0) {
            for (double& w : out.columns)
                w *= available / fixedSum;
        }
    }
    out.rows.assign(n.gridRowSizes.size(), 0.0);
    for (std::size_t i = 0; i < n.childCount(); ++i) {
        double w = hs * (out.spans[i] - 1);
        for (int s = 0; s < out.spans[i] && out.firstColumn[i] + s < columns; ++s)
            w += out.columns[std::size_t(out.firstColumn[i] + s)];
        const QSizeF z = measure(n.child(i), {w, std::nullopt});
        out.rows[std::size_t(out.rowOf[i])] = std::max(out.rows[std::size_t(out.rowOf[i])], z.height());
    }
    // A row whose cells all draw nothing takes no room and no spacing.
    const auto shownRows =
        std::count_if(n.gridRowSizes.begin(), n.gridRowSizes.end(), [](int cells) { return cells > 0; });
    double width = columns > 0 ? hs * (columns - 1) : 0, height = shownRows > 0 ? vs * double(shownRows - 1) : 0;
    for (double w : out.columns)
        width += w;
    for (double h : out.rows)
        height += h;
    out.total = {width, height};
    return out;
}

std::vector<QRectF> Layout::arrange(LayoutNode& n, const QSizeF& size)
{
    switch (n.kind()) {
    case Kind::Stack:
        return stackRects(n, size);
    case Kind::Grid: {
        const Grid& g = *n.node().as<Grid>();
        const GridLayout l = gridLayout(n, {size.width(), std::nullopt});
        const double hs = g.horizontalSpacing ? *g.horizontalSpacing : kDefaultSpacing;
        const double vs = g.verticalSpacing ? *g.verticalSpacing : kDefaultSpacing;
        std::vector<double> colX(l.columns.size()), rowY(l.rows.size());
        double at = 0;
        for (std::size_t c = 0; c < l.columns.size(); ++c) {
            colX[c] = at;
            at += l.columns[c] + hs;
        }
        at = 0;
        for (std::size_t r = 0; r < l.rows.size(); ++r) {
            rowY[r] = at;
            if (n.gridRowSizes[r] > 0)
                at += l.rows[r] + vs;
        }
        std::vector<QRectF> rects(n.childCount());
        for (std::size_t i = 0; i < n.childCount(); ++i) {
            const std::size_t c0 = std::size_t(l.firstColumn[i]);
            double w = hs * (l.spans[i] - 1);
            for (int s = 0; s < l.spans[i] && c0 + std::size_t(s) < l.columns.size(); ++s)
                w += l.columns[c0 + std::size_t(s)];
            const std::size_t r = std::size_t(l.rowOf[i]);
            const QSizeF cell(w, l.rows[r]);
            Alignment a = g.alignment;
            if (g.rows[r].alignment)
                a.v = *g.rows[r].alignment;
            const QSizeF z = measure(n.child(i), {cell.width(), cell.height()});
            rects[i] = aligned(z, cell, a).translated(c0 < colX.size() ? colX[c0] : 0, rowY[r]);
        }
        return rects;
    }
    case Kind::Button:
        return {QRectF(QPointF(), size)};
    case Kind::Scroll: {
        const Scroll& s = *n.node().as<Scroll>();
        if (n.childCount() == 0)
            return {};
        const QSizeF c = measure(n.child(0), {s.horizontal ? std::nullopt : std::optional<double>(size.width()),
                                              s.vertical ? std::nullopt : std::optional<double>(size.height())});
        return {QRectF(0, 0, s.horizontal ? c.width() : size.width(), s.vertical ? c.height() : size.height())};
    }
    case Kind::Modified: {
        if (n.childCount() == 0)
            return {};
        LayoutNode& c = n.child(0);
        const Modifier& m = *n.modifier();
        std::vector<QRectF> rects;
        if (const auto* pad = std::get_if<mod::Padding>(&m)) {
            const EdgeInsets& in = pad->insets;
            rects.push_back(QRectF(in.leading, in.top, std::max(0.0, size.width() - in.leading - in.trailing),
                                   std::max(0.0, size.height() - in.top - in.bottom)));
        } else if (const auto* f = std::get_if<Frame>(&m)) {
            const FrameAxis x{f->width, f->minWidth, f->idealWidth, f->maxWidth};
            const FrameAxis y{f->height, f->minHeight, f->idealHeight, f->maxHeight};
            QSizeF z = measure(c, {frameChildProposal(x, size.width()), frameChildProposal(y, size.height())});
            rects.push_back(aligned(z, size, f->alignment));
        } else if (const auto* fs = std::get_if<mod::FixedSize>(&m)) {
            const QSizeF z = measure(c, {fs->horizontal ? std::nullopt : std::optional<double>(size.width()),
                                         fs->vertical ? std::nullopt : std::optional<double>(size.height())});
            rects.push_back(aligned(z, size, Alignment::center));
        } else {
            rects.push_back(QRectF(QPointF(), size));
        }
        Alignment a = Alignment::center;
        if (const auto* bg = std::get_if<mod::Background>(&m))
            a = bg->alignment;
        if (const auto* ov = std::get_if<mod::Overlay>(&m))
            a = ov->alignment;
        for (std::size_t i = 0; i < n.attachmentCount(); ++i)
            rects.push_back(aligned(measure(n.attachment(i), {size.width(), size.height()}), size, a));
        return rects;
    }
    default:
        return {};
    }
}

std::optional<double> Layout::baseline(LayoutNode& n, const QSizeF& size)
{
    switch (n.kind()) {
    case Kind::Text:
        return items_.textAscent(n);
    case Kind::Symbol:
        return size.height() * 0.8;
    case Kind::Stack:
    case Kind::Button:
    case Kind::Modified: {
        if (n.childCount() == 0)
            return std::nullopt;
        const std::vector<QRectF> rects = arrange(n, size);
        for (std::size_t i = 0; i < n.childCount() && i < rects.size(); ++i)
            if (auto b = baseline(n.child(i), rects[i].size()))
                return rects[i].top() + *b;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

void Layout::place(LayoutNode& n, const QRectF& given)
{
    const QRectF r(given.x(), given.y(), bounded(std::max(0.0, given.width())), bounded(std::max(0.0, given.height())));
    if (!n.layoutDirty && n.frame == r)
        return;
    n.frame = r;
    items_.placed(n, r);
    const std::vector<QRectF> rects = arrange(n, r.size());
    // A scroll view's one rect is its content's: the scrolled area takes its size first.
    if (n.kind() == Kind::Scroll && n.childCount() > 0)
        items_.scrollContentSized(n, rects[0].size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < n.childCount(); ++i)
        if (k < rects.size())
            place(n.child(i), rects[k++]);
    for (std::size_t i = 0; i < n.attachmentCount(); ++i)
        if (k < rects.size())
            place(n.attachment(i), rects[k++]);
    n.layoutDirty = false;
}

} // namespace ui
} // namespace merrowby
