/*
 * Draws a message in one of three shapes picked in MessagePart::body: a note when "style" is
 * "note", a centred line for the system role, or else a chat row holding a bubble. Message, name,
 * title and meta text pass through Unicode::drawable before they are shown. messageText serves
 * both bubble and note, which hand it colours suited to their own background in a TextLook. A note
 * with an available action also becomes a button, with its hover kept as build state.
 */
#include "core/cards/AvatarPart_p.h"
#include "core/cards/ButtonPart_p.h"
#include "core/cards/Design.h"
#include "core/cards/ImagePart_p.h"
#include "core/cards/MarkdownBlocksView.h"
#include "core/cards/MessagePart_p.h"
#include "core/cards/PartValues_p.h"
#include "core/cards/RichText.h"
#include "core/expr/Bindings.h"
#include "core/text/DrawableText.h"
#include "core/text/MarkdownBlocks.h"
#include "core/view/View.h"

#include <algorithm>

namespace merrowby {

namespace {

using namespace view;

enum class Role { Me, Them, System };

// Whatever isn't exactly "me" or "system", a missing "from" included, is drawn as the other side,
// so an unknown sender doesn't appear as the person's own.
Role roleOf(const JSONObject& part, const Scope& scope)
{
    const std::optional<QString> from = PartValues::text(part, QStringLiteral("from"), scope);
    if (from == QStringLiteral("me"))
        return Role::Me;
    if (from == QStringLiteral("system"))
        return Role::System;
    return Role::Them;
}

// The plain text of an evaluated key; none when missing, unparsable or null.
std::optional<QString> plainOf(const JSONObject& part, const QString& key, const Scope& scope)
{
    const JSONValue value = PartValues::evaluated(part, key, scope);
    if (value.isNull())
        return std::nullopt;
    return value.plainText();
}

// The caller picks these to stand out on its background. linkTint is applied to inline text only;
// the other two are handed to MarkdownBlocksView.
struct TextLook {
    std::optional<Color> linkTint; // none: the environment's
    Color blocksTint = Color::accent();
    Color blocksInk = Color::white();
};

// The message text: Markdown blocks, one line of inline Markdown, or plain text, with its
// addresses linked when the card allows links. Titled links only when the message as written
// holds no binding, so state can't dress an address up as something else.
View messageText(const QString& written, const JSONObject& part, const CardContext& context, ColorScheme scheme,
                 const TextLook& look)
{
    // Messages often come from other people: their control and bidi characters show, never act.
    const QString shown = Unicode::drawable(written, true);
    // The part still holds the value as written. With "$body" here titled is false, even when the
    // evaluated text has no dollar sign in it.
    const QString raw = part.value(QStringLiteral("message")).stringValue().value_or(QString());
    const bool titled = !raw.contains(u'$');
    const bool markdown = PartValues::isTrue(part, QStringLiteral("markdown"));
    const std::optional<int> limit = PartValues::wholeNumber(part, QStringLiteral("lines"));
    const bool links = context.detectsLinks;
    MarkdownBlocksView blocks{.text = shown,
                              .links = links,
                              .autolink = true,
                              .titledLinks = titled,
                              .limit = limit,
                              .tint = look.blocksTint,
                              .ink = look.blocksInk,
                              .full = false,
                              .onOpenURL = context.onOpenURL};
    // Block text returns early, so linkTint isn't applied to it. Its limit caps the number of
    // blocks as well as the lines in each, while on the inline path the same number is only a line
    // limit.
    if (markdown && MarkdownBlocks::has(shown))
        return blocks.body();
    Text line;
    if (markdown) {
        line = blocks.inlineText(shown, scheme);
    } else {
        // When the card doesn't allow links the text stays a single span with no link, so the
        // handler below isn't installed either.
        const std::vector<RichText::Span> spans =
            links ? RichText::detectLinks({RichText::Span{shown}}) : std::vector<RichText::Span>{{shown}};
        for (const RichText::Span& span : spans) {
            TextRun r = run(span.text);
            r.link = span.link;
            line.runs.push_back(std::move(r));
        }
        const bool linked =
            std::any_of(line.runs.begin(), line.runs.end(), [](const TextRun& r) { return !r.link.isEmpty(); });
        if (linked && context.onOpenURL)
            line.onLink = [open = context.onOpenURL](const QString& link) { open(QUrl(link)); };
    }
    View drawn = text(std::move(line)).lineLimit(limit);
    if (look.linkTint)
        drawn = drawn.tint(look.linkTint);
    return drawn;
}

std::optional<View> metaLine(const JSONObject& part, const CardContext& context)
{
    const std::optional<QString> meta = MessagePart::metaText(part, context);
    if (!meta)
        return std::nullopt;
    return text(Unicode::drawable(*meta, false))
        .font(Design::scaled(TextStyle::Caption2))
        .foreground(Color::secondary());
}

View label(const QString& name)
{
    return text(Unicode::drawable(name, false))
        .font(Design::fixed(MessagePart::labelSize, Weight::medium))
        .foreground(Color::secondary())
        .lineLimit(1);
}

// Makes a small part for AvatarPart with the values as written, leaving their evaluation to it and
// the context passed along. A missing name becomes an empty string.
JSONObject avatarOf(const JSONObject& part, const QString& size)
{
    return {{QStringLiteral("avatar"), part.value(QStringLiteral("avatar"))},
            {QStringLiteral("name"),
             part.contains(QStringLiteral("name")) ? part.value(QStringLiteral("name")) : JSONValue(QString())},
            {QStringLiteral("size"), size}};
}

View bubble(const JSONObject& part, const CardContext& context, Role role, ColorScheme scheme)
{
    const std::optional<QString> media = MessagePart::media(part, context);
    const JSONValue message = PartValues::evaluated(part, QStringLiteral("message"), context.scope);
    // A picture may stand alone, so beside one a null or empty message is left out. Without a
    // picture the text is drawn even when empty, which keeps at least one view in the bubble.
    const bool showsText = !media || (!message.isNull() && !message.plainText().isEmpty());
    const std::optional<Color> tone =
        Design::tone(PartValues::text(part, QStringLiteral("tone"), context.scope), context.accent);
    const Color accent = context.accent.value_or(Color::accent());

    Color fill = Color::primary().opacity(MessagePart::faint);
    Color ink = Color::primary();
    TextLook look{context.accent, accent, Color::white()};
    // Tone wins over role: a toned message from the person keeps the primary ink on a translucent
    // fill. Only an untoned one gets the solid accent, and there links and marks must turn white
    // and the blocks' ink must turn accent, since accent on accent wouldn't show.
    if (tone) {
        fill = tone->opacity(scheme == ColorScheme::Dark ? MessagePart::toneDark : MessagePart::toneLight);
    } else if (role == Role::Me) {
        fill = accent;
        ink = Color::white();
        look = {Color::white(), Color::white(), accent};
    }

    std::vector<View> stack;
    if (media) {
        const ImagePart picture{*media,
                                MessagePart::pictureHeight,
                                context,
                                false,
                                std::nullopt,
                                false,
                                showsText ? std::nullopt : std::optional<QString>(QStringLiteral("Image"))};
        const PictureTap tap{*media, std::nullopt, {}, true, context, QStringLiteral("Image")};
        stack.push_back(tap.apply(picture.body()).padding(MessagePart::picturePadding));
    }
    if (showsText) {
        const QString shown = context.text(part.find(QStringLiteral("message")));
        stack.push_back(messageText(shown, part, context, scheme, look)
                            .textSelection(!context.inWidget)
                            .fixedSize(false, true)
                            .foreground(ink)
                            .padding(EdgesHorizontal, MessagePart::textPaddingH)
                            .padding(EdgesVertical, MessagePart::textPaddingV));
    }
    return vstack(HAlign::Leading, 0, std::move(stack)).background(roundedRectangle(MessagePart::radius).fill(fill));
}

// The two sides mirror each other. The person's own row has its spacer first and shows neither
// name nor avatar; the other side's has its spacer last. The spacer's least width keeps a long
// bubble from reaching the far edge.
View chatRow(const JSONObject& part, const CardContext& context, Role role, ColorScheme scheme)
{
    const bool me = role == Role::Me;
    std::vector<View> column;
    if (!me && part.contains(QStringLiteral("name")))
        column.push_back(label(context.text(part.find(QStringLiteral("name")))));
    column.push_back(bubble(part, context, role, scheme));
    if (std::optional<View> meta = metaLine(part, context))
        column.push_back(*meta);

    std::vector<View> row;
    if (me)
        row.push_back(spacer(MessagePart::farSide));
    if (!me && part.contains(QStringLiteral("avatar")))
        row.push_back(AvatarPart{avatarOf(part, QStringLiteral("s")), context}.body());
    // The bubble takes the room it needs before the spaces around it take any.
    row.push_back(vstack(me ? HAlign::Trailing : HAlign::Leading, MessagePart::columnSpacing, std::move(column))
                      .layoutPriority(1));
    if (!me)
        row.push_back(spacer(MessagePart::farSide));
    return hstack(VAlign::Top, MessagePart::rowSpacing, std::move(row))
        .frame({.maxWidth = infinity, .alignment = me ? Alignment::trailing : Alignment::leading});
}

View systemLine(const JSONObject& part, const CardContext& context)
{
    return text(Unicode::drawable(context.text(part.find(QStringLiteral("message"))), true))
        .font(Design::fixed(MessagePart::labelSize, Weight::regular))
        .foreground(Color::secondary())
        .multilineTextAlignment(TextAlignment::Center)
        .fixedSize(false, true)
        .frame({.maxWidth = infinity, .alignment = Alignment::center});
}

} // namespace

// An empty path counts as no media, so callers need only test whether there is a value.
std::optional<QString> MessagePart::media(const JSONObject& part, const CardContext& context)
{
    const std::optional<QString> path = plainOf(part, QStringLiteral("media"), context.scope);
    if (!path || path->isEmpty())
        return std::nullopt;
    return path;
}

// Null and empty items are dropped before joining, so no separator is left dangling: "10:42" and
// "Read" give "10:42 · Read", while a status alone gives just "Read".
std::optional<QString> MessagePart::metaText(const JSONObject& part, const CardContext& context)
{
    QStringList items;
    for (const QString& key : {QStringLiteral("time"), QStringLiteral("status")})
        if (std::optional<QString> item = plainOf(part, key, context.scope); item && !item->isEmpty())
            items.push_back(*item);
    if (items.isEmpty())
        return std::nullopt;
    return items.join(QStringLiteral(" \u00B7 "));
}

View MessagePart::body() const
{
    return build([part = part, context = context](BuildScope& scope) {
        const ColorScheme scheme = scope.environment().colorScheme;
        // The note style is tested before the role, so a message from "system" with the style
        // "note" is still a note.
        if (PartValues::text(part, QStringLiteral("style"), context.scope) == QStringLiteral("note"))
            return NoteView{part, context, media(part, context)}.body();
        const Role role = roleOf(part, context.scope);
        if (role == Role::System)
            return systemLine(part, context);
        return chatRow(part, context, role, scheme);
    });
}

// Highlighting adds the same amount to whichever base opacity applies: 0.2 or 0.13 for a tint in
// the dark or light scheme, 0.06 of white or 0.035 of black without one. An untinted note
// therefore lightens a dark card and darkens a light one.
Color NoteView::fill(const std::optional<Color>& tint, ColorScheme scheme, bool highlighted)
{
    const bool dark = scheme == ColorScheme::Dark;
    const double more = highlighted ? highlight : 0;
    if (tint)
        return tint->opacity((dark ? 0.2 : 0.13) + more);
    return dark ? Color::white().opacity(0.06 + more) : Color::black().opacity(0.035 + more);
}

// At 0.28 a tinted border is stronger than the resting fill of the same tint, at most 0.2, so the
// edge stays visible. Hovering doesn't change it.
Color NoteView::border(const std::optional<Color>& tint, ColorScheme scheme)
{
    if (tint)
        return tint->opacity(0.28);
    return Color::primary().opacity(scheme == ColorScheme::Dark ? 0.1 : 0.08);
}

View NoteView::body() const
{
    return build([self = *this](BuildScope& scope) {
        const JSONObject& part = self.part;
        const CardContext& context = self.context;
        const ColorScheme scheme = scope.environment().colorScheme;
        const State<bool> hovering = scope.state<bool>(QStringLiteral("hovering"), false);

        // A hue wins over a tone; the tone is consulted only when the hue gives no colour. With
        // neither, the note stays untinted.
        std::optional<Color> tint = Design::hue(PartValues::text(part, QStringLiteral("hue"), context.scope));
        if (!tint)
            tint = Design::tone(PartValues::text(part, QStringLiteral("tone"), context.scope), context.accent);
        const std::optional<QString> action = ButtonPart::action(part);
        // An unavailable action leaves the note drawn as usual, but without hover or press.
        const bool tappable = action && !context.unavailable.contains(*action);

        std::vector<View> stack;
        const bool hasName = part.contains(QStringLiteral("name"));
        if (hasName || part.contains(QStringLiteral("avatar"))) {
            std::vector<View> header;
            if (part.contains(QStringLiteral("avatar")))
                header.push_back(AvatarPart{avatarOf(part, QStringLiteral("xs")), context}.body());
            if (hasName)
                header.push_back(label(context.text(part.find(QStringLiteral("name")))));
            stack.push_back(hstack(VAlign::Center, headerSpacing, std::move(header)));
        }
        const QString title =
            part.contains(QStringLiteral("title")) ? context.text(part.find(QStringLiteral("title"))) : QString();
        if (!title.isEmpty())
            stack.push_back(text(Unicode::drawable(title, false))
                                .font(Design::scaled(TextStyle::Body).withWeight(Weight::semibold))
                                .lineLimit(int(titleLines))
                                .fixedSize(false, true));
        // A null message becomes an empty string here, and the text block further down is then
        // left out instead of taking up a row.
        const QString message = plainOf(part, QStringLiteral("message"), context.scope).value_or(QString());
        if (self.media) {
            const ImagePart picture{*self.media,
                                    pictureHeight,
                                    context,
                                    true,
                                    std::nullopt,
                                    false,
                                    message.isEmpty() ? std::optional<QString>(QStringLiteral("Image")) : std::nullopt};
            const PictureTap tap{*self.media, std::nullopt, {}, true, context, QStringLiteral("Image")};
            // Equal least and greatest heights pin the picture's height whatever its proportions.
            // The clip has to follow the frame, so that the corners are cut from the framed area
            // and not from the picture's own size.
            stack.push_back(
                tap.apply(picture.body()
                              .frame({.maxWidth = infinity, .minHeight = pictureHeight, .maxHeight = pictureHeight})
                              .clipShape(ShapeGeometry::rounded(pictureRadius))));
        }
        if (!message.isEmpty()) {
            const Color accent = context.accent.value_or(Color::accent());
            // Links keep the environment's tint. Task marks take the note's tint, then the card's
            // accent, then the default accent.
            const TextLook look{std::nullopt, tint.value_or(accent), Color::white()};
            // Under a title the message steps back to the secondary colour. Selection is off as
            // soon as the note names an action, even an unavailable one, so that selecting text
            // doesn't compete with pressing the note.
            stack.push_back(messageText(message, part, context, scheme, look)
                                .font(Design::scaled(TextStyle::Body))
                                .foreground(title.isEmpty() ? Color::primary() : Color::secondary())
                                .fixedSize(false, true)
                                .textSelection(!action && !context.inWidget));
        }
        if (std::optional<View> meta = metaLine(part, context))
            stack.push_back(*meta);

        // The hover state can outlast the action: if it becomes unavailable with the pointer still
        // inside, hovering stays true, and the second test is what ends the highlight.
        const bool highlighted = hovering.get() && tappable;
        // Order matters here: the frame widens the note before the background and border are
        // added, so both span the full width and not just the text.
        View note = vstack(HAlign::Leading, spacing, std::move(stack))
                        .padding(EdgesHorizontal, paddingH)
                        .padding(EdgesVertical, paddingV)
                        .frame({.maxWidth = infinity, .alignment = Alignment::leading})
                        .background(roundedRectangle(radius).fill(fill(tint, scheme, highlighted)))
                        .overlay(roundedRectangle(radius).strokeBorder(border(tint, scheme), borderWidth));
        if (tappable) {
            // The state is written only when it changes, so repeated reports of the same value
            // don't set it again.
            note = note.onHover([hovering](bool inside) {
                if (hovering.get() != inside)
                    hovering.set(inside);
            });
            // Arguments are resolved on each press, against the scope captured by this build; a
            // result that isn't an object is sent as an empty one.
            const auto run = [part, context, name = *action] {
                const JSONValue args = Bindings::resolveDeep(part.value(QStringLiteral("args")), context.scope);
                if (context.onAction)
                    context.onAction(name, args.objectValue() ? *args.objectValue() : JSONObject());
            };
            // Wrapping comes last, so padding, fill and border are all part of the button's label
            // and the whole note can be pressed. The plain style keeps button chrome from being
            // drawn over it.
            note = button(note, run).buttonStyle(ButtonStyle::plain());
        }
        return note;
    });
}

} // namespace merrowby
