#include "ui/view/Offscreen.h"

#include <cmath>

#include <QGuiApplication>
#include <QQuickItem>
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
    window_ = std::make_unique<QQuickWindow>();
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
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        window_->show();
}

OffscreenView::~OffscreenView()
{
    delete host_;
    window_.reset();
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
    return window_->grabWindow();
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

} // namespace ui
} // namespace merrowby
