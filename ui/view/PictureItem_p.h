#pragma once

// Draws a decoded picture, two pixels to a point: fitted inside its bounds or filling them
// cropped, inside its rounded rectangle or circle when it has one. An animated picture steps
// through its frames at most 30 times a second on a clock every item shares, while it plays and
// is on screen.

#include "core/network/RemotePicture.h"
#include "core/view/View.h"
#include "ui/view/PaintedItem_p.h"

#include <QTimer>

#include <memory>
#include <optional>

namespace merrowby {

namespace ui {

class PictureItem : public PaintedItem {
    Q_OBJECT
    Q_PROPERTY(int frame READ frame)
    Q_PROPERTY(bool playing READ playing)

public:
    static constexpr int frameMilliseconds = 33;

    explicit PictureItem(QQuickItem* parent = nullptr);
    void setPicture(std::shared_ptr<const RemoteImages::Picture> picture, view::ContentMode mode,
                    std::optional<view::ShapeGeometry> clip, bool animates, bool smooth = true);

    // The frame shown now, and whether frames are stepping.
    int frame() const { return frame_; }
    bool playing() const { return timer_.isActive(); }
    void paint(QPainter* painter) override;

    // Seconds since 1 January 2001 UTC.
    static double clock();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    void schedule();
    void step();
    std::shared_ptr<const RemoteImages::Picture> picture_;
    view::ContentMode mode_ = view::ContentMode::Fit;
    std::optional<view::ShapeGeometry> clip_;
    bool animates_ = false;
    bool smooth_ = true;
    int frame_ = 0;
    QTimer timer_;
};

} // namespace ui
} // namespace merrowby
