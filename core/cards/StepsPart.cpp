/*
 * Turns the part's "steps" value into state marks, labels and connector lines. Each item becomes a
 * Step whose state is reduced to one of five names, which the colour and symbol choices then
 * compare against. The body evaluates the list once and chooses between a message for no steps, a
 * paged column, a plain column, and a row with the column as its fallback. One builder makes the
 * column in all three cases; it holds copies of what it reads, so it doesn't depend on the part
 * outliving the body.
 */
#include "core/cards/Design.h"
#include "core/cards/ListPart_p.h"
#include "core/cards/StepMath_p.h"
#include "core/cards/StepsPart_p.h"
#include "core/expr/Bindings.h"
#include "core/view/View.h"

namespace merrowby {

namespace {

using view::Color;
using view::Frame;
using view::View;

// A value of the part evaluated in a scope: a text as a binding, anything else unchanged.
JSONValue evaluated(const JSONValue& value, const Scope& scope)
{
    if (const std::optional<QString> text = value.stringValue())
        return Bindings::evaluate(*text, scope);
    return value;
}

bool dimmed(const QString& state)
{
    return state == QLatin1String("pending") || state == QLatin1String("skipped");
}

// The line that follows a step: green at 60% after a done step, else the faintest ink (the
// primary colour at 10%, so it reads in both schemes).
Color connectorColour(const QString& stateBefore)
{
    if (stateBefore == QLatin1String("done"))
        return Color::hue(view::Hue::Green).opacity(0.6);
    return Color::primary().opacity(0.1);
}

// A step "Build" that is done with the note "3 min" reads "Build, done, 3 min".
QString accessibilityText(const StepsPart::Step& step)
{
    QString text = step.label + QStringLiteral(", ") + step.state;
    if (step.note)
        text += QStringLiteral(", ") + *step.note;
    return text;
}

} // namespace

JSONValue StepsPart::items() const
{
    // Anything but an array becomes an empty array, so arrayValue() on the result is never null;
    // steps() and body() dereference it without a check.
    const JSONValue value = evaluated(part.value(QStringLiteral("steps")), context.scope);
    return value.isArray() ? value : JSONValue(JSONArray{});
}

StepsPart::Step StepsPart::step(const JSONArray& items, size_t i) const
{
    const JSONValue& item = items.at(i);
    // The part's own label, state and note are evaluated with this item and its zero-based index
    // in scope, so one binding can give each step a different text.
    const Scope scope =
        context.scope.with({{QStringLiteral("item"), item}, {QStringLiteral("index"), JSONValue(double(i))}});
    const JSONObject* object = item.objectValue();
    // Gives null for an item that isn't an object or lacks the key. A plain text item "Build" thus
    // becomes a pending step labelled "Build" without a note, unless the part has keys of its own.
    const auto member = [object](const char* key) {
        const JSONValue* found = object ? object->find(QLatin1String(key)) : nullptr;
        return found ? *found : JSONValue();
    };
    const JSONValue* labelKey = part.find(QStringLiteral("label"));
    const JSONValue* stateKey = part.find(QStringLiteral("state"));
    const JSONValue* noteKey = part.find(QStringLiteral("note"));
    Step step;
    step.item = item;
    // A key on the part replaces what the item says, even when it evaluates to null; the item's
    // own members count only without it.
    step.label = labelKey ? evaluated(*labelKey, scope).plainText() : FlowMath::stepLabel(item);
    // The trip through the enum normalises the spelling: " Done " becomes "done" and an unknown
    // word "pending". The exact comparisons in dimmed, connectorColour and StepMark rely on it.
    step.state = FlowMath::stepStateName(FlowMath::stepState(stateKey ? evaluated(*stateKey, scope) : member("state")));
    const JSONValue note = noteKey ? evaluated(*noteKey, scope) : member("note");
    if (!note.isNull())
        if (QString text = note.plainText(); !text.isEmpty())
            step.note = std::move(text);
    return step;
}

std::vector<StepsPart::Step> StepsPart::steps() const
{
    const JSONValue value = items();
    const JSONArray& all = *value.arrayValue();
    std::vector<Step> steps;
    steps.reserve(all.size());
    for (size_t i = 0; i < all.size(); ++i)
        steps.push_back(step(all, i));
    return steps;
}

View StepMark::body() const
{
    // These defaults are the look of a pending step; the branches below cover the other four
    // states.
    QString name = QStringLiteral("circle");
    Color colour = Color::tertiary();
    if (state == QLatin1String("done")) {
        name = QStringLiteral("checkmark.circle.fill");
        colour = Color::hue(view::Hue::Green);
    } else if (state == QLatin1String("active")) {
        name = QStringLiteral("circle.inset.filled");
        colour = context.accent.value_or(Color::accent());
    } else if (state == QLatin1String("failed")) {
        name = QStringLiteral("xmark.circle.fill");
        colour = Color::hue(view::Hue::Red);
    } else if (state == QLatin1String("skipped")) {
        name = QStringLiteral("minus.circle");
        colour = Color::secondary();
    }
    Frame square;
    square.width = StepsPart::markSide;
    square.height = StepsPart::markSide;
    return view::symbol(name).font(view::Font::system(14)).foreground(colour).frame(square);
}

View StepsPart::body() const
{
    const JSONValue value = items();
    const size_t count = value.arrayValue()->size();
    if (count == 0)
        return EmptyText{QStringLiteral("Nothing yet")}.body();

    // Set only when on_select is written as a text, which is passed on as it stands, with no
    // binding in it evaluated here.
    const std::optional<QString> action = part.value(QStringLiteral("on_select")).stringValue();
    // A step as the person meets it: a plain button when the part has an action, else one
    // element read out as its text.
    const auto clickable = [onAction = context.onAction, action](View content, const Step& step) {
        const QString spoken = accessibilityText(step);
        if (!action)
            return content.accessibilityLabel(spoken);
        // The handler runs on a later click, when the caller's step is gone, so it owns copies of
        // the action name and the item.
        return view::button(content,
                            [onAction, name = *action, item = step.item] {
                                if (onAction)
                                    onAction(name, JSONObject{{QStringLiteral("item"), item}});
                            })
            .buttonStyle(view::ButtonStyle::plain())
            .accessibilityLabel(spoken);
    };

    // The column of the first `upTo` steps, each read from its item only here.
    const auto column = [self = *this, value, count, clickable](qsizetype upTo) {
        const JSONArray& all = *value.arrayValue();
        std::vector<View> rows;
        rows.reserve(size_t(upTo));
        for (size_t i = 0; i < size_t(upTo); ++i) {
            const Step step = self.step(all, i);
            // Measured against the whole list, not upTo: with 120 steps and a first page of 50,
            // step 49 still gets its connector, because step 50 follows it.
            const bool last = i + 1 == count;
            std::vector<View> mark{StepMark{step.state, self.context}.body()};
            if (!last) {
                // The line fills the height beside the texts, at least 8 points. The mark's stack
                // has no spacing and the texts carry 10 points of padding below, so the line also
                // spans the gap to the next mark.
                Frame line;
                line.width = connectorThickness;
                line.minHeight = 8;
                line.maxHeight = view::infinity;
                mark.push_back(view::rectangle().fill(connectorColour(step.state)).frame(line));
            }
            std::vector<View> texts{view::text(step.label)
                                        .font(Design::scaled(view::TextStyle::Body))
                                        .foreground(dimmed(step.state) ? Color::secondary() : Color::primary())};
            if (step.note)
                texts.push_back(view::text(*step.note)
                                    .font(Design::fixed(11, view::Weight::regular))
                                    .foreground(Color::secondary()));
            // The vertical fixedSize holds the row to its ideal height, so the unbounded connector
            // follows the texts instead of taking all the height on offer.
            const View row =
                view::hstack(
                    view::VAlign::Top, 8,
                    {view::vstack(view::HAlign::Center, 0, std::move(mark)),
                     view::vstack(view::HAlign::Leading, 1, std::move(texts)).padding(view::EdgeBottom, last ? 0 : 10),
                     view::spacer(0)})
                    .fixedSize(false, true);
            rows.push_back(clickable(row, step));
        }
        return view::vstack(view::HAlign::Leading, 0, std::move(rows));
    };
    // More steps than a card shows scroll in a box of their own, built a page at a time as a
    // long list's rows are: a redraw never builds or lays out thousands of them. A row that long
    // never fits a card's width, so it isn't tried.
    if (count >= pagedFrom && !context.inWidget)
        return ListPart::pagedRows(qsizetype(count), std::nullopt, column, false);
    // A list of 50 or more gets here only in a widget; elsewhere it has already returned as a
    // paged column, whatever its direction. A missing direction compares unequal and gives the
    // column.
    if (part.value(QStringLiteral("direction")).stringValue() != QStringLiteral("horizontal"))
        return column(qsizetype(count));

    const JSONArray& all = *value.arrayValue();
    std::vector<View> cells;
    // There are n cells and n - 1 lines between them: 4 steps make 7 views.
    cells.reserve(2 * count);
    for (size_t i = 0; i < count; ++i) {
        const Step step = this->step(all, i);
        const Color ink = dimmed(step.state) ? Color::secondary() : Color::primary();
        // fixedSize keeps each text at its full width, so a row that is too wide fails the fit at
        // the end and gives way to the column instead of cutting labels.
        std::vector<View> cell{StepMark{step.state, context}.body(), view::text(step.label)
                                                                         .font(Design::fixed(11, view::Weight::regular))
                                                                         .foreground(ink)
                                                                         .lineLimit(1)
                                                                         .fixedSize()};
        if (step.note)
            cell.push_back(view::text(*step.note)
                               .font(Design::fixed(11, view::Weight::regular))
                               .foreground(Color::secondary())
                               .lineLimit(1)
                               .fixedSize());
        cells.push_back(clickable(view::vstack(view::HAlign::Center, 4, std::move(cell)), step));
        if (i + 1 < count) {
            Frame line;
            line.height = connectorThickness;
            line.minWidth = 12;
            line.maxWidth = view::infinity;
            // 7.25 above puts the line through the middle of the 16-point marks.
            cells.push_back(view::rectangle()
                                .fill(connectorColour(step.state))
                                .frame(line)
                                .padding(view::EdgeTop, (markSide - connectorThickness) / 2));
        }
    }
    // The row when its ideal width fits the width offered, else the column.
    return view::firstFit({view::hstack(view::VAlign::Top, 0, std::move(cells)), column(qsizetype(count))});
}

} // namespace merrowby
