#pragma once

// A picture laid on a background the way screenshots are shown off: a hue, a gradient or a photo
// behind it, a margin, rounded corners, an optional drop shadow, an optional aspect ratio of the
// whole and a limit of its long side, written as a new PNG or JPEG. The step's arguments read
// into a request with every refusal worded for the user, the layout, the drawing, the encoding
// and the output file; also the picture loader the drawing save uses for its background. No
// state; safe on any thread. The words each key takes are in core/platform's ImageComposeWords.h;
// the picture loader, which needs Qt GUI's types, is in ImageComposeLoad.h.

#include "core/base/Error.h"
#include "core/json/JSONValue.h"
#include "core/platform/ImageComposeWords.h"

#include <QCoroTask>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace merrowby {

namespace ImageCompose {

inline constexpr int defaultMaxPixels = 8192; // the long side of a result without max_px
inline constexpr double defaultAngle = 135;   // degrees of a gradient without one
inline constexpr int jpegQuality = 90;

// A refusal of the step, its one sentence for the user.
class Failure : public Error {
public:
    using Error::Error;
};

// What lies behind the picture.
struct Background {
    enum class Kind { Hue, Gradient, Image, None };
    Kind kind = Kind::None;
    QStringList hues; // Hue: its one name; Gradient: 2 to 4 names, the first at the start
    double angle = 0; // Gradient, in degrees
    QString path;     // Image: the picture's path as written
    double blur = 0;  // Image: 0 (sharp) to 1
    friend bool operator==(const Background&, const Background&) = default;
};

struct Request {
    QString image; // the picture's path, trimmed
    Background background;
    QString padding = QStringLiteral("m");
    QString corners = QStringLiteral("m");
    bool shadow = false;
    QString aspect = QStringLiteral("auto");
    QString format = QStringLiteral("png");
    std::optional<int> maxPixels; // the result's long side, minPixels to maxPixels
    friend bool operator==(const Request&, const Request&) = default;
};

// The step's argument value (bindings resolved) as a request; throws Failure with the first
// problem's sentence.
Request request(const JSONValue& value);

// The margin of each side as a share of the picture's long side, the corner radius as a share
// of the placed picture's short side, and an aspect's ratio (none for "auto" or a text that
// isn't two numbers above 0 around a colon).
double paddingShare(const QString& padding);
double cornerShare(const QString& corners);
std::optional<double> aspectRatio(const QString& aspect);

struct Layout {
    QSize canvas;   // the result in pixels
    QRectF picture; // where the picture lies on it, from the top left
    friend bool operator==(const Layout&, const Layout&) = default;
};
// The picture of that many pixels with its margin, widened or heightened to the aspect, then
// scaled down so the long side is at most the limit (defaultMaxPixels without one).
Layout layout(const QSizeF& picture, const QString& padding, const QString& aspect, std::optional<int> maxPixels);

// Where a gradient of the angle starts and ends, in unit coordinates with y down: 0 runs from
// the bottom edge's middle up, 90 from left to right.
std::pair<QPointF, QPointF> gradientPoints(double angle);

// The request drawn with the picture file on the background file (for an image background),
// encoded and written into the folder (made when missing) as "composed-<uuid>.png" or ".jpg".
// Gives the written file's path and its file value. Throws Failure with the step's sentences,
// and Error with the system's reason when the folder or the file can't be written. The work
// runs on a thread of its own.
QCoro::Task<std::pair<QString, JSONValue>> run(Request request, QString picture, std::optional<QString> background,
                                               QString into);

} // namespace ImageCompose
} // namespace merrowby
