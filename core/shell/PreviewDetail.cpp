/*
 * Draws a preview model as one column: the validation block, a section for each card, and the last
 * event. section() calls preview() for every pairing of two widths and two looks, and each preview
 * asks the model for a context of its own width. The static functions supply the texts, ids and
 * colours and need no view. The helpers dereference the model unchecked, so body() deals with a
 * null one first.
 */
#include "core/shell/PreviewDetail.h"

#include "core/cards/CardView.h"
#include "core/cards/Design.h"
#include "core/catalogue/Issue.h"
#include "core/shell/PreviewModel.h"

#include <QFileInfo>

#include <array>

namespace merrowby {

using view::Color;
using view::ColorScheme;
using view::View;

namespace {

const QString separator = QStringLiteral(" · ");

// Goes into both the captions and the preview ids, so a new wording changes the ids too.
QString lookWord(ColorScheme scheme)
{
    return scheme == ColorScheme::Dark ? QStringLiteral("dark") : QStringLiteral("light");
}

// A symbol before a text, both in the row's colour.
View label(const QString& symbol, const QString& text, const Color& colour)
{
    return view::hstack(view::VAlign::Center, 6, {view::symbol(symbol), view::text(text)}).foreground(colour);
}

// The text is selectable so that a finding can be copied out.
View finding(const Issue& issue, const QString& symbol, const Color& colour)
{
    return label(symbol, PreviewDetail::findingText(issue), colour)
        .font(Design::scaled(view::TextStyle::Callout))
        .textSelection(true);
}

View validationBlock(const PreviewModel& model)
{
    const View header =
        view::hstack(view::VAlign::Center, std::nullopt,
                     {view::text(PreviewDetail::title(model))
                          .font(Design::scaled(view::TextStyle::Title2).withWeight(view::Weight::semibold)),
                      view::text(PreviewDetail::subtitle(model))
                          .font(Design::scaled(view::TextStyle::Callout))
                          .foreground(Color::secondary())});
    std::vector<View> rows{header};
    const ValidationResult& validation = model.validation();
    // "Valid" needs an empty warning list as well: a document that passes with one warning shows
    // just that warning.
    if (validation.ok && validation.warnings.empty())
        rows.push_back(
            label(QStringLiteral("checkmark.circle.fill"), QStringLiteral("Valid"), Color::hue(view::Hue::Green)));
    // Errors come before warnings, each list in the order validation gave it.
    for (const Issue& issue : validation.errors)
        rows.push_back(finding(issue, QStringLiteral("xmark.octagon.fill"), Color::hue(view::Hue::Red)));
    for (const Issue& issue : validation.warnings)
        rows.push_back(finding(issue, QStringLiteral("exclamationmark.triangle.fill"), Color::hue(view::Hue::Orange)));
    return view::vstack(view::HAlign::Leading, 4, std::move(rows));
}

// One card in one width and look: its own colour scheme whatever the window's.
View preview(const std::shared_ptr<PreviewModel>& model, const PreviewModel::Card& card, CardWidth width,
             ColorScheme scheme)
{
    const View caption = view::text(width.rawValue() + separator + lookWord(scheme))
                             .font(Design::scaled(view::TextStyle::Caption))
                             .foreground(Color::secondary());
    // The order of the modifiers matters. The width is fixed before the padding, so the card gets
    // exactly its own points and the box around it is wider by twice cardPadding. The colour
    // scheme goes on last and so covers card, background and border, while the caption outside it
    // keeps the window's look.
    const View drawn =
        CardView(card.layout, card.footer, std::nullopt, model->context(width), {})
            .body()
            .frame({.width = width.points()})
            .padding(PreviewDetail::cardPadding)
            .background(view::roundedRectangle(PreviewDetail::cardRadius).fill(PreviewDetail::cardBackground(scheme)))
            .overlay(view::roundedRectangle(PreviewDetail::cardRadius).stroke(Color::separator(), 1))
            .colorScheme(scheme);
    return view::vstack(view::HAlign::Leading, 6, {caption, drawn});
}

View section(const std::shared_ptr<PreviewModel>& model, const PreviewModel::Card& card, int index)
{
    constexpr std::array<CardWidth::Value, 2> widths{CardWidth::Narrow, CardWidth::Default};
    constexpr std::array<ColorScheme, 2> looks{ColorScheme::Light, ColorScheme::Dark};
    std::vector<View> previews;
    // The width is the outer loop, so the two looks of one width stand side by side: narrow light,
    // narrow dark, default light, default dark.
    for (const CardWidth::Value width : widths)
        for (const ColorScheme look : looks)
            previews.push_back(preview(model, card, width, look).id(PreviewDetail::previewID(index, width, look)));
    const View heading = view::text(QStringLiteral("Card \u201C") + card.id + QStringLiteral("\u201D"))
                             .font(Design::scaled(view::TextStyle::Headline));
    const View row = view::hstack(view::VAlign::Top, 16, std::move(previews)).padding(view::EdgeBottom, 8);
    return view::vstack(view::HAlign::Leading, 8, {heading, view::scroll(row, false, true, true)});
}

} // namespace

// Falls through from "name" to "title" to the file name. Only a value that isn't text is passed
// over; an empty name still counts and gives an empty title.
QString PreviewDetail::title(const PreviewModel& model)
{
    const JSONValue& document = model.document();
    if (const std::optional<QString> name = document[QStringLiteral("name")].stringValue())
        return *name;
    if (const std::optional<QString> title = document[QStringLiteral("title")].stringValue())
        return *title;
    return QFileInfo(model.path()).fileName();
}

// A show_ui document gets a fixed word, and its "app" member isn't consulted; otherwise a missing
// or non-text "app" leaves the subtitle empty.
QString PreviewDetail::subtitle(const PreviewModel& model)
{
    if (model.isShowUI())
        return QStringLiteral("show_ui");
    return model.document()[QStringLiteral("app")].stringValue().value_or(QString());
}

// Reads as path, dot, code, colon, message: "views.main · missing: No card" for an issue with
// those three parts.
QString PreviewDetail::findingText(const Issue& issue)
{
    return issue.path + separator + issue.code + QStringLiteral(": ") + issue.message;
}

// Fixed colours rather than ones that follow the window, since a dark preview may stand in a light
// window and the reverse.
Color PreviewDetail::cardBackground(ColorScheme scheme)
{
    return scheme == ColorScheme::Dark ? Color::rgba(0.17, 0.17, 0.17, 1) : Color::white();
}

// The first arg() fills %1, and the two-text call then fills %2 and %3 together. The section's
// place leads, so cards with equal ids still get distinct previews: the first card's dark ones
// start with "preview.card.0." and end in ".dark".
QString PreviewDetail::previewID(int section, CardWidth width, ColorScheme scheme)
{
    return QStringLiteral("preview.card.%1.%2.%3").arg(section).arg(width.rawValue(), lookWord(scheme));
}

View PreviewDetail::body() const
{
    if (!model)
        return view::empty();
    std::vector<View> column{validationBlock(*model)};
    // Sections go by their place: several cards may share an id ("?" for all without one).
    int index = 0;
    // The limit is tested before a section is built: with shownSections at 2 the places 0 and 1
    // are drawn, with 0 none, and without a value all of them. The event line follows in each
    // case.
    for (const PreviewModel::Card& card : model->cards()) {
        if (shownSections && index >= *shownSections)
            break;
        column.push_back(section(model, card, index).id(QStringLiteral("preview.card.%1").arg(index)));
        ++index;
    }
    view::Font eventFont = view::Font::system(view::TextStyle::Callout);
    eventFont.monospaced = true;
    // Added even when the event text is empty, so its id can always be found at the end of the
    // column.
    column.push_back(view::text(model->lastEvent())
                         .font(eventFont)
                         .foreground(Color::secondary())
                         .textSelection(true)
                         .id(QStringLiteral("preview.event")));
    // The unlimited width with leading alignment keeps the column at the leading edge when the
    // window is wider than its content.
    const View content = view::vstack(view::HAlign::Leading, spacing, std::move(column))
                             .padding(padding)
                             .frame({.maxWidth = view::infinity, .alignment = view::Alignment::leading});
    return view::scroll(content, true, false, true);
}

} // namespace merrowby
