/*
 * Turns an app's document into a picture in three steps, each calling the one before: the card is
 * chosen and wrapped as a view, the view is rendered off screen, and the image is encoded. Failure
 * takes the same path, an empty view becoming a null image.
 */
#include "ui/picture/CardSnapshot.h"

#include "core/cards/CardContext.h"
#include "core/cards/CardView.h"
#include "core/shell/AppLook.h"
#include "ui/view/Offscreen.h"

#include <QGuiApplication>
#include <QThread>

namespace merrowby {

namespace ui {

std::optional<view::View> CardSnapshot::body() const
{
    const JSONValue* card = AppFace::cardOf(document, std::nullopt);
    if (!card)
        return std::nullopt;
    CardContext context = CardContext::inert(scope, CardWidth::Default, CardContext::style(document));
    context.appFolder = appFolder;
    context.receivedFolder = receivedFolder;
    std::optional<JSONValue> footer;
    if (const JSONValue* f = card->member(QStringLiteral("footer")))
        footer = *f;
    const view::View drawn = CardView((*card)["layout"], footer, std::nullopt, context, {}).body();
    // The order counts: the frame fixes the card's width, the padding widens that to 420 + 2 * 14
    // = 448 points, and the background comes after it so that the margin is white too.
    return drawn.frame({.width = cardWidth})
        .padding(margin)
        .background(view::Color::white())
        .colorScheme(view::ColorScheme::Light);
}

QImage CardSnapshot::image() const
{
    // Items can only be made on the thread of a GUI application.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())
        || QThread::currentThread() != QCoreApplication::instance()->thread())
        return {};
    const std::optional<view::View> content = body();
    if (!content)
        return {};
    RenderOptions options;
    options.width = cardWidth + 2 * margin;
    options.environment.colorScheme = view::ColorScheme::Light;
    options.background = QColor(Qt::white);
    // The clock stands still at the scope's time, so that what is drawn and what the bindings read
    // agree.
    options.clock = [now = scope.now] { return now; };
    options.scale = scale;
    return renderImage(*content, options);
}

std::optional<QByteArray> CardSnapshot::png() const
{
    return pngBytes(image());
}

} // namespace ui
} // namespace merrowby
