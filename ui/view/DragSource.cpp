/*
 * Turns a left press on a drag source into a Qt drag carrying files or text. Sources join the
 * monitor's live set as they enter a window. The monitor's application-wide event filter remembers
 * the source under a press and, once the pointer has moved far enough, asks it for its items. A
 * DragRun then runs the drag from a queued call while a coroutine waits for its end, resets the
 * monitor's state and tells the source's handler. One pending source and one running drag are
 * tracked at a time.
 */
#include "core/view/Symbols.h"
#include "ui/view/DragSource_p.h"
#include "ui/view/FieldItems_p.h"

#include <QCoroSignal>
#include <QDrag>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace merrowby {

namespace ui {

DragSourceItem::DragSourceItem(QQuickItem* parent) : QQuickItem(parent) {}

DragSourceItem::~DragSourceItem()
{
    // The monitor outlives the items, so the entry is taken out here, by pointer, while it still
    // compares equal to this item.
    DragMonitor::instance().leave(this);
}

void DragSourceItem::itemChange(ItemChange change, const ItemChangeData& data)
{
    if (change == ItemSceneChange) {
        // The window is null when the item is taken out of a scene. Joining twice does no harm,
        // since join() looks for the item first.
        if (data.window)
            DragMonitor::instance().join(this);
        else
            DragMonitor::instance().leave(this);
    }
    QQuickItem::itemChange(change, data);
}

namespace {

// Where a person types or selects text: a press there selects, it never drags.
bool isTextEntry(const QQuickItem* item)
{
    // The ancestors count too, because the item hit may be an inner part of a field. Qt's own text
    // items are matched by class name. A null item gives false.
    for (; item; item = item->parentItem())
        if (qobject_cast<const TextFieldItem*>(item) || item->inherits("QQuickTextInput")
            || item->inherits("QQuickTextEdit"))
            return true;
    return false;
}

// The topmost item under a point (scene coordinates) that would take a press there.
QQuickItem* takerAt(QQuickItem* item, QPointF at)
{
    if (!item->isVisible() || !item->isEnabled())
        return nullptr;
    const QPointF local = item->mapFromScene(at);
    // A clipping item hides whatever its children have outside it, so the whole branch is given
    // up. Without clipping the children are still searched, as they may reach beyond their parent.
    if (item->clip() && !item->contains(local))
        return nullptr;
    QList<QQuickItem*> children = item->childItems();
    // Sorted by z and then walked backwards, so the item painted last is asked first. The stable
    // sort keeps siblings of equal z in their own order, where the later one lies on top.
    std::stable_sort(children.begin(), children.end(),
                     [](const QQuickItem* left, const QQuickItem* right) { return left->z() < right->z(); });
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (QQuickItem* hit = takerAt(*it, at))
            return hit;
    if (item->contains(local) && (item->acceptedMouseButtons() & Qt::LeftButton))
        return item;
    return nullptr;
}

// Whether the part of the item the person can see holds the point: inside its bounds and
// inside every clipping ancestor's.
bool showsPoint(const QQuickItem* item, QPointF at)
{
    if (!item->isVisible() || !item->contains(item->mapFromScene(at)))
        return false;
    for (const QQuickItem* up = item->parentItem(); up; up = up->parentItem())
        if (up->clip() && !up->contains(up->mapFromScene(at)))
            return false;
    return true;
}

// One item's picture, `pixels` square: the theme's icon for a local file's type, or its generic
// icon, and failing both a glyph. Text and files that are not local go straight to the glyph.
// Without a glyph the picture stays transparent.
QImage itemImage(const view::DragItem& item, int pixels)
{
    if (!item.file.isEmpty() && item.file.isLocalFile()) {
        const QMimeType type = QMimeDatabase().mimeTypeForFile(item.file.toLocalFile());
        const QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
        if (!icon.isNull())
            return icon.pixmap(pixels, pixels).toImage();
    }
    const QString glyph = view::Symbols::glyph(item.file.isEmpty() ? u"text.alignleft" : u"doc");
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (glyph.isEmpty())
        return image;
    QPainter painter(&image);
    QFont font(QString::fromLatin1(view::Symbols::fontFamily));
    font.setPixelSize(pixels);
    painter.setFont(font);
    painter.setPen(QColor(60, 60, 67));
    painter.drawText(QRect(0, 0, pixels, pixels), Qt::AlignCenter, glyph);
    return image;
}

} // namespace

DragMonitor& DragMonitor::instance()
{
    static DragMonitor* monitor = new DragMonitor; // lives as long as the program
    return *monitor;
}

void DragMonitor::join(DragSourceItem* item)
{
    // Entries whose item is gone are swept out on each join, so the list does not grow with them.
    std::erase_if(live_, [](const QPointer<DragSourceItem>& source) { return source.isNull(); });
    if (std::find(live_.begin(), live_.end(), item) == live_.end())
        live_.emplace_back(item);
    // The filter goes in once, with the first join that finds an application object, and stays.
    if (!watching_ && qApp) {
        qApp->installEventFilter(this);
        watching_ = true;
    }
}

void DragMonitor::leave(DragSourceItem* item)
{
    std::erase_if(live_,
                  [item](const QPointer<DragSourceItem>& source) { return source.isNull() || source.data() == item; });
    // A source that leaves between press and move must not start a drag.
    if (pending_ == item)
        pending_.clear();
}

DragSourceItem* DragMonitor::sourceAt(QQuickWindow* window, QPointF at) const
{
    if (!window || isTextEntry(takerAt(window->contentItem(), at)))
        return nullptr;
    DragSourceItem* best = nullptr;
    double bestArea = 0;
    for (const QPointer<DragSourceItem>& source : live_) {
        DragSourceItem* item = source.data();
        if (!item || item->window() != window || !showsPoint(item, at))
            continue;
        const double area = item->width() * item->height();
        // The smallest area wins, so a source nested in another is the one dragged: 40 by 20 (800)
        // beats the 200 by 100 (20000) around it. On equal areas the one that joined first stays.
        if (!best || area < bestArea) {
            best = item;
            bestArea = area;
        }
    }
    return best;
}

// Sees each mouse event before its window does. Presses and releases always pass through, so a
// plain click still reaches the content; only the move that starts a drag is swallowed.
bool DragMonitor::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    auto* window = qobject_cast<QQuickWindow*>(watched);
    if (!window)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
        // A press that hits no source leaves null here, which also forgets the source of an
        // earlier press.
        pending_ = dragging_ ? nullptr : sourceAt(window, mouse->scenePosition());
        pressAt_ = mouse->scenePosition();
        return false;
    }
    if (type == QEvent::MouseMove && (mouse->buttons() & Qt::LeftButton)) {
        if (!pending_ || pending_->window() != window)
            return false;
        const QPointF moved = mouse->scenePosition() - pressAt_;
        // The straight distance from the press counts: a move of (3, 2) is about 3.6 and waits,
        // (3, 3) is about 4.2 and starts the drag.
        if (std::hypot(moved.x(), moved.y()) < threshold)
            return false;
        DragSourceItem* item = pending_;
        // Cleared before begin(), so a source that offers nothing is asked once per press and not
        // again on every further move.
        pending_.clear();
        return begin(item);
    }
    if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
        pending_.clear();
        // Matters only while the run is still queued; once its loop has begun, the flag is no
        // longer read.
        if (run_)
            run_->letGo();
    }
    return false;
}

// False when the source has no items to give; the move then goes on to the content as usual.
bool DragMonitor::begin(DragSourceItem* item)
{
    const view::DragOut drag = item->drag();
    if (!drag.items)
        return false;
    const std::optional<std::vector<view::DragItem>> items = drag.items();
    if (!items || items->empty())
        return false;
    QQuickWindow* window = item->window();
    // What the press started beneath (a button, a scroll area) lets go: the pointer is the drag's now.
    if (QQuickItem* grabber = window ? window->mouseGrabberItem() : nullptr)
        grabber->ungrabMouse();
    const qreal scale = window ? window->effectiveDevicePixelRatio() : 1;
    // The pointer holds the middle of the first item's image, at (16, 16), however far the others
    // fan out.
    const QPoint hotSpot(imageSize / 2, imageSize / 2);
    // Set before the run is queued, so a press arriving in between finds no new source.
    dragging_ = true;
    await(drag, mimeData(*items), image(*items, scale), hotSpot);
    return true;
}

// The parameters are taken by value because the coroutine outlives begin(), whose locals are gone
// when it resumes.
QCoro::Task<> DragMonitor::await(view::DragOut drag, std::unique_ptr<QMimeData> data, QImage image, QPoint hotSpot)
{
    auto* run = new DragRun(std::move(data), std::move(image), hotSpot);
    run_ = run;
    // start() only queues the run, so `finished` cannot be emitted before the next line listens
    // for it.
    run->start();
    const Qt::DropAction action = co_await qCoro(run, &DragRun::finished);
    run_.clear();
    run->deleteLater();
    // The state is reset before the handler is called, so the handler finds the monitor free for
    // another drag.
    dragging_ = false;
    // Told even when the card was taken down while the drag ran: the drop happened all the same,
    // and the handlers are the drag's own copies.
    if (drag.ended)
        drag.ended(action != Qt::IgnoreAction);
}

QImage DragMonitor::image(const std::vector<view::DragItem>& items, qreal scale)
{
    // At most five places are fanned out. Three items make a side of 32 + 2 * 6 = 44 points, or 88
    // pixels at scale 2; seven items make 32 + 4 * 6 = 56 points.
    const int count = int(std::min<std::size_t>(items.size(), fanItems + 1));
    const int side = imageSize + (count - 1) * fanStep;
    const int pixels = int(std::ceil(imageSize * scale));
    QImage image(QSize(int(std::ceil(side * scale)), int(std::ceil(side * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Every item is drawn; those past the fifth lie on the fifth.
    for (std::size_t i = 0; i < items.size(); ++i) {
        const int step = int(std::min<std::size_t>(i, fanItems)) * fanStep;
        painter.drawImage(QPointF(step * scale, step * scale), itemImage(items[i], pixels));
    }
    painter.end();
    // Set only after painting, since the offsets above are already in pixels and would otherwise
    // be scaled a second time.
    image.setDevicePixelRatio(scale);
    return image;
}

std::unique_ptr<QMimeData> DragMonitor::mimeData(const std::vector<view::DragItem>& items)
{
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    QStringList texts;
    for (const view::DragItem& item : items) {
        if (item.file.isEmpty())
            texts.append(item.text);
        else
            urls.append(item.file);
    }
    // One file is enough to make this a drag of files: the texts of a mixed set are left out.
    // Texts alone are joined one to a line.
    if (!urls.isEmpty())
        data->setUrls(urls);
    else
        data->setText(texts.join(QLatin1Char('\n')));
    return data;
}

DragRun::DragRun(std::unique_ptr<QMimeData> data, QImage image, QPoint hotSpot)
    : data_(std::move(data)),
      image_(std::move(image)),
      hotSpot_(hotSpot)
{}

void DragRun::start()
{
    // Queued: the drag's loop begins from the outer loop, with no caller's frame beneath it.
    QMetaObject::invokeMethod(this, &DragRun::run, Qt::QueuedConnection);
}

void DragRun::run()
{
    if (letGo_) {
        // Sent through a timer here too, so that whoever waits is resumed after run() has
        // returned, as on the usual path.
        QTimer::singleShot(0, this, [this] { Q_EMIT finished(Qt::IgnoreAction); });
        return;
    }
    auto* drag = new QDrag(this);
    // The drag owns the data from here on and data_ is left empty, so a run serves for one drag.
    drag->setMimeData(data_.release());
    if (!image_.isNull()) {
        drag->setPixmap(QPixmap::fromImage(image_));
        drag->setHotSpot(hotSpot_);
    }
    // Blocks in the drag's own event loop until the drop or a cancel; only copying is offered.
    const Qt::DropAction action = drag->exec(Qt::CopyAction, Qt::CopyAction);
    drag->deleteLater();
    // Told from the outer loop, after the drag's own loop has returned.
    QTimer::singleShot(0, this, [this, action] { Q_EMIT finished(action); });
}

} // namespace ui
} // namespace merrowby
