#pragma once

// Reconciling: a resolved element tree turned into Qt Quick items, and a new tree for the same
// card matched to the items by identity and applied to them in place. Buttons draw their labels
// through their styles here, as their pressed, hovered and focused states change.

#include "core/view/Resolve.h"
#include "ui/view/Layout_p.h"
#include "ui/view/RenderTree_p.h"
#include "ui/view/TextItem_p.h"

#include <QObject>
#include <QPointF>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QQuickItem;

namespace merrowby {

namespace ui {

class Reconciler final : public LayoutItems {
public:
    // What reconciling asks of the host it draws for.
    class Host {
    public:
        // A resolver at the time drawn now, with button labels left to their styles.
        virtual view::Resolver resolver() = 0;
        // A button drew its label again outside a pass (its press, hover or focus changed).
        virtual void restyled(RNode& button) = 0;
        // The pointer entered or left a view with help; a view's context menu was asked for.
        virtual void helpHovered(RNode& node, bool on) = 0;
        virtual void menuRequested(RNode& node, QPointF scenePos) = 0;
        // A view with a modifier is going: what it opened closes with it.
        virtual void viewGone(RNode& node) = 0;

    protected:
        ~Host() = default;
    };

    // Keyboard shortcuts are bound in the window of `owner`; deferred work runs in `context`.
    Reconciler(Host& host, QQuickItem* owner, QObject* context);

    std::unique_ptr<RNode> reconcile(std::unique_ptr<RNode> old, view::Element& element, RNode* parent,
                                     QQuickItem* container);
    void reconcileList(std::vector<std::unique_ptr<RNode>>& nodes, view::Elements& elements, RNode* parent,
                       QQuickItem* container, double zBase);
    void destroy(std::unique_ptr<RNode> node, bool top = true);
    // Runs the appear and disappear handlers held back while a pass was under way.
    void runAppeared();

    // A pass is under way: handlers wait for its end and buttons don't redraw their labels.
    bool updating = false;
    // The fastest timeline in the button labels drawn during this pass (they resolve apart).
    std::optional<view::Cadence> labelCadence;
    // Items made since the host was created, and items taken down.
    int created = 0;
    int removed = 0;
    // Button labels drawn through their style since the host was created.
    int labelsDrawn = 0;
    // Items made, taken down, moved, resized or given a new text or look since the host was
    // created: what the next frame has to repaint.
    quint64 changes = 0;

    // LayoutItems: texts are measured by their items, and placed frames go to the items.
    QSizeF measureText(LayoutNode& text, Proposal proposal) override;
    double textAscent(LayoutNode& text) override;
    void placed(LayoutNode& node, const QRectF& frame) override;
    void scrollContentSized(LayoutNode& scroll, const QSizeF& size) override;

private:
    std::unique_ptr<RNode> create(ItemType type, QQuickItem* container);
    void apply(RNode& node, bool fresh);
    void applyText(RNode& node);
    void applySymbol(RNode& node);
    void applyShape(RNode& node);
    void applyModifier(RNode& node, bool fresh);
    void restyle(RNode& node);
    void setTextProps(RNode& node, const TextProps& props);
    void bindShortcut(RNode& node);
    // Scrolls the least that brings the view of that explicit id inside the scroll view into view.
    void reveal(RNode& scroll, const QString& id);

    Host& host_;
    QQuickItem* owner_;
    QObject* context_;
    std::vector<std::function<void()>> appeared_;
    std::shared_ptr<TextLayouts> textLayouts_ = std::make_shared<TextLayouts>(); // of every text drawn here
};

} // namespace ui
} // namespace merrowby
