#pragma once

// The item that plays a clip of the view tree through QtMultimedia (GStreamer underneath): the
// video's frames fitted into the item on black, and inline controls along its bottom edge (play
// and pause, the time, a bar to seek). Nothing plays until the person presses play; leaving the
// tree pauses it. The sound goes to the default output device; where there is none the clip
// plays without sound.

#include "core/view/View.h"
#include "ui/view/PaintedItem_p.h"

#include <QImage>
#include <QUrl>

#include <memory>
#include <optional>

class QAudioOutput;
class QMediaPlayer;
class QVideoSink;

namespace merrowby {

namespace ui {

class PlayerItem final : public PaintedItem {
    Q_OBJECT
public:
    explicit PlayerItem(QQuickItem* parent = nullptr);
    ~PlayerItem() override;

    // A new file replaces the player with a new one that is not playing.
    void setFile(const QString& file);
    // The outline the video and its controls are drawn inside; none: the item's rectangle.
    void setClip(const std::optional<view::ShapeGeometry>& clip);
    void paint(QPainter* painter) override;

    // What it shows now (for tests and the controls).
    QString file() const { return file_; }
    bool playing() const;
    qint64 position() const; // milliseconds
    qint64 duration() const;
    bool hasFrame() const { return !frame_.isNull(); }
    QString error() const;
    void toggle();

    static constexpr double barHeight = 28;
    static constexpr double buttonWidth = 32;
    static constexpr double trackHeight = 4;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    QRectF trackRect() const;

    QString file_;
    std::optional<view::ShapeGeometry> clip_;
    std::unique_ptr<QMediaPlayer> player_;
    QAudioOutput* audio_ = nullptr; // owned by the player
    QVideoSink* sink_ = nullptr;    // owned by the player
    QImage frame_;
};

} // namespace ui
} // namespace merrowby
