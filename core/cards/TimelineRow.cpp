#include "core/cards/TimelineRow_p.h"

namespace merrowby {

using namespace view;

View TimelineRow::body() const
{
    Frame dot;
    dot.width = markerWidth;
    dot.height = markerWidth;
    std::vector<View> marker{circle().fill(context.accent.value_or(Color::accent())).frame(dot)};
    if (!isLast) {
        Frame line;
        line.width = 1;
        line.maxHeight = infinity;
        marker.push_back(rectangle().fill(Color::tertiary().opacity(0.6)).frame(line));
    }
    Frame column;
    column.width = markerWidth;
    column.maxHeight = infinity;
    column.alignment = Alignment::top;
    // The marker lies behind the content's padding, so the row takes the content's height.
    const View markers =
        vstack(HAlign::Center, 0, std::move(marker)).padding(EdgeTop, dotTop).frame(column).accessibilityHidden();
    return content.padding(EdgeInsets{0, markerWidth + spacing, isLast ? 0 : bottomPadding, 0})
        .background(markers, Alignment::topLeading);
}
} // namespace merrowby
