#include "ui/view/Overlays_p.h"

#include <algorithm>

#include <QQuickItem>
#include <QStringList>

#include "ui/view/Items_p.h"

namespace merrowby {

namespace ui {

using namespace view;

namespace {

constexpr int tooltipDelayMs = 600;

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
    tooltipTimer_.setInterval(tooltipDelayMs);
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
    for (auto& root : roots_)
        reconciler_.destroy(std::move(root));
    roots_.clear();
}

void Overlays::update(RNode& tree, Resolver& resolver)
{
    entries_.clear();
    collect(tree, entries_);
    show(&resolver);
}

void Overlays::collect(RNode& node, std::vector<Entry>& out)
{
    if (const Modifier* modifier = node.modifier()) {
        // A tip follows its view's help as it changes: a button's new label brings a new tip.
        if (const auto* help = std::get_if<mod::Help>(modifier)) {
            for (std::optional<Tip>* tip : {&tip_, &pendingTip_})
                if (*tip && (*tip)->owner == node.identity) {
                    if (help->text.isEmpty())
                        tip->reset();
                    else
                        (*tip)->text = help->text;
                }
        }
        if (const auto* dialog = std::get_if<mod::ConfirmationDialog>(modifier);
            dialog && dialog->isPresented.get && dialog->isPresented.get()) {
            auto set = dialog->isPresented.set;
            auto dismiss = [set] {
                if (set)
                    set(false);
            };
            std::vector<View> choices;
            for (const DialogAction& choice : dialog->actions) {
                auto action = choice.action;
                choices.push_back(button(
                    choice.label,
                    [dismiss, action] {
                        dismiss();
                        if (action)
                            action();
                    },
                    choice.role));
            }
            choices.push_back(button(QStringLiteral("Cancel"), dismiss, ButtonRole::Cancel));
            View body = vstack(HAlign::Center, 12,
                               {
                                   text(dialog->title)
                                       .font(Font::system(13, Weight::semibold))
                                       .multilineTextAlignment(TextAlignment::Center),
                                   hstack(VAlign::Center, 8, std::move(choices)),
                               })
                            .padding(16)
                            .frame(Frame{.minWidth = 240, .maxWidth = 360});
            Entry entry;
            entry.key = node.identity + QLatin1String("/dialog");
            entry.content = panel(body, 12).buttonStyle(ButtonStyle{});
            entry.env = node.env;
            entry.place = Entry::Place::Center;
            entry.modal = true;
            out.push_back(std::move(entry));
        } else if (const auto* popover = std::get_if<mod::Popover>(modifier);
                   popover && popover->isPresented.get && popover->isPresented.get()) {
            auto set = popover->isPresented.set;
            Entry entry;
            entry.key = node.identity + QLatin1String("/pop");
            entry.content = panel(popover->content, 10);
            entry.env = node.env;
            // The arrow's edge of the view: the popover stands beyond that edge.
            switch (popover->arrowEdge) {
            case Edge::Bottom:
                entry.place = Entry::Place::Below;
                break;
            case Edge::Top:
                entry.place = Entry::Place::Above;
                break;
            case Edge::Leading:
                entry.place = Entry::Place::Before;
                break;
            case Edge::Trailing:
                entry.place = Entry::Place::After;
                break;
            }
            entry.anchor = QRectF(node.item->mapToItem(layer_, QPointF()), node.item->size());
            entry.dismiss = [set] {
                if (set)
                    set(false);
            };
            out.push_back(std::move(entry));
        }
    }
    for (auto& child : node.children)
        collect(*child, out);
    for (auto& attachment : node.attachments)
        collect(*attachment, out);
}

void Overlays::openMenu(RNode& node, QPointF scenePos)
{
    const auto& items = std::get<mod::ContextMenu>(*node.modifier()).items;
    if (items.empty())
        return;
    menu_ = Menu{node.identity, layer_->mapFromScene(scenePos), items, node.env};
    show(nullptr);
}

void Overlays::showTooltip(RNode& node, bool on)
{
    if (on) {
        const QString& help = std::get<mod::Help>(*node.modifier()).text;
        if (help.isEmpty())
            return;
        pendingTip_ =
            Tip{help, QRectF(node.item->mapToItem(layer_, QPointF()), node.item->size()), node.env, node.identity};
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

void Overlays::viewGone(const RNode& node)
{
    const Modifier& modifier = *node.modifier();
    if (std::holds_alternative<mod::ContextMenu>(modifier) && menu_ && menu_->identity == node.identity) {
        menu_.reset();
        stale_ = true;
    }
    if (std::holds_alternative<mod::Help>(modifier)) {
        if (pendingTip_ && pendingTip_->owner == node.identity) {
            tooltipTimer_.stop();
            pendingTip_.reset();
        }
        if (tip_ && tip_->owner == node.identity) {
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
    for (auto& root : roots_)
        if (root.get() == top) {
            layout_.settle(*root);
            layout_.place(*root, QRectF(root->frame.topLeft(), layout_.measure(*root, {std::nullopt, std::nullopt})));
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
            if (item.divider) {
                rows.push_back(divider().padding(EdgeInsets{4, 6, 4, 6}));
                continue;
            }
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
        Entry entry;
        entry.key = QStringLiteral("menu");
        // Its labels are no text to select, though the view it came from is: a press on one
        // chooses the entry.
        entry.content = panel(vstack(HAlign::Leading, 0, std::move(rows)).padding(4).fixedSize(true, true), 6)
                            .buttonStyle(ButtonStyle::plain())
                            .textSelection(false);
        entry.env = menu_->env;
        entry.place = Entry::Place::At;
        entry.anchor = QRectF(menu_->pos, QSizeF());
        entry.dismiss = [this] { menu_.reset(); };
        extra.push_back(std::move(entry));
    }
    // A tip never lies over an open menu or popover: the pointer is on what it opened.
    const bool opened = menu_ || std::any_of(entries_.begin(), entries_.end(), [](const Entry& entry) {
                            return entry.key.endsWith(QLatin1String("/pop"));
                        });
    if (opened && (tip_ || pendingTip_)) {
        tooltipTimer_.stop();
        pendingTip_.reset();
        tip_.reset();
    }
    if (tip_) {
        Entry entry;
        entry.key = QStringLiteral("tip");
        entry.content =
            panel(text(tip_->text).font(Font::system(11)).padding(EdgeInsets{3, 6, 3, 6}), 4).allowsHitTesting(false);
        entry.env = tip_->env;
        entry.place = Entry::Place::Below;
        entry.anchor = tip_->anchor;
        extra.push_back(std::move(entry));
    }

    // Popovers move with their views.
    auto anchorOf = [this](const QString& key) -> std::optional<QRectF> {
        const QString owner = key.chopped(4);
        std::function<RNode*(RNode&)> find = [&](RNode& node) -> RNode* {
            if (node.identity == owner && node.kind() == Kind::Modified
                && std::holds_alternative<mod::Popover>(*node.modifier()))
                return &node;
            for (auto& child : node.children)
                if (RNode* found = find(*child))
                    return found;
            for (auto& child : node.attachments)
                if (RNode* found = find(*child))
                    return found;
            return nullptr;
        };
        RNode* root = host_.root();
        RNode* anchorNode = root ? find(*root) : nullptr;
        for (std::size_t i = 0; !anchorNode && i < roots_.size(); ++i)
            anchorNode = find(*roots_[i]);
        if (!anchorNode)
            return std::nullopt;
        return QRectF(anchorNode->item->mapToItem(layer_, QPointF()), anchorNode->item->size());
    };

    // Dialogs and popovers opened from inside a popover are found once it is drawn, so this
    // settles in a few rounds.
    static constexpr int maxNesting = 4;
    std::vector<Entry> nested;
    std::vector<Entry> entries;
    for (int round = 0; round < maxNesting; ++round) {
        entries = entries_;
        entries.insert(entries.end(), nested.begin(), nested.end());
        entries.insert(entries.end(), extra.begin(), extra.end());
        for (Entry& entry : entries)
            if (entry.key.endsWith(QLatin1String("/pop")))
                if (auto anchor = anchorOf(entry.key))
                    entry.anchor = *anchor;

        Elements elements;
        elements.reserve(entries.size());
        for (const Entry& entry : entries)
            elements.push_back(resolver.resolve(entry.content, entry.env, entry.key));
        const bool wasUpdating = reconciler_.updating;
        reconciler_.updating = true;
        reconciler_.reconcileList(roots_, elements, nullptr, layer_, 0);
        reconciler_.updating = wasUpdating;

        const QSizeF area = layer_->size();
        for (std::size_t i = 0; i < roots_.size(); ++i) {
            RNode& node = *roots_[i];
            const Entry& entry = entries[i];
            layout_.settle(node);
            QSizeF size = layout_.measure(node, {std::nullopt, std::nullopt});
            // An overlay wider than its window is laid out again at the window's width, so it
            // wraps or cuts its texts instead of running past the window's edge.
            if (size.width() > area.width() && area.width() > 0)
                size = layout_.measure(node, {area.width(), std::nullopt}).boundedTo(QSizeF(area.width(), qInf()));
            QPointF at;
            switch (entry.place) {
            case Entry::Place::Center:
                at = QPointF((area.width() - size.width()) / 2, (area.height() - size.height()) / 2);
                break;
            case Entry::Place::Below:
                at = QPointF(entry.anchor.left(), entry.anchor.bottom() + 4);
                break;
            case Entry::Place::Above:
                at = QPointF(entry.anchor.left(), entry.anchor.top() - 4 - size.height());
                break;
            case Entry::Place::Before:
                at = QPointF(entry.anchor.left() - 4 - size.width(), entry.anchor.top());
                break;
            case Entry::Place::After:
                at = QPointF(entry.anchor.right() + 4, entry.anchor.top());
                break;
            case Entry::Place::At:
                at = entry.anchor.topLeft();
                break;
            }
            at.setX(std::clamp(at.x(), 0.0, std::max(0.0, area.width() - size.width())));
            at.setY(std::clamp(at.y(), 0.0, std::max(0.0, area.height() - size.height())));
            node.zOrder = double(i) + 1;
            node.item->setZ(node.zOrder);
            layout_.place(node, QRectF(at, size));
        }

        std::vector<Entry> found;
        for (auto& root : roots_)
            collect(*root, found);
        auto keys = [](const std::vector<Entry>& list) {
            QStringList listed;
            for (const Entry& entry : list)
                listed << entry.key;
            return listed;
        };
        const bool settled = keys(found) == keys(nested);
        nested = std::move(found);
        if (settled)
            break;
    }

    bool needsBackdrop = false;
    std::vector<std::function<void()>> dismissers;
    for (const Entry& entry : entries) {
        if (entry.modal || entry.dismiss)
            needsBackdrop = true;
        if (entry.dismiss)
            dismissers.push_back(entry.dismiss);
    }
    backdrop_->setSize(layer_->size());
    backdrop_->setZ(0);
    backdrop_->setVisible(needsBackdrop);
    std::weak_ptr<bool> guard = alive_;
    backdrop_->setHandlers({}, {},
                           needsBackdrop ? std::function<void()>([this, guard, dismissers] {
                               for (const auto& dismiss : dismissers)
                                   dismiss();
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
