#include "core/cards/CardEnvironment_p.h"
#include "core/cards/Design.h"
#include "core/cards/DisplayFonts_p.h"
#include "core/cards/MarkdownBlocksView.h"
#include "core/cards/PartValues_p.h"
#include "core/cards/PosterLook.h"
#include "core/cards/Spinner.h"
#include "core/cards/TextPart_p.h"
#include "core/text/MarkdownBlocks.h"
#include "core/view/View.h"

namespace merrowby {

namespace {

using namespace view;

struct TextLook {
    QString content;
    std::optional<QString> emphasis;
    std::optional<QString> size;
    std::optional<QString> tone;
    bool hasToneKey = false;
    bool fill = false;    // "size" "fill"
    bool display = false; // "size" "xxl"
    bool mono = false;
    bool markdown = false;
    bool rawHasBinding = false; // the raw "text" holds a "$"
    bool hasLinesKey = false;
    std::optional<int> lines; // "lines" as a whole number
};

TextLook readLook(const JSONObject& part, const CardContext& context)
{
    TextLook look;
    look.content = context.text(part.find(QStringLiteral("text")));
    look.emphasis = PartValues::text(part, QStringLiteral("emphasis"), context.scope);
    look.size = PartValues::text(part, QStringLiteral("size"), context.scope);
    look.tone = PartValues::text(part, QStringLiteral("tone"), context.scope);
    look.hasToneKey = part.contains(QStringLiteral("tone"));
    look.fill = look.size == QStringLiteral("fill");
    look.display = look.size == QStringLiteral("xxl");
    look.mono = PartValues::isTrue(part, QStringLiteral("mono"));
    look.markdown = PartValues::isTrue(part, QStringLiteral("markdown"));
    look.rawHasBinding = PartValues::literal(part, QStringLiteral("text")).value_or(QString()).contains(u'$');
    look.hasLinesKey = part.contains(QStringLiteral("lines"));
    // Passed on as written; the renderer draws at least one line.
    look.lines = PartValues::wholeNumber(part, QStringLiteral("lines"));
    return look;
}

View drawText(const TextLook& look, const CardContext& context, const Environment& env)
{
    const bool strong = look.emphasis == QStringLiteral("strong");
    const bool subtle = look.emphasis == QStringLiteral("subtle");
    const bool poster = env.value<PosterLook>(CardEnvironment::poster) != nullptr;
    const bool onTile = env.valueOr<bool>(CardEnvironment::onTile, false);

    const std::optional<Font> posterFont =
        poster ? Design::displayFont(look.size, strong, context.fillsTall) : std::nullopt;

    Font font;
    if (posterFont) {
        font = *posterFont;
    } else if (look.fill) {
        font = Font::system(context.fillsTall ? Design::fillTallSize : Design::fillSize, Weight::semibold)
                   .withMonospacedDigits();
    } else {
        font = Design::sizeFont(look.size, Design::scaled(TextStyle::Body));
        if (look.display)
            font = font.withMonospacedDigits();
    }
    font.monospaced = look.mono;

    Text body;
    body.font = font;
    if (!posterFont) {
        if (strong)
            body.weight = Weight::semibold;
        else if (poster)
            body.weight = Weight::medium;
    }
    // Set even when 0, so that spacing chosen around the part does not reach it.
    body.tracking = posterFont ? Design::displayTracking(look.size, context.fillsTall) : 0.0;

    // The primary style is the foreground the card already set, so it is left alone.
    if (onTile && subtle && !look.hasToneKey)
        body.color = Color::white().opacity(TextPart::tileSubtleOpacity);
    else if (std::optional<Color> ink = Design::toneInk(look.tone, context.accent, env.colorScheme))
        body.color = *ink;
    else if (subtle)
        body.color = Color::secondary();

    View drawn;
    if (look.markdown) {
        MarkdownBlocksView blocks;
        blocks.text = look.content;
        blocks.links = context.detectsLinks;
        blocks.titledLinks = !look.rawHasBinding;
        blocks.limit = look.lines;
        blocks.tint = context.accent;
        blocks.onOpenURL = context.onOpenURL;
        if (MarkdownBlocks::has(look.content)) {
            View v = blocks.body().font(font).tracking(*body.tracking);
            if (body.weight)
                v = v.fontWeight(*body.weight);
            if (body.color)
                v = v.foreground(*body.color);
            drawn = v;
        } else {
            Text inline_ = blocks.inlineText(look.content, env.colorScheme);
            body.runs = std::move(inline_.runs);
            body.onLink = std::move(inline_.onLink);
            drawn = text(std::move(body));
        }
    } else {
        body.runs.push_back(run(look.content));
        drawn = text(std::move(body));
    }

    std::optional<int> lineLimit;
    if (look.display && !look.hasLinesKey)
        lineLimit = 1;
    else
        lineLimit = look.lines;

    double minimumScale = 1;
    if (look.fill)
        minimumScale = Design::fillMinimumSize / (context.fillsTall ? Design::fillTallSize : Design::fillSize);
    else if (look.display)
        minimumScale = TextPart::displayMinimumScale;

    // In the fill look without "lines" the one line of FillSize stays in force.
    if (lineLimit || !look.fill)
        drawn = drawn.lineLimit(lineLimit);
    drawn = selectableText(drawn.minimumScaleFactor(minimumScale), !context.inWidget);
    if (!look.fill)
        drawn = drawn.fixedSize(false, true);
    return FillSize{look.fill, context.fillsTall}.body(drawn);
}

} // namespace

View TextPart::body() const
{
    return build([look = readLook(part, context), context = context](BuildScope& scope) {
        return drawText(look, context, scope.environment());
    });
}
} // namespace merrowby
