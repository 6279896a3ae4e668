#include "ui/view/Overlays_p.h"

#include <algorithm>

#include <QQuickItem>
#include <QStringList>

#include "ui/view/Items_p.h"

namespace merrowby {

namespace ui {

using namespace view;

namespace {

constexpr int kTooltipDelayMs = 600;

// The panel behind dialogs, popovers, menus and tooltips.
View panel(const View& content, double radius)
{
    const Color fill = Color::adaptive({1, 1, 1, 1}, {0.17, 0.17, 0.18, 1});
    return content.background(roundedRectangle(radius).fill(fill))
        .overlay(roundedRectangle(radius).strokeBorder(Color::separator(), 1));
}

} // namespace

Overlays::Overlays(QQuickItem* parent, QObject* context, Reconciler& reconciler, Layout& layout, Host& host)
    : context_(context),
      reconciler_(reconciler),
      layout_(layout),
      host_(host)
{
    layer_ = new QQuickItem(parent);
    layer_->setParent(parent);
    layer_->setZ(1000);
    backdrop_ = new PointerItem(layer_);
    backdrop_->setParent(layer_);
    backdrop_->setVisible(false);
    tooltipTimer_.setSingleShot(true);
    tooltipTimer_.setInterval(kTooltipDelayMs);
    QObject::connect(&tooltipTimer_, &QTimer::timeout, context_, [this] {
        tip_ = pendingTip_;
        show(nullptr);
    });
}

Overlays::~Overlays()
{
    clear();
    delete layer_.data();
}

void Overlays::clear()
{
    for (auto& o : roots_)
        reconciler_.destroy(std::move(o));
    roots_.clear();
}

void Overlays::update(RNode& tree, Resolver& resolver)
{
    entries_.clear();
    collect(tree, entries_);
    show(&resolver);
}

void Overlays::collect(RNode& n, std::vector<Entry>& out)
{
    if (const Modifier* m = n.modifier()) {
        if (const auto* d = std::get_if<mod::ConfirmationDialog>(m); d && d->isPresented.get && d->isPresented.get()) {
            auto set = d->isPresented.set;
            auto dismiss = [set] {
                if (set)
                    set(false);
            };
            std::vector<View> choices;
            for (const DialogAction& a : d->actions) {
                auto action = a.action;
                choices.push_back(button(
                    a.label,
                    [dismiss, action] {
                        dismiss();
                        if (action)
                            action();
                    },
                    a.role));
            }
            choices.push_back(button(QStringLiteral("Cancel"), dismiss, ButtonRole::Cancel));
            View body = vstack(HAlign::Center, 12,
                               {
                                   text(d->title)
                                       .font(Font::system(13, Weight::semibold))
                                       .multilineTextAlignment(TextAlignment::Center),
                                   hstack(VAlign::Center, 8, std::move(choices)),
                               })
                            .padding(16)
                            .frame(Frame{.minWidth = 240, .maxWidth = 360});
            Entry e;
            e.key = n.identity + QLatin1String("/dialog");
            e.content = panel(body, 12).buttonStyle(ButtonStyle{});
            e.env = n.env;
            e.place = Entry::Place::Center;
            e.modal = true;
            out.push_back(std::move(e));
        } else if (const auto* p = std::get_if<mod::Popover>(m); p && p->isPresented.get && p->isPresented.get()) {
            auto set = p->isPresented.set;
            Entry e;
            e.key = n.identity + QLatin1String("/pop");
            e.content = panel(p->content, 10);
            e.env = n.env;
            // The arrow's edge of the view: the popover stands beyond that edge.
            switch (p->arrowEdge) {
            case Edge::Bottom:
                e.place = Entry::Place::Below;
                break;
            case Edge::Top:
                e.place = Entry::Place::Above;
                break;
            case Edge::Leading:
                e.place = Entry::Place::Before;
                break;
            case Edge::Trailing:
                e.place = Entry::Place::After;
                break;
            }
            e.anchor = QRectF(n.item->mapToItem(layer_, QPointF()), n.item->size());
            e.dismiss = [set] {
                if (set)
                    set(false);
            };
            out.push_back(std::move(e));
        }
    }
    for (auto& c : n.children)
        collect(*c, out);
    for (auto& a : n.attachments)
        collect(*a, out);
}

void Overlays::openMenu(RNode& n, QPointF scenePos)
{
    const auto& items = std::get<mod::ContextMenu>(*n.modifier()).items;
    if (items.empty())
        return;
    menu_ = Menu{n.identity, layer_->mapFromScene(scenePos), items, n.env};
    show(nullptr);
}

void Overlays::showTooltip(RNode& n, bool on)
{
    if (on) {
        const QString& help = std::get<mod::Help>(*n.modifier()).text;
        if (help.isEmpty())
            return;
        pendingTip_ = Tip{help, QRectF(n.item->mapToItem(layer_, QPointF()), n.item->size()), n.env, n.identity};
        tooltipTimer_.start();
        return;
    }
    tooltipTimer_.stop();
    pendingTip_.reset();
    if (tip_) {
        tip_.reset();
        show(nullptr);
    }
}

void Overlays::viewGone(const RNode& n)
{
    const Modifier& m = *n.modifier();
    if (std::holds_alternative<mod::ContextMenu>(m) && menu_ && menu_->identity == n.identity) {
        menu_.reset();
        stale_ = true;
    }
    if (std::holds_alternative<mod::Help>(m)) {
        if (pendingTip_ && pendingTip_->owner == n.identity) {
            tooltipTimer_.stop();
            pendingTip_.reset();
        }
        if (tip_ && tip_->owner == n.identity) {
            tip_.reset();
            stale_ = true;
        }
    }
}

void Overlays::restyled(const RNode& button)
{
    const RNode* top = &button;
    while (top->parent)
        top = top->parent;
    for (auto& o : roots_)
        if (o.get() == top) {
            layout_.settle(*o);
            layout_.place(*o, QRectF(o->frame.topLeft(), layout_.measure(*o, {std::nullopt, std::nullopt})));
        }
    if (stale_)
        show(nullptr);
}

void Overlays::show(Resolver* given)
{
    stale_ = false;
    std::optional<Resolver> own;
    if (!given)
        own.emplace(host_.resolver());
    Resolver& resolver = given ? *given : *own;
    resolver.setExpandButtonLabels(false);

    std::vector<Entry> extra; // the menu and the tooltip
    if (menu_) {
        std::vector<View> rows;
        for (const MenuItem& item : menu_->items) {
            auto action = item.action;
            std::weak_ptr<bool> guard = alive_;
            std::vector<View> label;
            if (!item.symbol.isEmpty())
                label.push_back(symbol(item.symbol));
            label.push_back(text(item.label));
            rows.push_back(button(
                               hstack(VAlign::Center, 6, std::move(label))
                                   .padding(EdgeInsets{4, 10, 4, 10})
                                   .frame(Frame{.maxWidth = infinity, .alignment = Alignment::leading}),
                               [this, guard, action] {
                                   QTimer::singleShot(0, context_, [this, guard] {
                                       if (guard.expired())
                                           return;
                                       menu_.reset();
                                       show(nullptr);
                                   });
                                   if (action)
                                       action();
                               },
                               item.role)
                               .disabled(item.disabled));
        }
        Entry e;
        e.key = QStringLiteral("menu");
        e.content = panel(vstack(HAlign::Leading, 0, std::move(rows)).padding(4).fixedSize(true, true), 6)
                        .buttonStyle(ButtonStyle::plain());
        e.env = menu_->env;
        e.place = Entry::Place::At;
        e.anchor = QRectF(menu_->pos, QSizeF());
        e.dismiss = [this] { menu_.reset(); };
        extra.push_back(std::move(e));
    }
    if (tip_) {
        Entry e;
        e.key = QStringLiteral("tip");
        e.content =
            panel(text(tip_->text).font(Font::system(11)).padding(EdgeInsets{3, 6, 3, 6}), 4).allowsHitTesting(false);
        e.env = tip_->env;
        e.place = Entry::Place::Below;
        e.anchor = tip_->anchor;
        extra.push_back(std::move(e));
    }

    // Popovers move with their views.
    auto anchorOf = [this](const QString& key) -> std::optional<QRectF> {
        const QString owner = key.chopped(4);
        std::function<RNode*(RNode&)> find = [&](RNode& n) -> RNode* {
            if (n.identity == owner && n.kind() == Kind::Modified
                && std::holds_alternative<mod::Popover>(*n.modifier()))
                return &n;
            for (auto& c : n.children)
                if (RNode* f = find(*c))
                    return f;
            for (auto& c : n.attachments)
                if (RNode* f = find(*c))
                    return f;
            return nullptr;
        };
        RNode* root = host_.root();
        RNode* a = root ? find(*root) : nullptr;
        for (std::size_t i = 0; !a && i < roots_.size(); ++i)
            a = find(*roots_[i]);
        if (!a)
            return std::nullopt;
        return QRectF(a->item->mapToItem(layer_, QPointF()), a->item->size());
    };

    // Dialogs and popovers opened from inside a popover are found once it is drawn, so this
    // settles in a few rounds.
    static constexpr int kMaxNesting = 4;
    std::vector<Entry> nested;
    std::vector<Entry> entries;
    for (int round = 0; round < kMaxNesting; ++round) {
        entries = entries_;
        entries.insert(entries.end(), nested.begin(), nested.end());
        entries.insert(entries.end(), extra.begin(), extra.end());
        for (Entry& e : entries)
            if (e.key.endsWith(QLatin1String("/pop")))
                if (auto a = anchorOf(e.key))
                    e.anchor = *a;

        Elements elements;
        elements.reserve(entries.size());
        for (const Entry& e : entries)
            elements.push_back(resolver.resolve(e.content, e.env, e.key));
        const bool wasUpdating = reconciler_.updating;
        reconciler_.updating = true;
        reconciler_.reconcileList(roots_, elements, nullptr, layer_, 0);
        reconciler_.updating = wasUpdating;

        const QSizeF area = layer_->size();
        for (std::size_t i = 0; i < roots_.size(); ++i) {
            RNode& n = *roots_[i];
            const Entry& e = entries[i];
            layout_.settle(n);
            QSizeF s = layout_.measure(n, {std::nullopt, std::nullopt});
            // An overlay wider than its window is laid out again at the window's width, so it
            // wraps or cuts its texts instead of running past the window's edge.
            if (s.width() > area.width() && area.width() > 0)
                s = layout_.measure(n, {area.width(), std::nullopt}).boundedTo(QSizeF(area.width(), qInf()));
            QPointF at;
            switch (e.place) {
            case Entry::Place::Center:
                at = QPointF((area.width() - s.width()) / 2, (area.height() - s.height()) / 2);
                break;
            case Entry::Place::Below:
                at = QPointF(e.anchor.left(), e.anchor.bottom() + 4);
                break;
            case Entry::Place::Above:
                at = QPointF(e.anchor.left(), e.anchor.top() - 4 - s.height());
                break;
            case Entry::Place::Before:
                at = QPointF(e.anchor.left() - 4 - s.width(), e.anchor.top());
                break;
            case Entry::Place::After:
                at = QPointF(e.anchor.right() + 4, e.anchor.top());
                break;
            case Entry::Place::At:
                at = e.anchor.topLeft();
                break;
            }
            at.setX(std::clamp(at.x(), 0.0, std::max(0.0, area.width() - s.width())));
            at.setY(std::clamp(at.y(), 0.0, std::max(0.0, area.height() - s.height())));
            n.z = double(i) + 1;
            n.item->setZ(n.z);
            layout_.place(n, QRectF(at, s));
        }

        std::vector<Entry> found;
        for (auto& o : roots_)
            collect(*o, found);
        auto keys = [](const std::vector<Entry>& list) {
            QStringList k;
            for (const Entry& e : list)
                k << e.key;
            return k;
        };
        const bool settled = keys(found) == keys(nested);
        nested = std::move(found);
        if (settled)
            break;
    }

    bool needsBackdrop = false;
    std::vector<std::function<void()>> dismissers;
    for (const Entry& e : entries) {
        if (e.modal || e.dismiss)
            needsBackdrop = true;
        if (e.dismiss)
            dismissers.push_back(e.dismiss);
    }
    backdrop_->setSize(layer_->size());
    backdrop_->setZ(0);
    backdrop_->setVisible(needsBackdrop);
    std::weak_ptr<bool> guard = alive_;
    backdrop_->setHandlers({}, {},
                           needsBackdrop ? std::function<void()>([this, guard, dismissers] {
                               for (const auto& d : dismissers)
                                   d();
                               if (!guard.expired())
                                   show(nullptr);
                           })
                                         : std::function<void()>());
    // A menu or tip whose view went while the overlays were redrawn: once more without it.
    if (stale_)
        show(given);
}

} // namespace ui
} // namespace merrowby
