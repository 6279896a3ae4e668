#include "ui/view/ViewHost.h"

#include <algorithm>

#include <QPointer>
#include <QQuickItem>
#include <QTimer>

#include "ui/view/Fonts.h"
#include "ui/view/Items_p.h"
#include "ui/view/Layout_p.h"
#include "ui/view/Reconciler_p.h"
#include "ui/view/RenderTree_p.h"

namespace merrowby {

namespace ui {

using namespace view;

namespace {

constexpr int kTooltipDelayMs = 600;

// The panel behind dialogs, popovers, menus and tooltips.
View panel(const View& content, double radius) {
    const Color fill = Color::adaptive({1, 1, 1, 1}, {0.17, 0.17, 0.18, 1});
    return content.background(roundedRectangle(radius).fill(fill))
        .overlay(roundedRectangle(radius).strokeBorder(Color::separator(), 1));
}

RNode* findId(RNode& n, const QString& id) {
    if (const Modifier* m = n.modifier())
        if (const auto* i = std::get_if<mod::Identity>(m); i && i->id == id) return &n;
    for (auto& c : n.children)
        if (RNode* f = findId(*c, id)) return f;
    for (auto& c : n.attachments)
        if (RNode* f = findId(*c, id)) return f;
    return nullptr;
}

}  // namespace

// ---- the host's implementation -----------------------------------------------------------------

class ViewHost::Impl final : public Reconciler::Host {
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

    // Reconciler::Host
    Resolver resolver() override;
    void restyled(RNode& button) override;
    void helpHovered(RNode& n, bool on) override { showTooltip(n, on); }
    void menuRequested(RNode& n, QPointF scenePos) override { openMenu(n, scenePos); }
    void viewGone(RNode& n) override;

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

    ViewHost* q;
    QQuickItem* parent;
    QPointer<QQuickItem> content;
    QPointer<QQuickItem> overlay;
    PointerItem* backdrop;
    Reconciler reconciler;
    Layout geometry;
    View rootView;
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
    QSizeF size;
    bool pending = false;
    QTimer clockTimer;
    QTimer tooltipTimer;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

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

ViewHost::Impl::Impl(ViewHost* host, QQuickItem* p) : q(host), parent(p), reconciler(*this, p, host), geometry(reconciler) {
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
    if (tree) reconciler.destroy(std::move(tree));
    for (auto& o : overlays) reconciler.destroy(std::move(o));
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

Resolver ViewHost::Impl::resolver() {
    Resolver r(&store, drawTime());
    r.setExpandButtonLabels(false);
    return r;
}

void ViewHost::Impl::update() {
    if (reconciler.updating) {
        pending = true;
        return;
    }
    reconciler.updating = true;
    pending = false;
    reconciler.labelCadence.reset();
    const QDateTime clockNow = now();
    if (secondsFrom && secondsFrom->msecsTo(clockNow) < 0) secondsFrom.reset();  // the clock went back
    const QDateTime at = drawTime(clockNow);
    Resolver resolver(&store, at);
    resolver.setExpandButtonLabels(false);
    store.beginPass();
    element = resolver.resolve(rootView, env);
    tree = reconciler.reconcile(std::move(tree), element, nullptr, content);
    layout();
    // Dialogs and popovers are resolved in the same pass, so their own state is kept too.
    overlayEntries.clear();
    collectOverlays(*tree, overlayEntries, &resolver);
    showOverlays(&resolver);
    store.endPass();
    cadence = resolver.fastestCadence();
    const std::optional<Cadence> labelCadence = reconciler.labelCadence;
    if (labelCadence && (!cadence || *labelCadence == Cadence::Second)) cadence = labelCadence;
    if (cadence != Cadence::Second) secondsFrom.reset();
    else if (!secondsFrom) secondsFrom = at;
    armClock();
    reconciler.updating = false;
    reconciler.runAppeared();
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

// A button redrew its label for a press, hover or focus: the tree is laid out again, and an
// overlay it stands in with it.
void ViewHost::Impl::restyled(RNode& button) {
    layout();
    const RNode* top = &button;
    while (top->parent) top = top->parent;
    for (auto& o : overlays)
        if (o.get() == top) {
            geometry.settle(*o);
            geometry.place(*o, QRectF(o->frame.topLeft(), geometry.measure(*o, {std::nullopt, std::nullopt})));
        }
    if (overlaysStale) showOverlays(nullptr);
}

// A view with a context menu or help is going: its menu or tip closes, since their entries hold
// its handlers.
void ViewHost::Impl::viewGone(RNode& n) {
    const Modifier& m = *n.modifier();
    if (std::holds_alternative<mod::ContextMenu>(m) && menu && menu->identity == n.identity) {
        menu.reset();
        overlaysStale = true;
    }
    if (std::holds_alternative<mod::Help>(m)) {
        if (pendingTip && pendingTip->owner == n.identity) {
            tooltipTimer.stop();
            pendingTip.reset();
        }
        if (tip && tip->owner == n.identity) {
            tip.reset();
            overlaysStale = true;
        }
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
    if (!given) own.emplace(resolver());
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
        const bool wasUpdating = reconciler.updating;
        reconciler.updating = true;
        reconciler.reconcileList(overlays, elements, nullptr, overlay, 0);
        reconciler.updating = wasUpdating;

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
    d->rootView = std::move(root);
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
    RNode* n = findId(*d->tree, id);
    if (!n)
        for (auto& o : d->overlays)
            if ((n = findId(*o, id))) break;
    while (n && n->kind() == Kind::Modified && !n->children.empty()) n = n->children.front().get();
    return n ? n->item : nullptr;
}

const Element& ViewHost::element() const { return d->element; }
StateStore& ViewHost::store() { return d->store; }
std::optional<Cadence> ViewHost::cadence() const { return d->cadence; }
int ViewHost::itemsCreated() const { return d->reconciler.created; }

}  // namespace ui
} // namespace merrowby
