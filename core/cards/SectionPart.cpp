/*
 * Draws a titled section whose children may fold. body() returns a deferred build that asks isOpen
 * for the state, draws the title line and adds the children only when open. A click writes the
 * fold to the view's own state and, if memoryKey gives a key, to ViewMemory, and isOpen consults
 * the two in that order.
 */
#include "core/cards/Design.h"
#include "core/cards/PartView.h"
#include "core/cards/SectionPart_p.h"
#include "core/cards/ViewMemory.h"
#include "core/expr/Bindings.h"
#include "core/text/DrawableText.h"
#include "core/view/View.h"

namespace merrowby {

using namespace view;

QString SectionPart::title() const
{
    return context.text(part.find(QStringLiteral("section")));
}

bool SectionPart::collapsible() const
{
    return part.value(QStringLiteral("collapsible")).boolValue() == true;
}

std::optional<QString> SectionPart::memoryKey() const
{
    if (!context.viewStateKey)
        return std::nullopt;
    // The title's resolved text is part of the key, so a section whose title changes looks under
    // another key and no longer finds its earlier fold.
    return ViewMemory::key(QStringLiteral("section"), {*context.viewStateKey, title()});
}

bool SectionPart::isOpen(std::optional<bool> choice) const
{
    // Tested before any stored state: a fold remembered from a time when the section could
    // collapse would otherwise hide the children with no chevron to bring them back.
    if (!collapsible())
        return true;
    if (choice)
        return *choice;
    if (const std::optional<QString> key = memoryKey())
        if (const std::optional<bool> kept = ViewMemory::flag(*key))
            return *kept;
    const JSONValue collapsed = part.value(QStringLiteral("collapsed"));
    const std::optional<QString> source = collapsed.stringValue();
    // A text is evaluated as an expression in the card's scope, other JSON is judged as it is.
    // "collapsed": true is truthy, so the section starts closed.
    return !(source ? Bindings::evaluate(*source, context.scope) : collapsed).isTruthy();
}

View SectionPart::body() const
{
    // The build closure and the button's handler hold this copy, as both can run after the
    // SectionPart that made them is gone.
    const SectionPart section = *this;
    return build([section](BuildScope& scope) {
        // Starts empty rather than false, so that isOpen can tell "not clicked yet" from "closed
        // by the person".
        const State<std::optional<bool>> choice =
            scope.state<std::optional<bool>>(QStringLiteral("choice"), std::optional<bool>());
        const bool open = section.isOpen(choice.get());
        // Controls and bidi marks in a title show rather than act on the row.
        const View title = text(Unicode::drawable(section.title(), false))
                               .font(Design::scaled(TextStyle::Subheadline))
                               .fontWeight(Weight::semibold)
                               .foreground(Color::primary());
        std::vector<View> header;
        if (section.collapsible()) {
            const View chevron = symbol(open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"))
                                     .font(Font::system(TextStyle::Caption2))
                                     .fontWeight(Weight::bold)
                                     .foreground(Color::secondary());
            const View label = hstack(VAlign::Center, chevronSpacing, {chevron, title});
            // A widget draws the same row but takes no clicks.
            if (section.context.inWidget)
                header.push_back(label);
            else
                header.push_back(button(label,
                                        [section, choice, open] {
                                            // Both places get the same value: the state serves
                                            // this view, the flag a later view whose choice is
                                            // empty again.
                                            choice.set(!open);
                                            if (const std::optional<QString> key = section.memoryKey())
                                                ViewMemory::setFlag(*key, !open);
                                        })
                                     .buttonStyle(ButtonStyle::plain())
                                     .accessibilityValue(open ? QStringLiteral("Open") : QStringLiteral("Closed")));
        } else {
            header.push_back(title);
        }
        header.push_back(spacer(0));
        // The trailing part is added outside the fold, so it stays visible when the section is
        // closed.
        if (const JSONValue* trailing = section.part.find(QStringLiteral("trailing")))
            header.push_back(PartView{*trailing, section.context}.body());

        std::vector<View> rows{hstack(VAlign::Center, titleSpacing, std::move(header))};
        if (open) {
            const JSONValue children = section.part.value(QStringLiteral("children"));
            if (const JSONArray* list = children.arrayValue()) {
                // Each child is stretched to the section's width and held at its leading edge.
                Frame full;
                full.maxWidth = infinity;
                full.alignment = Alignment::leading;
                for (const JSONValue& child : *list)
                    rows.push_back(PartView{child, section.context}.body().frame(full));
            }
        }
        return vstack(HAlign::Leading, Design::gap(QStringLiteral("s"), section.context.compact), std::move(rows));
    });
}

} // namespace merrowby
