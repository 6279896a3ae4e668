#include "ui/view/ViewHost.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QKeySequence>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QShortcut>
#include <QTimer>

#include "ui/view/Fonts.h"
#include "ui/view/Items_p.h"
#include "core/view/Symbols.h"

namespace merrowby {

namespace ui {

using namespace view;

namespace {

constexpr double kDividerThickness = 1;
constexpr double kDefaultShapeSide = 10;   // a shape offered no size at all
constexpr double kSymbolScale = 1.25;      // symbol glyph size relative to the text size
constexpr int kTooltipDelayMs = 600;
constexpr double kHuge = 1e7;              // stands for an unbounded length when placing

QColor toQColor(const Rgba& c) { return QColor::fromRgbF(float(c.r), float(c.g), float(c.b), float(c.a)); }

// A size offered to a view: none asks for its ideal size, infinity for its largest.
struct Proposal {
    std::optional<double> w, h;
    bool operator==(const Proposal&) const = default;
};

int effectiveWeight(const Font& f, const Environment& env, std::optional<int> own) {
    if (own) return *own;
    if (env.fontWeight) return *env.fontWeight;
    return f.weight;
}

QString cssColor(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

// Attributed runs become rich text built here; every piece of app text in it is escaped, so
// nothing the app wrote is ever read as markup.
QString richHtml(const Text& t, const Environment& env) {
    QString html;
    for (const TextRun& r : t.runs) {
        QString style;
        if (r.color) style += QLatin1String("color:") + cssColor(toQColor(r.color->resolve(env))) + QLatin1Char(';');
        else if (!r.link.isEmpty())
            style += QLatin1String("color:") + cssColor(toQColor(env.effectiveTint().resolve(env))) + QLatin1Char(';');
        if (r.weight) style += QStringLiteral("font-weight:%1;").arg(*r.weight);
        if (r.italic) style += QLatin1String("font-style:italic;");
        QStringList decorations;
        if (r.underline) decorations << QStringLiteral("underline");
        if (r.strikethrough) decorations << QStringLiteral("line-through");
        if (!r.link.isEmpty() && decorations.isEmpty()) decorations << QStringLiteral("none");
        if (!decorations.isEmpty()) style += QLatin1String("text-decoration:") + decorations.join(QLatin1Char(' ')) + QLatin1Char(';');
        if (r.monospaced) style += QLatin1String("font-family:monospace;");
        QString body;
        if (!r.symbol.isEmpty()) {
            const auto code = Symbols::codePoint(r.symbol);
            if (!code) continue;  // a symbol that does not exist draws nothing
            body = QStringLiteral("<span style=\"font-family:'%1';\">&#x%2;</span>")
                       .arg(QLatin1String(Symbols::kFontFamily))
                       .arg(uint(*code), 0, 16);
        } else {
            body = r.text.toHtmlEscaped();
            body.replace(QLatin1Char('\n'), QLatin1String("<br/>"));
        }
        if (!style.isEmpty()) body = QStringLiteral("<span style=\"%1\">%2</span>").arg(style, body);
        if (!r.link.isEmpty()) body = QStringLiteral("<a href=\"%1\">%2</a>").arg(r.link.toHtmlEscaped(), body);
        html += body;
    }
    return html;
}

bool needsRich(const Text& t) {
    if (t.runs.size() > 1) return true;
    for (const TextRun& r : t.runs)
        if (!r.symbol.isEmpty() || !r.link.isEmpty() || r.monospaced) return true;
    return false;
}

}  // namespace

// ---- the render tree -------------------------------------------------------------------------

enum class ItemType { Plain, Text, SelectableText, Symbol, Rect, Image, Button, Flick, Pointer };

struct TextProps {
    QString text;
    int format = 0;  // Text.PlainText
    QFont font;
    QColor color;
    double letterSpacing = 0;
    int wrap = 0;                 // Text.NoWrap
    int maxLines = INT_MAX;
    int elide = Qt::ElideNone;
    int halign = Qt::AlignLeft;
    int valign = Qt::AlignTop;
    int sizeMode = 0;             // Text.FixedSize
    int minPixelSize = 1;
    bool operator==(const TextProps&) const = default;
};

struct RNode {
    View view;
    std::shared_ptr<const Environment> env;
    QString identity;
    std::vector<int> gridRowSizes;
    RNode* parent = nullptr;
    std::vector<std::unique_ptr<RNode>> children;
    std::vector<std::unique_ptr<RNode>> attachments;
    QQuickItem* item = nullptr;
    ItemType type = ItemType::Plain;
    QObject* border = nullptr;  // a rectangle's border group
    TextProps text;
    bool textSet = false;
    std::optional<QSizeF> natural;  // a text's unwrapped size
    std::unique_ptr<LinkReceiver> link;
    std::unique_ptr<QShortcut> shortcut;
    QString imageSource;
    QSize imageSize;
    std::vector<std::pair<Proposal, QSizeF>> cache;
    bool layoutDirty = true;
    QRectF frame{0, 0, -1, -1};
    bool lastFocused = false;
    // Expires with the node: deferred work for a view checks that the view is still drawn.
    std::shared_ptr<bool> token = std::make_shared<bool>(true);

    const Node& node() const { return view.node(); }
    Kind kind() const { return node().kind(); }
    const Modifier* modifier() const {
        const Modified* m = node().as<Modified>();
        return m ? &m->modifier : nullptr;
    }
    QQuickItem* container() const {
        if (type == ItemType::Flick) return item->property("contentItem").value<QQuickItem*>();
        return item;
    }
    // Whether the nearest container around this view (past its modifiers) is a stack of kind k.
    bool parentIsStack(Stack::Kind k) const {
        const RNode* p = parent;
        while (p && p->kind() == Kind::Modified) p = p->parent;
        const Stack* s = p ? p->node().as<Stack>() : nullptr;
        return s && s->kind == k;
    }
};

namespace {

ItemType typeFor(const Element& e) {
    switch (e.kind()) {
    case Kind::Text: return e.env->textSelectable ? ItemType::SelectableText : ItemType::Text;
    case Kind::Symbol: return ItemType::Symbol;
    case Kind::Shape:
    case Kind::Divider: return ItemType::Rect;
    case Kind::Image: return ItemType::Image;
    case Kind::Button: return ItemType::Button;
    case Kind::Scroll: return ItemType::Flick;
    case Kind::Modified: {
        const Modifier& m = *e.modifier();
        if (std::holds_alternative<mod::OnHover>(m) || std::holds_alternative<mod::Help>(m) ||
            std::holds_alternative<mod::ContextMenu>(m))
            return ItemType::Pointer;
        return ItemType::Plain;
    }
    default: return ItemType::Plain;
    }
}

bool sameModifierLayout(const Modifier& a, const Modifier& b) {
    if (a.index() != b.index()) return false;
    if (const auto* p = std::get_if<mod::Padding>(&a)) return p->insets == std::get<mod::Padding>(b).insets;
    if (const auto* f = std::get_if<Frame>(&a)) {
        const Frame& g = std::get<Frame>(b);
        return f->width == g.width && f->height == g.height && f->minWidth == g.minWidth &&
               f->idealWidth == g.idealWidth && f->maxWidth == g.maxWidth && f->minHeight == g.minHeight &&
               f->idealHeight == g.idealHeight && f->maxHeight == g.maxHeight && f->alignment == g.alignment;
    }
    if (const auto* f = std::get_if<mod::FixedSize>(&a)) {
        const auto& g = std::get<mod::FixedSize>(b);
        return f->horizontal == g.horizontal && f->vertical == g.vertical;
    }
    if (const auto* p = std::get_if<mod::LayoutPriority>(&a)) return p->value == std::get<mod::LayoutPriority>(b).value;
    if (const auto* c = std::get_if<mod::GridCellColumns>(&a)) return c->count == std::get<mod::GridCellColumns>(b).count;
    if (std::holds_alternative<mod::Background>(a) || std::holds_alternative<mod::Overlay>(a))
        return (std::holds_alternative<mod::Background>(a) ? std::get<mod::Background>(a).alignment
                                                           : std::get<mod::Overlay>(a).alignment) ==
               (std::holds_alternative<mod::Background>(b) ? std::get<mod::Background>(b).alignment
                                                           : std::get<mod::Overlay>(b).alignment);
    // Environment changes are judged where they land (texts, symbols); the rest don't size.
    return true;
}

// Whether a node of the same kind keeps its own measured size (children are judged apart).
bool sameLayout(const Node& a, const Node& b) {
    if (&a == &b) return true;
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
    case Kind::Stack: {
        const Stack& x = *a.as<Stack>();
        const Stack& y = *b.as<Stack>();
        return x.kind == y.kind && x.alignment == y.alignment && x.spacing == y.spacing &&
               x.children.size() == y.children.size();
    }
    case Kind::Spacer: return a.as<Spacer>()->minLength == b.as<Spacer>()->minLength;
    case Kind::Grid: {
        const Grid& x = *a.as<Grid>();
        const Grid& y = *b.as<Grid>();
        if (!(x.alignment == y.alignment) || x.horizontalSpacing != y.horizontalSpacing ||
            x.verticalSpacing != y.verticalSpacing || x.rows.size() != y.rows.size())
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
    case Kind::Modified: return sameModifierLayout(a.as<Modified>()->modifier, b.as<Modified>()->modifier);
    default: return true;  // texts and symbols compare their drawn properties instead
    }
}

template <class T>
const T* outerModifier(const RNode& n) {
    const Node* node = &n.node();
    while (const Modified* m = node->as<Modified>()) {
        if (const T* t = std::get_if<T>(&m->modifier)) return t;
        node = &m->content.node();
    }
    return nullptr;
}

double spacerMin(const Spacer& s) { return s.minLength ? *s.minLength : kDefaultSpacing; }

Proposal inset(Proposal p, const EdgeInsets& in) {
    auto shrink = [](std::optional<double> v, double by) -> std::optional<double> {
        if (!v || !std::isfinite(*v)) return v;
        return std::max(0.0, *v - by);
    };
    return {shrink(p.w, in.leading + in.trailing), shrink(p.h, in.top + in.bottom)};
}

struct FrameAxis {
    std::optional<double> fixed, min, ideal, max;
};

std::optional<double> frameChildProposal(const FrameAxis& a, std::optional<double> p) {
    if (a.fixed) return a.fixed;
    if (a.min || a.max) {
        if (!p) return a.ideal;
        double v = *p;
        if (a.min) v = std::max(v, *a.min);
        if (a.max) v = std::min(v, *a.max);
        return v;
    }
    if (!p) return a.ideal;
    return p;
}

double frameResult(const FrameAxis& a, std::optional<double> p, double child) {
    if (a.fixed) return *a.fixed;
    if (!a.min && !a.max) return (!p && a.ideal) ? *a.ideal : child;
    double v = p ? *p : (a.ideal ? *a.ideal : child);
    v = a.max ? std::min(v, *a.max) : std::min(v, child);
    v = std::max(v, a.min ? *a.min : child);
    return v;
}

double alignOffset(HAlign a, double space, double size) {
    switch (a) {
    case HAlign::Leading: return 0;
    case HAlign::Center: return (space - size) / 2;
    case HAlign::Trailing: return space - size;
    }
    return 0;
}

double alignOffset(VAlign a, double space, double size) {
    switch (a) {
    case VAlign::Top:
    case VAlign::FirstTextBaseline:
    case VAlign::LastTextBaseline: return 0;
    case VAlign::Center: return (space - size) / 2;
    case VAlign::Bottom: return space - size;
    }
    return 0;
}

QRectF aligned(const QSizeF& child, const QSizeF& space, Alignment a) {
    return QRectF(alignOffset(a.h, space.width(), child.width()), alignOffset(a.v, space.height(), child.height()),
                  child.width(), child.height());
}

double bounded(double v) { return std::isfinite(v) ? v : kHuge; }

// The panel behind dialogs, popovers, menus and tooltips.
View panel(const View& content, double radius) {
    const Color fill = Color::adaptive({1, 1, 1, 1}, {0.17, 0.17, 0.18, 1});
    return content.background(roundedRectangle(radius).fill(fill))
        .overlay(roundedRectangle(radius).strokeBorder(Color::separator(), 1));
}

}  // namespace

// ---- the host's implementation -----------------------------------------------------------------

class ViewHost::Impl {
public:
    explicit Impl(ViewHost* q, QQuickItem* parent);
    ~Impl();

    // Passes
    void update();
    void scheduleUpdate();
    void layout();
    void armClock();
    QDateTime now() const { return clock ? clock() : QDateTime::currentDateTime(); }
    QDateTime drawTime(const QDateTime& at) const;
    QDateTime drawTime() const { return drawTime(now()); }

    // Reconciling
    std::unique_ptr<RNode> reconcile(std::unique_ptr<RNode> old, Element& e, RNode* parent, QQuickItem* container);
    void reconcileList(std::vector<std::unique_ptr<RNode>>& nodes, std::vector<Element>& elements, RNode* parent,
                       QQuickItem* container, double zBase);
    std::unique_ptr<RNode> create(const Element& e, QQuickItem* container);
    void destroy(std::unique_ptr<RNode> n, bool top = true);
    void apply(RNode& n, bool fresh);
    void applyText(RNode& n);
    void applySymbol(RNode& n);
    void applyShape(RNode& n);
    void applyModifier(RNode& n, bool fresh);
    void restyle(RNode& n);
    void setTextProps(RNode& n, const TextProps& t);
    bool settle(RNode& n);

    // Layout
    QSizeF measure(RNode& n, Proposal p);
    QSizeF measureImpl(RNode& n, Proposal p);
    std::vector<QRectF> arrange(RNode& n, const QSizeF& size);
    void place(RNode& n, const QRectF& r);
    std::optional<double> baseline(RNode& n, const QSizeF& size);
    struct StackLayout {
        std::vector<QSizeF> sizes;
        QSizeF total;
    };
    StackLayout stackLayout(RNode& n, Proposal p);
    std::vector<QRectF> stackRects(RNode& n, const QSizeF& size);
    struct GridLayout {
        std::vector<double> columns, rows;
        std::vector<int> spans, firstColumn, rowOf;
        QSizeF total;
    };
    GridLayout gridLayout(RNode& n, Proposal p);
    QSizeF textMeasure(RNode& n, Proposal p);

    // Overlays
    struct OverlayEntry {
        QString key;
        View content;
        std::shared_ptr<const Environment> env;
        enum class Place { Center, Below, Above, Before, After, At } place = Place::Center;
        QRectF anchor;
        bool modal = false;
        std::function<void()> dismiss;
    };
    void collectOverlays(RNode& n, std::vector<OverlayEntry>& out, Resolver* resolver);
    void showOverlays(Resolver* resolver);
    void openMenu(RNode& n, QPointF scenePos);
    void showTooltip(RNode& n, bool on);

    void runHandler(const std::function<void()>& f);
    RNode* findId(RNode& n, const QString& id) const;
    void bindShortcut(RNode& n);

    ViewHost* q;
    QQuickItem* parent;
    QPointer<QQuickItem> content;
    QPointer<QQuickItem> overlay;
    PointerItem* backdrop;
    View root;
    Environment env;
    std::optional<double> width;
    bool fillHeight = false;
    std::function<QDateTime()> clock;
    // Per-second timelines tick every second counted from when the tree was drawn, not on whole
    // clock seconds; this is that start while one is drawn.
    std::optional<QDateTime> secondsFrom;
    StateStore store;
    Element element;
    std::unique_ptr<RNode> tree;
    std::vector<std::unique_ptr<RNode>> overlays;
    std::vector<OverlayEntry> overlayEntries;
    std::optional<Cadence> cadence;
    // The fastest timeline in the button labels drawn during this pass (they resolve apart).
    std::optional<Cadence> labelCadence;
    QSizeF size;
    bool pending = false;
    bool updating = false;
    int created = 0;
    QTimer clockTimer;
    QTimer tooltipTimer;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    std::vector<std::function<void()>> appeared;

    struct Menu {
        QString identity;
        QPointF pos;
        std::vector<MenuItem> items;
        std::shared_ptr<const Environment> env;
    };
    std::optional<Menu> menu;
    struct Tip {
        QString text;
        QRectF anchor;
        std::shared_ptr<const Environment> env;
        QString owner;  // identity of the view whose help it is
    };
    std::optional<Tip> tip;
    std::optional<Tip> pendingTip;
    // A menu or tip closed because its view went: the overlays are drawn again.
    bool overlaysStale = false;
};

ViewHost::Impl::Impl(ViewHost* host, QQuickItem* p) : q(host), parent(p) {
    installFonts();
    content = new QQuickItem(parent);
    content->setParent(parent);
    overlay = new QQuickItem(parent);
    overlay->setParent(parent);
    overlay->setZ(1000);
    backdrop = new PointerItem(overlay);
    backdrop->setParent(overlay);
    backdrop->setVisible(false);
    store.setOnChange([this] { scheduleUpdate(); });
    clockTimer.setSingleShot(true);
    clockTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&clockTimer, &QTimer::timeout, q, [this] { update(); });
    tooltipTimer.setSingleShot(true);
    tooltipTimer.setInterval(kTooltipDelayMs);
    QObject::connect(&tooltipTimer, &QTimer::timeout, q, [this] {
        tip = pendingTip;
        showOverlays(nullptr);
    });
    QObject::connect(parent, &QQuickItem::widthChanged, q, [this] {
        if (!width) layout();
    });
    QObject::connect(parent, &QQuickItem::heightChanged, q, [this] {
        if (fillHeight) layout();
    });
}

ViewHost::Impl::~Impl() {
    *alive = false;
    store.setOnChange({});
    if (tree) destroy(std::move(tree));
    for (auto& o : overlays) destroy(std::move(o));
    // The host's own items go with it (the ones of the tree are their children).
    delete content.data();
    delete overlay.data();
}

void ViewHost::Impl::scheduleUpdate() {
    if (pending) return;
    pending = true;
    std::weak_ptr<bool> guard = alive;
    QTimer::singleShot(0, q, [this, guard] {
        if (guard.expired() || !pending) return;
        update();
    });
}

void ViewHost::Impl::runHandler(const std::function<void()>& f) {
    if (f) f();
}

void ViewHost::Impl::update() {
    if (updating) {
        pending = true;
        return;
    }
    updating = true;
    pending = false;
    labelCadence.reset();
    const QDateTime clockNow = now();
    if (secondsFrom && secondsFrom->msecsTo(clockNow) < 0) secondsFrom.reset();  // the clock went back
    const QDateTime at = drawTime(clockNow);
    Resolver resolver(&store, at);
    resolver.setExpandButtonLabels(false);
    store.beginPass();
    element = resolver.resolve(root, env);
    tree = reconcile(std::move(tree), element, nullptr, content);
    layout();
    // Dialogs and popovers are resolved in the same pass, so their own state is kept too.
    overlayEntries.clear();
    collectOverlays(*tree, overlayEntries, &resolver);
    showOverlays(&resolver);
    store.endPass();
    cadence = resolver.fastestCadence();
    if (labelCadence && (!cadence || *labelCadence == Cadence::Second)) cadence = labelCadence;
    if (cadence != Cadence::Second) secondsFrom.reset();
    else if (!secondsFrom) secondsFrom = at;
    armClock();
    updating = false;
    auto handlers = std::move(appeared);
    appeared.clear();
    for (auto& h : handlers) runHandler(h);
    if (pending) scheduleUpdate();
}

// The time timelines draw: with a per-second timeline, the last whole second counted from its
// start (so every redraw between two ticks shows the same second), else the clock.
QDateTime ViewHost::Impl::drawTime(const QDateTime& at) const {
    if (!secondsFrom) return at;
    const qint64 since = secondsFrom->msecsTo(at);
    if (since < 0) return at;
    return secondsFrom->addMSecs(since / 1000 * 1000);
}

void ViewHost::Impl::armClock() {
    clockTimer.stop();
    if (!cadence) return;
    const QDateTime t = now();
    qint64 ms = 0;
    if (*cadence == Cadence::Second && secondsFrom) {
        const qint64 since = std::max<qint64>(0, secondsFrom->msecsTo(t));
        ms = (since / 1000 + 1) * 1000 - since;
    } else {
        ms = qint64(60 - t.time().second()) * 1000 - t.time().msec();
    }
    clockTimer.start(int(std::max<qint64>(ms, 1)));
}

// ---- reconciling -----------------------------------------------------------------------------

std::unique_ptr<RNode> ViewHost::Impl::create(const Element& e, QQuickItem* container) {
    auto n = std::make_unique<RNode>();
    n->type = typeFor(e);
    QQuickItem* item = nullptr;
    switch (n->type) {
    case ItemType::Plain: item = new QQuickItem; break;
    case ItemType::Button: item = new ButtonItem; break;
    case ItemType::Pointer: item = new PointerItem; break;
    case ItemType::Text: item = ItemFactory::instance().create(QmlItem::Text); break;
    case ItemType::Symbol: item = ItemFactory::instance().create(QmlItem::Text); break;
    case ItemType::SelectableText: item = ItemFactory::instance().create(QmlItem::SelectableText); break;
    case ItemType::Rect: item = ItemFactory::instance().create(QmlItem::Rectangle); break;
    case ItemType::Image: item = ItemFactory::instance().create(QmlItem::Image); break;
    case ItemType::Flick: item = ItemFactory::instance().create(QmlItem::Flickable); break;
    }
    if (!item) item = new QQuickItem;  // the QML module is missing: draw nothing, keep the tree
    item->setParent(container);
    item->setParentItem(container);
    if (n->type == ItemType::Rect) n->border = item->property("border").value<QObject*>();
    n->item = item;
    ++created;
    return n;
}

void ViewHost::Impl::destroy(std::unique_ptr<RNode> n, bool top) {
    if (!n) return;
    for (auto& c : n->children) destroy(std::move(c), false);
    for (auto& a : n->attachments) destroy(std::move(a), false);
    if (const Modifier* m = n->modifier()) {
        if (const auto* d = std::get_if<mod::OnDisappear>(m); d && d->action) {
            auto action = d->action;
            if (updating) appeared.push_back(action);
            else action();
        }
        // A menu or tooltip of a view that is gone closes: its entries hold that view's handlers.
        if (std::holds_alternative<mod::ContextMenu>(*m) && menu && menu->identity == n->identity) {
            menu.reset();
            overlaysStale = true;
        }
        if (std::holds_alternative<mod::Help>(*m)) {
            if (pendingTip && pendingTip->owner == n->identity) {
                tooltipTimer.stop();
                pendingTip.reset();
            }
            if (tip && tip->owner == n->identity) {
                tip.reset();
                overlaysStale = true;
            }
        }
    }
    if (auto* b = qobject_cast<ButtonItem*>(n->item)) {
        b->onTrigger = nullptr;
        b->onStateChange = nullptr;
    }
    if (auto* p = qobject_cast<PointerItem*>(n->item)) p->setHandlers({}, {}, {});
    n->shortcut.reset();
    if (n->item && top) {
        // Only the top of a removed subtree is released; its descendants go with it.
        n->item->setVisible(false);
        n->item->setParentItem(nullptr);
        n->item->deleteLater();
    }
    n->item = nullptr;
}

std::unique_ptr<RNode> ViewHost::Impl::reconcile(std::unique_ptr<RNode> old, Element& e, RNode* parent,
                                                 QQuickItem* container) {
    if (old) {
        const bool compatible = old->kind() == e.kind() && old->type == typeFor(e) &&
                                (e.kind() != Kind::Modified || old->modifier()->index() == e.modifier()->index());
        if (!compatible) {
            old->parent = parent;
            destroy(std::move(old));
        }
    }
    const bool fresh = !old;
    std::unique_ptr<RNode> n = fresh ? create(e, container) : std::move(old);
    if (fresh || !sameLayout(n->node(), e.node())) n->layoutDirty = true;
    n->view = e.view;
    n->env = e.env;
    n->identity = e.identity;
    n->gridRowSizes = e.gridRowSizes;
    n->parent = parent;
    apply(*n, fresh);

    if (e.kind() == Kind::Button) {
        restyle(*n);
    } else {
        QQuickItem* inner = n->container();
        if (n->children.size() != e.children.size()) n->layoutDirty = true;
        reconcileList(n->children, e.children, n.get(), inner, 0);
        const Modifier* m = e.modifier();
        const bool popover = m && std::holds_alternative<mod::Popover>(*m);
        if (popover) {
            for (auto& a : n->attachments) destroy(std::move(a));
            n->attachments.clear();
        } else {
            const double z = (m && std::holds_alternative<mod::Background>(*m)) ? -1 : 1;
            if (n->attachments.size() != e.attachments.size()) n->layoutDirty = true;
            reconcileList(n->attachments, e.attachments, n.get(), n->item, z);
        }
    }
    if (fresh)
        if (const Modifier* m = n->modifier())
            if (const auto* a = std::get_if<mod::OnAppear>(m); a && a->action) appeared.push_back(a->action);
    return n;
}

void ViewHost::Impl::reconcileList(std::vector<std::unique_ptr<RNode>>& nodes, std::vector<Element>& elements,
                                   RNode* parent, QQuickItem* container, double zBase) {
    std::vector<std::unique_ptr<RNode>> result;
    result.reserve(elements.size());
    const bool sameOrder = nodes.size() == elements.size();
    QHash<QString, std::size_t> byIdentity;
    if (!sameOrder || [&] {
            for (std::size_t i = 0; i < nodes.size(); ++i)
                if (!nodes[i] || nodes[i]->identity != elements[i].identity) return true;
            return false;
        }()) {
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i]) byIdentity.insert(nodes[i]->identity, i);
        if (parent) parent->layoutDirty = true;
    } else {
        for (std::size_t i = 0; i < nodes.size(); ++i) byIdentity.insert(nodes[i]->identity, i);
    }
    for (std::size_t i = 0; i < elements.size(); ++i) {
        std::unique_ptr<RNode> old;
        auto it = byIdentity.find(elements[i].identity);
        if (it != byIdentity.end()) {
            old = std::move(nodes[it.value()]);
            byIdentity.erase(it);
        }
        auto n = reconcile(std::move(old), elements[i], parent, container);
        const double z = zBase == 0 ? double(i) : zBase;
        if (n->item->z() != z) n->item->setZ(z);
        result.push_back(std::move(n));
    }
    for (auto& left : nodes)
        if (left) destroy(std::move(left));
    nodes = std::move(result);
}

void ViewHost::Impl::setTextProps(RNode& n, const TextProps& t) {
    if (n.textSet && n.text == t) return;
    QQuickItem* item = n.item;
    const bool all = !n.textSet;
    const TextProps& o = n.text;
    const bool edit = n.type == ItemType::SelectableText;
    if (all || o.format != t.format) item->setProperty("textFormat", t.format);
    if (all || o.text != t.text) item->setProperty("text", t.text);
    if (all || o.font != t.font || o.letterSpacing != t.letterSpacing) {
        QFont f = t.font;
        f.setLetterSpacing(QFont::AbsoluteSpacing, t.letterSpacing);
        item->setProperty("font", f);
    }
    if (all || o.color != t.color) item->setProperty("color", t.color);
    if (all || o.wrap != t.wrap) item->setProperty("wrapMode", t.wrap);
    if (all || o.halign != t.halign) item->setProperty("horizontalAlignment", t.halign);
    if (all || o.valign != t.valign) item->setProperty("verticalAlignment", t.valign);
    if (!edit) {
        if (all || o.maxLines != t.maxLines) item->setProperty("maximumLineCount", t.maxLines);
        if (all || o.elide != t.elide) item->setProperty("elide", t.elide);
        if (all || o.sizeMode != t.sizeMode) item->setProperty("fontSizeMode", t.sizeMode);
        if (all || o.minPixelSize != t.minPixelSize) item->setProperty("minimumPixelSize", t.minPixelSize);
    }
    n.text = t;
    n.textSet = true;
    n.natural.reset();
    n.layoutDirty = true;
}

void ViewHost::Impl::applyText(RNode& n) {
    const Text& t = *n.node().as<Text>();
    const Environment& env = *n.env;
    const Font font = t.font ? *t.font : env.font;
    TextProps p;
    const bool rich = needsRich(t) && n.type == ItemType::Text;
    int weight = effectiveWeight(font, env, t.weight);
    Color color = t.color ? *t.color : env.foreground;
    bool italic = font.italic, underline = false, strike = false;
    if (!rich && t.runs.size() == 1) {
        const TextRun& r = t.runs.front();
        if (r.weight) weight = *r.weight;
        if (r.color) color = *r.color;
        italic = italic || r.italic;
        underline = r.underline;
        strike = r.strikethrough;
    }
    p.font = toQFont(font, weight);
    p.font.setItalic(italic);
    p.font.setUnderline(underline);
    p.font.setStrikeOut(strike);
    p.color = toQColor(color.resolve(env));
    p.letterSpacing = t.tracking ? *t.tracking : env.tracking;
    if (rich) {
        p.format = 1;  // Text.RichText, built from escaped runs
        p.text = richHtml(t, env);
    } else {
        p.format = 0;  // Text.PlainText
        p.text = t.plain();
    }
    const int lines = env.lineLimit ? std::max(1, *env.lineLimit) : INT_MAX;
    p.wrap = lines == 1 ? 0 : 4;  // Text.NoWrap : Text.Wrap
    p.maxLines = lines;
    p.elide = lines == INT_MAX ? Qt::ElideNone : Qt::ElideRight;
    switch (env.multilineTextAlignment) {
    case TextAlignment::Leading: p.halign = Qt::AlignLeft; break;
    case TextAlignment::Center: p.halign = Qt::AlignHCenter; break;
    case TextAlignment::Trailing: p.halign = Qt::AlignRight; break;
    }
    p.valign = Qt::AlignTop;
    if (env.minimumScaleFactor < 1) {
        p.sizeMode = 1;  // Text.HorizontalFit
        p.minPixelSize = std::max(1, int(std::floor(p.font.pixelSize() * env.minimumScaleFactor)));
    }
    setTextProps(n, p);
    if (rich && t.onLink) {
        if (!n.link) {
            n.link = std::make_unique<LinkReceiver>();
            QObject::connect(n.item, SIGNAL(linkActivated(QString)), n.link.get(), SLOT(activated(QString)));
        }
        n.link->onLink = t.onLink;
    } else if (n.link) {
        n.link->onLink = nullptr;
    }
}

void ViewHost::Impl::applySymbol(RNode& n) {
    const Symbol& s = *n.node().as<Symbol>();
    const Environment& env = *n.env;
    TextProps p;
    p.text = Symbols::glyph(s.name);
    QFont f(QString::fromLatin1(Symbols::kFontFamily));
    f.setPixelSize(std::max(1, int(std::lround(env.font.size * kSymbolScale))));
    p.font = f;
    p.color = toQColor((s.color ? *s.color : env.foreground).resolve(env));
    p.halign = Qt::AlignHCenter;
    p.valign = Qt::AlignVCenter;
    setTextProps(n, p);
}

void ViewHost::Impl::applyShape(RNode& n) {
    const Environment& env = *n.env;
    QColor fill = Qt::transparent, stroke = Qt::transparent;
    double strokeWidth = 0;
    if (n.kind() == Kind::Divider) {
        fill = toQColor(Color::separator().resolve(env));
    } else {
        const Shape& s = *n.node().as<Shape>();
        if (s.fill) fill = toQColor(s.fill->resolve(env));
        if (s.stroke) {
            stroke = toQColor(s.stroke->color.resolve(env));
            strokeWidth = s.stroke->width;
        }
        if (!s.fill && !s.stroke) fill = toQColor(env.foreground.resolve(env));
    }
    n.item->setProperty("color", fill);
    if (n.border) {
        n.border->setProperty("color", stroke);
        n.border->setProperty("width", strokeWidth);
    }
}

void ViewHost::Impl::apply(RNode& n, bool fresh) {
    const Environment& env = *n.env;
    switch (n.type) {
    case ItemType::Text:
    case ItemType::SelectableText: applyText(n); break;
    case ItemType::Symbol: applySymbol(n); break;
    case ItemType::Rect: applyShape(n); break;
    case ItemType::Image: {
        const Image& img = *n.node().as<Image>();
        QString source;
        QSize natural;
        if (!img.data.isEmpty()) {
            source = QStringLiteral("image://%1/%2").arg(QLatin1String(ImageStore::kProviderId), ImageStore::add(img.data, &natural));
        } else if (!img.file.isEmpty()) {
            source = QUrl::fromLocalFile(img.file).toString();
            natural = ImageStore::fileSize(img.file);
        }
        if (source != n.imageSource) {
            n.item->setProperty("source", source);
            n.imageSource = source;
            n.imageSize = natural;
            n.layoutDirty = true;
        }
        // Image.PreserveAspectFit : Image.PreserveAspectCrop
        n.item->setProperty("fillMode", img.contentMode == ContentMode::Fit ? 1 : 2);
        break;
    }
    case ItemType::Button: {
        auto* b = static_cast<ButtonItem*>(n.item);
        b->onTrigger = n.node().as<Button>()->action;
        RNode* self = &n;
        b->onStateChange = [this, self] {
            if (!updating) restyle(*self);
        };
        b->setInteractive(env.enabled);
        break;
    }
    case ItemType::Flick: {
        const Scroll& s = *n.node().as<Scroll>();
        // Flickable.HorizontalFlick = 1, VerticalFlick = 2, both = 3
        const int direction = (s.horizontal ? 1 : 0) | (s.vertical ? 2 : 0);
        n.item->setProperty("flickableDirection", direction);
        n.item->setProperty("indicators", s.showsIndicators);
        break;
    }
    default: break;
    }
    if (n.kind() == Kind::Modified) applyModifier(n, fresh);
}

void ViewHost::Impl::applyModifier(RNode& n, bool fresh) {
    const Modifier& m = *n.modifier();
    QQuickItem* item = n.item;
    if (const auto* o = std::get_if<mod::Opacity>(&m)) {
        item->setOpacity(std::clamp(o->value, 0.0, 1.0));
    } else if (std::holds_alternative<mod::Clip>(m)) {
        item->setClip(true);
    } else if (std::holds_alternative<mod::Hidden>(m)) {
        item->setVisible(false);
    } else if (const auto* h = std::get_if<mod::HitTesting>(&m)) {
        item->setEnabled(h->enabled);
    } else if (n.type == ItemType::Pointer) {
        auto* p = static_cast<PointerItem*>(item);
        RNode* self = &n;
        if (const auto* hover = std::get_if<mod::OnHover>(&m)) {
            p->setHandlers(hover->action, {}, {});
        } else if (std::holds_alternative<mod::Help>(m)) {
            p->setHandlers([this, self](bool on) { showTooltip(*self, on); }, {}, {});
        } else if (std::holds_alternative<mod::ContextMenu>(m)) {
            p->setHandlers({}, [this, self](QPointF pos) { openMenu(*self, pos); }, {});
        }
        if (fresh && p->isHovered()) p->update();
    } else if (std::holds_alternative<mod::KeyboardShortcut>(m)) {
        bindShortcut(n);
    }
}

void ViewHost::Impl::bindShortcut(RNode& n) {
    const auto& k = std::get<mod::KeyboardShortcut>(*n.modifier());
    QQuickWindow* window = parent->window();
    if (!window) return;
    QStringList parts;
    if (k.modifiers & KeyCtrl) parts << QStringLiteral("Ctrl");
    if (k.modifiers & KeyMeta) parts << QStringLiteral("Meta");
    if (k.modifiers & KeyAlt) parts << QStringLiteral("Alt");
    if (k.modifiers & KeyShift) parts << QStringLiteral("Shift");
    parts << k.key;
    const QKeySequence seq = QKeySequence::fromString(parts.join(QLatin1Char('+')), QKeySequence::PortableText);
    if (!n.shortcut) {
        n.shortcut = std::make_unique<QShortcut>(window);
        n.shortcut->setContext(Qt::WindowShortcut);
        RNode* self = &n;
        QObject::connect(n.shortcut.get(), &QShortcut::activated, q, [self] {
            // The shortcut presses the first button it wraps.
            RNode* cur = self;
            while (cur && cur->kind() != Kind::Button) cur = cur->children.empty() ? nullptr : cur->children.front().get();
            if (cur)
                if (auto* b = qobject_cast<ButtonItem*>(cur->item)) b->trigger();
        });
    }
    if (n.shortcut->key() != seq) n.shortcut->setKey(seq);
}

// Draws a button's label through its style for the current pressed, hovered and focused state.
void ViewHost::Impl::restyle(RNode& n) {
    const Button& b = *n.node().as<Button>();
    auto* item = static_cast<ButtonItem*>(n.item);
    const Environment& env = *n.env;
    ButtonConfiguration cfg;
    cfg.label = b.label;
    cfg.role = b.role;
    cfg.enabled = env.enabled;
    cfg.pressed = item->isPressed();
    cfg.hovered = item->isHovered() && env.enabled;
    cfg.focused = item->isFocused();
    View styled;
    const ButtonStyle& style = env.buttonStyle;
    const std::optional<Color> roleColor =
        b.role == ButtonRole::Destructive ? std::optional<Color>(Color::hue(Hue::Red)) : std::nullopt;
    switch (style.kind) {
    case ButtonStyle::Kind::Custom:
        styled = style.body ? style.body(cfg, env) : cfg.label;
        break;
    case ButtonStyle::Kind::Plain:
        styled = cfg.label.opacity(cfg.pressed ? 0.6 : 1);
        if (roleColor) styled = styled.foreground(*roleColor);
        break;
    case ButtonStyle::Kind::Link:
        styled = cfg.label.foreground(roleColor ? *roleColor : Color::tint()).opacity(cfg.pressed ? 0.6 : 1);
        break;
    case ButtonStyle::Kind::Automatic: {
        const double fill = cfg.pressed ? 0.22 : cfg.hovered ? 0.16 : 0.1;
        View label = cfg.label.padding(EdgeInsets{3, 10, 3, 10}).frame(Frame{.minHeight = 22});
        if (roleColor) label = label.foreground(*roleColor);
        styled = label.background(roundedRectangle(6).fill(Color::primary().opacity(fill)))
                     .overlay(roundedRectangle(6).strokeBorder(Color::separator(), 1))
                     .opacity(cfg.enabled ? 1 : 0.45);
        // The ring is always there, clear without focus, so focus redraws the label in place.
        styled = styled.overlay(roundedRectangle(8).strokeBorder(cfg.focused ? Color::tint() : Color::clear(), 2).padding(-2));
        break;
    }
    }
    Resolver resolver(&store, drawTime());
    resolver.setExpandButtonLabels(false);
    Element e = resolver.resolve(styled, n.env, n.identity + QLatin1String("/l"));
    if (const auto c = resolver.fastestCadence(); c && (!labelCadence || *c == Cadence::Second)) labelCadence = c;
    if (n.children.empty()) n.children.emplace_back();
    const bool wasUpdating = updating;
    updating = true;
    n.children[0] = reconcile(std::move(n.children[0]), e, &n, n.item);
    updating = wasUpdating;

    // Bindings of focus around this button follow it.
    if (cfg.focused != n.lastFocused) {
        n.lastFocused = cfg.focused;
        for (RNode* a = n.parent; a && a->kind() == Kind::Modified; a = a->parent)
            if (const auto* f = std::get_if<mod::Focused>(a->modifier()); f && f->focused.set) {
                auto set = f->focused.set;
                const bool focused = cfg.focused;
                std::weak_ptr<bool> drawn = a->token;
                QTimer::singleShot(0, q, [set, focused, drawn] {
                    if (!drawn.expired()) set(focused);
                });
            }
    }
    if (!wasUpdating) {
        layout();
        // A button in a dialog, popover or menu is laid out again with its overlay, in place.
        const RNode* top = &n;
        while (top->parent) top = top->parent;
        for (auto& o : overlays)
            if (o.get() == top) {
                settle(*o);
                place(*o, QRectF(o->frame.topLeft(), measure(*o, {std::nullopt, std::nullopt})));
            }
        if (overlaysStale) showOverlays(nullptr);
        auto handlers = std::move(appeared);
        appeared.clear();
        for (auto& h : handlers) runHandler(h);
    }
}

RNode* ViewHost::Impl::findId(RNode& n, const QString& id) const {
    if (const Modifier* m = n.modifier())
        if (const auto* i = std::get_if<mod::Identity>(m); i && i->id == id) return &n;
    for (auto& c : n.children)
        if (RNode* f = findId(*c, id)) return f;
    for (auto& c : n.attachments)
        if (RNode* f = findId(*c, id)) return f;
    return nullptr;
}

// ---- layout ----------------------------------------------------------------------------------

bool ViewHost::Impl::settle(RNode& n) {
    bool dirty = n.layoutDirty;
    for (auto& c : n.children) dirty = settle(*c) || dirty;
    for (auto& a : n.attachments) dirty = settle(*a) || dirty;
    if (dirty) {
        n.cache.clear();
        n.layoutDirty = true;
    }
    return dirty;
}

QSizeF ViewHost::Impl::measure(RNode& n, Proposal p) {
    for (const auto& [prop, s] : n.cache)
        if (prop == p) return s;
    const QSizeF s = measureImpl(n, p);
    if (n.cache.size() >= 8) n.cache.erase(n.cache.begin());
    n.cache.emplace_back(p, s);
    return s;
}

QSizeF ViewHost::Impl::textMeasure(RNode& n, Proposal p) {
    QQuickItem* t = n.item;
    // Laying text out is the costly part of a redraw: the unwrapped size is found once per text,
    // and only a narrower offer lays it out again.
    if (!n.natural) {
        t->resetWidth();
        n.natural = QSizeF(std::ceil(t->implicitWidth()), std::ceil(t->implicitHeight()));
    }
    if (!p.w || !std::isfinite(*p.w) || *p.w >= n.natural->width()) return *n.natural;
    if (*p.w <= 0) return {0, n.natural->height()};
    if (t->width() != *p.w) t->setWidth(*p.w);
    return {*p.w, std::ceil(t->implicitHeight())};
}

QSizeF ViewHost::Impl::measureImpl(RNode& n, Proposal p) {
    switch (n.kind()) {
    case Kind::Stack: return stackLayout(n, p).total;
    case Kind::Grid: return gridLayout(n, p).total;
    case Kind::Spacer: {
        const double min = spacerMin(*n.node().as<Spacer>());
        auto along = [&](std::optional<double> v) { return v ? std::max(min, *v) : min; };
        if (n.parentIsStack(Stack::Kind::Horizontal)) return {along(p.w), 0};
        if (n.parentIsStack(Stack::Kind::Vertical)) return {0, along(p.h)};
        return {along(p.w), along(p.h)};
    }
    case Kind::Divider:
        if (n.parentIsStack(Stack::Kind::Horizontal)) return {kDividerThickness, p.h ? *p.h : 0};
        return {p.w ? *p.w : 0, kDividerThickness};
    case Kind::Text: return textMeasure(n, p);
    case Kind::Symbol: {
        if (n.text.text.isEmpty()) return {0, 0};
        const double side = n.text.font.pixelSize();
        return {side, side};
    }
    case Kind::Image: {
        const Image& img = *n.node().as<Image>();
        const QSizeF natural = n.imageSize.isValid() ? QSizeF(n.imageSize) : QSizeF(0, 0);
        if (!img.resizable || natural.isEmpty()) return natural;
        if (!p.w && !p.h) return natural;
        const double pw = p.w ? *p.w : kHuge, ph = p.h ? *p.h : kHuge;
        if (!std::isfinite(pw) || !std::isfinite(ph)) return {p.w ? *p.w : natural.width(), p.h ? *p.h : natural.height()};
        const double sx = pw / natural.width(), sy = ph / natural.height();
        const double scale = img.contentMode == ContentMode::Fit ? std::min(sx, sy) : std::max(sx, sy);
        if (img.contentMode == ContentMode::Fill) return {pw, ph};
        return {natural.width() * scale, natural.height() * scale};
    }
    case Kind::Shape: return {p.w ? *p.w : kDefaultShapeSide, p.h ? *p.h : kDefaultShapeSide};
    case Kind::Button: return n.children.empty() ? QSizeF() : measure(*n.children[0], p);
    case Kind::Scroll: {
        const Scroll& s = *n.node().as<Scroll>();
        if (n.children.empty()) return {};
        const QSizeF c = measure(*n.children[0], {s.horizontal ? std::nullopt : p.w, s.vertical ? std::nullopt : p.h});
        // A scroll view takes the room it is offered, and its content's size where offered none.
        auto side = [](std::optional<double> offered, double content) {
            return offered && std::isfinite(*offered) ? std::max(0.0, *offered) : offered ? *offered : content;
        };
        return {side(p.w, c.width()), side(p.h, c.height())};
    }
    case Kind::Modified: {
        if (n.children.empty()) return {};
        RNode& c = *n.children[0];
        const Modifier& m = *n.modifier();
        if (const auto* pad = std::get_if<mod::Padding>(&m)) {
            const QSizeF s = measure(c, inset(p, pad->insets));
            return {s.width() + pad->insets.leading + pad->insets.trailing, s.height() + pad->insets.top + pad->insets.bottom};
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
    default: return {0, 0};
    }
}

ViewHost::Impl::StackLayout ViewHost::Impl::stackLayout(RNode& n, Proposal p) {
    const Stack& s = *n.node().as<Stack>();
    StackLayout out;
    const std::size_t count = n.children.size();
    out.sizes.resize(count);
    if (count == 0) return out;
    if (s.kind == Stack::Kind::Overlay) {
        double w = 0, h = 0;
        for (std::size_t i = 0; i < count; ++i) {
            out.sizes[i] = measure(*n.children[i], p);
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
        for (std::size_t i = 0; i < count; ++i) out.sizes[i] = measure(*n.children[i], propose(main));
    } else {
        const double available = std::max(0.0, *main - spacing * double(count - 1));
        double idealTotal = 0;
        for (std::size_t i = 0; i < count; ++i) {
            out.sizes[i] = measure(*n.children[i], propose(std::nullopt));
            idealTotal += mainOf(out.sizes[i]);
        }
        struct Item {
            std::size_t index;
            double priority, min, flex;
        };
        auto byFlexibility = [](std::vector<Item>& items) {
            std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
                if (a.priority != b.priority) return a.priority > b.priority;
                return a.flex < b.flex;
            });
        };
        auto priorityOf = [](RNode& c) {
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
                const double hi = mainOf(measure(*n.children[i], propose(infinity)));
                if (hi > ideal + 0.5)
                    flexible.push_back({i, priorityOf(*n.children[i]), ideal, std::isfinite(hi) ? hi - ideal : kHuge});
                else
                    remaining -= ideal;
            }
            byFlexibility(flexible);
            std::size_t left = flexible.size();
            for (const Item& it : flexible) {
                const double share = std::max(it.min, remaining / double(left--));
                out.sizes[it.index] = measure(*n.children[it.index], propose(share));
                remaining -= mainOf(out.sizes[it.index]);
            }
        } else {
            // Too little room: least flexible children first, each offered an equal share of
            // what is left, higher layout priorities before lower ones.
            std::vector<Item> items;
            items.reserve(count);
            for (std::size_t i = 0; i < count; ++i) {
                RNode& c = *n.children[i];
                const double lo = mainOf(measure(c, propose(0.0)));
                const double hi = mainOf(measure(c, propose(infinity)));
                items.push_back({i, priorityOf(c), lo, std::isfinite(hi) ? hi - lo : kHuge});
            }
            byFlexibility(items);
            double remaining = available;
            std::size_t k = 0;
            while (k < items.size()) {
                std::size_t end = k;
                while (end < items.size() && items[end].priority == items[k].priority) ++end;
                double reserved = 0;
                for (std::size_t j = end; j < items.size(); ++j) reserved += items[j].min;
                std::size_t left = end - k;
                for (std::size_t j = k; j < end; ++j, --left) {
                    const double share = std::max(0.0, (remaining - reserved) / double(left));
                    out.sizes[items[j].index] = measure(*n.children[items[j].index], propose(share));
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
            const double b = baseline(*n.children[i], out.sizes[i]).value_or(out.sizes[i].height());
            above = std::max(above, b);
            below = std::max(below, out.sizes[i].height() - b);
        }
        crossMax = above + below;
    }
    out.total = horizontal ? QSizeF(total, crossMax) : QSizeF(crossMax, total);
    return out;
}

std::vector<QRectF> ViewHost::Impl::stackRects(RNode& n, const QSizeF& size) {
    const Stack& s = *n.node().as<Stack>();
    const StackLayout l = stackLayout(n, {size.width(), size.height()});
    std::vector<QRectF> rects(l.sizes.size());
    if (s.kind == Stack::Kind::Overlay) {
        for (std::size_t i = 0; i < rects.size(); ++i) rects[i] = aligned(l.sizes[i], size, s.alignment);
        return rects;
    }
    const bool horizontal = s.kind == Stack::Kind::Horizontal;
    const double spacing = s.spacing ? *s.spacing : kDefaultSpacing;
    const bool byBaseline = horizontal && (s.alignment.v == VAlign::FirstTextBaseline || s.alignment.v == VAlign::LastTextBaseline);
    std::vector<double> baselines;
    double maxBaseline = 0;
    if (byBaseline) {
        for (std::size_t i = 0; i < rects.size(); ++i) {
            baselines.push_back(baseline(*n.children[i], l.sizes[i]).value_or(l.sizes[i].height()));
            maxBaseline = std::max(maxBaseline, baselines.back());
        }
    }
    double at = 0;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const QSizeF& z = l.sizes[i];
        if (horizontal) {
            const double y = byBaseline ? maxBaseline - baselines[i] : alignOffset(s.alignment.v, size.height(), z.height());
            rects[i] = QRectF(at, y, z.width(), z.height());
            at += z.width() + spacing;
        } else {
            rects[i] = QRectF(alignOffset(s.alignment.h, size.width(), z.width()), at, z.width(), z.height());
            at += z.height() + spacing;
        }
    }
    return rects;
}

ViewHost::Impl::GridLayout ViewHost::Impl::gridLayout(RNode& n, Proposal p) {
    const Grid& g = *n.node().as<Grid>();
    GridLayout out;
    const double hs = g.horizontalSpacing ? *g.horizontalSpacing : kDefaultSpacing;
    const double vs = g.verticalSpacing ? *g.verticalSpacing : kDefaultSpacing;
    int columns = 0;
    std::size_t k = 0;
    for (std::size_t r = 0; r < n.gridRowSizes.size(); ++r) {
        int col = 0;
        for (int c = 0; c < n.gridRowSizes[r]; ++c, ++k) {
            const auto* span = outerModifier<mod::GridCellColumns>(*n.children[k]);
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
    for (std::size_t i = 0; i < n.children.size(); ++i) {
        RNode& c = *n.children[i];
        const QSizeF ideal = measure(c, {std::nullopt, std::nullopt});
        if (out.spans[i] == 1) out.columns[std::size_t(out.firstColumn[i])] = std::max(out.columns[std::size_t(out.firstColumn[i])], ideal.width());
        if (p.w && std::isfinite(*p.w) && !std::isfinite(measure(c, {infinity, std::nullopt}).width()))
            for (int s = 0; s < out.spans[i]; ++s) flexible[std::size_t(out.firstColumn[i] + s)] = true;
    }
    if (p.w && std::isfinite(*p.w) && columns > 0) {
        const double available = std::max(0.0, *p.w - hs * (columns - 1));
        double fixedSum = 0;
        int flexCount = 0;
        for (int c = 0; c < columns; ++c) {
            if (flexible[std::size_t(c)]) ++flexCount;
            else fixedSum += out.columns[std::size_t(c)];
        }
        if (flexCount > 0) {
            const double each = std::max(0.0, (available - fixedSum) / flexCount);
            for (int c = 0; c < columns; ++c)
                if (flexible[std::size_t(c)]) out.columns[std::size_t(c)] = each;
        } else if (fixedSum > available && fixedSum > 0) {
            for (double& w : out.columns) w *= available / fixedSum;
        }
    }
    out.rows.assign(n.gridRowSizes.size(), 0.0);
    for (std::size_t i = 0; i < n.children.size(); ++i) {
        double w = hs * (out.spans[i] - 1);
        for (int s = 0; s < out.spans[i] && out.firstColumn[i] + s < columns; ++s) w += out.columns[std::size_t(out.firstColumn[i] + s)];
        const QSizeF z = measure(*n.children[i], {w, std::nullopt});
        out.rows[std::size_t(out.rowOf[i])] = std::max(out.rows[std::size_t(out.rowOf[i])], z.height());
    }
    // A row whose cells all draw nothing takes no room and no spacing.
    const auto shownRows = std::count_if(n.gridRowSizes.begin(), n.gridRowSizes.end(), [](int cells) { return cells > 0; });
    double width = columns > 0 ? hs * (columns - 1) : 0, height = shownRows > 0 ? vs * double(shownRows - 1) : 0;
    for (double w : out.columns) width += w;
    for (double h : out.rows) height += h;
    out.total = {width, height};
    return out;
}

std::vector<QRectF> ViewHost::Impl::arrange(RNode& n, const QSizeF& size) {
    switch (n.kind()) {
    case Kind::Stack: return stackRects(n, size);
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
            if (n.gridRowSizes[r] > 0) at += l.rows[r] + vs;
        }
        std::vector<QRectF> rects(n.children.size());
        for (std::size_t i = 0; i < n.children.size(); ++i) {
            const std::size_t c0 = std::size_t(l.firstColumn[i]);
            double w = hs * (l.spans[i] - 1);
            for (int s = 0; s < l.spans[i] && c0 + std::size_t(s) < l.columns.size(); ++s) w += l.columns[c0 + std::size_t(s)];
            const std::size_t r = std::size_t(l.rowOf[i]);
            const QSizeF cell(w, l.rows[r]);
            Alignment a = g.alignment;
            if (g.rows[r].alignment) a.v = *g.rows[r].alignment;
            const QSizeF z = measure(*n.children[i], {cell.width(), cell.height()});
            rects[i] = aligned(z, cell, a).translated(c0 < colX.size() ? colX[c0] : 0, rowY[r]);
        }
        return rects;
    }
    case Kind::Button: return {QRectF(QPointF(), size)};
    case Kind::Scroll: {
        const Scroll& s = *n.node().as<Scroll>();
        if (n.children.empty()) return {};
        const QSizeF c = measure(*n.children[0], {s.horizontal ? std::nullopt : std::optional<double>(size.width()),
                                                  s.vertical ? std::nullopt : std::optional<double>(size.height())});
        return {QRectF(0, 0, s.horizontal ? c.width() : size.width(), s.vertical ? c.height() : size.height())};
    }
    case Kind::Modified: {
        if (n.children.empty()) return {};
        RNode& c = *n.children[0];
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
        if (const auto* bg = std::get_if<mod::Background>(&m)) a = bg->alignment;
        if (const auto* ov = std::get_if<mod::Overlay>(&m)) a = ov->alignment;
        for (auto& att : n.attachments) rects.push_back(aligned(measure(*att, {size.width(), size.height()}), size, a));
        return rects;
    }
    default: return {};
    }
}

std::optional<double> ViewHost::Impl::baseline(RNode& n, const QSizeF& size) {
    switch (n.kind()) {
    case Kind::Text: return QFontMetricsF(n.text.font).ascent();
    case Kind::Symbol: return size.height() * 0.8;
    case Kind::Stack:
    case Kind::Button:
    case Kind::Modified: {
        if (n.children.empty()) return std::nullopt;
        const std::vector<QRectF> rects = arrange(n, size);
        for (std::size_t i = 0; i < n.children.size() && i < rects.size(); ++i)
            if (auto b = baseline(*n.children[i], rects[i].size())) return rects[i].top() + *b;
        return std::nullopt;
    }
    default: return std::nullopt;
    }
}

void ViewHost::Impl::place(RNode& n, const QRectF& given) {
    const QRectF r(given.x(), given.y(), bounded(std::max(0.0, given.width())), bounded(std::max(0.0, given.height())));
    if (!n.layoutDirty && n.frame == r) return;
    n.frame = r;
    QQuickItem* item = n.item;
    QRectF geometry = r;
    if (n.kind() == Kind::Shape) {
        const Shape& s = *n.node().as<Shape>();
        const double side = std::min(r.width(), r.height());
        double radius = 0;
        switch (s.geometry.kind) {
        case ShapeKind::Rectangle: break;
        case ShapeKind::RoundedRectangle: radius = std::min(s.geometry.cornerRadius, side / 2); break;
        case ShapeKind::Capsule: radius = side / 2; break;
        case ShapeKind::Circle:
            geometry = QRectF(r.x() + (r.width() - side) / 2, r.y() + (r.height() - side) / 2, side, side);
            radius = side / 2;
            break;
        }
        const double grow = -s.geometry.inset + ((s.stroke && !s.stroke->inside) ? s.stroke->width / 2 : 0);
        geometry.adjust(-grow, -grow, grow, grow);
        if (grow != 0 && radius > 0) radius += grow;
        item->setProperty("radius", std::max(0.0, radius));
    }
    item->setPosition(geometry.topLeft());
    item->setSize(geometry.size());
    if (n.type == ItemType::Flick && !n.children.empty()) {
        const std::vector<QRectF> rects = arrange(n, r.size());
        item->setProperty("contentWidth", rects[0].width());
        item->setProperty("contentHeight", rects[0].height());
        place(*n.children[0], rects[0]);
        n.layoutDirty = false;
        return;
    }
    const std::vector<QRectF> rects = arrange(n, r.size());
    std::size_t k = 0;
    for (auto& c : n.children)
        if (k < rects.size()) place(*c, rects[k++]);
    for (auto& a : n.attachments)
        if (k < rects.size()) place(*a, rects[k++]);
    n.layoutDirty = false;
}

void ViewHost::Impl::layout() {
    if (!tree) return;
    settle(*tree);
    const double w = width ? *width : parent->width();
    const Proposal p{w, fillHeight ? std::optional<double>(parent->height()) : std::nullopt};
    QSizeF s = measure(*tree, p);
    if (fillHeight) s.setHeight(parent->height());
    s = QSizeF(bounded(s.width()), bounded(s.height()));
    place(*tree, QRectF(QPointF(), s));
    content->setSize(s);
    overlay->setSize(QSizeF(std::max(s.width(), parent->width()), std::max(s.height(), parent->height())));
    if (s != size) {
        size = s;
        Q_EMIT q->contentSizeChanged();
    }
}

// ---- overlays: dialogs, popovers, menus and tooltips -------------------------------------------

void ViewHost::Impl::collectOverlays(RNode& n, std::vector<OverlayEntry>& out, Resolver* resolver) {
    (void)resolver;
    if (const Modifier* m = n.modifier()) {
        if (const auto* d = std::get_if<mod::ConfirmationDialog>(m); d && d->isPresented.get && d->isPresented.get()) {
            auto set = d->isPresented.set;
            auto dismiss = [set] {
                if (set) set(false);
            };
            std::vector<View> choices;
            for (const DialogAction& a : d->actions) {
                auto action = a.action;
                choices.push_back(button(a.label, [dismiss, action] {
                    dismiss();
                    if (action) action();
                }, a.role));
            }
            choices.push_back(button(QStringLiteral("Cancel"), dismiss, ButtonRole::Cancel));
            View body = vstack(HAlign::Center, 12, {
                text(d->title).font(Font::system(13, Weight::semibold)).multilineTextAlignment(TextAlignment::Center),
                hstack(VAlign::Center, 8, std::move(choices)),
            }).padding(16).frame(Frame{.minWidth = 240, .maxWidth = 360});
            OverlayEntry e;
            e.key = n.identity + QLatin1String("/dialog");
            e.content = panel(body, 12).buttonStyle(ButtonStyle{});
            e.env = n.env;
            e.place = OverlayEntry::Place::Center;
            e.modal = true;
            out.push_back(std::move(e));
        } else if (const auto* p = std::get_if<mod::Popover>(m); p && p->isPresented.get && p->isPresented.get()) {
            auto set = p->isPresented.set;
            OverlayEntry e;
            e.key = n.identity + QLatin1String("/pop");
            e.content = panel(p->content, 10);
            e.env = n.env;
            // The arrow's edge of the view: the popover stands beyond that edge.
            switch (p->arrowEdge) {
            case Edge::Bottom: e.place = OverlayEntry::Place::Below; break;
            case Edge::Top: e.place = OverlayEntry::Place::Above; break;
            case Edge::Leading: e.place = OverlayEntry::Place::Before; break;
            case Edge::Trailing: e.place = OverlayEntry::Place::After; break;
            }
            e.anchor = QRectF(n.item->mapToItem(overlay, QPointF()), n.item->size());
            e.dismiss = [set] {
                if (set) set(false);
            };
            out.push_back(std::move(e));
        }
    }
    for (auto& c : n.children) collectOverlays(*c, out, resolver);
    for (auto& a : n.attachments) collectOverlays(*a, out, resolver);
}

void ViewHost::Impl::openMenu(RNode& n, QPointF scenePos) {
    const auto& items = std::get<mod::ContextMenu>(*n.modifier()).items;
    if (items.empty()) return;
    menu = Menu{n.identity, overlay->mapFromScene(scenePos), items, n.env};
    showOverlays(nullptr);
}

void ViewHost::Impl::showTooltip(RNode& n, bool on) {
    if (on) {
        const QString& help = std::get<mod::Help>(*n.modifier()).text;
        if (help.isEmpty()) return;
        pendingTip = Tip{help, QRectF(n.item->mapToItem(overlay, QPointF()), n.item->size()), n.env, n.identity};
        tooltipTimer.start();
        return;
    }
    tooltipTimer.stop();
    pendingTip.reset();
    if (tip) {
        tip.reset();
        showOverlays(nullptr);
    }
}

void ViewHost::Impl::showOverlays(Resolver* given) {
    overlaysStale = false;
    std::optional<Resolver> own;
    if (!given) own.emplace(&store, drawTime());
    Resolver& resolver = given ? *given : *own;
    resolver.setExpandButtonLabels(false);

    std::vector<OverlayEntry> extra;  // the menu and the tooltip
    if (menu) {
        std::vector<View> rows;
        for (const MenuItem& item : menu->items) {
            auto action = item.action;
            std::weak_ptr<bool> guard = alive;
            std::vector<View> label;
            if (!item.symbol.isEmpty()) label.push_back(symbol(item.symbol));
            label.push_back(text(item.label));
            rows.push_back(button(hstack(VAlign::Center, 6, std::move(label))
                                      .padding(EdgeInsets{4, 10, 4, 10})
                                      .frame(Frame{.maxWidth = infinity, .alignment = Alignment::leading}),
                                  [this, guard, action] {
                                      QTimer::singleShot(0, q, [this, guard] {
                                          if (guard.expired()) return;
                                          menu.reset();
                                          showOverlays(nullptr);
                                      });
                                      if (action) action();
                                  },
                                  item.role)
                               .disabled(item.disabled));
        }
        OverlayEntry e;
        e.key = QStringLiteral("menu");
        e.content = panel(vstack(HAlign::Leading, 0, std::move(rows)).padding(4).fixedSize(true, true), 6)
                        .buttonStyle(ButtonStyle::plain());
        e.env = menu->env;
        e.place = OverlayEntry::Place::At;
        e.anchor = QRectF(menu->pos, QSizeF());
        e.dismiss = [this] { menu.reset(); };
        extra.push_back(std::move(e));
    }
    if (tip) {
        OverlayEntry e;
        e.key = QStringLiteral("tip");
        e.content = panel(text(tip->text).font(Font::system(11)).padding(EdgeInsets{3, 6, 3, 6}), 4).allowsHitTesting(false);
        e.env = tip->env;
        e.place = OverlayEntry::Place::Below;
        e.anchor = tip->anchor;
        extra.push_back(std::move(e));
    }

    // Popovers move with their views.
    auto anchorOf = [this](const QString& key) -> std::optional<QRectF> {
        const QString owner = key.chopped(4);
        std::function<RNode*(RNode&)> find = [&](RNode& n) -> RNode* {
            if (n.identity == owner && n.kind() == Kind::Modified && std::holds_alternative<mod::Popover>(*n.modifier()))
                return &n;
            for (auto& c : n.children)
                if (RNode* f = find(*c)) return f;
            for (auto& c : n.attachments)
                if (RNode* f = find(*c)) return f;
            return nullptr;
        };
        RNode* a = tree ? find(*tree) : nullptr;
        for (std::size_t i = 0; !a && i < overlays.size(); ++i) a = find(*overlays[i]);
        if (!a) return std::nullopt;
        return QRectF(a->item->mapToItem(overlay, QPointF()), a->item->size());
    };

    // Dialogs and popovers opened from inside a popover are found once it is drawn, so this
    // settles in a few rounds.
    static constexpr int kMaxNesting = 4;
    std::vector<OverlayEntry> nested;
    std::vector<OverlayEntry> entries;
    for (int round = 0; round < kMaxNesting; ++round) {
        entries = overlayEntries;
        entries.insert(entries.end(), nested.begin(), nested.end());
        entries.insert(entries.end(), extra.begin(), extra.end());
        for (OverlayEntry& e : entries)
            if (e.key.endsWith(QLatin1String("/pop")))
                if (auto a = anchorOf(e.key)) e.anchor = *a;

        std::vector<Element> elements;
        elements.reserve(entries.size());
        for (const OverlayEntry& e : entries) elements.push_back(resolver.resolve(e.content, e.env, e.key));
        const bool wasUpdating = updating;
        updating = true;
        reconcileList(overlays, elements, nullptr, overlay, 0);
        updating = wasUpdating;

        const QSizeF area = overlay->size();
        for (std::size_t i = 0; i < overlays.size(); ++i) {
            RNode& n = *overlays[i];
            const OverlayEntry& e = entries[i];
            settle(n);
            const QSizeF s = measure(n, {std::nullopt, std::nullopt});
            QPointF at;
            switch (e.place) {
            case OverlayEntry::Place::Center: at = QPointF((area.width() - s.width()) / 2, (area.height() - s.height()) / 2); break;
            case OverlayEntry::Place::Below: at = QPointF(e.anchor.left(), e.anchor.bottom() + 4); break;
            case OverlayEntry::Place::Above: at = QPointF(e.anchor.left(), e.anchor.top() - 4 - s.height()); break;
            case OverlayEntry::Place::Before: at = QPointF(e.anchor.left() - 4 - s.width(), e.anchor.top()); break;
            case OverlayEntry::Place::After: at = QPointF(e.anchor.right() + 4, e.anchor.top()); break;
            case OverlayEntry::Place::At: at = e.anchor.topLeft(); break;
            }
            at.setX(std::clamp(at.x(), 0.0, std::max(0.0, area.width() - s.width())));
            at.setY(std::clamp(at.y(), 0.0, std::max(0.0, area.height() - s.height())));
            n.item->setZ(double(i) + 1);
            place(n, QRectF(at, s));
        }

        std::vector<OverlayEntry> found;
        for (auto& o : overlays) collectOverlays(*o, found, &resolver);
        auto keys = [](const std::vector<OverlayEntry>& list) {
            QStringList k;
            for (const OverlayEntry& e : list) k << e.key;
            return k;
        };
        const bool settled = keys(found) == keys(nested);
        nested = std::move(found);
        if (settled) break;
    }

    bool needsBackdrop = false;
    std::vector<std::function<void()>> dismissers;
    for (const OverlayEntry& e : entries) {
        if (e.modal || e.dismiss) needsBackdrop = true;
        if (e.dismiss) dismissers.push_back(e.dismiss);
    }
    backdrop->setSize(overlay->size());
    backdrop->setZ(0);
    backdrop->setVisible(needsBackdrop);
    std::weak_ptr<bool> guard = alive;
    backdrop->setHandlers({}, {}, needsBackdrop ? std::function<void()>([this, guard, dismissers] {
        for (const auto& d : dismissers) d();
        if (!guard.expired()) showOverlays(nullptr);
    }) : std::function<void()>());
    // A menu or tip whose view went while the overlays were redrawn: once more without it.
    if (overlaysStale) showOverlays(given);
}

// ---- ViewHost --------------------------------------------------------------------------------

ViewHost::ViewHost(QQuickItem* parent) : QObject(parent), d(std::make_unique<Impl>(this, parent)) {}

ViewHost::~ViewHost() = default;

void ViewHost::setView(View root) {
    d->root = std::move(root);
    d->secondsFrom.reset();  // a new tree starts its seconds afresh
    d->update();
}

void ViewHost::setEnvironment(Environment env) {
    d->env = std::move(env);
    d->update();
}

void ViewHost::setWidth(std::optional<double> width) {
    d->width = width;
    d->layout();
}

void ViewHost::setFillHeight(bool fill) {
    d->fillHeight = fill;
    d->layout();
}

void ViewHost::setClock(std::function<QDateTime()> clock) { d->clock = std::move(clock); }

void ViewHost::flush() {
    if (d->pending) d->update();
}

QSizeF ViewHost::contentSize() const { return d->size; }
QQuickItem* ViewHost::rootItem() const { return d->content; }
QQuickItem* ViewHost::overlayItem() const { return d->overlay; }

QQuickItem* ViewHost::itemFor(const QString& id) const {
    if (!d->tree) return nullptr;
    RNode* n = d->findId(*d->tree, id);
    if (!n)
        for (auto& o : d->overlays)
            if ((n = d->findId(*o, id))) break;
    while (n && n->kind() == Kind::Modified && !n->children.empty()) n = n->children.front().get();
    return n ? n->item : nullptr;
}

const Element& ViewHost::element() const { return d->element; }
StateStore& ViewHost::store() { return d->store; }
std::optional<Cadence> ViewHost::cadence() const { return d->cadence; }
int ViewHost::itemsCreated() const { return d->created; }

}  // namespace ui
} // namespace merrowby
