#include "ui/view/Offscreen.h"

#include <cmath>

#include <QBuffer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickRenderControl>
#include <QQuickRenderTarget>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include "ui/view/ViewHost.h"

namespace merrowby {

namespace ui {

void useSoftwareRendering()
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

QColor windowColor(view::ColorScheme scheme)
{
    return scheme == view::ColorScheme::Dark ? QColor(30, 30, 30) : QColor(255, 255, 255);
}

OffscreenView::OffscreenView(RenderOptions options) : options_(std::move(options))
{
    // Under the software scene graph a render control keeps the scene graph between frames, so a
    // redraw repaints only the items that changed; a plain window's grab builds it afresh each time.
    // A fixed scale draws through the control into an image of that ratio, which only the
    // software scene graph can paint into (Qt 6.4's graphicsApi() still names the RHI's API
    // then, so the backend is asked by name).
    const bool fixedScale =
        options_.scale && *options_.scale > 0 && QQuickWindow::sceneGraphBackend() == QLatin1String("software");
    if (QQuickWindow::graphicsApi() == QSGRendererInterface::Software || fixedScale) {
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
    // The offscreen platform has no screen to show on; showing there only makes the window
    // take input, so events reach its items.
    if (control_)
        control_->initialize();
    else if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        window_->show();
}

OffscreenView::~OffscreenView()
{
    delete host_;
    window_.reset();
    control_.reset();
}

void OffscreenView::setView(const view::View& v)
{
    host_->setView(v);
    fit();
}

void OffscreenView::fit()
{
    const QSizeF s = host_->contentSize();
    const int w = int(std::ceil(options_.width));
    const int h = options_.height ? int(std::ceil(*options_.height)) : std::max(1, int(std::ceil(s.height())));
    if (window_->width() != w || window_->height() != h)
        window_->resize(w, h);
    window_->contentItem()->setSize(QSizeF(w, h));
}

QImage OffscreenView::grab()
{
    host_->flush();
    fit();
    if (control_ && options_.scale && *options_.scale > 0)
        return renderAtScale(*options_.scale);
    return window_->grabWindow();
}

// Draws one frame into an image of that ratio; the window's own ratio follows the screen.
QImage OffscreenView::renderAtScale(double scale)
{
    const QSize pixels(int(std::ceil(window_->width() * scale)), int(std::ceil(window_->height() * scale)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.setDevicePixelRatio(scale);
    image.fill(window_->color());
    QQuickRenderTarget target = QQuickRenderTarget::fromPaintDevice(&image);
    target.setDevicePixelRatio(scale);
    window_->setRenderTarget(target);
    control_->polishItems();
    control_->beginFrame();
    control_->sync();
    control_->render();
    control_->endFrame();
    // The image goes to the caller: the window must not draw into it afterwards.
    window_->setRenderTarget(QQuickRenderTarget());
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

QImage renderImage(const view::View& v, const RenderOptions& options)
{
    OffscreenView view(options);
    view.setView(v);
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
