/*
 * Draws a part's "column" array as a vertical stack, reading "align" and "gap" once and passing
 * each child to PartView with the same context. A missing gap counts as "s".
 */
#include "core/cards/ColumnPart_p.h"
#include "core/cards/Design.h"
#include "core/cards/PartValues_p.h"
#include "core/cards/PartView.h"
#include "core/view/View.h"

namespace merrowby {

using namespace view;

View ColumnPart::body() const
{
    const HAlign alignment = Design::horizontalAlignment(PartValues::literal(part, QStringLiteral("align")));
    const double spacing =
        Design::gap(PartValues::literal(part, QStringLiteral("gap")).value_or(QStringLiteral("s")), context.compact);

    // Each child is hidden by its own platform and "when" rules, so nothing is filtered here.
    std::vector<View> items;
    // A missing or non-array "column" leaves the list empty, so the result is a stack without
    // children.
    if (const JSONValue* children = part.find(QStringLiteral("column")); children && children->isArray()) {
        // The unlimited width makes every frame as wide as the column, so the frame's own
        // alignment must place the child inside it.
        Frame frame;
        frame.maxWidth = infinity;
        frame.alignment = Alignment{alignment, VAlign::Center};
        for (const JSONValue& child : *children->arrayValue())
            items.push_back(PartView{child, context}.body().frame(frame));
    }
    return vstack(alignment, spacing, std::move(items));
}
} // namespace merrowby
