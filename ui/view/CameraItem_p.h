#pragma once

// The item that shows a camera of the view tree live: the camera's frames filling the item on
// black (cut to it, never letterboxed), inside the node's outline. It holds the camera's shared
// session (LiveCameras) only while its window is on screen (shown, exposed and not minimised)
// and the item itself is visible; hidden, it lets go, and shown again it asks anew. What keeps
// the picture from running (the tree's refusal, no such camera, a camera that won't start) is
// shown as a sentence instead.

#include "core/view/View.h"
#include "ui/view/LiveCameras.h"
#include "ui/view/PaintedItem_p.h"

#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace merrowby {

namespace ui {

class WindowWatch;

class CameraItem final : public PaintedItem {
    Q_OBJECT
    // What it shows now, for tests outside the renderer.
    Q_PROPERTY(QString problem READ problem)
    Q_PROPERTY(bool onScreen READ onScreen)
public:
    explicit CameraItem(QQuickItem* parent = nullptr);
    ~CameraItem() override;

    // Another camera name starts over; the refusal is asked the next time the picture starts.
    void setCamera(const view::Camera& camera);
    void paint(QPainter* painter) override;

    // What it shows now (for tests).
    QString problem() const { return problem_; }
    bool onScreen() const { return onScreen_; }
    // The session held, starting or running; null without one.
    LiveCamera* session() const { return camera_.data(); }

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    // Looks at the window again and starts over when whether it is on screen changed.
    void refresh();
    // Lets go of the session, then, while on screen, asks for the camera again.
    void restart();
    void detach();

    QString name_;
    std::function<std::optional<QString>()> refused_;
    std::optional<view::ShapeGeometry> clip_;
    bool named_ = false;
    WindowWatch* window_; // a child
    bool onScreen_ = false;
    QPointer<LiveCamera> camera_;
    QList<QMetaObject::Connection> cameraWatch_;
    QString problem_;
};

} // namespace ui
} // namespace merrowby
