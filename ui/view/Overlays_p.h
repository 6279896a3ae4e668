#pragma once

// The overlay layer: dialogs, popovers and tooltips, drawn above the tree in the same window. Each
// is a small view tree of its own (the panel around its content), reconciled and laid out like the
// tree, and placed against the view it belongs to. Menus (context menus, drop-downs) open in a
// MenuWindow of their own, one at a time, followed here: a redraw gives them their new entries,
// and their view going, or a drop-down no longer presented, closes them.

#include "core/view/Resolve.h"
#include "core/view/View.h"
#include "ui/view/Layout_p.h"
#include "ui/view/MenuWindow.h"
#include "ui/view/Reconciler_p.h"
#include "ui/view/RenderTree_p.h"

#include <QPointer>
#include <QRectF>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QQuickItem;

namespace merrowby {

namespace ui {

class Overlays {
public:
    // What the overlays ask of the host they draw for.
    class Host {
    public:
        // A resolver at the time drawn now, with button labels left to their styles.
        virtual view::Resolver resolver() = 0;
        // The tree drawn now (popovers follow their views in it), or null.
        virtual RNode* root() = 0;

    protected:
        ~Host() = default;
    };

    // Makes the overlay layer in `parent`, above everything drawn there; deferred work runs in
    // `context`.
    Overlays(QQuickItem* parent, QObject* context, Reconciler& reconciler, Layout& layout, Host& host);
    ~Overlays();

    QQuickItem* layer() const { return layer_; }
    const std::vector<std::unique_ptr<RNode>>& roots() const { return roots_; }

    // The dialogs and popovers presented in a tree just drawn, resolved in the same pass so their
    // own state is kept too.
    void update(RNode& tree, view::Resolver& resolver);
    // A context menu asked for at a point of the window's scene.
    void openMenu(RNode& node, QPointF scenePos);
    void showTooltip(RNode& node, bool on);
    // A view with a context menu or help is going: its menu or tip closes, since their entries
    // hold its handlers.
    void viewGone(const RNode& node);
    // A button redrew its label outside a pass: one in an overlay is laid out again with it, in
    // place.
    void restyled(const RNode& button);
    // Removes every overlay's items (the host is going).
    void clear();

private:
    struct Entry {
        QString key;
        view::View content;
        std::shared_ptr<const view::Environment> env;
        enum class Place { Center, Below, Above, Before, After } place = Place::Center;
        QRectF anchor;
        bool modal = false;
        std::function<void()> dismiss;
    };
    void collect(RNode& node, std::vector<Entry>& out);
    void show(view::Resolver* given);
    // The tooltip shown now, if any; a tip over an open menu or popover closes.
    std::vector<Entry> tipEntries();
    // Where the view of a popover lies now in the layer: popovers move with their views.
    std::optional<QRectF> popoverAnchor(const QString& key);
    // The entries resolved and reconciled with the overlays' trees, one root each.
    void reconcileEntries(const std::vector<Entry>& entries, view::Resolver& resolver);
    // Each root laid out and placed against the layer or its anchor, later ones above.
    void placeRoots(const std::vector<Entry>& entries);
    // Where an overlay of `size` goes in `area`: centred, or beside its anchor; kept inside.
    static QPointF placedAt(const Entry& entry, const QSizeF& size, const QSizeF& area);
    // The backdrop under modal and dismissable overlays; a click on it dismisses them.
    void showBackdrop(const std::vector<Entry>& entries);
    // The drop-down menu a tree just drawn presents: opened, given its new entries, or closed.
    void followMenu(RNode& tree);
    void closeMenu();

    QObject* context_;
    Reconciler& reconciler_;
    Layout& layout_;
    Host& host_;
    QPointer<QQuickItem> layer_;
    PointerItem* backdrop_;
    std::vector<std::unique_ptr<RNode>> roots_;
    std::vector<Entry> entries_;
    QTimer tooltipTimer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    // The menu opened from this host's tree.
    struct Menu {
        QString identity;      // of the view it belongs to
        bool dropDown = false; // else a context menu
        QPointer<MenuWindow> window;
        std::function<void(bool)> dismiss; // a drop-down's binding
    };
    std::optional<Menu> menu_;
    // The first view of the tree being drawn that presents its drop-down menu.
    RNode* presentedMenu_ = nullptr;
    // A drop-down that closed while its binding still presented it: not opened again until a
    // redraw no longer presents it.
    std::optional<QString> dismissed_;
    struct Tip {
        QString text;
        QRectF anchor;
        std::shared_ptr<const view::Environment> env;
        QString owner; // identity of the view whose help it is
    };
    std::optional<Tip> tip_;
    std::optional<Tip> pendingTip_;
    // A menu or tip closed because its view went: the overlays are drawn again.
    bool stale_ = false;
};

} // namespace ui
} // namespace merrowby
