#pragma once

// One picture in a card, and the one view every card picture is shown through.
//
// ImagePartView reads an "image" part (its reference and description as bindings, its size
// words, fit, shape, click action and preview flag); ImagePart draws the picture at those sizes
// through PictureView, with its placeholder while nothing is decoded; PictureTap gives it its
// click (run an action, or open PicturePreview, the picture larger in a popover). Other parts
// that show pictures build ImagePart and PictureTap from plain values of their own.
//
//   view::View v = ImagePartView{part, context}.body();

#include "core/cards/CardContext.h"
#include "core/json/JSONValue.h"
#include "core/pictures/Pictures.h"
#include "core/view/View.h"

#include <QString>

#include <functional>
#include <optional>

namespace merrowby {

// The picture of a reference drawn at `points` on its longest side: decoded at two pixels a
// point; local ones at once on the first draw (a still frame) and then with every frame off the
// thread; remote ones ("https://", any case) through the context's `remoteImage`, with the
// placeholder meanwhile and whenever a load gives nothing. Loads again when the reference, the
// size or the local file's time changes, and each time it comes on screen; an animation plays
// while it is on screen and neither reduced motion nor the power saver is on, and its frames
// are let go when it leaves the screen.
struct PictureView {
    QString path;
    double points = 0;
    CardContext context;
    std::function<view::View()> placeholder;
    std::function<view::View(const view::View& image)> content; // around the decoded image
    view::ContentMode mode = view::ContentMode::Fit;            // how the image takes its box
    std::optional<view::ShapeGeometry> clip;                    // the outline it is drawn in

    view::View body() const;

    // Pixels of the longest side asked of a loader: twice the points, at least 1.
    static int pixelLimit(double points);
    // What a loaded picture is held under: the limit, the reference and the local file's time.
    static QString loadKey(const QString& path, double points, const CardContext& context);
    static bool isRemote(const QString& path);
    // Where the context's references lead: its app's folders and what it may read outside them.
    static Pictures::Places places(const CardContext& context);
};

struct ImagePart {
    QString path;
    double height = 160;
    CardContext context;
    bool fill = false;
    std::optional<double> width;
    bool circle = false;
    std::optional<QString> alt;

    view::View body() const;

    static constexpr double cornerRadius = 10;
    static constexpr double leastPoints = 320; // decoded at no less than 640 pixels
    static constexpr double leastCircle = 40;  // the side a round picture shrinks to at most
    // The points the picture is decoded for: the largest of 320, 1.4 × height and the width.
    double points() const;
};

// A picture's click: the action with its arguments, or the larger preview; otherwise none.
struct PictureTap {
    QString path;
    std::optional<QString> action;
    JSONObject args;
    bool preview = false;
    CardContext context;
    QString label;

    view::View apply(const view::View& content) const;
};

// The picture larger, in the preview's popover: up to 640 by 480 points.
struct PicturePreview {
    QString path;
    CardContext context;

    view::View body() const;

    static constexpr double points = 640;
};

struct ImagePartView {
    JSONObject part;
    CardContext context;

    view::View body() const;
    // The picture and its click as the part's keys give them.
    ImagePart picture() const;
    PictureTap tap() const;

    static constexpr double defaultHeight = 160;
};

} // namespace merrowby
