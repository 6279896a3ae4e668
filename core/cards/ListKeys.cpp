// The picking of list rows: clicks, the selection and the keyboard (ListPicker, ListPart_p.h).

#include "core/cards/CardEnvironment_p.h"
#include "core/cards/ListPart_p.h"
#include "core/cards/PartValues_p.h"
#include "core/cards/PartView.h"
#include "core/cards/RowKeys_p.h"
#include "core/expr/Bindings.h"

#include <algorithm>
#include <numeric>

namespace merrowby {

using namespace view;

namespace {

// Compares by value, so two equal items count as the same one throughout the selection.
bool contains(const JSONArray& list, const JSONValue& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

} // namespace

// Gives positions in items, not the items themselves, in rising order; ListPicker keeps them to
// translate between highlighted rows and items.
std::vector<qsizetype> ListPart::visibleIndices(const JSONArray& items, const JSONValue& itemTemplate,
                                                const CardContext& context)
{
    std::vector<qsizetype> visible;
    const qsizetype count = qsizetype(items.size());
    // Such a template has no conditions to test, so every position shows: three items give 0, 1,
    // 2.
    if (!itemTemplate.isObject()) {
        visible.resize(size_t(count));
        std::iota(visible.begin(), visible.end(), qsizetype(0));
        return visible;
    }
    if (!PartView::shows(itemTemplate))
        return visible;
    const JSONValue* when = itemTemplate.member(QStringLiteral("when"));
    // Parsed once ahead of the loop, since the text is the same for every row. A text that does
    // not parse leaves this null, which hides all rows below.
    std::shared_ptr<const Expression> parsed;
    if (when && when->isString())
        parsed = Bindings::parsedOnce(*when->stringValue());
    visible.reserve(size_t(count));
    for (qsizetype i = 0; i < count; ++i) {
        bool shows = true;
        if (when && when->isString()) {
            // Resolved in the row's own context, so the condition can differ from one item to the
            // next.
            shows = parsed
                    && Bindings::resolve(*parsed, ListPart::rowContext(context, items[size_t(i)], i).scope).isTruthy();
        } else if (when) {
            shows = when->isTruthy();
        }
        if (shows)
            visible.push_back(i);
    }
    return visible;
}

// Empty in a widget, as selectBinding() is too; tappable() and keysOn() build on these, so rows
// there take neither clicks nor keys.
std::optional<QString> ListPart::pickAction() const
{
    if (context.inWidget)
        return std::nullopt;
    return part.value(QStringLiteral("on_pick")).stringValue();
}

// The selection is written back through a root and a path, so an expression that is more than a
// plain binding gives none.
std::optional<merrowby::Binding> ListPart::selectBinding() const
{
    if (context.inWidget)
        return std::nullopt;
    const std::optional<QString> source = part.value(QStringLiteral("select")).stringValue();
    if (!source)
        return std::nullopt;
    const std::shared_ptr<const Expression> parsed = Bindings::parsedOnce(*source);
    if (!parsed || !parsed->bindingValue())
        return std::nullopt;
    return *parsed->bindingValue();
}

// Resolved afresh on each call. No binding, or a value that is not an array, reads as an empty
// selection.
JSONArray ListPart::selection() const
{
    const std::optional<merrowby::Binding> binding = selectBinding();
    if (!binding)
        return {};
    const JSONValue value = Bindings::resolve(*binding, context.scope);
    const JSONArray* list = value.arrayValue();
    return list ? *list : JSONArray();
}

// Both ends are included and may come in either order: from 5 to 2 with 0, 2, 4 and 5 visible
// gives the items at 2, 4 and 5. Hidden rows in the range are left out.
JSONArray ListPart::itemsBetween(qsizetype from, qsizetype to, const JSONArray& items,
                                 const std::vector<qsizetype>& visible)
{
    const qsizetype low = std::min(from, to), high = std::max(from, to);
    JSONArray between;
    for (const qsizetype c : visible)
        if (c >= low && c <= high && c < qsizetype(items.size()))
            between.push_back(items[size_t(c)]);
    return between;
}

// Gathers what the row closures need, as they copy the picker. Environment values that no host has
// set fall back to null or false, which leaves plain clicks working without keys. The selection
// stored here serves for drawing; changes read it again.
ListPicker ListPicker::make(const ListPart& list, JSONArray items, std::vector<qsizetype> visible, qint64 first,
                            const Environment& environment, QString keysID, State<std::optional<JSONValue>> anchor)
{
    ListPicker picker{.list = list, .items = std::move(items), .visible = std::move(visible), .first = first};
    picker.rowKeys = environment.valueOr<std::shared_ptr<RowKeys>>(CardEnvironment::rowKeys, nullptr);
    picker.cardPicked = environment.valueOr<std::function<void()>>(CardEnvironment::cardPicked, nullptr);
    picker.held = environment.valueOr<CardEnvironment::KeyModifiers>(CardEnvironment::keyModifiers, nullptr);
    picker.numberKeys = environment.valueOr<bool>(CardEnvironment::rowNumberKeys, false);
    picker.selected = list.selection();
    picker.keysID = std::move(keysID);
    picker.anchor = std::move(anchor);
    return picker;
}

bool ListPicker::tappable() const
{
    return list.pickAction() || list.selectBinding();
}

// Needs "on_pick" as well: a list with "select" alone takes clicks but no keys.
bool ListPicker::keysOn() const
{
    return list.part.value(QStringLiteral("keys")).boolValue() == true && list.pickAction() && rowKeys;
}

// The row keys are shared through the environment and have one owner at a time, so this must hold
// before the highlight is read or moved.
bool ListPicker::ownsKeys() const
{
    return keysOn() && rowKeys->owner() == keysID;
}

// The highlight counts visible rows while the result is a position in items: with 1, 4 and 6
// visible, highlight 2 gives 6. A highlight past the end, as after rows were hidden, counts as
// none.
std::optional<qsizetype> ListPicker::highlightedIndex() const
{
    if (!ownsKeys())
        return std::nullopt;
    const std::optional<int> h = rowKeys->highlighted();
    if (!h || *h < 0 || size_t(*h) >= visible.size())
        return std::nullopt;
    return visible[size_t(*h)];
}

// index is the item's number in the whole list, so callers add first to a row's position. An
// unavailable action stops everything, cardPicked included.
void ListPicker::pick(const JSONValue& item, qint64 index) const
{
    const std::optional<QString> action = list.pickAction();
    if (!action || list.context.unavailable.contains(*action))
        return;
    if (list.context.onAction)
        list.context.onAction(
            *action, JSONObject{{QStringLiteral("item"), item}, {QStringLiteral("index"), JSONValue(double(index))}});
    if (cardPicked)
        cardPicked();
}

namespace {

// Replaces the whole array at the binding. Without a binding or a writer nothing happens.
void writeSelection(const ListPart& list, const JSONArray& selection)
{
    const std::optional<merrowby::Binding> binding = list.selectBinding();
    if (binding && list.context.onWrite)
        list.context.onWrite(binding->root, binding->path, JSONValue(selection));
}

} // namespace

// Starts from the current selection, not from the copy taken for drawing, so that changes made
// since then are kept.
void ListPicker::toggleSelection(const JSONValue& item) const
{
    JSONArray selection = list.selection();
    const auto found = std::find(selection.begin(), selection.end(), item);
    if (found != selection.end())
        selection.erase(found);
    else
        selection.push_back(item);
    writeSelection(list, selection);
}

// Keeps the existing order and skips what is already there: adding b and c to a and b gives a, b,
// c.
void ListPicker::addToSelection(const JSONArray& add) const
{
    JSONArray selection = list.selection();
    for (const JSONValue& item : add)
        if (!contains(selection, item))
            selection.push_back(item);
    writeSelection(list, selection);
}

void ListPicker::tapRow(qsizetype i) const
{
    if (i < 0 || i >= qsizetype(items.size()))
        return;
    const JSONValue& item = items[size_t(i)];
    const qsizetype start = highlightedIndex().value_or(i); // before the highlight moves
    if (ownsKeys()) {
        // The highlight is a place among the visible rows, so the item position has to be looked
        // up first.
        const auto at = std::find(visible.begin(), visible.end(), i);
        if (at != visible.end())
            rowKeys->highlight(int(at - visible.begin()));
    }
    // Without a selection modifiers do not matter and the click picks. With first at 20, row 3 is
    // reported as index 23.
    if (!list.selectBinding()) {
        pick(item, first + i);
        return;
    }
    const unsigned keys = held ? held() : 0;
    // Tested before Shift, so Ctrl and Shift together toggle the one row.
    if (keys & KeyCtrl) {
        toggleSelection(item);
        anchor.set(item);
    } else if (keys & KeyShift) {
        // An anchor whose item is gone counts as none.
        const std::optional<JSONValue>& was = anchor.get();
        const auto anchored = was ? std::find(items.begin(), items.end(), *was) : items.end();
        const bool known = anchored != items.end();
        // A known anchor stays put, so Shift clicks in a row all reach from the same item: with
        // the anchor at 2, clicking 5 adds 2 to 5 and then 7 adds 2 to 7. Without one the range
        // starts at the row highlighted before this click, or at the clicked row itself. Rows are
        // added and none removed.
        addToSelection(ListPart::itemsBetween(known ? qsizetype(anchored - items.begin()) : start, i, items, visible));
        if (!known)
            anchor.set(item);
    } else if (list.pickAction()) {
        // When the list has both keys, a plain click picks and leaves the selection and the anchor
        // alone; the modifiers change the selection.
        pick(item, first + i);
    } else {
        toggleSelection(item);
        anchor.set(item);
    }
}

View ListPicker::pickRow(const View& content, qsizetype i) const
{
    if (!tappable())
        return content;
    // An empty highlight equals no row. Where a row is both highlighted and selected, the
    // highlight's opacity is used.
    const bool highlighted = highlightedIndex() == i;
    const bool isSelected = list.selectBinding() && i < qsizetype(items.size()) && contains(selected, items[size_t(i)]);
    View row = content;
    if (highlighted || isSelected)
        row = row.background(
            shape(Shape{ShapeGeometry::rounded(cornerRadius),
                        Color::tint().opacity(highlighted ? highlightOpacity : selectedOpacity), std::nullopt}));
    // The whole row takes the click; buttons inside it keep their own.
    return button(row, [picker = *this, i] { picker.tapRow(i); })
        .buttonStyle(ButtonStyle::plain())
        .accessibilityValue(isSelected ? QStringLiteral("selected") : QString());
}

// Sets handlers on the shared row keys, so it does so only while this list owns them; otherwise it
// would replace those of another list.
View ListPicker::keyRows(const View& content) const
{
    if (!keysOn())
        return content;
    const ListPicker self = *this;
    if (ownsKeys()) {
        // Return (here or in the card's search field) picks the highlighted row; Shift with an
        // arrow adds the row left and the row reached.
        rowKeys->onPick = [self] {
            if (const std::optional<qsizetype> i = self.highlightedIndex())
                self.pick(self.items[size_t(*i)], self.first + *i);
        };
        rowKeys->onExtend = [self] {
            const std::optional<qsizetype> reached = self.highlightedIndex();
            if (!reached || !self.list.selectBinding())
                return;
            // With no usable starting row the range shrinks to the row reached, so one item is
            // added.
            const std::optional<int> from = self.rowKeys->extendFrom();
            const qsizetype left =
                from && *from >= 0 && size_t(*from) < self.visible.size() ? self.visible[size_t(*from)] : *reached;
            self.addToSelection(ListPart::itemsBetween(left, *reached, self.items, self.visible));
        };
    }
    View keyed = content.onKeyPress([self](const QString& key, unsigned modifiers) {
        // Asked again at each key press, since ownership may have moved after the rows were drawn.
        // Returning false reports the key as not handled.
        if (!self.ownsKeys())
            return false;
        if (key == QLatin1String("Up") || key == QLatin1String("Down")) {
            self.rowKeys->move(key == QLatin1String("Up") ? -1 : 1, (modifiers & KeyShift) != 0);
            return true;
        }
        if (key == QLatin1String("Return")) {
            self.rowKeys->pick();
            return true;
        }
        return false;
    });
    // Zero-sized, transparent buttons behind the rows exist for their shortcuts: Ctrl+1 picks the
    // first visible row, whatever its position in items, up to numberKeyRows rows.
    if (numberKeys && ownsKeys()) {
        std::vector<View> numbers;
        const size_t count = std::min<size_t>(visible.size(), numberKeyRows);
        for (size_t n = 0; n < count; ++n) {
            const qsizetype i = visible[n];
            Frame none;
            none.width = 0;
            none.height = 0;
            numbers.push_back(button(QStringLiteral("Pick row ") + QString::number(n + 1),
                                     [self, i] { self.pick(self.items[size_t(i)], self.first + i); })
                                  .keyboardShortcut(QString::number(n + 1), KeyCtrl)
                                  .frame(none)
                                  .opacity(0)
                                  .accessibilityHidden());
        }
        keyed = keyed.background(zstack(std::move(numbers)));
    }
    // Claim and release pass the same id, and the row count given is that of the visible rows,
    // matching how highlightedIndex() reads the highlight.
    const auto keys = rowKeys;
    const QString id = keysID;
    const int rows = int(visible.size());
    return keyed.onAppear([keys, id, rows] { keys->claim(id, rows); }).onDisappear([keys, id] { keys->release(id); });
}
} // namespace merrowby
