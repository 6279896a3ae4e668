#include "ui/view/Offscreen.h"

#include "ui/view/PaintedItem_p.h"
#include "ui/view/ViewHost.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickRenderControl>
#include <QQuickRenderTarget>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <algorithm>
#include <cmath>

namespace merrowby {

namespace ui {

namespace {

// The dynamic property that marks an OffscreenView's window.
constexpr char offscreenMark[] = "merrowby.drawsOffscreen";

} // namespace

void useSoftwareRendering()
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

bool softwareSceneGraph()
{
    static const bool software = [] {
        const QQuickWindow probe;
        const QSGRendererInterface* renderer = probe.rendererInterface();
        return renderer && renderer->graphicsApi() == QSGRendererInterface::Software;
    }();
    return software;
}

bool drawsOffscreen(const QWindow* window)
{
    return window && window->property(offscreenMark).toBool();
}

QColor windowColor(view::ColorScheme scheme)
{
    return scheme == view::ColorScheme::Dark ? QColor(30, 30, 30) : QColor(255, 255, 255);
}

OffscreenView::OffscreenView(RenderOptions options) : options_(std::move(options))
{
    // The software scene graph draws into an image of ours; a hardware one is read back from the
    // window it draws in. The control is left uninitialised: that sets up a hardware context,
    // which the software scene graph doesn't use and which, on a display, leaves the window
    // nothing to draw into.
    if (softwareSceneGraph()) {
        control_ = std::make_unique<QQuickRenderControl>();
        window_ = std::make_unique<QQuickWindow>(control_.get());
    } else {
        window_ = std::make_unique<QQuickWindow>();
    }
    window_->setColor(options_.background ? *options_.background : windowColor(options_.environment.colorScheme));
    window_->resize(int(std::ceil(options_.width)), int(std::ceil(options_.height.value_or(1))));
    host_ = new ViewHost(window_->contentItem());
    host_->setWidth(options_.width);
    if (options_.height)
        host_->setFillHeight(true);
    if (options_.clock)
        host_->setClock(options_.clock);
    host_->setEnvironment(options_.environment);
    window_->setProperty(offscreenMark, true);
    // The offscreen platform has no screen to show on; showing there only makes the window
    // take input, so events reach its items.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        window_->show();
}

OffscreenView::~OffscreenView()
{
    delete host_;
    window_.reset();
    control_.reset();
}

void OffscreenView::setView(const view::View& view)
{
    host_->setView(view);
    fit();
}

void OffscreenView::fit()
{
    const QSizeF size = host_->contentSize();
    const int width = int(std::ceil(options_.width));
    const int height = options_.height ? int(std::ceil(*options_.height)) : std::max(1, int(std::ceil(size.height())));
    if (window_->width() != width || window_->height() != height)
        window_->resize(width, height);
    window_->contentItem()->setSize(QSizeF(width, height));
}

QImage OffscreenView::grab()
{
    host_->flush();
    fit();
    if (options_.scale && *options_.scale > 0)
        return grabAtScale(*options_.scale);
    return render();
}

// One frame at the window's size and ratio. The renderer repaints what changed since the frame
// before, which the target still holds; a target made anew (the size changed) is painted whole.
QImage OffscreenView::render()
{
    if (!control_)
        return window_->grabWindow();
    const double ratio = window_->effectiveDevicePixelRatio();
    const QSize pixels(int(std::lround(window_->width() * ratio)), int(std::lround(window_->height() * ratio)));
    if (target_.size() != pixels || target_.devicePixelRatio() != ratio) {
        // As the window's own backing store: opaque pixels.
        target_ = QImage(pixels, QImage::Format_RGB32);
        target_.setDevicePixelRatio(ratio);
        window_->setRenderTarget(QQuickRenderTarget::fromPaintDevice(&target_));
    }
    control_->polishItems();
    control_->beginFrame();
    control_->sync();
    control_->render();
    control_->endFrame();
    return target_;
}

// The window draws at its screen's ratio, which a picture must not depend on. The content is
// drawn a whole number of times larger, in a window as much larger, so that it has at least the
// pixels asked for; when the screen's ratio doesn't divide the scale (1.5, 3) the image is then
// scaled down smoothly to the exact size. The window is put back as it was afterwards.
QImage OffscreenView::grabAtScale(double scale)
{
    const QSize points = window_->size();
    const double ratio = window_->effectiveDevicePixelRatio();
    const int enlarge = std::max(1, int(std::ceil(scale / ratio - 1e-9)));
    QQuickItem* content = window_->contentItem();
    content->setTransformOrigin(QQuickItem::TopLeft);
    content->setScale(enlarge);
    window_->resize(points * enlarge);
    content->setSize(QSizeF(points)); // the layout keeps its size; only the drawing grows
    PaintedItem::repaintIn(content);
    QImage image = render();
    // The enlarged target is let go: the picture then owns its pixels, so giving it its ratio
    // copies nothing, and the next frame at the window's size makes a target of that size anyway.
    target_ = QImage();
    content->setScale(1);
    window_->resize(points);
    content->setSize(QSizeF(points));
    PaintedItem::repaintIn(content);
    if (image.isNull())
        return image;
    const QSize pixels(int(std::lround(points.width() * scale)), int(std::lround(points.height() * scale)));
    if (image.size() != pixels)
        image = image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image.setDevicePixelRatio(scale);
    return image;
}

ViewHost& OffscreenView::host()
{
    return *host_;
}
QQuickWindow* OffscreenView::window()
{
    return window_.get();
}

QImage renderImage(const view::View& tree, const RenderOptions& options)
{
    OffscreenView view(options);
    view.setView(tree);
    return view.grab();
}

bool writePng(const QImage& image, const QString& path)
{
    return !image.isNull() && image.save(path, "PNG");
}

std::optional<QByteArray> pngBytes(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return std::nullopt;
    return bytes;
}

} // namespace ui
} // namespace merrowby
