/*
 * Draws a row's children in one of three layouts: overlapping, wrapping, or a plain stack that can
 * justify them and give the first child a leading number's width. body() filters the children
 * once, collects the messages of their buttons' actions, builds the layout and stacks the messages
 * under it when there are any. Wrapping and plain rows give each child a context from
 * childContext, while an overlapping row hands on its own context with the avatar ring set.
 */
#include "core/cards/AvatarPart_p.h"
#include "core/cards/Design.h"
#include "core/cards/PartValues_p.h"
#include "core/cards/PartView.h"
#include "core/cards/RowPart_p.h"
#include "core/catalogue/PartKinds.h"
#include "core/expr/Bindings.h"
#include "core/text/Unicode.h"
#include "core/view/View.h"

#include <QSet>

#include <algorithm>

namespace merrowby {

namespace {

using namespace view;

bool hasKey(const JSONValue& child, const QString& key)
{
    return child.member(key) != nullptr;
}

View messageLine(const QString& message, const Color& color)
{
    return text(message).font(Design::fixed(RowPart::messageSize, Weight::regular)).foreground(color);
}

} // namespace

const QStringList& RowPart::baselineKinds()
{
    static const QStringList kinds = PartKinds::names([](const PartKind& kind) { return kind.textBaseline; });
    return kinds;
}

std::vector<JSONValue> RowPart::keptChildren() const
{
    std::vector<JSONValue> kept;
    const JSONValue* children = part.find(QStringLiteral("row"));
    // A missing "row", or one that isn't an array, gives a row without children rather than an
    // error.
    if (!children || !children->isArray())
        return kept;
    // Rows place their children by position, so a child meant for another platform takes no
    // place at all.
    for (const JSONValue& child : *children->arrayValue()) {
        if (PartView::shows(child))
            kept.push_back(child);
    }
    return kept;
}

double RowPart::spacing() const
{
    // Without a literal "gap" the word is "s"; the compact flag then decides how much space that
    // word stands for.
    return Design::gap(PartValues::literal(part, QStringLiteral("gap")).value_or(QStringLiteral("s")), context.compact);
}

CardContext RowPart::childContext(const JSONValue& child) const
{
    CardContext inner = context;
    const bool isButton = hasKey(child, QStringLiteral("button"));
    // Assigned for every child, so a value already in the row's context doesn't carry over to a
    // child that isn't a button. body() lists the messages of button children itself.
    inner.errorsShownByRow = isButton;
    // Without this reset a row nested in this one would take itself for a numbered row and draw
    // its own first child as a leading number.
    inner.widestLeadingNumber.reset();
    inner.isListRow = false;
    // Reads the row's own context, because the copy's isListRow has just been cleared. A button
    // with no "style" has no string to equal "primary", so it counts as a row action too.
    inner.isRowAction =
        context.isListRow && isButton && child[QStringLiteral("style")].stringValue() != QStringLiteral("primary");
    return inner;
}

View RowPart::body() const
{
    const std::vector<JSONValue> children = keptChildren();

    // Messages of the buttons' actions: an action that can't run here shows only why.
    QStringList errorLines;
    // A set, so two buttons that can't run for the same reason give one line. Errors go into a
    // list instead: they keep the order of the children, and repeats stay.
    QSet<QString> unavailableSet;
    for (const JSONValue& child : children) {
        if (!hasKey(child, QStringLiteral("button")))
            continue;
        const std::optional<QString> action = child[QStringLiteral("on")].stringValue();
        if (!action)
            continue;
        if (auto reason = context.unavailable.constFind(*action); reason != context.unavailable.constEnd())
            unavailableSet.insert(*reason);
        else if (auto error = context.errors.constFind(*action); error != context.errors.constEnd())
            errorLines << *error;
    }
    // A QSet has no dependable iteration order, so the reasons are sorted to keep the lines from
    // changing places between redraws.
    const QStringList unavailableLines =
        Unicode::sortedByCodePoints(QStringList(unavailableSet.begin(), unavailableSet.end()));

    View content;
    // "overlap" is tested first and wins when "wrap" is true as well. Neither of these two layouts
    // looks at "justify", "align" or the leading number.
    if (PartValues::isTrue(part, QStringLiteral("overlap"))) {
        content = overlapContent(children);
    } else if (PartValues::isTrue(part, QStringLiteral("wrap"))) {
        // No leading number in a wrapping row: its children flow as chips do.
        std::vector<View> items;
        items.reserve(children.size());
        for (const JSONValue& child : children)
            items.push_back(PartView{child, childContext(child)}.body());
        content = flow(spacing(), std::move(items));
    } else {
        const std::optional<QString> justify = PartValues::literal(part, QStringLiteral("justify"));
        const bool numbered = context.widestLeadingNumber.has_value();

        VAlign alignment = Design::verticalAlignment(PartValues::literal(part, QStringLiteral("align")));
        // The baseline replaces the "align" word only when every child has a kind that offers one.
        // A numbered row holding a single child of another kind keeps its written alignment
        // throughout.
        if (numbered) {
            bool allBaseline = true;
            for (const JSONValue& child : children) {
                bool found = false;
                for (const QString& kind : baselineKinds())
                    found = found || hasKey(child, kind);
                allBaseline = allBaseline && found;
            }
            if (allBaseline)
                alignment = VAlign::FirstTextBaseline;
        }

        std::vector<View> items;
        // The spacers around the children do the justifying: "end" puts one before them, "start"
        // one after, "center" both. With no "justify" none is added.
        if (justify == QStringLiteral("center") || justify == QStringLiteral("end"))
            items.push_back(spacer(0));
        for (size_t i = 0; i < children.size(); ++i) {
            const CardContext inner = childContext(children[i]);
            // The index counts kept children, so a first child dropped for the platform passes the
            // number's place to the next one. `numbered` also guards the dereference of the
            // optional width.
            if (i == 0 && numbered)
                items.push_back(LeadingNumber{children[i], inner, *context.widestLeadingNumber}.body());
            else
                items.push_back(PartView{children[i], inner}.body());
            // The bound keeps a spacer from following the last child: three children get two.
            if (justify == QStringLiteral("between") && i + 1 < children.size())
                items.push_back(spacer(0));
        }
        if (justify == QStringLiteral("center") || justify == QStringLiteral("start"))
            items.push_back(spacer(0));
        content = hstack(alignment, spacing(), std::move(items));
    }

    if (unavailableLines.isEmpty() && errorLines.isEmpty())
        return content;
    std::vector<View> lines{content};
    for (const QString& reason : unavailableLines)
        lines.push_back(messageLine(reason, Color::secondary()));
    for (const QString& error : errorLines)
        lines.push_back(messageLine(error, Color::hue(Hue::Red)).fixedSize(false, true));
    return vstack(HAlign::Leading, messageSpacing, std::move(lines));
}

View RowPart::overlapContent(const std::vector<JSONValue>& children) const
{
    // The "when" rule of every part, applied before counting so that a hidden child is neither
    // drawn nor counted in the bubble.
    std::vector<JSONValue> shown;
    for (const JSONValue& child : children) {
        const JSONObject* object = child.objectValue();
        const JSONValue* when = object ? object->find(QStringLiteral("when")) : nullptr;
        const std::optional<QString> whenText = when ? when->stringValue() : std::nullopt;
        // A text is evaluated as an expression in the row's scope, while any other JSON value goes
        // by its own truth. A child without "when", or one that isn't an object, stays.
        if (!when || (whenText ? Bindings::evaluate(*whenText, context.scope).isTruthy() : when->isTruthy()))
            shown.push_back(child);
    }
    // A negative limit draws as none shown: every child goes into the bubble.
    const std::optional<int> limit = PartValues::wholeNumber(part, QStringLiteral("limit"));
    std::size_t drawn = shown.size();
    if (limit && std::int64_t(*limit) < std::int64_t(shown.size()))
        drawn = std::size_t(std::max(*limit, 0));
    // With 7 shown children and a limit of 5, 5 are drawn and the bubble reads "+2". With a limit
    // of 7 or more, or none at all, extra is 0 and there is no bubble.
    const std::int64_t extra = std::int64_t(shown.size() - drawn);

    std::optional<QString> size;
    // front() needs a non-empty list, which drawn > 0 guarantees. When the limit leaves nothing to
    // draw, the size stays unset and the bubble takes the side Design gives for no size.
    if (drawn > 0)
        if (const JSONObject* first = shown.front().objectValue())
            size = PartValues::text(*first, QStringLiteral("size"), context.scope);
    const double side = Design::avatarSide(size);

    CardContext ringed = context;
    ringed.avatarRing = true;
    std::vector<View> items;
    items.reserve(drawn + 1);
    for (std::size_t i = 0; i < drawn; ++i)
        items.push_back(PartView{shown[i], ringed}.body());
    if (extra >= 1) {
        // The bubble is as wide and high as the first avatar's side. Its shrink ratio below is
        // capped at 1, so a side already smaller than leastSide isn't asked to grow.
        Frame square;
        square.width = side;
        square.height = side;
        const View label = text(QStringLiteral("+%1").arg(extra))
                               .font(Design::fixed(bubbleLabelShare * side, Weight::semibold))
                               .foreground(Color::secondary())
                               .lineLimit(1)
                               .minimumScaleFactor(0.5);
        // It shrinks with the avatars it counts.
        items.push_back(zstack({circle().fill(Design::background()), circle().fill(Design::quaternaryFill()), label})
                            .frame(square)
                            .overlay(circle().strokeBorder(Design::background(), ringWidth))
                            .shrinksToFit(std::min(1.0, AvatarPart::leastSide / side)));
    }
    // Negative spacing makes the overlap: a side of 20 gives -6, so each item covers 6 points of
    // the one before.
    return hstack(VAlign::Center, -overlapShare * side, std::move(items));
}

View LeadingNumber::body() const
{
    // A first child that isn't an object is read as an empty one, leaving size and tone unset
    // instead of dereferencing null.
    const JSONObject object = part.objectValue() ? *part.objectValue() : JSONObject();
    const std::optional<QString> size = PartValues::text(object, QStringLiteral("size"), context.scope);
    const std::optional<QString> tone = PartValues::text(object, QStringLiteral("tone"), context.scope);
    const QString number = context.text(object.find(QStringLiteral("text")));
    // Digits of equal width let the widest text reserve enough room for any number with as many
    // digits.
    const Font font =
        Design::sizeFont(size, Design::scaled(TextStyle::Body)).withWeight(Weight::medium).withMonospacedDigits();
    // Context and widest are captured by name as copies, since the closure may run after this
    // struct, a temporary in RowPart::body, is gone. The color scheme is read from the build scope
    // for the tone's ink.
    return build([=, context = context, widest = widest](BuildScope& scope) {
        const Color color =
            Design::toneInk(tone, context.accent, scope.environment().colorScheme).value_or(Color::secondary());
        // The hidden text sets the width and the visible one lies over it from the leading edge:
        // in a list whose widest is "10", the row "3" still takes the width of "10".
        return zstack(Alignment{HAlign::Leading, VAlign::FirstTextBaseline},
                      {text(widest).hidden(), text(number).foreground(color).textSelection(!context.inWidget)})
            .font(font)
            .lineLimit(1)
            .fixedSize();
    });
}
} // namespace merrowby
