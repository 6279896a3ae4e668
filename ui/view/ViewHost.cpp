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
#include "ui/view/Layout_p.h"
#include "ui/view/RenderTree_p.h"
#include "core/view/Symbols.h"

namespace merrowby {

namespace ui {

using namespace view;

namespace {

constexpr double kSymbolScale = 1.25;      // symbol glyph size relative to the text size
constexpr int kTooltipDelayMs = 600;

QColor toQColor(const Rgba& c) { return QColor::fromRgbF(float(c.r), float(c.g), float(c.b), float(c.a)); }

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

// The panel behind dialogs, popovers, menus and tooltips.
View panel(const View& content, double radius) {
    const Color fill = Color::adaptive({1, 1, 1, 1}, {0.17, 0.17, 0.18, 1});
    return content.background(roundedRectangle(radius).fill(fill))
        .overlay(roundedRectangle(radius).strokeBorder(Color::separator(), 1));
}

}  // namespace

// ---- the host's implementation -----------------------------------------------------------------

class ViewHost::Impl final : public LayoutItems {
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

    // LayoutItems: texts are measured by their items, and placed frames go to the items.
    QSizeF measureText(LayoutNode& text, Proposal p) override;
    double textAscent(LayoutNode& text) override;
    void placed(LayoutNode& n, const QRectF& frame) override;
    void scrollContentSized(LayoutNode& scroll, const QSizeF& size) override;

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
    Layout geometry{*this};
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
    // A symbol is the square of its glyph; a name without a glyph takes no room.
    const double side = n.text.font.pixelSize();
    n.intrinsic = n.text.text.isEmpty() ? QSizeF(0, 0) : QSizeF(side, side);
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
            // An image that can't be read takes no room.
            n.intrinsic = natural.isValid() ? QSizeF(natural) : QSizeF(0, 0);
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
                geometry.settle(*o);
                geometry.place(*o, QRectF(o->frame.topLeft(), geometry.measure(*o, {std::nullopt, std::nullopt})));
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

// ---- what layout asks of the items ---------------------------------------------------------------

QSizeF ViewHost::Impl::measureText(LayoutNode& text, Proposal p) {
    RNode& n = static_cast<RNode&>(text);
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

double ViewHost::Impl::textAscent(LayoutNode& text) { return QFontMetricsF(static_cast<RNode&>(text).text.font).ascent(); }

void ViewHost::Impl::placed(LayoutNode& node, const QRectF& frame) {
    RNode& n = static_cast<RNode&>(node);
    QRectF geometry = frame;
    if (const Shape* s = n.node().as<Shape>()) {
        const ShapeFrame drawn = shapeFrame(*s, frame);
        n.item->setProperty("radius", drawn.radius);
        geometry = drawn.rect;
    }
    n.item->setPosition(geometry.topLeft());
    n.item->setSize(geometry.size());
}

void ViewHost::Impl::scrollContentSized(LayoutNode& scroll, const QSizeF& size) {
    QQuickItem* item = static_cast<RNode&>(scroll).item;
    item->setProperty("contentWidth", size.width());
    item->setProperty("contentHeight", size.height());
}

void ViewHost::Impl::layout() {
    if (!tree) return;
    geometry.settle(*tree);
    const double w = width ? *width : parent->width();
    const Proposal p{w, fillHeight ? std::optional<double>(parent->height()) : std::nullopt};
    QSizeF s = geometry.measure(*tree, p);
    if (fillHeight) s.setHeight(parent->height());
    s = QSizeF(bounded(s.width()), bounded(s.height()));
    geometry.place(*tree, QRectF(QPointF(), s));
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
            geometry.settle(n);
            const QSizeF s = geometry.measure(n, {std::nullopt, std::nullopt});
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
            geometry.place(n, QRectF(at, s));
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
