/*
 * Draws dialogs, popovers and tooltips as small view trees in a layer above the main tree, and
 * keeps the one open menu in step with the view it belongs to. A pass starts in update(), which
 * collects entries from the drawn tree, follows the menu and calls show(); show() resolves,
 * reconciles and places one root per entry, then searches those roots for nested overlays.
 * roots_[i] is placed by entries[i], so both must keep one order. Between passes show(nullptr)
 * redraws from the entries_ of the last update(). Menu and backdrop callbacks check a weak_ptr to
 * alive_ to learn whether this object still exists.
 */
#include "ui/view/Items_p.h"
#include "ui/view/Overlays_p.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>

#include <algorithm>
#include <cmath>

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

// The view of `identity` under `node`, attachments included, that carries a modifier M.
template <class M>
RNode* modifiedView(RNode& node, const QString& identity)
{
    // The kind is tested before modifier() is dereferenced, since a node without a modifier gives
    // null. The search goes depth first, children before attachments, and the first match wins.
    if (node.identity == identity && node.kind() == Kind::Modified && std::holds_alternative<M>(*node.modifier()))
        return &node;
    for (auto& child : node.children)
        if (RNode* found = modifiedView<M>(*child, identity))
            return found;
    for (auto& attachment : node.attachments)
        if (RNode* found = modifiedView<M>(*attachment, identity))
            return found;
    return nullptr;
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
    // Z only orders siblings, so this lifts the whole layer over the parent's other items of lower
    // z. Inside the layer the backdrop sits at 0 and the roots count up from 1.
    layer_->setZ(1000);
    backdrop_ = new PointerItem(layer_);
    backdrop_->setParent(layer_);
    backdrop_->setVisible(false);
    tooltipTimer_.setSingleShot(true);
    tooltipTimer_.setInterval(tooltipDelayMs);
    // The pending tip is copied, not moved: it stays set until the pointer leaves, and collect()
    // keeps both texts current. If it was reset while the timer ran, tip_ becomes empty and
    // nothing is shown.
    QObject::connect(&tooltipTimer_, &QTimer::timeout, context_, [this] {
        tip_ = pendingTip_;
        show(nullptr);
    });
}

// The roots' items go before the layer that holds them. layer_ is a QPointer, so if the parent
// item has already deleted its child, the delete gets null and does nothing.
Overlays::~Overlays()
{
    closeMenu();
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
    // collect() only appends entries and takes a menu only while presentedMenu_ is null, so both
    // start empty. followMenu() then needs presentedMenu_, and show() needs the menu's new state
    // to decide whether a tip may stay.
    entries_.clear();
    presentedMenu_ = nullptr;
    collect(tree, entries_);
    followMenu(tree);
    show(&resolver);
}

void Overlays::followMenu(RNode& tree)
{
    RNode* owner = presentedMenu_;
    const mod::Menu* presented = owner ? &std::get<mod::Menu>(*owner->modifier()) : nullptr;
    // This comes before the early return below, so when view "a" was dismissed and the tree now
    // presents "b", the menu of "b" opens in this same pass. While "a" is still presented, it
    // stays closed.
    if (dismissed_ && (!owner || owner->identity != *dismissed_))
        dismissed_.reset();
    // A null window means the menu window is gone or never opened. Dropping the record here lets
    // the code below use menu_->window without testing it again.
    if (menu_ && !menu_->window)
        menu_.reset();
    // After this close menu_ is empty, so another drop-down presented by the tree goes on to open
    // further down.
    if (menu_ && menu_->dropDown && (!owner || owner->identity != menu_->identity))
        closeMenu();
    if (menu_ && !menu_->dropDown) {
        // A context menu shows the entries its view has now.
        if (RNode* node = modifiedView<mod::ContextMenu>(tree, menu_->identity))
            menu_->window->setItems(std::get<mod::ContextMenu>(*node->modifier()).items, *node->env);
    }
    if (!owner || dismissed_)
        return;
    // An open drop-down belongs to `owner` here, as any other was closed above. Its setter is
    // replaced together with its items, so closing it later calls the binding of the latest
    // redraw.
    if (menu_ && menu_->dropDown) {
        menu_->dismiss = presented->isPresented.set;
        menu_->window->setItems(presented->items, *owner->env);
        return;
    }
    QQuickItem* item = owner->item;
    if (!item || !item->window())
        return;
    // The menu is a window of its own, so its anchor is in global coordinates, in whole pixels: a
    // view 100.6 wide gives an anchor 101 wide.
    const QPointF topLeft = item->mapToGlobal(QPointF(0, 0));
    MenuPlacement placement;
    placement.anchor = QRect(topLeft.toPoint(), QSize(int(std::round(item->width())), int(std::round(item->height()))));
    placement.edge = presented->edge;
    const QString identity = owner->identity;
    std::weak_ptr<bool> guard = alive_;
    MenuWindow::Request request;
    request.items = presented->items;
    request.placement = placement;
    request.owner = item->window();
    request.environment = *owner->env;
    // The identity test ignores a menu that has since been replaced, and a menu closed by
    // closeMenu(), which empties menu_ first.
    request.closed = [this, guard, identity](bool) {
        if (guard.expired() || !menu_ || menu_->identity != identity)
            return;
        // The setter is moved out because resetting menu_ destroys it. dismissed_ is set before
        // the setter is called, so a redraw run from inside it does not open the menu again.
        // Nothing touches this object after that call.
        std::function<void(bool)> dismiss = std::move(menu_->dismiss);
        menu_.reset();
        dismissed_ = identity;
        if (dismiss)
            dismiss(false);
    };
    // The record exists before the window opens, so a `closed` call made during open() finds it
    // and clears it. That is why the window is stored only if the same record is still there
    // afterwards.
    menu_ = Menu{identity, true, nullptr, presented->isPresented.set};
    QPointer<MenuWindow> window = MenuWindow::open(std::move(request));
    if (menu_ && menu_->identity == identity)
        menu_->window = window;
}

void Overlays::closeMenu()
{
    if (!menu_)
        return;
    // menu_ is emptied before close(), so the `closed` callback finds no menu: closing from here
    // neither calls the binding nor sets dismissed_.
    QPointer<MenuWindow> window = menu_->window;
    menu_.reset();
    if (window)
        window->close();
}

// Visits a node before its children and attachments, so an outer view's overlay is listed, and
// later stacked, below those of the views inside it. It runs over the main tree and, from show(),
// over each overlay root.
void Overlays::collect(RNode& node, std::vector<Entry>& out)
{
    if (const Modifier* modifier = node.modifier()) {
        if (const auto* menu = std::get_if<mod::Menu>(modifier);
            menu && !presentedMenu_ && menu->isPresented.get && menu->isPresented.get())
            presentedMenu_ = &node;
        // A tip follows its view's help as it changes: a button's new label brings a new tip.
        if (const auto* help = std::get_if<mod::Help>(modifier)) {
            // The shown and the waiting tip may belong to different views, so each is checked
            // against this node. An empty help text removes the tip instead of showing an empty
            // panel.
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
            // The setter is captured by value, so the buttons do not depend on this node or its
            // modifier still being there when one is clicked.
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
                        // The binding is turned off before the action runs, so the action already
                        // sees the dialog as dismissed.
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
            // No dismiss function is set: the backdrop appears under a dialog, but a click on it
            // leaves the dialog open. It ends through its buttons or when its binding turns false.
            entry.modal = true;
            out.push_back(std::move(entry));
        } else if (const auto* popover = std::get_if<mod::Popover>(modifier);
                   popover && popover->isPresented.get && popover->isPresented.get()) {
            auto set = popover->isPresented.set;
            Entry entry;
            // tipEntries() and popoverAnchor() recognise popovers by this suffix, and
            // popoverAnchor() cuts off its four characters to get the identity back. Change them
            // together.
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
            // Both position and size are in the layer's coordinates. show() looks the anchor up
            // again in each round and falls back on this one if the view is not found.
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
    QQuickWindow* window = node.item ? node.item->window() : nullptr;
    if (items.empty() || !window)
        return;
    // Closing first keeps to one menu at a time, and a drop-down closed this way is not marked as
    // dismissed.
    closeMenu();
    const QString identity = node.identity;
    std::weak_ptr<bool> guard = alive_;
    MenuWindow::Request request;
    request.items = items;
    const QPointF at = window->mapToGlobal(scenePos);
    // An empty rectangle makes the menu open at the point itself rather than beside a view.
    request.placement.anchor = QRect(at.toPoint(), QSize(0, 0));
    request.owner = window;
    request.environment = *node.env;
    // A context menu has no binding to turn off, so its record is simply dropped. The dropDown
    // test spares a drop-down of the same view that took its place.
    request.closed = [this, guard, identity](bool) {
        if (!guard.expired() && menu_ && menu_->identity == identity && !menu_->dropDown)
            menu_.reset();
    };
    menu_ = Menu{identity, false, nullptr, {}};
    QPointer<MenuWindow> opened = MenuWindow::open(std::move(request));
    if (menu_ && menu_->identity == identity)
        menu_->window = opened;
    // A tip under the pointer goes: the menu is what the person looks at now.
    show(nullptr);
}

// `node` must carry a Help modifier when `on` is true; when it is false the node is not read.
// Leaving redraws the overlays only if a tip was really showing.
void Overlays::showTooltip(RNode& node, bool on)
{
    if (on) {
        const QString& help = std::get<mod::Help>(*node.modifier()).text;
        if (help.isEmpty())
            return;
        pendingTip_ =
            Tip{help, QRectF(node.item->mapToItem(layer_, QPointF()), node.item->size()), node.env, node.identity};
        // Starting a running timer begins the delay again, so moving to another view with help
        // waits the full 600 ms there.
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
    if ((std::holds_alternative<mod::ContextMenu>(modifier) || std::holds_alternative<mod::Menu>(modifier)) && menu_
        && menu_->identity == node.identity)
        closeMenu();
    if (std::holds_alternative<mod::Help>(modifier)) {
        if (pendingTip_ && pendingTip_->owner == node.identity) {
            tooltipTimer_.stop();
            pendingTip_.reset();
        }
        if (tip_ && tip_->owner == node.identity) {
            tip_.reset();
            // A redraw is only noted, not run, because views can go while show() is reconciling
            // roots_. show() at its end, and restyled(), act on the mark. A tip still waiting was
            // never drawn and needs no redraw.
            stale_ = true;
        }
    }
}

// Climbs to the root of the button's tree. A button of the main tree matches no root here, so
// nothing is laid out for it.
void Overlays::restyled(const RNode& button)
{
    const RNode* top = &button;
    while (top->parent)
        top = top->parent;
    for (auto& root : roots_)
        if (root.get() == top) {
            layout_.settle(*root);
            // The top left corner stays and only the size changes: a dialog at x 100 that grows
            // from 240 to 260 wide still starts at 100, and is centred again by the next show().
            layout_.place(*root, QRectF(root->frame.topLeft(), layout_.measure(*root, {std::nullopt, std::nullopt})));
        }
    if (stale_)
        show(nullptr);
}

// Uses the caller's resolver during update(), and one from the host otherwise. stale_ is cleared
// first, so that at the end it tells only of tips lost during this run.
void Overlays::show(Resolver* given)
{
    stale_ = false;
    std::optional<Resolver> own;
    if (!given)
        own.emplace(host_.resolver());
    Resolver& resolver = given ? *given : *own;
    resolver.setExpandButtonLabels(false);

    const std::vector<Entry> extra = tipEntries();

    // Dialogs and popovers opened from inside a popover are found once it is drawn, so this
    // settles in a few rounds.
    static constexpr int maxNesting = 4;
    // `nested` holds what the previous round found in the roots. If popover A contains an open
    // popover B, round one draws A and finds B, round two draws both, finds B again and stops.
    // Four rounds thus settle up to three levels inside the first.
    std::vector<Entry> nested;
    std::vector<Entry> entries;
    for (int round = 0; round < maxNesting; ++round) {
        entries = entries_;
        entries.insert(entries.end(), nested.begin(), nested.end());
        // The tip comes last and so is placed above the other overlays.
        entries.insert(entries.end(), extra.begin(), extra.end());
        for (Entry& entry : entries)
            if (entry.key.endsWith(QLatin1String("/pop")))
                if (auto anchor = popoverAnchor(entry.key))
                    entry.anchor = *anchor;
        reconcileEntries(entries, resolver);
        placeRoots(entries);

        std::vector<Entry> found;
        for (auto& root : roots_)
            collect(*root, found);
        auto keys = [](const std::vector<Entry>& list) {
            QStringList listed;
            for (const Entry& entry : list)
                listed << entry.key;
            return listed;
        };
        // Only the keys and their order are compared, so new content under the same keys needs no
        // further round.
        const bool settled = keys(found) == keys(nested);
        nested = std::move(found);
        if (settled)
            break;
    }

    showBackdrop(entries);
    // A menu or tip whose view went while the overlays were redrawn: once more without it.
    if (stale_)
        show(given);
}

std::vector<Overlays::Entry> Overlays::tipEntries()
{
    std::vector<Entry> extra;
    // A tip never lies over an open menu or popover: the pointer is on what it opened.
    const bool opened = (menu_ && menu_->window)
                        || std::any_of(entries_.begin(), entries_.end(),
                                       [](const Entry& entry) { return entry.key.endsWith(QLatin1String("/pop")); });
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
    return extra;
}

std::optional<QRectF> Overlays::popoverAnchor(const QString& key)
{
    // Cuts "/pop" off the key: "a/b/pop" gives "a/b". The main tree is searched first, then the
    // overlay roots, since a popover can be opened from a view inside another overlay.
    const QString owner = key.chopped(4);
    RNode* root = host_.root();
    RNode* anchorNode = root ? modifiedView<mod::Popover>(*root, owner) : nullptr;
    for (std::size_t i = 0; !anchorNode && i < roots_.size(); ++i)
        anchorNode = modifiedView<mod::Popover>(*roots_[i], owner);
    if (!anchorNode)
        return std::nullopt;
    return QRectF(anchorNode->item->mapToItem(layer_, QPointF()), anchorNode->item->size());
}

void Overlays::reconcileEntries(const std::vector<Entry>& entries, Resolver& resolver)
{
    Elements elements;
    elements.reserve(entries.size());
    for (const Entry& entry : entries)
        elements.push_back(resolver.resolve(entry.content, entry.env, entry.key));
    // The flag is put back rather than cleared, because show() can run inside a pass that had
    // already set it.
    const bool wasUpdating = reconciler_.updating;
    reconciler_.updating = true;
    // The elements follow the order of `entries`, which placeRoots() relies on when it pairs them
    // by index. The roots get no parent node, and restyled() stops its climb there.
    reconciler_.reconcileList(roots_, elements, nullptr, layer_, 0);
    reconciler_.updating = wasUpdating;
}

void Overlays::placeRoots(const std::vector<Entry>& entries)
{
    const QSizeF area = layer_->size();
    for (std::size_t i = 0; i < roots_.size(); ++i) {
        RNode& node = *roots_[i];
        const Entry& entry = entries[i];
        layout_.settle(node);
        // Measured first without limits. In a layer 300 wide, an overlay of 420 is measured again
        // at 300 and its width capped there, while its height may grow. A layer with no width yet
        // skips this.
        QSizeF size = layout_.measure(node, {std::nullopt, std::nullopt});
        // An overlay wider than its window is laid out again at the window's width, so it
        // wraps or cuts its texts instead of running past the window's edge.
        if (size.width() > area.width() && area.width() > 0)
            size = layout_.measure(node, {area.width(), std::nullopt}).boundedTo(QSizeF(area.width(), qInf()));
        const QPointF at = placedAt(entry, size, area);
        node.zOrder = double(i) + 1;
        node.item->setZ(node.zOrder);
        layout_.place(node, QRectF(at, size));
    }
}

// Works in layer coordinates with a gap of 4 to the anchor. An anchor ending at y 120 puts a Below
// overlay at 124; Center puts 240 by 100 in an 800 by 600 area at (280, 250).
QPointF Overlays::placedAt(const Entry& entry, const QSizeF& size, const QSizeF& area)
{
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
    }
    // Shifts the overlay back inside: 200 wide at x 700 in an area of 800 moves to 600. The inner
    // max keeps the upper limit from going below 0, which std::clamp requires; an overlay larger
    // than the area starts at 0.
    at.setX(std::clamp(at.x(), 0.0, std::max(0.0, area.width() - size.width())));
    at.setY(std::clamp(at.y(), 0.0, std::max(0.0, area.height() - size.height())));
    return at;
}

void Overlays::showBackdrop(const std::vector<Entry>& entries)
{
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
    // The dismissers are copied into the handler, so it does not depend on `entries`. They run the
    // bindings' code, after which the guard is checked before this object is used again.
    backdrop_->setHandlers({}, {},
                           needsBackdrop ? std::function<void()>([this, guard, dismissers] {
                               for (const auto& dismiss : dismissers)
                                   dismiss();
                               if (!guard.expired())
                                   show(nullptr);
                           })
                                         : std::function<void()>());
}

} // namespace ui
} // namespace merrowby
