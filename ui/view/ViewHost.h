#pragma once

// Draws a view tree with Qt Quick items and keeps it live.
//
//   ui::ViewHost host(window->contentItem());
//   host.setWidth(420);
//   host.setView(card.body());   // builds the items
//   ...
//   host.setView(card2.body());  // a new tree: the same items are updated in place
//
// Items are matched to the new tree by identity (position among siblings and kind, or the
// explicit id), so focus, text selection, scroll position, hover and view-owned state survive a
// redraw. Setting view-owned state from a handler redraws on the next turn of the event loop;
// timelines redraw on their clock: at the start of each minute, or every second counted from
// when the tree was set.

#include "core/view/Resolve.h"
#include "core/view/View.h"

#include <QDateTime>
#include <QObject>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>

class QQuickItem;

namespace merrowby {

namespace ui {

class ViewHost : public QObject {
    Q_OBJECT
public:
    // Draws into `parent` (a window's content item, or any item). The content is laid out at the
    // width given by setWidth (the parent's width when none) and its ideal height, or at the
    // parent's height when fillHeight is set.
    explicit ViewHost(QQuickItem* parent);
    ~ViewHost() override;

    // A subtree whose builder keeps what it built last (its inputs as they were: a card's part
    // whose read values are unchanged) keeps its items as they are.
    void setView(view::View root);
    void setEnvironment(view::Environment env);
    // The next pass builds every subtree anew: what the tree's handlers reach changed (another
    // app behind the same card), which no builder can tell from its inputs.
    void redrawAll();
    const view::Environment& environment() const;
    void setWidth(std::optional<double> width);
    void setFillHeight(bool fill);
    // The clock that timelines read; the system clock when unset (tests set their own).
    void setClock(std::function<QDateTime()> clock);

    // Applies a pending redraw now (a state change or a new tree) instead of on the next turn.
    void flush();

    QSizeF contentSize() const;
    QQuickItem* rootItem() const;
    QQuickItem* overlayItem() const;
    // The item of the view given `.id(id)` (the text, shape, button... under its modifiers), or null.
    QQuickItem* itemFor(const QString& id) const;
    // The resolved tree drawn now.
    const view::Element& element() const;
    view::StateStore& store();
    std::optional<view::Cadence> cadence() const;
    // When the next scheduled timeline redraws, if one is waiting.
    std::optional<QDateTime> nextScheduled() const;
    // Number of items made since the host was created (tests check that updates make none).
    int itemsCreated() const;
    // Number of passes that changed so much that the whole area is painted anew (tests check which
    // redraws do).
    int wholeFrames() const;
    // Number of button labels drawn through their style (tests check which redraws keep them).
    int labelsDrawn() const;

Q_SIGNALS:
    void contentSizeChanged();

private:
    class Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace ui
} // namespace merrowby
