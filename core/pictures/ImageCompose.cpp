/*
 * Turns a JSON argument into a checked request, then draws a picture over its background and
 * writes the result as a new file. request() does the checking and throws Failure at the first
 * problem; run() takes the finished request through load(), layout(), draw(), encode() and the
 * file write, in that order, off the calling thread. Those drawing and loading helpers report
 * failure as an empty optional, which run() turns into a sentence for the user. Margins, corners,
 * shadow and blur are shares of the picture or canvas, so a look carries over between resolutions.
 */
#include "core/pictures/ImageCompose.h"

#include "core/async/OffThread.h"
#include "core/catalogue/Catalogue.h"
#include "core/pictures/HueColours.h"
#include "core/pictures/ImageComposeLoad.h"
#include "core/pictures/Pictures.h"
#include "core/platform/FileInput.h"
#include "core/store/TempFiles.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

namespace merrowby {

namespace ImageCompose {

namespace {

// Opacity of the black shape before it is blurred; the blur then thins it further towards the
// edges.
constexpr double shadowAlpha = 0.35;
constexpr double shadowBlurShare = 0.08;    // of the placed picture's short side
constexpr double shadowOffsetShare = 0.015; // downwards, of the same
constexpr double blurSigmaShare = 0.04;     // of the canvas's long side, at blur 1

// What a reader may allocate for one picture, in MiB: the largest picture at four bytes a pixel,
// so a header that lies can't make it take more.
constexpr int readerMegabytes = int((Pictures::largestPicture * 4 + 1048575) / 1048576);

// Being noreturn lets callers go on to use a pointer or optional right after the check that
// refused its empty case.
[[noreturn]] void refuse(const QString& sentence)
{
    throw Failure(sentence);
}

QString joined(const QStringList& words)
{
    return words.join(QStringLiteral(", "));
}

// The path of a picture argument: an object's "path" (so a file value passes whole), else the
// value's own text; trimmed.
QString pathText(const JSONValue& value)
{
    // An object without "path" gives an empty text, which both callers refuse with their own
    // sentence.
    if (const JSONObject* object = value.objectValue()) {
        const JSONValue* path = object->find(QStringLiteral("path"));
        return path ? path->plainText().trimmed() : QString();
    }
    return value.plainText().trimmed();
}

// A key set to null counts as left out, so { "hue": null, "gradient": [...] } is read as a
// gradient.
const JSONValue* present(const JSONObject& object, const QString& key)
{
    const JSONValue* value = object.find(key);
    return value && !value->isNull() ? value : nullptr;
}

QString hueName(const JSONValue& value)
{
    const QString text = value.plainText();
    if (!Catalogue::hues().contains(text))
        refuse(QStringLiteral("'") + text + QStringLiteral("' isn't a hue: use one of ") + joined(Catalogue::hues()));
    return text;
}

// The first of hue, gradient and image that is present decides the kind, and the other keys are
// then ignored. A missing or null value, or an object with none of the three, leaves Kind::None,
// which draws nothing behind the picture.
Background background(const JSONValue* value)
{
    Background made;
    if (!value || value->isNull())
        return made;
    const JSONObject* object = value->objectValue();
    if (!object)
        refuse(QStringLiteral("background is { \"hue\": \"blue\" }, { \"gradient\": [\"purple\", \"orange\"] } or { "
                              "\"image\": \"assets/beach.jpg\" }"));
    if (const JSONValue* hue = present(*object, QStringLiteral("hue"))) {
        made.kind = Background::Kind::Hue;
        made.hues = {hueName(*hue)};
        return made;
    }
    if (const JSONValue* gradient = present(*object, QStringLiteral("gradient"))) {
        const JSONArray* stops = gradient->arrayValue();
        if (!stops || stops->size() < 2 || stops->size() > 4)
            refuse(QStringLiteral("gradient is 2 to 4 hue names, e.g. [\"purple\", \"orange\"]"));
        made.kind = Background::Kind::Gradient;
        for (const JSONValue& stop : *stops)
            made.hues.append(hueName(stop));
        // The angle isn't limited to 0 to 360: gradientPoints() takes its sine and cosine, so 495
        // gives the same line as 135.
        made.angle = object->value(QStringLiteral("angle")).numberValue().value_or(defaultAngle);
        return made;
    }
    if (const JSONValue* image = present(*object, QStringLiteral("image"))) {
        made.kind = Background::Kind::Image;
        made.path = pathText(*image);
        if (made.path.isEmpty())
            refuse(QStringLiteral("background image is empty"));
        // Blur is clamped rather than refused: 1.5 becomes 1 and -2 becomes 0, while a value
        // without a number means sharp.
        made.blur = std::clamp(object->value(QStringLiteral("blur")).numberValue().value_or(0.0), 0.0, 1.0);
        return made;
    }
    return made;
}

// Reads a key that takes one of a fixed set of words. A missing or null key gives the fallback;
// another word is refused with the key and its choices named. request() passes the field's own
// initial value as the fallback, so the defaults live in Request alone.
QString word(const JSONObject& object, const QString& key, const QStringList& allowed, const QString& fallback)
{
    const JSONValue* value = present(object, key);
    if (!value)
        return fallback;
    const QString text = value->plainText();
    if (!allowed.contains(text))
        refuse(key + QStringLiteral(" is one of ") + joined(allowed) + QStringLiteral(", not '") + text
               + QStringLiteral("'"));
    return text;
}

// A name without a colour is drawn gray, so a hue the catalogue lists but the colour table lacks
// still draws. The last fallback, black, applies only if gray itself has no entry.
QColor hueColour(const QString& name)
{
    const HueColours::Components found =
        HueColours::of(name).value_or(HueColours::of(QStringLiteral("gray")).value_or(HueColours::Components{}));
    return QColor::fromRgbF(float(found.red), float(found.green), float(found.blue));
}

// One pass of a box blur of the radius along rows (or columns), edges clamped so they don't
// darken, over premultiplied 32-bit pixels.
void boxPass(QImage& image, int radius, bool rows)
{
    // Keeps a running sum of the window, so the cost of a pixel doesn't grow with the radius. The
    // sums divide down equally for alpha and colours, which keeps each colour at or below its
    // alpha, as premultiplied pixels require.
    const int width = image.width(), height = image.height();
    const int lines = rows ? height : width;
    const int length = rows ? width : height;
    const int window = 2 * radius + 1;
    std::vector<QRgb> line(static_cast<size_t>(length));
    for (int l = 0; l < lines; ++l) {
        const auto at = [&](int i) -> QRgb* {
            return rows ? reinterpret_cast<QRgb*>(image.scanLine(l)) + i
                        : reinterpret_cast<QRgb*>(image.scanLine(i)) + l;
        };
        // The line is copied first because the results are written over the same pixels, and the
        // window still needs the old values behind it.
        for (int i = 0; i < length; ++i)
            line[size_t(i)] = *at(i);
        const auto pixel = [&](int i) { return line[size_t(std::clamp(i, 0, length - 1))]; };
        long sums[4] = {0, 0, 0, 0};
        // Fills the window for pixel 0. With radius 1 it holds pixels -1, 0 and 1, and clamping
        // makes that pixel 0 twice and pixel 1 once.
        for (int i = -radius; i <= radius; ++i) {
            const QRgb p = pixel(i);
            sums[0] += qAlpha(p), sums[1] += qRed(p), sums[2] += qGreen(p), sums[3] += qBlue(p);
        }
        for (int i = 0; i < length; ++i) {
            *at(i) = qRgba(int(sums[1] / window), int(sums[2] / window), int(sums[3] / window), int(sums[0] / window));
            // Moves the window on by one: its first pixel leaves and the one past its end enters.
            // Both are clamped as in the first fill, so the sum keeps exactly `window` entries.
            const QRgb out = pixel(i - radius), in = pixel(i + radius + 1);
            sums[0] += qAlpha(in) - qAlpha(out), sums[1] += qRed(in) - qRed(out);
            sums[2] += qGreen(in) - qGreen(out), sums[3] += qBlue(in) - qBlue(out);
        }
    }
}

// A Gaussian blur of the sigma, as three box blurs each way; the size stays the picture's.
QImage blurred(const QImage& source, double sigma)
{
    // The converted image may share its pixels with the source; scanLine() in boxPass() detaches
    // it before the first write, so the source stays as it was.
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Below half a pixel the blur is skipped. Written as a negated comparison, the test also
    // catches a sigma that isn't a number.
    if (image.isNull() || !(sigma >= 0.5))
        return image;
    // Three boxes of this width together spread as far as the Gaussian.
    const int radius = std::max(1, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(image, radius, true);
        boxPass(image, radius, false);
    }
    return image;
}

QPainterPath outline(const QRectF& rect, double radius)
{
    QPainterPath made;
    made.addRoundedRect(rect, radius, radius);
    return made;
}

// Paints from back to front: base fill, background, shadow, then the picture clipped to its
// rounded corners. The clip is set last because it would cut off the background and the shadow
// too. Gives none when the canvas has an empty side or can't be allocated.
std::optional<QImage> draw(const Request& request, const Layout& placed, const QImage& picture,
                           const std::optional<QImage>& backdrop)
{
    const int width = placed.canvas.width(), height = placed.canvas.height();
    if (width < 1 || height < 1)
        return std::nullopt;
    QImage canvas(width, height, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        return std::nullopt;
    // JPEG has no transparency, so what nothing covers has to be white there; in a PNG it stays
    // transparent.
    canvas.fill(request.format == u"jpg" ? QColor(Qt::white) : QColor(Qt::transparent));
    QPainter painter(&canvas);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF whole(0, 0, width, height);

    const Background& behind = request.background;
    if (behind.kind == Background::Kind::Hue) {
        painter.fillRect(whole, hueColour(behind.hues.value(0)));
    } else if (behind.kind == Background::Kind::Gradient) {
        const auto [start, end] = gradientPoints(behind.angle);
        QLinearGradient gradient(QPointF(start.x() * width, start.y() * height),
                                 QPointF(end.x() * width, end.y() * height));
        gradient.setSpread(QGradient::PadSpread);
        const qsizetype count = behind.hues.size();
        // Spreads the hues evenly from start to end: three land at 0, 0.5 and 1. The test on the
        // count avoids dividing zero by zero for a single hue.
        for (qsizetype i = 0; i < count; ++i)
            gradient.setColorAt(count > 1 ? double(i) / double(count - 1) : 0, hueColour(behind.hues[i]));
        painter.fillRect(whole, gradient);
    } else if (behind.kind == Background::Kind::Image && backdrop) {
        // The blur grows with the canvas: a long side of 2000 at blur 0.5 gives a sigma of 2000 *
        // 0.5 * 0.04 = 40.
        const QImage shown =
            behind.blur > 0 ? blurred(*backdrop, std::max(width, height) * behind.blur * blurSigmaShare) : *backdrop;
        if (shown.width() > 0 && shown.height() > 0) {
            // The larger scale makes the backdrop cover the whole canvas, its overflow cut off
            // equally on both sides. A 400 by 300 backdrop on an 800 by 800 canvas is scaled by
            // 2.67 to about 1067 by 800 and starts at x = -133.
            const double scale = std::max(double(width) / shown.width(), double(height) / shown.height());
            const QSizeF size(shown.width() * scale, shown.height() * scale);
            painter.drawImage(QRectF(QPointF((width - size.width()) / 2, (height - size.height()) / 2), size), shown);
        } else {
            painter.drawImage(whole, shown);
        }
    }

    const QRectF& rect = placed.picture;
    const double shortSide = std::min(rect.width(), rect.height());
    const QPainterPath edge = outline(rect, cornerShare(request.corners) * shortSide);
    if (request.shadow) {
        // The shadow is drawn on a layer just large enough for its blur, then laid under.
        const double softness = shadowBlurShare * shortSide;
        const double sigma = softness / 2;
        // Three sigmas hold nearly all of the blur, so it fades out before the layer's edge
        // instead of being cut there. A short side of 1000 gives a softness of 80, a sigma of 40
        // and a pad of 122.
        const int pad = int(std::ceil(3 * sigma)) + 2;
        QImage layer(int(std::ceil(rect.width())) + 2 * pad, int(std::ceil(rect.height())) + 2 * pad,
                     QImage::Format_ARGB32_Premultiplied);
        if (!layer.isNull()) {
            layer.fill(Qt::transparent);
            QPainter shade(&layer);
            shade.setRenderHint(QPainter::Antialiasing);
            shade.fillPath(
                outline(QRectF(pad, pad, rect.width(), rect.height()), cornerShare(request.corners) * shortSide),
                QColor::fromRgbF(0, 0, 0, float(shadowAlpha)));
            shade.end();
            // Taking the pad off again puts the shape exactly under the picture, then the offset
            // lowers it.
            painter.drawImage(QPointF(rect.x() - pad, rect.y() - pad + shadowOffsetShare * shortSide),
                              blurred(layer, sigma));
        }
        // White under the picture keeps the shadow from showing through its transparent parts.
        // Without a shadow the background shows through them instead.
        painter.fillPath(edge, Qt::white);
    }
    painter.setClipPath(edge);
    painter.drawImage(rect, picture);
    // Painting has to be finished before the canvas is handed on, as the painter still refers to
    // it.
    painter.end();
    return canvas;
}

std::optional<QByteArray> encode(const QImage& image, const QString& format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return std::nullopt;
    const bool jpeg = format == u"jpg";
    // The change to RGB32 drops the alpha channel; draw() has already laid white under a JPEG, so
    // no see-through pixel is left to lose.
    const bool saved = jpeg ? image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", jpegQuality)
                            : image.save(&buffer, "PNG");
    if (!saved)
        return std::nullopt;
    return bytes;
}

} // namespace

// Problems are looked for in a fixed order (image, background, padding, corners, aspect, format,
// max_px), and the first one found is the one the user reads.
Request request(const JSONValue& value)
{
    const JSONObject* object = value.objectValue();
    if (!object)
        refuse(
            QStringLiteral("image.compose takes { \"image\": \"$shot.path\", \"background\": { \"hue\": \"blue\" } }"));
    Request made;
    const JSONValue* image = object->find(QStringLiteral("image"));
    made.image = image ? pathText(*image) : QString();
    if (made.image.isEmpty())
        refuse(QStringLiteral("image.compose needs 'image': the picture to put on the background"));
    made.background = background(object->find(QStringLiteral("background")));
    made.padding = word(*object, QStringLiteral("padding"), ImageComposeWords::paddings(), made.padding);
    made.corners = word(*object, QStringLiteral("corners"), ImageComposeWords::corners(), made.corners);
    made.aspect = word(*object, QStringLiteral("aspect"), ImageComposeWords::aspects(), made.aspect);
    made.format = word(*object, QStringLiteral("format"), ImageComposeWords::formats(), made.format);
    if (const JSONValue* shadow = object->find(QStringLiteral("shadow")))
        made.shadow = shadow->isBool() ? shadow->boolValue().value_or(false) : shadow->plainText() == u"true";
    if (const JSONValue* pixels = present(*object, QStringLiteral("max_px"))) {
        const std::optional<double> number = pixels->numberValue();
        // The range is checked before the conversion to int, and the negated form refuses a value
        // that isn't a number as well. Fractions are cut off afterwards: 1200.9 becomes 1200.
        if (!number || !(*number >= ImageComposeWords::minPixels && *number <= ImageComposeWords::maxPixels))
            refuse(QStringLiteral("max_px is the long side in pixels, %1 to %2")
                       .arg(int(ImageComposeWords::minPixels))
                       .arg(int(ImageComposeWords::maxPixels)));
        made.maxPixels = int(std::trunc(*number));
    }
    return made;
}

double paddingShare(const QString& padding)
{
    if (padding == u"none")
        return 0;
    if (padding == u"s")
        return 0.04;
    if (padding == u"l")
        return 0.12;
    if (padding == u"xl")
        return 0.18;
    // "m", and any word not listed above. On a 1920 by 1080 picture it makes a margin of 0.08 *
    // 1920 = 153.6 on each side.
    return 0.08;
}

double cornerShare(const QString& corners)
{
    if (corners == u"none")
        return 0;
    if (corners == u"s")
        return 0.015;
    if (corners == u"l")
        return 0.06;
    // "m", and any word not listed above.
    return 0.03;
}

// "16:9" gives 1.78, width over height. Both numbers must be above 0, which keeps layout() from
// dividing by zero.
std::optional<double> aspectRatio(const QString& aspect)
{
    if (aspect == u"auto")
        return std::nullopt;
    std::vector<double> numbers;
    for (const QString& part : aspect.split(u':')) {
        bool ok = false;
        const double number = part.toDouble(&ok);
        if (ok)
            numbers.push_back(number);
    }
    if (numbers.size() != 2 || !(numbers[0] > 0) || !(numbers[1] > 0))
        return std::nullopt;
    return numbers[0] / numbers[1];
}

// Example: 1000 by 500 with padding "m" gets a margin of 160 in all and becomes 1160 by 660.
// Aspect "1:1" is narrower than that, so the height grows to 1160. A limit of 580 halves
// everything: the canvas is 580 by 580, and the picture, 500 by 250, lies at (40, 165).
Layout layout(const QSizeF& picture, const QString& padding, const QString& aspect, std::optional<int> maxPixels)
{
    const double w = picture.width(), h = picture.height();
    const double margin = 2 * paddingShare(padding) * std::max(w, h);
    double width = w + margin, height = h + margin;
    if (const std::optional<double> ratio = aspectRatio(aspect)) {
        // Only the side that falls short grows, so reaching the aspect never cuts into the margin.
        if (*ratio > width / height)
            width = *ratio * height;
        else
            height = width / *ratio;
    }
    // The cap of 1 means a small picture is never enlarged to reach the limit.
    const double scale = std::min(1.0, double(maxPixels.value_or(defaultMaxPixels)) / std::max(width, height));
    const QSize canvas(int(std::round(width * scale)), int(std::round(height * scale)));
    const QSizeF placed(w * scale, h * scale);
    return {canvas,
            QRectF(QPointF((canvas.width() - placed.width()) / 2, (canvas.height() - placed.height()) / 2), placed)};
}

std::pair<QPointF, QPointF> gradientPoints(double angle)
{
    // Both ends lie half a unit from the centre, opposite each other. 135 degrees gives about
    // (0.15, 0.15) to (0.85, 0.85), from the top left down to the right.
    const double radians = angle * M_PI / 180;
    const double s = std::sin(radians) * 0.5, c = std::cos(radians) * 0.5;
    return {QPointF(0.5 - s, 0.5 + c), QPointF(0.5 + s, 0.5 - c)};
}

// Reads a picture at no more than maxPixels on its long side, or at full size without a limit.
// Gives none when the size can't be read, is over Pictures::largestPicture, or the decoding fails.
std::optional<QImage> load(const QString& file, std::optional<int> maxPixels)
{
    QImageReader reader(file);
    reader.setAllocationLimit(readerMegabytes);
    const QSize size = reader.size();
    // The sides are 64-bit so their product can't overflow: 50000 by 50000 is already past an int.
    // The check uses the size the reader reports, before any pixels are decoded.
    const qint64 width = std::max(0, size.width()), height = std::max(0, size.height());
    if (width <= 0 || height <= 0 || width * height > Pictures::largestPicture)
        return std::nullopt;
    const qint64 longSide = std::max(width, height);
    const qint64 side = std::max<qint64>(1, maxPixels && *maxPixels < longSide ? *maxPixels : longSide);
    if (side < longSide) {
        // 4000 by 3000 with a limit of 1000 is read at 1000 by 750. The floor of 1 keeps a very
        // thin picture from rounding to an empty side.
        const double scale = double(side) / double(longSide);
        reader.setScaledSize(QSize(std::max(1, int(std::lround(double(width) * scale))),
                                   std::max(1, int(std::lround(double(height) * scale)))));
    }
    // Applies the orientation stored in the file, so a photo taken sideways comes out upright, its
    // width and height swapped. The long side keeps its length, so the limit still holds.
    reader.setAutoTransform(true);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;
    return image;
}

// The arguments are taken by value so they live in the coroutine's frame; the lambda refers to
// them from the other thread while this one is suspended.
QCoro::Task<std::pair<QString, JSONValue>> run(Request request, QString picture, std::optional<QString> background,
                                               QString into)
{
    std::pair<QString, JSONValue> written;
    std::exception_ptr failure;
    co_await offThread([&] {
        try {
            // A small max_px doesn't lower the loading limit: layout() applies it to the finished
            // canvas, margins included.
            const int limit = std::max(defaultMaxPixels, request.maxPixels.value_or(0));
            const std::optional<QImage> front = load(picture, limit);
            if (!front)
                refuse(QStringLiteral("'") + QFileInfo(picture).fileName()
                       + QStringLiteral("' isn't a picture Merrowby can read"));
            std::optional<QImage> backdrop;
            if (background) {
                backdrop = load(*background, limit);
                if (!backdrop)
                    refuse(QStringLiteral("The background '") + QFileInfo(*background).fileName()
                           + QStringLiteral("' isn't a picture Merrowby can read"));
            }
            // Uses the loaded image's size, which already has the orientation and any scaling
            // applied.
            const Layout placed = layout(QSizeF(front->size()), request.padding, request.aspect, request.maxPixels);
            const std::optional<QImage> drawn = draw(request, placed, *front, backdrop);
            if (!drawn)
                refuse(QStringLiteral("Couldn't draw the picture"));
            const std::optional<QByteArray> bytes = encode(*drawn, request.format);
            if (!bytes)
                refuse(QStringLiteral("Couldn't save the picture"));
            // A fresh uuid gives each run its own name, so results in the same folder don't
            // replace one another.
            const QString name = QStringLiteral("composed-")
                                 + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower()
                                 + (request.format == u"jpg" ? QStringLiteral(".jpg") : QStringLiteral(".png"));
            const Result<QString> path = TempFiles::writePrivate(into, name, *bytes);
            // Thrown as a plain Error, not a Failure, so a caller can tell a file problem from a
            // refusal.
            if (!path)
                throw Error(path.error());
            written = {*path, FileInput::info(*path)};
        } catch (...) {
            // Held here and rethrown after the await, so the caller gets the exception with its
            // own type.
            failure = std::current_exception();
        }
    });
    if (failure)
        std::rethrow_exception(failure);
    co_return written;
}

} // namespace ImageCompose
} // namespace merrowby
