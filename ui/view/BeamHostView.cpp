#include "core/cards/BorderBeam.h"
#include "ui/view/BeamHostView_p.h"
#include "ui/view/BeamLayer_p.h"
#include "ui/view/Offscreen.h"
#include "ui/view/WindowWatch_p.h"

#include <QQuickWindow>

namespace merrowby {

namespace ui {

namespace {

QColor colourOf(const view::Rgba& rgba)
{
    return QColor::fromRgbF(float(rgba.r), float(rgba.g), float(rgba.b), float(rgba.a));
}

} // namespace

BeamHostView::BeamHostView(QQuickItem* parent)
    : QQuickItem(parent),
      beam_(new BeamLayer(this)),
      window_(new WindowWatch(this, [this] { redraw(); }))
{
    beam_->setPosition(QPointF(0, 0));
}

BeamHostView::~BeamHostView() = default;

void BeamHostView::set(const view::Beam& beam, bool reduceMotion, bool lowPower)
{
    inputs_ = beam;
    reduceMotion_ = reduceMotion;
    lowPower_ = lowPower;
    given_ = true;
    redraw();
}

bool BeamHostView::moving() const
{
    // A picture drawn offscreen is never seen turning: it shows the beam at rest.
    const bool seen = window_->onScreen() && !drawsOffscreen(window_->window()) && isVisible();
    return BorderBeam::moves(seen, reduceMotion_, lowPower_);
}

void BeamHostView::redraw()
{
    // Placed in its window before the tree hands it anything: nothing to draw yet.
    if (!given_)
        return;
    const QQuickWindow* shownIn = window();
    const Drawn drawn{size(), inputs_.radius, colourOf(inputs_.head), colourOf(inputs_.tail),
                      shownIn ? shownIn->effectiveDevicePixelRatio() : scaleWithoutWindow};
    if (!last_ || *last_ != drawn) {
        last_ = drawn;
        beam_->update(drawn.size, drawn.radius, drawn.head, drawn.tail, drawn.scale);
    }
    beam_->setShown(inputs_.shown, moving(), inputs_.fades);
}

void BeamHostView::stateChanged()
{
    // Gone by then: nothing happens, as the call goes with the item.
    QMetaObject::invokeMethod(this, &BeamHostView::redraw, Qt::QueuedConnection);
}

void BeamHostView::geometryChange(const QRectF& now, const QRectF& before)
{
    QQuickItem::geometryChange(now, before);
    if (now.size() != before.size())
        redraw();
}

void BeamHostView::itemChange(ItemChange change, const ItemChangeData& data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange) {
        window_->watch(data.window);
        redraw();
    } else if (change == ItemDevicePixelRatioHasChanged) {
        redraw();
    } else if (change == ItemVisibleHasChanged) {
        stateChanged();
    }
}

} // namespace ui
} // namespace merrowby
