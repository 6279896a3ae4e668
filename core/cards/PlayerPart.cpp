#include "core/cards/Design.h"
#include "core/cards/ImagePart_p.h"
#include "core/cards/PartValues_p.h"
#include "core/cards/PlayerPart_p.h"
#include "core/pictures/Pictures.h"
#include "core/text/SpacesAndTabs.h"
#include "core/view/View.h"

#include <QFileInfo>

namespace merrowby {

namespace {

using namespace view;

// "player" as a text: a kept-file record's "path", else the value's plain text.
QString reference(const JSONObject& part, const Scope& scope)
{
    const JSONValue value = PartValues::evaluated(part, QStringLiteral("player"), scope);
    if (const JSONValue* path = value.member(QStringLiteral("path")); path && path->isString())
        return *path->stringValue();
    return value.plainText();
}

// Drawn in the outline it is shown in, as the clip's player is: the renderer clips to
// rectangles only.
View standIn(const ShapeGeometry& outline)
{
    return zstack({shape(Shape{outline, Color::black().opacity(0.85), std::nullopt}),
                   symbol(QStringLiteral("video.fill")).foreground(Color::white().opacity(0.6))});
}

} // namespace

std::optional<QString> PlayerPart::camera(const QString& reference)
{
    static const QString prefix = QStringLiteral("camera:");
    if (reference == QStringLiteral("camera"))
        return QString();
    if (reference.startsWith(prefix))
        return Unicode::trimmedOfSpacesAndTabs(reference.mid(prefix.size()));
    return std::nullopt;
}

std::optional<QString> PlayerPart::clipFile(const QString& reference, const CardContext& context)
{
    if (reference.isEmpty())
        return std::nullopt;
    const std::optional<QString> file = Pictures::file(reference, PictureView::places(context));
    if (!file || !QFileInfo::exists(*file))
        return std::nullopt;
    return file;
}

View PlayerPart::body() const
{
    const QString ref = reference(part, context.scope);
    // Look words are read as written: a number or a binding gives the default.
    const double h = Design::height(PartValues::literal(part, QStringLiteral("height")), defaultHeight);

    if (const std::optional<QString> name = camera(ref)) {
        const bool circle = PartValues::literal(part, QStringLiteral("shape")) == QStringLiteral("circle");
        const ShapeGeometry outline = circle ? ShapeGeometry::circle() : ShapeGeometry::rounded(radius);
        View picture = context.cameraPreview ? context.cameraPreview(*name) : standIn(outline);
        // A host's live picture is cut to the outline by the camera's own item: the renderer
        // clips other views to rectangles only.
        if (const Camera* live = picture.node().as<Camera>()) {
            Camera cut = *live;
            cut.clip = outline;
            picture = view::camera(std::move(cut));
        }
        View shown;
        if (circle && context.fillsTall)
            // The circle inscribed in the space offered: its diameter is the smaller side.
            shown = picture.frame({.maxWidth = infinity, .maxHeight = infinity}).clipShape(outline);
        else if (circle)
            shown = picture.frame({.width = h, .height = h}).clipShape(outline).frame({.maxWidth = infinity});
        else
            shown = picture.frame({.maxWidth = infinity, .minHeight = h, .maxHeight = h}).clipShape(outline);
        return shown.accessibilityLabel(QStringLiteral("Camera"));
    }

    if (const std::optional<QString> file = clipFile(ref, context))
        return player({*file, ShapeGeometry::rounded(radius)})
            .frame({.maxWidth = infinity, .minHeight = h, .maxHeight = h})
            .clipShape(ShapeGeometry::rounded(radius))
            .accessibilityLabel(QStringLiteral("Video player"));
    if (ref.isEmpty())
        return empty();
    return hstack(VAlign::Center, 6, {symbol(QStringLiteral("film")), text(QStringLiteral("This clip is gone"))})
        .font(Design::scaled(TextStyle::Callout))
        .foreground(Color::secondary())
        .frame({.maxWidth = infinity, .minHeight = goneHeight});
}

} // namespace merrowby
