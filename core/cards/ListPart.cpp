/*
 * Turns a "list" part into a view: the list value becomes a plain array of items, and each item is
 * drawn from the "item" template in a context of its own. body() settles the shown items, their
 * offset in the whole list and whether the list picks, then goes one of two ways: insetRows() for
 * a list inside an inset group, or sharedRows() and drawnRows() for the others. Rows holds what
 * one drawing shares and makes entries on demand, so pagedRows() can build a long list in steps. A
 * picking list goes through withPicker(), which keeps view state between drawings and hands a
 * fresh ListPicker to the drawing function. Positions among the shown items serve as "index", as
 * view ids and as the key into the header and visibility tables, so these must all come from the
 * same shown array.
 */
#include "core/cards/CardEnvironment_p.h"
#include "core/cards/Design.h"
#include "core/cards/InsetGroup_p.h"
#include "core/cards/ListPart_p.h"
#include "core/cards/PartValues_p.h"
#include "core/cards/PartView.h"
#include "core/cards/RowActions_p.h"
#include "core/cards/RowKeys_p.h"
#include "core/cards/TimelineRow_p.h"
#include "core/cards/WidgetParts_p.h"
#include "core/expr/Bindings.h"
#include "core/platform/Platforms.h"

#include <QUuid>

#include <algorithm>

namespace merrowby {

namespace {

using namespace view;

// Lets the content take all the width offered and sets it at the leading edge, so that short and
// long rows start on the same line.
View stretched(const View& content)
{
    Frame frame;
    frame.maxWidth = infinity;
    frame.alignment = Alignment::leading;
    return content.frame(frame);
}

// Compares with the ASCII range because QChar::isDigit would also accept the digits of other
// scripts.
bool onlyDigits(const QString& text)
{
    // all_of holds for an empty range, so without this test an empty text would count as a number.
    if (text.isEmpty())
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// A vertical scroll area; kept at the bottom for a list that keeps its end in view.
View scrollArea(const View& content, bool anchorsAtEnd, std::optional<qsizetype> revealed = std::nullopt)
{
    Scroll area;
    area.content = stretched(content);
    area.anchorsAtEnd = anchorsAtEnd;
    // This text must be spelled like the id that the entries give their views, the decimal
    // position, or the area finds no row to reveal.
    if (revealed)
        area.revealed = QString::number(*revealed);
    return View(std::make_shared<const Node>(Node{std::move(area)}));
}

// The room of a list's scroll area: all the height it is given when it fills, else 320 points.
Frame scrollFrame(bool fills)
{
    Frame frame;
    frame.maxWidth = infinity;
    if (fills) {
        frame.maxHeight = infinity;
        frame.alignment = Alignment::top;
    } else {
        frame.height = ListPart::scrollHeight;
    }
    return frame;
}

View messageLines(const QStringList& messages)
{
    std::vector<View> lines;
    for (const QString& message : messages)
        lines.push_back(text(message)
                            .font(Design::fixed(11, Weight::regular))
                            .foreground(Color::hue(Hue::Red))
                            .fixedSize(false, true));
    return vstack(HAlign::Leading, 4, std::move(lines));
}

// What the rows of one drawing of a list share, and how one entry (a header, a row or both) is
// drawn from it.
struct Rows {
    Rows(JSONObject list, CardContext context) : list(std::move(list)), context(std::move(context)) {}

    // The whole part as written, context menu included; SwipeActions::forRow reads it for each
    // row.
    JSONObject list;
    CardContext context;
    // The items after the limit; headerStarts has one element for each of them.
    JSONArray shown;
    JSONValue rowPart; // the template without its context menu
    // The position of shown[0] in the whole list: with the last 3 of 7 items shown it is 4. It is
    // added only to the index given to the swipe actions; "index" in a row's scope starts at 0.
    qint64 offset = 0;
    bool rowStyle = false;
    bool timeline = false;
    bool highlights = false;
    // Positions in shown, ascending; entryAt() and isDivided() search it by halves and depend on
    // that order.
    std::vector<qsizetype> visible;
    std::vector<bool> headerStarts;
    // Stays empty for a list without "group", so it may be read only where headerStarts is true.
    std::vector<QString> labels;
    // The longest leading number of all rows, handed to each row-style row; none unless every row
    // starts with a number.
    std::optional<QString> widest;
    std::shared_ptr<const ListPicker> picker; // none for a list without picking

    // The entries of shown positions from `first` up to `last` (not included); positions are
    // their identities.
    std::vector<View> entries(qsizetype first, qsizetype last) const
    {
        std::vector<View> out;
        // A `last` below `first` would turn into a huge size when cast to size_t, so the
        // difference is held at 0 or above.
        out.reserve(size_t(std::max<qsizetype>(0, last - first)));
        for (qsizetype i = first; i < last; ++i) {
            // A position that has neither header nor row adds nothing, so the list's spacing is
            // not doubled around it.
            if (std::optional<View> entry = entryAt(i))
                out.push_back(entry->id(QString::number(i)));
        }
        return out;
    }

    // The entry of one position, which must lie within shown. A header is drawn even when the row
    // under it is hidden, so a group whose first item is hidden still gets its title at that
    // place; insetRows() moves the header instead.
    std::optional<View> entryAt(qsizetype i) const
    {
        const CardContext rowContext = ListPart::rowContext(context, shown[size_t(i)], i);
        std::vector<View> entry;
        if (headerStarts[size_t(i)]) {
            entry.push_back(text(labels[size_t(i)])
                                .font(Design::fixed(ListPart::headerSize, Weight::semibold))
                                .foreground(Color::secondary())
                                .padding(EdgeTop, i == 0 ? 0 : ListPart::headerTopPadding));
        }
        const bool isVisible = std::binary_search(visible.begin(), visible.end(), i);
        std::optional<View> row;
        if (rowStyle) {
            if (isVisible) {
                // The row-style settings go into a copy, since the swipe actions below take the
                // row context without them.
                CardContext inner = rowContext;
                inner.isListRow = true;
                inner.widestLeadingNumber = widest;
                row = ListRow{highlights, ListPart::isDivided(i, visible, headerStarts),
                              stretched(PartView{rowPart, inner}.body())}
                          .body();
            }
        } else if (timeline) {
            // visible holds at least i here, so back() has an element; the flag tells the timeline
            // row that it is the last one showing.
            if (isVisible)
                row = TimelineRow{i == visible.back(), context, stretched(PartView{rowPart, rowContext}.body())}.body();
        } else {
            // A plain row goes to PartView whether or not its position is in visible.
            row = stretched(PartView{rowPart, rowContext}.body());
        }
        if (row) {
            // The picker's click and tint go on before the swipe actions wrap the row, and the
            // picker takes the shown position, without the offset.
            if (picker)
                row = picker->pickRow(*row, i);
            entry.push_back(SwipeActions::forRow(list, shown[size_t(i)], i + offset, rowContext).body(*row));
        }
        if (entry.empty())
            return std::nullopt;
        // Header and row share one stack without a gap, so the list's spacing falls between
        // entries and a single id covers both.
        return entry.size() == 1 ? entry.front() : vstack(HAlign::Leading, 0, std::move(entry));
    }
};

} // namespace

JSONArray ListPart::items(const JSONValue* list, const JSONValue* limit, bool atEnd, const CardContext& context)
{
    if (!list)
        return {};
    JSONValue value = *list;
    // A text is read as a binding expression and replaced by its value in this context; one that
    // does not parse gives no items, the same result as an empty list.
    if (const std::optional<QString> source = list->stringValue()) {
        const Bindings::ParseResult parsed = Bindings::parse(*source);
        if (!parsed)
            return {};
        value = Bindings::resolve(*parsed.expression, context.scope);
    }
    const JSONArray* array = value.arrayValue();
    if (!array)
        return {};
    // Only a whole number from 0 up limits; a negative or a huge one is no limit at all.
    const std::optional<int64_t> count = limit && limit->isNumber() ? limit->intValue() : std::nullopt;
    // A limit of 0 passes this test and keeps nothing, while 5 on a list of 3 returns all 3. The
    // sign is tested before the cast to unsigned.
    if (!count || *count < 0 || uint64_t(*count) >= array->size())
        return *array;
    const size_t kept = size_t(*count);
    // With 7 items and a limit of 3 this keeps positions 4 to 6; the return below keeps 0 to 2.
    if (atEnd)
        return JSONArray(array->end() - qsizetype(kept), array->end());
    return JSONArray(array->begin(), array->begin() + qsizetype(kept));
}

CardContext ListPart::rowContext(const CardContext& list, const JSONValue& item, qint64 index)
{
    CardContext row = list;
    // "index" counts from the first shown item and is stored as a double, as a JSON number. The
    // list's own scope is left as it was.
    row.scope = list.scope.with({{QStringLiteral("item"), item}, {QStringLiteral("index"), JSONValue(double(index))}});
    // The row starts from a copy of the list's context, so without this line it would take over
    // the list's fillsTall.
    row.fillsTall = false;
    return row;
}

JSONValue ListPart::rowTemplate(const JSONValue& itemTemplate)
{
    const JSONObject* object = itemTemplate.objectValue();
    const JSONValue* children = object ? object->find(QStringLiteral("row")) : nullptr;
    // A template without an array of row children has nothing to filter and comes back unchanged.
    if (!children || !children->isArray())
        return itemTemplate;
    JSONArray kept;
    for (const JSONValue& child : *children->arrayValue()) {
        const JSONValue* platforms = child.member(QStringLiteral("platforms"));
        // A child that is no object, or whose "platforms" is missing or not an array, is kept. An
        // empty array names no platform, so none_of holds and the child is dropped.
        if (platforms && platforms->isArray() && child.isObject()) {
            const JSONArray& names = *platforms->arrayValue();
            if (std::none_of(names.begin(), names.end(),
                             [](const JSONValue& name) { return name.stringValue() == Platforms::macos; }))
                continue;
        }
        kept.push_back(child);
    }
    // The filtered children go into a copy; the template passed in keeps all of its own.
    JSONObject filtered = *object;
    filtered.insert(QStringLiteral("row"), JSONValue(std::move(kept)));
    return JSONValue(std::move(filtered));
}

bool ListPart::hasQuietButton(const JSONValue& itemTemplate)
{
    const JSONValue* children = itemTemplate.member(QStringLiteral("row"));
    if (!children || !children->isArray())
        return false;
    for (const JSONValue& child : *children->arrayValue()) {
        // A button with no style counts as quiet too, because an absent text differs from
        // "primary". Only direct children of the row are looked at, not buttons nested deeper.
        if (child.isObject() && child.member(QStringLiteral("button"))
            && child[QStringLiteral("style")].stringValue() != QStringLiteral("primary"))
            return true;
    }
    return false;
}

bool ListPart::isDivided(qsizetype i, const std::vector<qsizetype>& visible, const std::vector<bool>& headerStarts)
{
    // Positions that are not visible, and the first visible one, end here without a divider.
    const auto at = std::lower_bound(visible.begin(), visible.end(), i);
    if (at == visible.begin() || at == visible.end() || *at != i)
        return false;
    const qsizetype previous = *(at - 1);
    // The range covers hidden positions and i itself. With visible rows 0, 3 and 5 and a header at
    // 4, row 3 checks 1 to 3 and is divided, while row 5 meets the header at 4 and is not.
    for (qsizetype h = previous + 1; h <= i; ++h) {
        if (h < qsizetype(headerStarts.size()) && headerStarts[size_t(h)])
            return false;
    }
    return true;
}

std::optional<QString> ListPart::leadingText(const JSONValue& itemTemplate, const CardContext& rowContext)
{
    const JSONValue* children = itemTemplate.member(QStringLiteral("row"));
    const JSONArray* array = children ? children->arrayValue() : nullptr;
    if (!array || array->empty())
        return std::nullopt;
    const JSONValue& first = array->front();
    const JSONValue* text = first.member(QStringLiteral("text"));
    // The mere presence of "grow" or "when" rules the text out, whatever its value.
    if (!first.isObject() || !text || first.member(QStringLiteral("grow")) || first.member(QStringLiteral("when")))
        return std::nullopt;
    return rowContext.text(text);
}

std::optional<QString> ListPart::widestNumber(const std::vector<std::optional<QString>>& texts)
{
    std::optional<QString> widest;
    for (const std::optional<QString>& text : texts) {
        // A single row without a plain number gives up the column for the whole list.
        if (!text || !onlyDigits(*text))
            return std::nullopt;
        // Width is judged by the number of characters, and a tie keeps the earlier text: "8",
        // "12", "10" gives "12".
        if (!widest || text->size() > widest->size())
            widest = *text;
    }
    return widest;
}

View EmptyText::body() const
{
    // The member `text` hides the function of the same name, hence the qualified call.
    return view::text(text).font(Design::scaled(TextStyle::Callout)).foreground(Color::secondary());
}

View ListRow::body() const
{
    // The builder holds its own copy, because the ListRow made in entryAt() is a temporary that is
    // gone after that statement.
    return build([self = *this](BuildScope& scope) {
        const State<bool> hovering = scope.state<bool>(QStringLiteral("hovering"), false);
        // The hover state is passed down even when the row itself does not highlight, so parts
        // inside can still react to it.
        View row = self.content.environment(CardEnvironment::listRowHovered, hovering.get())
                       .padding(EdgeInsets{verticalPadding, sidePadding, verticalPadding, sidePadding});
        if (self.highlights && hovering.get())
            row = row.background(shape(Shape{Design::rounded(10), Color::primary().opacity(0.06), std::nullopt}));
        // The hairline is laid over the top edge, so a divided row is as high as an undivided one,
        // and it is inset by the side padding to line up with the content.
        if (self.divided) {
            Frame line;
            line.height = 0.5;
            line.maxWidth = infinity;
            row = row.overlay(rectangle()
                                  .fill(Color::primary().opacity(0.08))
                                  .frame(line)
                                  .padding(EdgesHorizontal, sidePadding)
                                  .accessibilityHidden(),
                              Alignment::top);
        }
        // The state is set only when it really changes, so repeated reports of the same hover do
        // not write it again.
        return row.onHover([hovering](bool inside) {
            if (hovering.get() != inside)
                hovering.set(inside);
        });
    });
}

View ListPart::pagedRows(qsizetype count, std::optional<qsizetype> revealed, std::function<View(qsizetype upTo)> rows,
                         bool fills)
{
    return build([count, revealed, rows, fills](BuildScope& scope) {
        const State<qsizetype> built = scope.state<qsizetype>(QStringLiteral("built"), ListPart::firstRowsBuilt);
        // The highlighted row must be built before it can be revealed: with 50 rows, 16 built and
        // row 30 revealed, upTo is 31. With nothing revealed the term is 1 and has no effect.
        const qsizetype upTo = std::min(count, std::max(built.get(), revealed.value_or(0) + 1));
        std::vector<View> content{rows(upTo)};
        // Stands in for the rows not built, so the scroll range is roughly that of the full list:
        // 50 rows with 16 built leave 34 times 36, or 1224 points.
        const double rest = double(count - upTo) * ListPart::heldRowHeight;
        if (rest > 0) {
            Frame room;
            room.height = rest;
            room.maxWidth = infinity;
            content.push_back(rectangle().fill(Color::clear()).frame(room).id(QStringLiteral("rest")));
        }
        Scroll area;
        area.content = stretched(vstack(HAlign::Leading, 0, std::move(content)));
        area.onScroll = [built, count, rest, upTo](double offset, double viewport, double height) {
            // Before the content is laid out its height says nothing yet.
            const double builtHeight = height - rest;
            // Builds more once the bottom of the viewport is within half a viewport of the last
            // built row. With 640 points built and a viewport of 320, that starts at offset 160.
            // The new count goes from the captured upTo, so several scroll reports within one
            // drawing ask for the same page, not for several.
            if (upTo < count && viewport > 0 && builtHeight > 0 && offset + 1.5 * viewport >= builtHeight)
                built.set(std::min(count, upTo + ListPart::rowsPerPage));
        };
        if (revealed)
            area.revealed = QString::number(*revealed);
        return View(std::make_shared<const Node>(Node{std::move(area)})).frame(scrollFrame(fills));
    });
}

namespace {

// The template a row is drawn from: the item's without its context menu.
JSONValue withoutContextMenu(const JSONValue& itemTemplate)
{
    JSONValue rowPart = itemTemplate;
    if (const JSONObject* object = itemTemplate.objectValue();
        object && object->contains(QStringLiteral("context_menu"))) {
        JSONObject without = *object;
        without.remove(QStringLiteral("context_menu"));
        rowPart = JSONValue(std::move(without));
    }
    return rowPart;
}

// The rows of a list straight inside an inset group: each visible row one more row of the group,
// with the group's padding and hairlines, a header moved down to the next visible row.
View insetRows(const ListPart& list, const JSONArray& shown, bool atEnd, const ListPicker* picker)
{
    const JSONObject& part = list.part;
    CardContext base = list.context;
    // Cleared so that a list nested in one of these rows does not take itself for a direct child
    // of the group.
    base.insetGroupList = false;
    const JSONValue itemTemplate = part.value(QStringLiteral("item"));
    // A picker already carries the visible rows that body() worked out for the same items.
    const std::vector<qsizetype> visible =
        picker ? picker->visible : ListPart::visibleIndices(shown, itemTemplate, base);
    // Tests the visible rows, not the items, so a list whose items are all hidden shows the empty
    // text here as well.
    if (visible.empty()) {
        const JSONValue* empty = part.find(QStringLiteral("empty"));
        return GroupRow{false}.body(
            stretched(EmptyText{empty ? base.text(empty) : QStringLiteral("Nothing here yet")}.body()));
    }
    const JSONValue rowPart = withoutContextMenu(itemTemplate);
    const qsizetype count = qsizetype(shown.size());
    std::vector<QString> labels;
    std::vector<bool> headerStarts(size_t(count), false);
    if (const JSONValue* group = part.find(QStringLiteral("group"))) {
        labels.reserve(size_t(count));
        for (qsizetype i = 0; i < count; ++i) {
            // Labels are read for hidden items too, since a group may begin at one of them.
            labels.push_back(ListPart::rowContext(base, shown[size_t(i)], i).text(group));
            headerStarts[size_t(i)] = i == 0 || labels[size_t(i)] != labels[size_t(i - 1)];
        }
    }
    const qint64 offset = picker ? picker->first : 0;
    std::vector<View> entries;
    entries.reserve(visible.size());
    qsizetype previous = -1;
    for (const qsizetype i : visible) {
        const bool first = previous < 0;
        std::optional<qsizetype> header;
        // Looks at every position since the last visible row and keeps the latest header. If
        // position 1 is hidden and starts B, and 2 is visible and still in B, B's title lands
        // above 2; if 2 starts C, C replaces B, which has no row to show.
        for (qsizetype h = previous + 1; h <= i; ++h)
            if (headerStarts[size_t(h)])
                header = h;
        previous = i;
        std::vector<View> entry;
        if (header)
            entry.push_back(
                GroupRow{!first}.body(stretched(text(labels[size_t(*header)])
                                                    .font(Design::fixed(ListPart::headerSize, Weight::semibold))
                                                    .foreground(Color::secondary()))));
        const CardContext rowContext = ListPart::rowContext(base, shown[size_t(i)], i);
        // Every line but the topmost passes true, and a header above the row counts as a line, so
        // the first row passes false only when it has no header.
        View row = GroupRow{!first || header.has_value()}.body(stretched(PartView{rowPart, rowContext}.body()));
        if (picker)
            row = picker->pickRow(row, i);
        entry.push_back(SwipeActions::forRow(part, shown[size_t(i)], i + offset, rowContext).body(row));
        entries.push_back(
            (entry.size() == 1 ? entry.front() : vstack(HAlign::Leading, 0, std::move(entry))).id(QString::number(i)));
    }
    const View stack = vstack(HAlign::Leading, 0, std::move(entries));
    // Counts visible rows: 8 stay a plain stack and 9 scroll. Unlike pagedRows(), this way builds
    // every row at once.
    if (list.context.inWidget || qsizetype(visible.size()) <= ListPart::insetScrollAbove)
        return stack;
    return scrollArea(stack, atEnd).frame(scrollFrame(false));
}

// A list that picks: drawn with its picker, which needs the list's own view state and the card's
// row keys.
template <class Draw>
View withPicker(const ListPart& self, const JSONArray& shown, qint64 offset, Draw draw,
                const std::vector<qsizetype>& visible)
{
    return build([self, shown, offset, draw, visible](BuildScope& scope) {
        // The id is made once and kept as view state, so the list is known to the row keys by the
        // same name at each redraw; a new id each time would cost it the keys.
        const State<QString> keysID =
            scope.stateWith<QString>(QStringLiteral("keysID"), [] { return QUuid::createUuid().toString(); });
        const State<std::optional<JSONValue>> anchor =
            scope.state<std::optional<JSONValue>>(QStringLiteral("anchor"), std::nullopt);
        const ListPicker picker =
            ListPicker::make(self, shown, visible, offset, scope.environment(), keysID.get(), anchor);
        // While this list has the keys, a change of its rows puts the highlight back on the first.
        struct Seen {
            std::vector<qsizetype> visible;
            JSONArray items;
            // False until the first drawing is recorded, so that one does not count as a change of
            // rows.
            bool drawn = false;
        };
        // The state holds a pointer, so the record can be updated during a build without setting
        // the state itself.
        const State<std::shared_ptr<Seen>> seen =
            scope.stateWith<std::shared_ptr<Seen>>(QStringLiteral("seen"), [] { return std::make_shared<Seen>(); });
        Seen& last = *seen.get();
        // Items are compared by value along with the visible positions, so a changed item resets
        // the highlight even when the number of rows stays the same.
        if (last.drawn && (last.visible != visible || last.items != shown) && picker.ownsKeys())
            picker.rowKeys->reset(int(visible.size()));
        // An anchor whose item is gone is forgotten, and stays so should the item come back.
        if (last.drawn && last.items != shown && anchor.get()
            && std::find(shown.begin(), shown.end(), *anchor.get()) == shown.end())
            anchor.set(std::nullopt);
        // Must follow both comparisons above, which need the previous drawing's values; `last` is
        // a reference, so this writes into the kept record.
        last = Seen{visible, shown, true};
        // The picker lives only until this builder returns, so a drawing function that needs it
        // later must copy it.
        return draw(&picker);
    });
}

// The empty state.
View emptyList(const JSONObject& part, const CardContext& context, bool fills, bool refreshes)
{
    const JSONValue* empty = part.find(QStringLiteral("empty"));
    const View emptyText = EmptyText{empty ? context.text(empty) : QStringLiteral("Nothing here yet")}.body();
    Frame fill;
    fill.maxWidth = infinity;
    fill.maxHeight = infinity;
    fill.alignment = Alignment::topLeading;
    // "refresh" matters only together with filling; an empty list that does not fill is just its
    // text.
    if (fills && refreshes)
        return scrollArea(emptyText, false).frame(fill);
    return fills ? emptyText.frame(fill) : emptyText;
}

// What every row's drawing shares; rows are drawn from it one at a time.
std::shared_ptr<Rows> sharedRows(const ListPart& list, JSONArray shown, qint64 offset)
{
    const JSONObject& part = list.part;
    const CardContext& context = list.context;
    const JSONValue itemTemplate = ListPart::rowTemplate(part.value(QStringLiteral("item")));
    const bool timeline = PartValues::literal(part, QStringLiteral("style")) == QStringLiteral("timeline");
    // Any "style" on the list, even an unknown one, turns row style off, so a list is never both
    // row-style and timeline.
    const bool rowStyle = itemTemplate.member(QStringLiteral("row")) && itemTemplate.isObject()
                          && !part.contains(QStringLiteral("style"));

    auto rows = std::make_shared<Rows>(part, context);
    rows->shown = std::move(shown);
    rows->rowPart = withoutContextMenu(itemTemplate);
    rows->offset = offset;
    rows->rowStyle = rowStyle;
    rows->timeline = timeline;
    const qsizetype count = qsizetype(rows->shown.size());

    // One context whose scope moves from item to item, for the values read of every item.
    CardContext probe = context;
    // Each call overwrites the one shared probe, so a returned context must be used before the
    // next call.
    const auto probeAt = [&](qsizetype i) -> const CardContext& {
        probe.scope = context.scope.with(
            {{QStringLiteral("item"), rows->shown[size_t(i)]}, {QStringLiteral("index"), JSONValue(double(i))}});
        return probe;
    };

    // Visible rows: the row-style and timeline rows place only these; the keys move over them.
    rows->visible = ListPart::visibleIndices(rows->shown, itemTemplate, context);

    // Group headers: where the label differs from the one before.
    rows->headerStarts.assign(size_t(count), false);
    if (const JSONValue* group = part.find(QStringLiteral("group"))) {
        rows->labels.reserve(size_t(count));
        for (qsizetype i = 0; i < count; ++i) {
            rows->labels.push_back(probeAt(i).text(group));
            // Compares only with the item just before, so the labels A, A, B, A start headers at
            // 0, 2 and 3; equal groups that lie apart are not merged.
            rows->headerStarts[size_t(i)] = i == 0 || rows->labels[size_t(i)] != rows->labels[size_t(i - 1)];
        }
    }

    // The leading-number column of numbered row-style rows.
    if (rowStyle && !itemTemplate.member(QStringLiteral("wrap")) && !itemTemplate.member(QStringLiteral("overlap"))) {
        std::vector<std::optional<QString>> leading;
        leading.reserve(size_t(count));
        for (qsizetype i = 0; i < count; ++i) {
            leading.push_back(ListPart::leadingText(itemTemplate, probeAt(i)));
            // The missing text is already in the vector, which makes widestNumber() return none,
            // so reading further rows would be wasted work.
            if (!leading.back())
                break;
        }
        rows->widest = ListPart::widestNumber(leading);
    }
    rows->highlights = rowStyle && ListPart::hasQuietButton(itemTemplate);
    return rows;
}

// The rows drawn: a long list builds the rows the person can reach soon, a list that scrolls
// keeps the highlighted row in view.
View drawnRows(const std::shared_ptr<Rows>& rows, double spacing, bool fills, bool scrolls, bool atEnd, qsizetype count,
               std::optional<qsizetype> revealed)
{
    // A list kept at its end is built whole, because paging builds from the top and would leave
    // the rows at the end as empty room.
    if (scrolls && !atEnd && count > ListPart::firstRowsBuilt) {
        // The rest wait as empty room below, and are built a page at a time as scrolling nears
        // them (or the keys do).
        return ListPart::pagedRows(
            count, revealed,
            [rows, spacing](qsizetype upTo) { return vstack(HAlign::Leading, spacing, rows->entries(0, upTo)); },
            fills);
    }
    View drawn = vstack(HAlign::Leading, spacing, rows->entries(0, count));
    if (scrolls)
        drawn = scrollArea(drawn, atEnd, revealed).frame(scrollFrame(fills));
    return drawn;
}

} // namespace

View ListPart::body() const
{
    const bool atEnd = PartValues::literal(part, QStringLiteral("scroll")) == QStringLiteral("end");
    const JSONValue* list = part.find(QStringLiteral("list"));
    JSONArray shown = items(list, part.find(QStringLiteral("limit")), atEnd, context);
    if (context.inWidget)
        shown = WidgetParts::rows(shown, atEnd);
    qint64 offset = 0;
    // Taken after the limit and the widget's cut, so it counts everything left out before the
    // first shown item. Without "end" the offset stays 0.
    if (atEnd)
        offset = std::max<qint64>(0, qint64(items(list, nullptr, false, context).size()) - qint64(shown.size()));

    // Picking needs the list's own view state and the card's row keys.
    const bool picks = pickAction() || selectBinding();

    // Comes before the test for an empty list below, because insetRows() draws the empty text as a
    // row of the group.
    if (context.insetGroupList) {
        const std::vector<qsizetype> visible = visibleIndices(shown, part.value(QStringLiteral("item")), context);
        if (!picks)
            return insetRows(*this, shown, atEnd, nullptr);
        return withPicker(
            *this, shown, offset,
            [self = *this, shown, atEnd](const ListPicker* picker) { return insetRows(self, shown, atEnd, picker); },
            visible);
    }

    const bool fills = context.fillsHeight
                       && PartValues::literal(part, QStringLiteral("height")) == QStringLiteral("fill")
                       && !context.inWidget;
    const bool refreshes = part.contains(QStringLiteral("refresh"));
    // Only a list without items counts as empty here, and it is drawn without a picker, so it
    // takes no part in the keys.
    if (shown.empty())
        return emptyList(part, context, fills, refreshes);

    // shown is moved from here on; everything below reads rows->shown.
    const std::shared_ptr<Rows> rows = sharedRows(*this, std::move(shown), offset);
    const qsizetype count = qsizetype(rows->shown.size());
    const bool rowStyle = rows->rowStyle;
    // Row-style rows bring their own vertical padding and the timeline is drawn without gaps, so
    // "gap" counts only for plain rows, with "s" as the default.
    const double spacing =
        rowStyle || rows->timeline
            ? 0
            : Design::gap(PartValues::literal(part, QStringLiteral("gap")).value_or(QStringLiteral("s")),
                          context.compact);
    // Counts shown items, hidden ones included: 8 stay in place and 9 scroll. In a widget both
    // sides are false, so nothing scrolls there.
    const bool scrolls = fills || (!context.inWidget && count >= scrollFrom);
    const QStringList errors = SwipeActions::errors(part, context);

    const auto draw = [rows, spacing, fills, scrolls, atEnd, count, rowStyle, errors](const ListPicker* picker) {
        // Copied because pagedRows() may draw entries from its own builder after withPicker()'s
        // local picker is gone. It must be set before drawnRows(), whose entries read it.
        rows->picker = picker ? std::make_shared<const ListPicker>(*picker) : nullptr;
        // The highlighted row is kept in view.
        std::optional<qsizetype> revealed = picker ? picker->highlightedIndex() : std::nullopt;
        View drawn = drawnRows(rows, spacing, fills, scrolls, atEnd, count, revealed);
        // Takes back the side padding each ListRow adds, so the row content lines up with what
        // stands around the list and the hover background reaches past it.
        if (rowStyle)
            drawn = drawn.padding(EdgesHorizontal, -ListRow::sidePadding);
        // Wraps the rows before any error lines are added, so those stay outside the keyboard
        // handling.
        if (picker)
            drawn = picker->keyRows(drawn);
        if (errors.isEmpty())
            return drawn;
        return vstack(HAlign::Leading, 4, {drawn, messageLines(errors)});
    };
    if (!picks)
        return draw(nullptr);
    // The drawing function shares `rows` and runs again at each rebuild, with a new picker every
    // time.
    return withPicker(*this, rows->shown, offset, draw, rows->visible);
}
} // namespace merrowby
