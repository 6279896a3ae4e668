/*
 * Turns drags of URLs into calls on two handlers, with over_ holding the decision made on entry:
 * moves and the drop are honoured only while it is set. setOver reports a change of that flag
 * once, so repeated events don't repeat the call. When the drop handler returns true, targeted
 * isn't called; after a refused drop it gets false.
 */
#include "ui/view/DropItem_p.h"

#include <QMimeData>

namespace merrowby {

namespace ui {

DropItem::DropItem(QQuickItem* parent) : QQuickItem(parent)
{
    setFlag(QQuickItem::ItemAcceptsDrops, true);
}

void DropItem::setHandlers(bool accepts, std::function<void(bool)> targeted,
                           std::function<bool(const QList<QUrl>&)> drop)
{
    accepts_ = accepts;
    targeted_ = std::move(targeted);
    drop_ = std::move(drop);
}

void DropItem::setOver(bool over)
{
    if (over_ == over)
        return;
    over_ = over;
    // The handler may redraw the tree; it is copied so that a redraw that replaces it is safe.
    if (auto targeted = targeted_)
        targeted(over);
}

void DropItem::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (!accepts_ || !drop_ || !data || !data->hasUrls()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    setOver(true);
}

void DropItem::dragMoveEvent(QDragMoveEvent* event)
{
    if (!over_) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void DropItem::dragLeaveEvent(QDragLeaveEvent* event)
{
    event->accept();
    setOver(false);
}

void DropItem::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    const QList<QUrl> urls = data ? data->urls() : QList<QUrl>();
    // The handler is copied and over_ cleared before the call, so a redraw started by the handler
    // finds the drag already over.
    const auto drop = drop_;
    const bool wasOver = over_;
    over_ = false;
    if (!wasOver || !drop || !drop(urls)) {
        event->ignore();
        if (auto targeted = targeted_; wasOver && targeted)
            targeted(false);
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

} // namespace ui
} // namespace merrowby
