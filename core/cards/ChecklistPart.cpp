/*
 * Turns a list and a bound state key into rows of tick boxes and writes the changed list back. On
 * each draw body() reads the items first, then the ticked values, which fall back on the items'
 * defaults, and matches the two by value. A click on a box or its label runs the same closure,
 * which computes the next list with toggled() and passes it to onWrite with the binding's root and
 * path. The part changes nothing itself, so a new tick shows only once it is drawn again.
 */
#include "core/cards/BadgePart_p.h"
#include "core/cards/ButtonPart_p.h"
#include "core/cards/CheckMark_p.h"
#include "core/cards/ChecklistPart_p.h"
#include "core/cards/PartValues_p.h"
#include "core/expr/Bindings.h"

#include <algorithm>

namespace merrowby {

namespace {

using view::View;

const QString dash = QStringLiteral("—");

// A per-item text: a text resolved in the item's scope, any other value taken as it is; a
// parse failure or a null gives the dash.
QString itemText(const JSONObject& part, const QString& key, const Scope& scope)
{
    const JSONValue value = PartValues::evaluated(part, key, scope);
    return value.isNull() ? dash : value.plainText();
}

} // namespace

JSONArray ChecklistPart::items() const
{
    // A value that is not a list reads as an empty one, which leaves the column without rows.
    const JSONValue value = PartValues::evaluated(part, QStringLiteral("checklist"), context.scope);
    const JSONArray* list = value.arrayValue();
    return list ? *list : JSONArray();
}

std::vector<ChecklistPart::Item> ChecklistPart::readItems() const
{
    const QString label = QStringLiteral("label"), value = QStringLiteral("value"), note = QStringLiteral("note"),
                  byDefault = QStringLiteral("default_checked");
    std::vector<Item> read;
    const JSONArray list = items();
    read.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        // Every item gets its own context, so `item` and `index` (from 0) of one row never reach
        // another, and its badge later resolves in the same scope.
        CardContext itemContext = context;
        itemContext.scope =
            context.scope.with({{QStringLiteral("item"), list[i]}, {QStringLiteral("index"), JSONValue(double(i))}});
        itemContext.fillsTall = false;
        const Scope& scope = itemContext.scope;
        // Without a "value" or "label" key the element itself serves: a plain list ["a", "b"]
        // gives items that both read and store "a" and "b".
        JSONValue itemValue = part.contains(value) ? PartValues::evaluated(part, value, scope) : list[i];
        QString itemLabel = softBreaks(part.contains(label) ? itemText(part, label, scope) : list[i].plainText());
        QString itemNote = part.contains(note) ? itemText(part, note, scope) : QString();
        const bool isDefault = part.contains(byDefault) && PartValues::evaluated(part, byDefault, scope).isTruthy();
        read.push_back(
            Item{std::move(itemLabel), std::move(itemNote), std::move(itemValue), isDefault, std::move(itemContext)});
    }
    return read;
}

std::optional<Binding> ChecklistPart::binding() const
{
    const std::optional<QString> text = PartValues::literal(part, QStringLiteral("bind"));
    if (!text)
        return std::nullopt;
    const Bindings::ParseResult parsed = Bindings::parse(*text);
    if (!parsed)
        return std::nullopt;
    // Text that parses to any other expression than a single binding names no one key to write to,
    // so it counts as unbound.
    if (const Binding* whole = std::get_if<Binding>(&parsed.expression->value))
        return *whole;
    return std::nullopt;
}

JSONValue ChecklistPart::boundValue() const
{
    const std::optional<Binding> bound = binding();
    return bound ? Bindings::lookup(*bound, context.scope) : JSONValue();
}

JSONArray ChecklistPart::defaults(const std::vector<Item>& items)
{
    JSONArray values;
    for (const Item& item : items)
        if (item.byDefault)
            values.push_back(item.value);
    return values;
}

JSONArray ChecklistPart::ticked(const std::vector<Item>& items) const
{
    const JSONValue bound = boundValue();
    // An empty list is still a list: once the user has unticked everything, the defaults don't
    // come back.
    if (const JSONArray* list = bound.arrayValue())
        return *list;
    return defaults(items);
}

JSONArray ChecklistPart::toggled(const JSONArray& ticked, const JSONValue& value, bool on)
{
    JSONArray next;
    // Dropping every copy first keeps the value from being listed twice: [a, b, a] with `a` on
    // becomes [b, a], with `a` off [b].
    for (const JSONValue& element : ticked)
        if (element != value)
            next.push_back(element);
    if (on)
        next.push_back(value);
    return next;
}

View ChecklistPart::body() const
{
    const std::vector<Item> read = readItems();
    const JSONArray tickedNow = ticked(read);
    const std::optional<Binding> bound = binding();
    const auto onWrite = context.onWrite;
    const auto write = [bound, onWrite](const JSONArray& list) {
        if (bound && onWrite)
            onWrite(bound->root, bound->path, JSONValue(list));
    };
    const view::Color tint = context.accent ? *context.accent : view::Color::accent();

    std::vector<View> rows;
    rows.reserve(read.size());
    for (size_t i = 0; i < read.size(); ++i) {
        const Item& item = read[i];
        // Ticks go by value, not by position, so two items with equal values are ticked and
        // unticked together.
        const bool on = std::find(tickedNow.begin(), tickedNow.end(), item.value) != tickedNow.end();
        const JSONValue value = item.value;
        // The new list starts from the one read for this draw, and values in it that match no item
        // are carried along.
        const std::function<void()> flip = [write, tickedNow, value, on] { write(toggled(tickedNow, value, !on)); };
        // The mark's hit area is 28 points for a box of 14, so a padding of -7 on each side brings
        // its room in the row back to 14. The label button is hidden from accessibility because
        // the mark already reads the same label.
        std::vector<View> row{
            CheckMark{on, false, tint, view::Color::white(), boxSize, item.label, flip}.body().padding(-7),
            view::button(view::text(item.label).lineLimit(labelLines), flip)
                .buttonStyle(view::ButtonStyle::plain())
                .accessibilityHidden()};
        if (!item.note.isEmpty() && item.note != dash)
            row.push_back(BadgePart{JSONObject{{QStringLiteral("badge"), JSONValue(item.note)},
                                               {QStringLiteral("tone"), JSONValue(QStringLiteral("warn"))}},
                                    item.context}
                              .body());
        // The position is the row's id, as labels and values may repeat.
        rows.push_back(view::hstack(view::VAlign::Center, spacing, std::move(row)).id(QString::number(i)));
    }
    // A bound key that holds nothing yet gets the defaults when the list appears, so that what
    // is shown ticked is what the app reads.
    const bool unset = bound && boundValue().isNull();
    const JSONArray startWith = defaults(read);
    return view::vstack(view::HAlign::Leading, spacing, std::move(rows)).onAppear([unset, write, startWith] {
        if (unset)
            write(startWith);
    });
}

} // namespace merrowby
