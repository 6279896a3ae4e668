/*
 * Draws the tick box as stacked layers, fill or border first and the tick on top, inside a
 * deferred build whose scope holds the hover state. body() hands the mark to drawMark, which takes
 * the box from `size` and the frame around it from hitSide(). Whether `toggle` is set decides
 * between a button and a plain labelled drawing.
 */
#include "core/cards/CheckMark_p.h"

#include <algorithm>

namespace merrowby {

using namespace view;

double CheckMark::hitSide() const
{
    return toggle ? std::max(minimumHit, size) : size;
}

QString CheckMark::stateText(bool on)
{
    return on ? QStringLiteral("Done") : QStringLiteral("Not done");
}

namespace {

// The tick in its square, as the symbol font draws it.
View tick(double side, const Color& color)
{
    Frame frame;
    frame.width = side;
    frame.height = side;
    return symbol(QStringLiteral("checkmark"))
        .font(Font::system(side * 1.25, Weight::bold))
        .foreground(color)
        .frame(frame)
        .accessibilityHidden();
}

View drawMark(const CheckMark& mark, BuildScope& scope)
{
    const State<bool> hovering = scope.state<bool>(QStringLiteral("hovering"), false);
    const bool enabled = scope.environment().enabled;
    const double side = mark.size;
    // With a size of 18 the inset is 4.68 a side, so the tick's square is 8.64 and its symbol is
    // set at 10.8 points.
    const double inner = side - 2 * mark.tickInset();
    const ShapeGeometry box = mark.round ? ShapeGeometry::circle() : ShapeGeometry::rounded(mark.cornerRadius());

    Frame boxFrame;
    boxFrame.width = side;
    boxFrame.height = side;
    std::vector<View> layers;
    // Fill: full size when ticked; an unticked mark has none.
    if (mark.on)
        layers.push_back(shape(Shape{box, mark.tint, std::nullopt}).frame(boxFrame));
    // Border: none once ticked; secondary at 50 %, 75 % under the pointer.
    if (!mark.on) {
        const Color border = Color::secondary().opacity(hovering.get() ? 0.75 : 0.5);
        layers.push_back(shape(Shape{box, std::nullopt, StrokeStyle{border, 1.5, true}}).frame(boxFrame));
    }
    // The preview of the tick under the pointer.
    if (hovering.get() && !mark.on && mark.toggle)
        layers.push_back(tick(inner, Color::secondary().opacity(0.45)));
    if (mark.on)
        layers.push_back(tick(inner, mark.ink));

    Frame hit;
    hit.minWidth = mark.hitSide();
    hit.minHeight = mark.hitSide();
    // The layers keep the box's own size here; the hit frame goes around them afterwards, so a box
    // of 18 with a toggle gains 5 points on each side without being drawn larger.
    View drawn = zstack(Alignment::center, std::move(layers)).frame(boxFrame).opacity(enabled ? 1 : 0.5);
    drawn = drawn.frame(hit);
    drawn = drawn.onHover([hovering](bool inside) {
        if (hovering.get() != inside)
            hovering.set(inside);
    });
    if (!mark.toggle)
        return drawn.accessibilityLabel(CheckMark::stateText(mark.on));
    return button(drawn.accessibilityLabel(mark.label.isEmpty() ? CheckMark::stateText(mark.on) : mark.label),
                  mark.toggle)
        .buttonStyle(ButtonStyle::plain());
}

} // namespace

View CheckMark::body() const
{
    // The lambda owns a copy of the mark, since a CheckMark is often a temporary that is gone when
    // the build runs.
    return build([mark = *this](BuildScope& scope) { return drawMark(mark, scope); });
}
} // namespace merrowby
