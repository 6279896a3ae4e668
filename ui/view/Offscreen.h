#pragma once

// Drawing a view tree without a screen: into a QImage or a PNG file. Under
// QT_QPA_PLATFORM=offscreen with the software scene graph this needs no display and no GPU.
// With the software scene graph the window draws through a render control straight into an
// image it keeps, so a redraw paints only what changed and a frame is handed out without copying
// the window.

#include "core/view/View.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QQuickRenderControl;
class QWindow;
class QQuickWindow;

namespace merrowby {

namespace ui {

class ViewHost;

// Selects the software scene graph for every window made afterwards (tests, the card harness,
// benchmarks); call it before the first window.
void useSoftwareRendering();
// Whether windows draw with the software scene graph: asked of a window, as the platform may
// fall back to it without being told and the requested interface doesn't say so.
bool softwareSceneGraph();

struct RenderOptions {
    double width = 420;
    std::optional<double> height = std::nullopt; // none: as tall as the content wants
    view::Environment environment = {};
    std::optional<QColor> background = std::nullopt; // none: the window colour of the scheme
    std::function<QDateTime()> clock = {};           // none: the system clock
    // Pixels per point of the image whatever the screen's ratio; none: the window's own ratio.
    std::optional<double> scale = std::nullopt;
};

// A window that is never shown on a screen, holding one live view tree.
class OffscreenView {
public:
    explicit OffscreenView(RenderOptions options = {});
    ~OffscreenView();

    // Draws a new tree (updated in place when one is drawn already).
    void setView(const view::View& view);
    // Applies pending redraws, sizes the window to the content and renders one frame.
    QImage grab();

    ViewHost& host();
    QQuickWindow* window();

private:
    void fit();
    QImage render();
    QImage grabAtScale(double scale);
    RenderOptions options_;
    std::unique_ptr<QQuickRenderControl> control_;
    std::unique_ptr<QQuickWindow> window_;
    // What the window draws into. Shared with the frames handed out: a frame still held when the
    // next one is drawn keeps its pixels (the drawing copies them first).
    QImage target_;
    ViewHost* host_ = nullptr;
};

// Whether the window is an OffscreenView's, which draws only into pictures and is never seen
// (where the platform shows it, it does so only so that its items take input): still pictures
// of what moves.
bool drawsOffscreen(const QWindow* window);

// The window colour behind cards in a colour scheme.
QColor windowColor(view::ColorScheme scheme);

// Renders one tree to an image.
QImage renderImage(const view::View& tree, const RenderOptions& options = {});
// Writes an image as PNG; false when the file can't be written.
bool writePng(const QImage& image, const QString& path);
// The image encoded as PNG; none for a null image or when encoding fails.
std::optional<QByteArray> pngBytes(const QImage& image);

} // namespace ui
} // namespace merrowby
