/*
 * Plays one local clip inside a painted item and draws and handles its own controls. setFile
 * builds a player with its outputs, whose signals either store a new frame or ask for a repaint;
 * paint then draws the stored frame and reads the time straight from the player. Painting and
 * pressing share trackRect, so the bar a person sees and the bar that seeks stay together. Until
 * the first setFile there is no player, and the getters answer with false, zero or an empty
 * string.
 */
#include "ui/view/MediaGlyphs.h"
#include "ui/view/PlayerItem_p.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QPainter>
#include <QVideoFrame>
#include <QVideoSink>

namespace merrowby {

namespace ui {

namespace {

// Cuts to whole seconds and counts a negative time as zero. Hours show from 3600 seconds on:
// 3725000 ms gives 1:02:05, while 65000 ms gives 1:05.
QString clock(qint64 ms)
{
    const qint64 seconds = std::max<qint64>(ms, 0) / 1000;
    if (seconds >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600)
            .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

PlayerItem::PlayerItem(QQuickItem* parent) : PaintedItem(parent)
{
    setAcceptedMouseButtons(Qt::LeftButton);
}

PlayerItem::~PlayerItem()
{
    // Stopped while frame_ still exists: members go in reverse order, so frame_ would be gone
    // before the player whose signals write to it.
    if (player_)
        player_->stop();
}

void PlayerItem::setFile(const QString& file)
{
    // The same path again keeps the running player, so a redraw that hands over an unchanged file
    // does not restart the clip.
    if (file == file_ && player_)
        return;
    file_ = file;
    frame_ = QImage();
    if (player_)
        player_->stop();
    // Assigning deletes the previous player together with its children, the old output and sink.
    // audio_ and sink_ must therefore be set again below before anything uses them.
    player_ = std::make_unique<QMediaPlayer>();
    // Without an output device the clip still plays, silently.
    if (!QMediaDevices::audioOutputs().isEmpty()) {
        audio_ = new QAudioOutput(player_.get());
        player_->setAudioOutput(audio_);
    } else {
        audio_ = nullptr;
    }
    sink_ = new QVideoSink(player_.get());
    player_->setVideoSink(sink_);
    connect(sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
        const QImage image = frame.toImage();
        // A frame that can't be turned into an image leaves the last good one showing.
        if (!image.isNull()) {
            frame_ = image;
            update();
        }
    });
    connect(player_.get(), &QMediaPlayer::positionChanged, this, [this] { update(); });
    connect(player_.get(), &QMediaPlayer::durationChanged, this, [this] { update(); });
    connect(player_.get(), &QMediaPlayer::playbackStateChanged, this, [this] { update(); });
    player_->setSource(QUrl::fromLocalFile(file));
    update();
}

void PlayerItem::setClip(const std::optional<view::ShapeGeometry>& clip)
{
    if (clip == clip_)
        return;
    clip_ = clip;
    update();
}

bool PlayerItem::playing() const
{
    return player_ && player_->playbackState() == QMediaPlayer::PlayingState;
}

qint64 PlayerItem::position() const
{
    return player_ ? player_->position() : 0;
}

qint64 PlayerItem::duration() const
{
    return player_ ? player_->duration() : 0;
}

QString PlayerItem::error() const
{
    return player_ ? player_->errorString() : QString();
}

void PlayerItem::toggle()
{
    if (!player_)
        return;
    if (playing()) {
        player_->pause();
    } else {
        // At the end a press starts the clip again; it never loops by itself.
        if (player_->mediaStatus() == QMediaPlayer::EndOfMedia)
            player_->setPosition(0);
        player_->play();
    }
}

QRectF PlayerItem::trackRect() const
{
    // The 76 is also the width paint gives the time, so the two change together. In an item 300
    // wide the bar starts at 108 and is 182 wide.
    const double left = buttonWidth + 76; // after the button and the time
    const double y = height() - barHeight / 2 - trackHeight / 2;
    return {left, y, std::max(0.0, width() - left - 10), trackHeight};
}

void PlayerItem::paint(QPainter* painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(0, 0, width(), height());
    // Set before the first fill, so the outline cuts the black ground and the controls as well as
    // the video.
    if (clip_ && clip_->kind != view::ShapeKind::Rectangle)
        painter->setClipPath(clipOutline(*clip_, bounds));
    painter->fillRect(bounds, Qt::black);
    if (!frame_.isNull()) {
        QSizeF size = frame_.size();
        // A 1920 by 1080 frame in a 320 by 240 item is drawn 320 by 180, starting 30 from the top.
        size.scale(bounds.size(), Qt::KeepAspectRatio);
        const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        painter->drawImage(target, frame_);
    }
    // The controls: a dark strip with the button, the time and the bar.
    const QRectF bar(0, height() - barHeight, width(), barHeight);
    painter->fillRect(bar, QColor(0, 0, 0, 150));
    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::white);
    const QPointF c(buttonWidth / 2, bar.center().y());
    MediaGlyphs::drawPlayPause(*painter, c, playing());
    QFont font = painter->font();
    font.setPixelSize(11);
    painter->setFont(font);
    painter->setPen(Qt::white);
    painter->drawText(QRectF(buttonWidth, bar.top(), 76, barHeight), Qt::AlignVCenter | Qt::AlignLeft,
                      clock(position()) + QStringLiteral(" / ") + clock(duration()));
    const QRectF track = trackRect();
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(255, 255, 255, 90));
    painter->drawRoundedRect(track, 2, 2);
    if (duration() > 0) {
        QRectF done = track;
        done.setWidth(track.width() * std::clamp(double(position()) / double(duration()), 0.0, 1.0));
        painter->setBrush(Qt::white);
        painter->drawRoundedRect(done, 2, 2);
    }
}

void PlayerItem::mousePressEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    // Widens the bar's 4 points to 20 for the press. A press elsewhere, or before the duration is
    // known, plays or pauses.
    const QRectF track = trackRect().adjusted(0, -8, 0, 8);
    if (player_ && duration() > 0 && track.contains(at) && track.width() > 0) {
        player_->setPosition(qint64(duration() * std::clamp((at.x() - track.left()) / track.width(), 0.0, 1.0)));
    } else {
        toggle();
    }
    event->accept();
}

void PlayerItem::itemChange(ItemChange change, const ItemChangeData& data)
{
    // Taken off the card (another branch, a closed window): it pauses.
    if ((change == ItemSceneChange && !data.window) || (change == ItemVisibleHasChanged && !data.boolValue))
        if (player_ && playing())
            player_->pause();
    PaintedItem::itemChange(change, data);
}

} // namespace ui
} // namespace merrowby
