#pragma once

// The item behind a view's drop destination: takes drags of URLs from other programs (file
// managers, browsers) and hands their URLs to the view's handlers.

#include <QList>
#include <QQuickItem>
#include <QUrl>

#include <functional>

namespace merrowby {

namespace ui {

class DropItem final : public QQuickItem {
    Q_OBJECT
public:
    explicit DropItem(QQuickItem* parent = nullptr);

    // The handlers of the view as drawn now; `accepts` false refuses every drag.
    void setHandlers(bool accepts, std::function<void(bool)> targeted, std::function<bool(const QList<QUrl>&)> drop);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setOver(bool over);

    bool accepts_ = false;
    bool over_ = false;
    std::function<void(bool)> targeted_;
    std::function<bool(const QList<QUrl>&)> drop_;
};

} // namespace ui
} // namespace merrowby
