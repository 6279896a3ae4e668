/*
 * Keeps a shared camera session in step with whether the item can be seen, and paints its frames
 * or the reason there are none. A new name or a change of visibility leads to restart(), which
 * lets go of the old session before it looks for another. From then on the session's signals drive
 * the item: a state change settles the problem text, and a new frame asks for a repaint. paint()
 * only reads what these steps left behind.
 */
#include "core/view/Symbols.h"
#include "ui/view/CameraItem_p.h"
#include "ui/view/Fonts.h"
#include "ui/view/LiveCameras.h"
#include "ui/view/WindowWatch_p.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

namespace merrowby {

namespace ui {

namespace {

constexpr double problemPadding = 8;
constexpr double symbolGap = 4;

} // namespace

CameraItem::CameraItem(QQuickItem* parent) : PaintedItem(parent), window_(new WindowWatch(this, [this] { refresh(); }))
{}

CameraItem::~CameraItem()
{
    // The QPointer doesn't own the session, so it has to be given back here.
    detach();
}

void CameraItem::setCamera(const view::Camera& camera)
{
    refused_ = camera.refused;
    if (camera.clip != clip_) {
        clip_ = camera.clip;
        update();
    }
    // An empty name is a valid request and equals the initial name_, so named_ is what lets the
    // first call through.
    if (named_ && camera.name == name_)
        return;
    named_ = true;
    name_ = camera.name;
    restart();
}

void CameraItem::itemChange(ItemChange change, const ItemChangeData& data)
{
    if (change == ItemSceneChange) {
        // The watch moves to the new window first, because refresh() reads its answer.
        window_->watch(data.window);
        refresh();
    } else if (change == ItemVisibleHasChanged) {
        refresh();
    }
    PaintedItem::itemChange(change, data);
}

void CameraItem::refresh()
{
    const bool shown = window_->onScreen() && isVisible();
    // Window notices that change nothing end here; otherwise each would drop and reopen the
    // session.
    if (shown == onScreen_)
        return;
    onScreen_ = shown;
    if (named_)
        restart();
}

void CameraItem::detach()
{
    // The signals are cut and camera_ emptied before the release, so nothing the release sets off
    // can reach this item through them.
    for (const QMetaObject::Connection& c : cameraWatch_)
        disconnect(c);
    cameraWatch_.clear();
    LiveCamera* held = camera_.data();
    camera_.clear();
    LiveCameras::release(held);
}

void CameraItem::restart()
{
    detach();
    update();
    // The camera stays off while no one can see it.
    if (!onScreen_)
        return;
    // Asked before any device is looked up, so a refused camera is never acquired.
    if (refused_)
        if (std::optional<QString> refusal = refused_()) {
            problem_ = *refusal;
            return;
        }
    const std::optional<QCameraDevice> device = LiveCameras::device(name_);
    if (!device) {
        problem_ = name_.isEmpty() ? QStringLiteral("This computer has no camera")
                                   : QStringLiteral("No camera called ") + name_;
        return;
    }
    LiveCamera* camera = LiveCameras::acquire(*device);
    camera_ = camera;
    // Compares the pointer before using it: a call meant for a session since replaced does
    // nothing.
    const auto settled = [this, camera] {
        if (camera_ != camera)
            return;
        if (camera->state() == LiveCamera::State::Failed) {
            // A failed session is already dropped; the next showing asks afresh.
            problem_ = camera->description() + QStringLiteral(" isn't available. Another app may be using it");
            for (const QMetaObject::Connection& c : cameraWatch_)
                disconnect(c);
            cameraWatch_.clear();
            camera_.clear();
        } else if (camera->state() == LiveCamera::State::Running) {
            problem_.clear();
        }
        update();
    };
    cameraWatch_ << connect(camera, &LiveCamera::stateChanged, this, settled)
                 << connect(camera, &LiveCamera::frameChanged, this, [this] { update(); });
    // A shared session may already be running or have failed, and then no signal need follow. This
    // comes after the connections are stored, since the failed case has to cut them.
    settled();
}

void CameraItem::paint(QPainter* painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds(0, 0, width(), height());
    if (clip_)
        painter->setClipPath(clipOutline(*clip_, bounds));
    painter->fillRect(bounds, Qt::black);
    const QImage frame = camera_ && camera_->state() == LiveCamera::State::Running ? camera_->frame() : QImage();
    if (!frame.isNull()) {
        // Filling the item, the middle of the picture kept.
        QSizeF size = frame.size();
        // A 1920 x 1080 frame in a 300 x 300 item becomes about 533 x 300, so some 117 points fall
        // outside at the left and at the right.
        size.scale(bounds.size(), Qt::KeepAspectRatioByExpanding);
        painter->drawImage(QRectF(bounds.center() - QPointF(size.width() / 2, size.height() / 2), size), frame);
        return;
    }
    // problem_ may still hold an earlier sentence while a new session starts; with a session held
    // the item stays black instead.
    if (problem_.isEmpty() || camera_)
        return;
    // The sentence with a crossed-out camera before it, in the caption font, white at 75 %.
    const QFont caption = toQFont(view::Font::system(view::TextStyle::Caption), view::Weight::regular);
    QFont symbols(QString::fromLatin1(view::Symbols::fontFamily));
    symbols.setPixelSize(int(std::lround(caption.pointSizeF() > 0 ? caption.pointSizeF() : caption.pixelSize())));
    const QString glyph = view::Symbols::glyph(u"video.slash");
    const double glyphWidth = glyph.isEmpty() ? 0 : QFontMetricsF(symbols).horizontalAdvance(glyph) + symbolGap;
    const QRectF room = bounds.adjusted(problemPadding, problemPadding, -problemPadding, -problemPadding);
    const QFontMetricsF metrics(caption);
    const int flags = Qt::AlignCenter | Qt::TextWordWrap;
    // An item narrower than the padding and the symbol would give a negative width.
    const QRectF textRoom(0, 0, std::max(0.0, room.width() - glyphWidth), room.height());
    const QRectF text = metrics.boundingRect(textRoom, flags, problem_);
    // Symbol and text are centred as one block: with 184 points of room, a 20-point symbol and 100
    // points of text, it starts 32 points in.
    const double left = room.left() + (room.width() - glyphWidth - text.width()) / 2;
    const double top = room.top() + (room.height() - text.height()) / 2;
    painter->setPen(QColor(255, 255, 255, 191));
    if (!glyph.isEmpty()) {
        painter->setFont(symbols);
        // The box is one text line high, which puts the symbol beside the first line of a wrapped
        // sentence.
        painter->drawText(QRectF(left, top, glyphWidth, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, glyph);
    }
    painter->setFont(caption);
    painter->drawText(QRectF(left + glyphWidth, top, text.width(), text.height()), flags, problem_);
}

} // namespace ui
} // namespace merrowby
