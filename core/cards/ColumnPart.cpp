#include "cards/ColumnPart.h"

#include "cards/Design.h"
#include "cards/PartValues.h"
#include "cards/PartView.h"
#include "view/View.h"

using namespace view;

View ColumnPart::body() const
{
    const HAlign alignment = Design::horizontalAlignment(PartValues::literal(part, QStringLiteral("align")));
    const double spacing =
        Design::gap(PartValues::literal(part, QStringLiteral("gap")).value_or(QStringLiteral("s")), context.compact);

    // Each child is hidden by its own platform and "when" rules, so nothing is filtered here.
    std::vector<View> items;
    if (const JSONValue* children = part.find(QStringLiteral("column")); children && children->isArray()) {
        Frame frame;
        frame.maxWidth = infinity;
        frame.alignment = Alignment{alignment, VAlign::Center};
        for (const JSONValue& child : *children->arrayValue())
            items.push_back(PartView{child, context}.body().frame(frame));
    }
    return vstack(alignment, spacing, std::move(items));
}
