#pragma once

// Dragging things out of a view into other programs. A view's drag source is drawn by a
// DragSourceItem that takes no input itself, so clicks, hovers and scrolls reach the content
// beneath; one monitor, watching the left button in every window of the program, sees a press
// on a drag source move 4 points and starts the drag.
//
// Qt's drag runs an event loop of its own until the drop. It is started from a queued call, so
// no card code is on the stack beneath that loop, and its end is delivered from the outer loop
// after the inner one has returned: the code that awaits a drag never resumes inside it. A card
// taken down during the drag is told all the same, through the handlers the drag holds.

#include "core/view/View.h"

#include <QCoroTask>
#include <QImage>
#include <QMimeData>
#include <QPoint>
#include <QPointer>
#include <QQuickItem>

#include <memory>
#include <vector>

class QQuickWindow;

namespace merrowby {

namespace ui {

class DragRun;

class DragSourceItem final : public QQuickItem {
    Q_OBJECT
public:
    explicit DragSourceItem(QQuickItem* parent = nullptr);
    ~DragSourceItem() override;

    // What the view as drawn now offers.
    void setDrag(view::DragOut drag) { drag_ = std::move(drag); }
    const view::DragOut& drag() const { return drag_; }

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    view::DragOut drag_;
};

// The process-wide watcher of presses on drag sources (main thread only).
class DragMonitor final : public QObject {
    Q_OBJECT
public:
    static constexpr double threshold = 4; // points the pointer moves before a drag starts
    static constexpr int imageSize = 32;   // points of one item's image
    static constexpr int fanStep = 6;      // points each further item's image moves right and down
    static constexpr int fanItems = 4;     // items after the first that move further

    static DragMonitor& instance();

    // A drag source entering a window joins the live set (and the monitor starts watching);
    // one leaving it, or going away, leaves the set.
    void join(DragSourceItem* item);
    void leave(DragSourceItem* item);

    bool dragging() const { return dragging_; }
    // The drag source a press at `at` (window coordinates) would drag from: none over a text
    // field, else the smallest visible live source in that window that holds the point.
    DragSourceItem* sourceAt(QQuickWindow* window, QPointF at) const;
    // The image of a drag of these items: one image each, fanned out.
    static QImage image(const std::vector<view::DragItem>& items, qreal scale);
    // What the drop target is offered: the files as URLs, else the text.
    static std::unique_ptr<QMimeData> mimeData(const std::vector<view::DragItem>& items);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DragMonitor() = default;
    bool begin(DragSourceItem* item);
    QCoro::Task<> await(view::DragOut drag, std::unique_ptr<QMimeData> data, QImage image, QPoint hotSpot);

    std::vector<QPointer<DragSourceItem>> live_;
    bool watching_ = false;
    QPointer<DragRun> run_; // the drag begun, until it is over
    QPointer<DragSourceItem> pending_;
    QPointF pressAt_;
    bool dragging_ = false;
};

// One run of Qt's drag, started by a queued call; `finished` comes from the outer event loop
// once the drag's own loop is over.
class DragRun final : public QObject {
    Q_OBJECT
public:
    DragRun(std::unique_ptr<QMimeData> data, QImage image, QPoint hotSpot);
    void start();
    // The button went up before the drag's loop began: that loop would wait for a release that
    // already happened, so the drag ends at once, taken by no one.
    void letGo() { letGo_ = true; }

Q_SIGNALS:
    void finished(Qt::DropAction action);

private:
    void run();
    std::unique_ptr<QMimeData> data_;
    QImage image_;
    QPoint hotSpot_;
    bool letGo_ = false;
};

} // namespace ui
} // namespace merrowby
