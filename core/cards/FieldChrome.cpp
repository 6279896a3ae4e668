#include "core/cards/CardEnvironment_p.h"
#include "core/cards/Design.h"
#include "core/cards/FieldChrome_p.h"

#include <QRegularExpression>
#include <QSet>

#include <vector>

namespace merrowby {

namespace FieldChrome {

using view::View;

QStringList distinctWords(const QString& label)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QStringList words;
    QSet<QString> seen;
    for (const QString& word : label.split(blanks, Qt::SkipEmptyParts)) {
        if (seen.contains(word))
            continue;
        seen.insert(word);
        words.append(word);
    }
    return words;
}

View labeledRow(const QString& label, const View& control)
{
    const View oneLine =
        view::hstack(view::VAlign::Center, rowSpacing,
                     {view::text(label).lineLimit(1).accessibilityHidden(), view::spacer(rowSpacing), control});
    // The words lie over one another, so they widen the block to the longest word without
    // making it taller than the wrapped label.
    std::vector<View> layers;
    for (const QString& word : distinctWords(label))
        layers.push_back(view::text(word).lineLimit(1).fixedSize().hidden());
    view::Frame wrapping;
    wrapping.minWidth = 0;
    wrapping.idealWidth = 1;
    wrapping.maxWidth = view::infinity;
    wrapping.alignment = view::Alignment::leading;
    layers.push_back(view::text(label).fixedSize(false, true).frame(wrapping));
    const View block = view::zstack(view::Alignment::leading, std::move(layers)).accessibilityHidden();
    const View wrapped = view::hstack(view::VAlign::Center, rowSpacing, {block, view::spacer(rowSpacing), control});
    const View above = view::vstack(view::HAlign::Leading, columnSpacing,
                                    {view::text(label)
                                         .font(Design::fixed(captionSize, view::Weight::regular))
                                         .foreground(view::Color::secondary())
                                         .fixedSize(false, true)
                                         .accessibilityHidden(),
                                     control});
    return view::firstFit({oneLine, wrapped, above});
}

View hiddenLabels(const View& content, bool hidden)
{
    if (!hidden)
        return content;
    return content.environment(CardEnvironment::controlLabelsHidden, true);
}

bool labelsHidden(const view::Environment& env)
{
    return env.valueOr<bool>(CardEnvironment::controlLabelsHidden, false);
}

View focusRing(bool editing)
{
    return view::build([editing](view::BuildScope& scope) {
        const bool active = scope.environment().appearsActive;
        if (!editing || !active)
            return view::empty();
        return view::roundedRectangle(radius).strokeBorder(view::Color::tint(), ringWidth).allowsHitTesting(false);
    });
}

View fieldBox(const View& content, bool editing)
{
    return content.background(view::roundedRectangle(radius).fill(view::Color::primary().opacity(fillOpacity)))
        .overlay(
            view::roundedRectangle(radius).strokeBorder(view::Color::primary().opacity(borderOpacity), borderWidth))
        .overlay(focusRing(editing));
}

View textBox(const View& content, bool editing)
{
    return fieldBox(content.padding(view::EdgesHorizontal, 8).padding(view::EdgesVertical, 5), editing);
}

} // namespace FieldChrome
} // namespace merrowby
