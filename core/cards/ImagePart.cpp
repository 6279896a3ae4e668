/*
 * Draws a card's picture and gives it its click. ImagePartView turns the part's keys into two
 * plain values, an ImagePart and a PictureTap, and wraps the drawing of the first in the click of
 * the second. ImagePart hands PictureView one closure for the placeholder and one that sizes the
 * decoded image, while PictureTap prefers an action over the larger preview.
 */
#include "core/cards/Design.h"
#include "core/cards/ImagePart_p.h"
#include "core/cards/PartValues_p.h"
#include "core/store/KeptFiles.h"

#include <algorithm>

namespace merrowby {

using namespace view;

namespace {

// The quaternary level of the foreground, which a picture's place is filled with.
Color placeholderFill()
{
    return Color::primary().opacity(0.1);
}

ShapeGeometry outline(bool circle)
{
    return circle ? ShapeGeometry::circle() : ShapeGeometry::rounded(ImagePart::cornerRadius);
}

} // namespace

double ImagePart::points() const
{
    // Height 160 gives 1.4 × 160 = 224, so the floor of 320 wins; height 300 gives 420; a width of
    // 500 beats both.
    return std::max({leastPoints, 1.4 * height, width.value_or(0)});
}

View ImagePart::body() const
{
    // The closures below hold this copy, since ImagePart is often a temporary and PictureView may
    // call them after it is gone.
    const ImagePart self = *this;
    auto placeholder = [self] {
        View shape = self.circle ? view::circle() : roundedRectangle(cornerRadius);
        shape = shape.fill(placeholderFill());
        const View mark = symbol(QStringLiteral("photo")).foreground(Color::secondary());
        View place = zstack({shape, mark});
        if (self.circle)
            return place.frame({.width = self.height, .height = self.height});
        // Height 160 without a width gives an ideal of 224. A least width of 0 lets the place
        // narrow in a tight row, and the equal maximum stops it from widening.
        const double ideal = self.width.value_or(1.4 * self.height);
        return place.frame({.height = self.height, .minWidth = 0, .idealWidth = ideal, .maxWidth = ideal});
    };
    auto content = [self](const View& image) {
        View shown;
        if (self.circle) {
            // Its height is offered even where the container offers none, so a fitted picture
            // never asks for more than it may take.
            shown = image.frame({.width = self.height, .height = self.height});
        } else if (self.fill && !self.width) {
            // A banner: every bit of the width offered, exactly the height, cropped.
            shown = rectangle()
                        .fill(Color::clear())
                        .frame({.height = self.height})
                        .fill(Alignment::center)
                        .overlay(image)
                        .clipShape(ShapeGeometry::rectangle());
        } else {
            shown = image.frame({.minWidth = 0,
                                 .idealWidth = self.width,
                                 .maxWidth = self.width,
                                 .idealHeight = self.height,
                                 .maxHeight = self.height});
        }
        // With no description, or an empty one, the picture is hidden from screen readers instead
        // of being announced without a name.
        shown = shown.clipShape(outline(self.circle)).allowsHitTesting(false);
        if (self.alt && !self.alt->isEmpty())
            return shown.accessibilityLabel(*self.alt);
        return shown.accessibilityHidden();
    };
    // A circle fills even when "fit" does not ask for it, since a fitted picture would leave gaps
    // inside the round outline.
    const ContentMode mode = fill || circle ? ContentMode::Fill : ContentMode::Fit;
    // The least scale used below is 40 / 160 = 0.25 for a height of 160. For a height of 32 the
    // quotient is 1.25, capped at 1, so a picture already below 40 does not shrink.
    const View drawn = PictureView{path, points(), context, placeholder, content, mode, outline(circle)}.body();
    // A round picture keeps its side; in a row too narrow for it, it shrinks as a whole instead,
    // to the smallest picture height. Other pictures narrow within their frames.
    return circle ? drawn.shrinksToFit(std::min(1.0, leastCircle / height)) : drawn;
}

View PictureTap::apply(const View& content) const
{
    const PictureTap self = *this;
    // The whole rectangle takes the click, corners included: the picture itself takes none.
    const View label = content.accessibilityLabel(self.label);
    // An action takes precedence, so "preview" has no effect beside it.
    if (action) {
        return button(label,
                      [self] {
                          if (self.context.onAction)
                              self.context.onAction(*self.action, self.args);
                      })
            .buttonStyle(ButtonStyle::plain());
    }
    // Returns the content and not the label, so a picture without a click keeps its own
    // accessibility setting and is not announced as "Image".
    if (!preview || path.isEmpty())
        return content;
    // The open flag lives in the build scope's state: the click sets it and the popover is tied to
    // the same value through its binding.
    return build([self, label](BuildScope& scope) {
        const State<bool> showing = scope.state(QStringLiteral("preview"), false);
        return button(label, [showing] { showing.set(true); })
            .buttonStyle(ButtonStyle::plain())
            .accessibilityHint(QStringLiteral("Shows it larger"))
            .popover(showing.binding(), PicturePreview{self.path, self.context}.body(), Edge::Top);
    });
}

View PicturePreview::body() const
{
    auto placeholder = [] {
        return symbol(QStringLiteral("photo"))
            .font(Design::fixed(28, Weight::regular))
            .foreground(Color::secondary())
            .frame({.width = 240, .height = 160});
    };
    // The limits are maximums, so the popover can be smaller than 640 by 480.
    auto content = [](const View& image) {
        return image.frame({.idealWidth = 640, .maxWidth = 640, .idealHeight = 480, .maxHeight = 480});
    };
    return vstack(HAlign::Center, 8,
                  {PictureView{path, points, context, placeholder, content, ContentMode::Fit, std::nullopt}.body()})
        .padding(8);
}

namespace {

// picture() and tap() both resolve the reference here, so the preview and the action's "image"
// argument name the picture that is drawn.
QString reference(const JSONObject& part, const Scope& scope)
{
    return KeptFiles::path(PartValues::evaluated(part, QStringLiteral("image"), scope));
}

// A missing key and a null both give no description. Other values are turned into text, and
// callers treat an empty text like none.
std::optional<QString> description(const JSONObject& part, const Scope& scope)
{
    if (!part.contains(QStringLiteral("alt")))
        return std::nullopt;
    const JSONValue value = PartValues::evaluated(part, QStringLiteral("alt"), scope);
    if (value.isNull())
        return std::nullopt;
    return value.plainText();
}

} // namespace

ImagePart ImagePartView::picture() const
{
    const std::optional<QString> heightWord = PartValues::literal(part, QStringLiteral("height"));
    const std::optional<QString> widthWord = PartValues::literal(part, QStringLiteral("width"));
    // Stays empty without a "width" key, and ImagePart::body() relies on that to tell a banner
    // from a picture of fixed width.
    std::optional<double> width;
    if (widthWord)
        width = Design::height(widthWord, defaultHeight);
    return {.path = reference(part, context.scope),
            .height = heightWord ? Design::height(heightWord, defaultHeight) : defaultHeight,
            .context = context,
            .fill = PartValues::literal(part, QStringLiteral("fit")) == QLatin1String("fill"),
            .width = width,
            .circle = PartValues::literal(part, QStringLiteral("shape")) == QLatin1String("circle"),
            .alt = description(part, context.scope)};
}

PictureTap ImagePartView::tap() const
{
    const QString path = reference(part, context.scope);
    const std::optional<QString> alt = description(part, context.scope);
    return {.path = path,
            .action = PartValues::literal(part, QStringLiteral("on_select")),
            .args = JSONObject{{QStringLiteral("image"), path}},
            .preview = PartValues::isTrue(part, QStringLiteral("preview")),
            .context = context,
            .label = alt && !alt->isEmpty() ? *alt : QStringLiteral("Image")};
}

View ImagePartView::body() const
{
    return tap().apply(picture().body());
}

} // namespace merrowby
