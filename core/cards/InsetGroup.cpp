/*
 * Builds a rounded group whose visible children become rows with hairlines between them.
 * visibleIndices() picks the children, body() wraps each in a GroupRow or lets a plain list supply
 * its own rows, and the outline is drawn around the whole stack. Rows carry their position in the
 * written array throughout, so hiding one child does not rename the others.
 */
#include "core/cards/Design.h"
#include "core/cards/InsetGroup_p.h"
#include "core/cards/PartValues_p.h"
#include "core/cards/PartView.h"
#include "core/expr/Bindings.h"

namespace merrowby {

using namespace view;

std::vector<qsizetype> InsetGroup::visibleIndices(const JSONArray& children, const CardContext& context)
{
    std::vector<qsizetype> visible;
    for (qsizetype i = 0; i < qsizetype(children.size()); ++i) {
        const JSONValue& child = children[size_t(i)];
        if (child.isObject()) {
            if (!PartView::shows(child))
                continue;
            if (const JSONValue* when = child.member(QStringLiteral("when"))) {
                // A text is evaluated as a binding against the scope; other JSON values are judged
                // as they stand, so a literal false hides the child.
                if (const std::optional<QString> source = when->stringValue()) {
                    if (!Bindings::evaluate(*source, context.scope).isTruthy())
                        continue;
                } else if (!when->isTruthy()) {
                    continue;
                }
            }
        }
        visible.push_back(i);
    }
    return visible;
}

View groupHairline()
{
    Frame line;
    line.height = 0.5;
    line.maxWidth = infinity;
    return rectangle()
        .fill(Color::primary().opacity(0.08))
        .frame(line)
        .padding(EdgeLeading, GroupRow::sidePadding)
        .accessibilityHidden();
}

View GroupRow::body(const View& content) const
{
    const View row = content.padding(EdgeInsets{verticalPadding, sidePadding, verticalPadding, sidePadding});
    // Laid over the row's top edge, so a divider adds no height.
    return divided ? row.overlay(groupHairline(), Alignment::top) : row;
}

View InsetGroup::body() const
{
    JSONArray children;
    // A missing or non-array "column" leaves no children, and the group is drawn without rows.
    if (const JSONValue* column = part.find(QStringLiteral("column")); column && column->isArray())
        children = *column->arrayValue();
    const std::vector<qsizetype> visible = visibleIndices(children, context);
    const HAlign alignment = Design::horizontalAlignment(PartValues::literal(part, QStringLiteral("align")));

    std::vector<View> rows;
    rows.reserve(visible.size());
    for (const qsizetype i : visible) {
        const JSONValue& child = children[size_t(i)];
        // Compares with the first visible position, not with 0: when children 1 and 3 show, 1 has
        // no line above it and 3 does.
        const bool first = i == visible.front();
        View row;
        // Such a list skips GroupRow, since its padding would come on top of that of the list's
        // own rows. The line above the list is still drawn here.
        if (child.member(QStringLiteral("list")) && !child.member(QStringLiteral("style"))) {
            // The list puts each of its rows into the group and draws the hairlines between them.
            CardContext inner = context;
            inner.insetGroupList = true;
            row = PartView{child, inner}.body().fill(Alignment::leading);
            if (!first)
                row = row.overlay(groupHairline(), Alignment::top);
        } else {
            Frame frame;
            frame.maxWidth = infinity;
            frame.alignment = Alignment{alignment, VAlign::Center};
            row = GroupRow{!first}.body(PartView{child, context}.body().frame(frame));
        }
        // The id is the written position: child 3 stays "3" when child 1 appears or goes, so its
        // identity does not pass to a neighbour.
        rows.push_back(row.id(QString::number(i)));
    }

    const View stack = vstack(HAlign::Leading, 0, std::move(rows)).fill(Alignment::leading);
    // Built late because both opacities depend on the colour scheme. Fill and stroke share one
    // outline, so their corners match.
    return build([stack](BuildScope& scope) {
        const bool dark = scope.environment().colorScheme == ColorScheme::Dark;
        const ShapeGeometry outline = Design::rounded(cornerRadius);
        return stack
            .background(shape(Shape{outline, Color::white().opacity(dark ? darkFill : lightFill), std::nullopt}))
            .overlay(shape(Shape{outline, std::nullopt,
                                 StrokeStyle{Color::primary().opacity(dark ? darkStroke : lightStroke), 0.5, true}}));
    });
}
} // namespace merrowby
