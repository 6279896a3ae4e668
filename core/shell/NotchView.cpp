/*
 * Turns the notch's model into a view tree and works out the outline that goes behind it. body()
 * picks one of three builders by mode; they get app faces and cards, and hand back clicks and
 * hovers, through the `faces` and `actions` callbacks, any of which may be empty. Nothing is kept
 * between calls: faces are asked for again on each build, so a changed app or model shows once the
 * tree is rebuilt. compactWidth() both sizes the compact content and decides whether the compact
 * shape shows, so the two agree.
 */
#include "core/shell/NotchView.h"

#include "core/cards/Design.h"
#include "core/shell/AppViews.h"
#include "core/shell/StatusColours.h"

#include <algorithm>

namespace merrowby {

using namespace view;

double NotchShape::bottomRadius(const Rect& r) const
{
    // With top 6 and bottom 10, a 190 by 24 rectangle gives min(10, 9, 89) = 9. A rectangle lower
    // than the flare, say 4 high, would give -1, and the outer max turns that into square corners.
    return std::max(0.0, std::min({bottom, (r.height - top) / 2, (r.width - 2 * top) / 2}));
}

// Runs from the top left corner down the left side, along the bottom and up to the top right
// corner; closing the path draws the top edge. Each curve's control point lies where its two
// straight edges would meet, so the curve joins both without a kink. For 190 by 24 at the origin
// with top 6 the ends are (0,0), (6,6), (6,15), (15,24), (175,24), (184,15), (184,6), (190,0).
std::vector<NotchShape::Segment> NotchShape::path(const Rect& r) const
{
    using K = Segment::Kind;
    const double t = top, b = bottomRadius(r);
    return {
        {K::Move, {r.minX(), r.minY()}},         {K::Quad, {r.minX() + t, r.minY() + t}, {r.minX() + t, r.minY()}},
        {K::Line, {r.minX() + t, r.maxY() - b}}, {K::Quad, {r.minX() + t + b, r.maxY()}, {r.minX() + t, r.maxY()}},
        {K::Line, {r.maxX() - t - b, r.maxY()}}, {K::Quad, {r.maxX() - t, r.maxY() - b}, {r.maxX() - t, r.maxY()}},
        {K::Line, {r.maxX() - t, r.minY() + t}}, {K::Quad, {r.maxX(), r.minY()}, {r.maxX() - t, r.minY()}},
    };
}

namespace {

Color accentOf(const AppFace& face)
{
    return AppLook::accent(face.id, face.document);
}

// The circle behind an alert's symbol, filled with the colour's gradient: a little lighter at
// the top, the colour itself at the bottom.
View gradientCircle(const Color& colour)
{
    // The lambda holds its own copy of the colours, since it runs when the circle is drawn, after
    // this function has returned.
    const std::vector<Color> colours{colour.mix(Color::white(), 0.25), colour};
    Drawing circle;
    circle.draw = [colours](double width, double height, double) {
        // The largest centred square that fits: in a 40 by 36 area the side is 36 and x is 2, so
        // the disc stays round in an oblong area.
        const double side = std::min(width, height);
        Mark disc;
        disc.x = (width - side) / 2;
        disc.y = (height - side) / 2;
        disc.width = side;
        disc.height = side;
        disc.cornerRadius = side / 2;
        disc.paint = Paint::linearDown(colours);
        return std::vector<Mark>{disc};
    };
    return drawing(std::move(circle));
}

} // namespace

std::optional<NotchCompact> NotchView::compact() const
{
    const NotchModel::App* chosen = model.selectedApp();
    // The conditional covers the whole `&&`, so no chosen app, no `face` callback and an app
    // without a face all end as none.
    const std::optional<AppFace> face = chosen && faces.face ? faces.face(chosen->id) : std::nullopt;
    return face ? NotchCompact::of(face->document, face->scope) : std::nullopt;
}

double NotchView::compactWidth() const
{
    // With no apps a real notch keeps its own width, while a drawn one gets 0, which
    // shapeVisible() reads as nothing to show.
    if (!model.selectedApp())
        return model.real ? model.notch.width : 0;
    const std::optional<NotchCompact> label = compact();
    return NotchGeometry::compactWidth(model.notch.width, model.real, label && label->icon,
                                       label && !label->label.isEmpty());
}

double NotchView::bottomRadius() const
{
    switch (model.mode) {
    case NotchModel::Mode::Compact:
        return model.real ? 10 : 8;
    case NotchModel::Mode::Expanded:
        return 26;
    case NotchModel::Mode::Alert:
        return 22;
    }
    // Reached only if the mode holds none of the three values above.
    return 10;
}

bool NotchView::shapeVisible() const
{
    // The width is worked out only in compact mode; the other two modes show the shape whatever
    // the width.
    return model.mode != NotchModel::Mode::Compact || compactWidth() != 0;
}

View NotchView::body() const
{
    View content;
    switch (model.mode) {
    case NotchModel::Mode::Compact:
        content = compactContent();
        break;
    case NotchModel::Mode::Expanded:
        content = expandedContent();
        break;
    case NotchModel::Mode::Alert:
        content = alertContent();
        break;
    }
    // The 6 on each side equals NotchShape's default `top`, the width of a flare, so the content
    // starts at the outline's straight sides instead of under the flares.
    return content.padding(EdgesHorizontal, padding).colorScheme(ColorScheme::Dark);
}

View NotchView::compactContent() const
{
    const NotchModel::App* chosen = model.selectedApp();
    // Looked up here and not through compact(), because the icon's colour below needs the face as
    // well as the label.
    const std::optional<AppFace> face = chosen && faces.face ? faces.face(chosen->id) : std::nullopt;
    const std::optional<NotchCompact> label = face ? NotchCompact::of(face->document, face->scope) : std::nullopt;
    const Frame box{.width = compactWidth(), .height = model.notch.height};
    // An empty box of the full size, so a real notch without a label still has content as wide and
    // high as itself.
    if (!label)
        return empty().frame(box);
    View icon = empty();
    // A label exists only if there was a face, and a face only if an app is chosen, so `*face` and
    // `chosen` can be read from here on.
    if (label->icon)
        icon = symbol(*label->icon).foreground(accentOf(*face)).font(Font::system(13, Weight::semibold));
    const Color tone = toneColour(label->tone).value_or(Color::white());
    // The middle is fixed at the notch's width and both sides may grow alike, which keeps the gap
    // over the notch however long the label is; the label is held to one line.
    return hstack(VAlign::Center, 0,
                  {icon.padding(EdgeLeading, 12).frame({.maxWidth = 1e9, .alignment = Alignment::leading}),
                   spacer().frame({.width = model.notch.width}),
                   text(label->label)
                       .font(Design::font(Design::TextStyle::Label))
                       .monospacedDigit()
                       .foreground(tone)
                       .lineLimit(1)
                       .padding(EdgeTrailing, 12)
                       .frame({.maxWidth = 1e9, .alignment = Alignment::trailing})})
        .accessibilityLabel(chosen->name + QStringLiteral(": ") + label->label)
        .frame(box);
}

View NotchView::appButton(const NotchModel::App& app) const
{
    // Compared with selectedApp(), not `selected`: when the stored choice isn't offered, the first
    // app is marked, the same one whose card is shown.
    const bool chosen = model.selectedApp() && model.selectedApp()->id == app.id;
    const std::optional<AppFace> face = faces.face ? faces.face(app.id) : std::nullopt;
    // The unchosen icons are drawn at 0.9 of the size in the same room, as if scaled about
    // their centre.
    const double size = chosen ? iconSize : iconSize * 0.9;
    // An unchosen icon is 18 * 0.9 = 16.2 in a box of 18, so the row doesn't shift when the choice
    // moves.
    View icon = face ? AppIcon{*face, size, AppIcon::Style::Filled}.body() : empty();
    // Copied into the closure with the id: a click comes after this call, and capturing `this` or
    // `app` would tie it to a view or list that may be gone. The other buttons here do the same.
    const auto choose = actions.choose;
    const QString id = app.id;
    return button(icon.opacity(chosen ? 1 : 0.5).frame({.width = iconSize, .height = iconSize}),
                  [choose, id] {
                      if (choose)
                          choose(id);
                  })
        .buttonStyle(ButtonStyle::plain())
        .help(app.name)
        .accessibilityLabel(app.name)
        .id(QStringLiteral("notch.app.") + app.id);
}

View NotchView::expandedContent() const
{
    const NotchModel::App* chosen = model.selectedApp();
    if (!chosen)
        return empty();
    // Rounded up, so the left side takes the odd one: 5 apps split 3 and 2, in their offered order
    // across the notch.
    const size_t half = (model.apps.size() + 1) / 2;
    std::vector<View> left, right;
    for (size_t i = 0; i < model.apps.size(); ++i)
        (i < half ? left : right).push_back(appButton(model.apps[i]));
    // A single app goes left (half is 1), so its name fills the right side, which would otherwise
    // be blank.
    if (model.apps.size() == 1)
        right.push_back(text(model.apps.front().name)
                            .font(Design::font(Design::TextStyle::Label))
                            .foreground(Color::secondary())
                            .lineLimit(1));
    const View row = hstack(VAlign::Center, 0,
                            {hstack(VAlign::Center, 8, std::move(left))
                                 .padding(EdgeLeading, 16)
                                 .frame({.maxWidth = 1e9, .alignment = Alignment::leading}),
                             spacer().frame({.width = model.notch.width}),
                             hstack(VAlign::Center, 8, std::move(right))
                                 .padding(EdgeTrailing, 16)
                                 .frame({.maxWidth = 1e9, .alignment = Alignment::trailing})})
                         .frame({.height = model.notch.height});
    // Asked for by selectedApp()'s id, so it matches the marked icon.
    View card = faces.card ? faces.card(chosen->id) : empty();
    return vstack(HAlign::Center, 8,
                  {row,
                   card.frame({.width = cardWidth, .maxHeight = NotchGeometry::maxCardHeight}).padding(EdgeBottom, 16)})
        .frame({.width = NotchGeometry::expandedWidth});
}

View NotchView::alertContent() const
{
    // The mode and the alert are separate fields of the model, so alert mode without an alert
    // draws nothing.
    if (!model.alert)
        return empty();
    // A copy, which the click handler keeps: it opens the alert that was drawn, even if the model
    // has dropped or replaced its own by then.
    const NotchModel::Shown shown = *model.alert;
    const NotchAlert& alert = shown.alert;
    const std::optional<AppFace> face = faces.face ? faces.face(shown.app.id) : std::nullopt;

    View icon;
    // An alert without a symbol shows its app's icon; without a face either, a blank of the same
    // size keeps the text in its place.
    if (!alert.icon) {
        icon = face ? AppIcon{*face, alertIconSize, AppIcon::Style::Filled}.body()
                    : empty().frame({.width = alertIconSize, .height = alertIconSize});
    } else {
        // The alert's tone wins, then the app's accent, then the default accent for its id.
        const Color colour =
            toneColour(alert.tone).value_or(face ? accentOf(*face) : AppLook::defaultAccent(shown.app.id));
        icon = symbol(*alert.icon)
                   .font(Font::system(16, Weight::semibold))
                   .foreground(Color::white())
                   .frame({.width = alertIconSize, .height = alertIconSize})
                   .background(gradientCircle(colour));
    }
    std::vector<View> texts{text(alert.title.isEmpty() ? shown.app.name : alert.title)
                                .font(Design::font(Design::TextStyle::Heading))
                                .foreground(Color::white())
                                .lineLimit(1)};
    if (!alert.body.isEmpty())
        texts.push_back(text(alert.body)
                            .font(Design::font(Design::TextStyle::Label))
                            .foreground(Color::white().opacity(0.65))
                            .lineLimit(2));
    std::vector<View> row{icon.accessibilityHidden(), vstack(HAlign::Leading, 2, std::move(texts)), spacer(0)};
    // The hover handler below only reports the pointer; `alertHovered` is set from outside, so
    // this button comes and goes with the next build.
    if (alertHovered) {
        const auto dismiss = actions.dismissAlert;
        row.push_back(button(symbol(QStringLiteral("xmark"))
                                 .font(Font::system(10, Weight::bold))
                                 .foreground(Color::white().opacity(0.7))
                                 .frame({.width = 20, .height = 20})
                                 .background(circle().fill(Color::white().opacity(0.12)))
                                 .accessibilityLabel(QStringLiteral("Dismiss")),
                             [dismiss] {
                                 if (dismiss)
                                     dismiss();
                             })
                          .buttonStyle(ButtonStyle::plain())
                          .id(QStringLiteral("notch.dismiss")));
    }
    const auto open = actions.openAlert;
    const auto hover = actions.hoverAlert;
    const View rowView = button(hstack(VAlign::Center, 12, std::move(row))
                                    .padding(EdgeInsets{4, 16, 12, 16})
                                    .frame({.minHeight = NotchGeometry::alertHeight}),
                                [open, shown] {
                                    if (open)
                                        open(shown);
                                })
                             .buttonStyle(ButtonStyle::plain())
                             .onHover([hover](bool over) {
                                 if (hover)
                                     hover(over);
                             })
                             .id(QStringLiteral("notch.alert"));
    // The spacer pushes the row below the notch, where it can be seen. The width is never less
    // than the notch's, in case that is wider than an alert.
    return vstack(HAlign::Center, 0, {spacer().frame({.height = model.notch.height}), rowView})
        .frame({.width = std::max(model.notch.width, NotchGeometry::alertWidth)});
}

} // namespace merrowby
