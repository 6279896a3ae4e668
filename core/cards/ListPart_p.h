#pragma once

// The part of kind "list": one row for each item of a list value, drawn from the template
// "item" with the roots "item" and "index" in scope. Adds a first-N or last-N limit, group
// headers, an empty state, a scroll area for long lists, three row styles (plain rows, row-style
// rows with a hover highlight and dividers, a timeline) and each row's context menu.
//
//   view::View v = ListPart{part, context}.body();

#include "core/cards/CardContext.h"
#include "core/json/JSONValue.h"
#include "core/syntax/Expression.h"
#include "core/view/View.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace merrowby {

class RowKeys;

struct ListPart {
    JSONObject part; // as written
    CardContext context;

    view::View body() const;

    // The items of a list value: a text is resolved in the context's scope, and only an array
    // counts. A limit counts when it is a whole JSON number from 0 up (a text, a fraction or a
    // negative number is ignored): the first that many items, or with atEnd the last.
    static JSONArray items(const JSONValue* list, const JSONValue* limit, bool atEnd, const CardContext& context);
    // The context of the row at `index` among the shown items.
    static CardContext rowContext(const CardContext& list, const JSONValue& item, qint64 index);

    // The template with its row's children for another platform left out.
    static JSONValue rowTemplate(const JSONValue& itemTemplate);
    // Some child of the template's row is a button without the "primary" style.
    static bool hasQuietButton(const JSONValue& itemTemplate);
    // Whether the visible row at shown position i gets a divider: never the first visible row;
    // otherwise unless a group header starts between the visible row before it and itself.
    static bool isDivided(qsizetype i, const std::vector<qsizetype>& visible, const std::vector<bool>& headerStarts);
    // The leading text of a row: its template's first row child when that is a text part with
    // neither "grow" nor "when", evaluated in the row's context; none otherwise.
    static std::optional<QString> leadingText(const JSONValue& itemTemplate, const CardContext& rowContext);
    // The widest of the leading texts when every one is made only of ASCII digits: the longest,
    // the first among equals; none otherwise.
    static std::optional<QString> widestNumber(const std::vector<std::optional<QString>>& texts);

    // A scroll area of `count` rows (320 points high, or all the height given when it fills) that
    // builds the first of them, and more a page at a time once the bottom of the area comes near
    // the last row built, always up to `revealed`, which it keeps in view; the rows not built
    // yet hold room below. `rows` draws the first that many rows.
    static view::View pagedRows(qsizetype count, std::optional<qsizetype> revealed,
                                std::function<view::View(qsizetype upTo)> rows, bool fills);

    // A long list in a scroll area builds its first rows, and more a page at a time once the
    // bottom of the area comes within half its height of the last row built; each row not
    // built yet holds this much room.
    static constexpr qsizetype firstRowsBuilt = 16;
    static constexpr qsizetype rowsPerPage = 20;
    static constexpr double heldRowHeight = 36;

    // Picking (ListKeys.cpp). The item indexes of the rows that show: none when the template's
    // "platforms" list leaves this platform out, else those whose "when" holds (a text that does
    // not parse hides its row); every index for a template that is no object.
    static std::vector<qsizetype> visibleIndices(const JSONArray& items, const JSONValue& itemTemplate,
                                                 const CardContext& context);
    // "on_pick" when it is a text; none in a widget.
    std::optional<QString> pickAction() const;
    // "select" when it is one whole binding ("$picked"); none in a widget.
    std::optional<Binding> selectBinding() const;
    // The selected items: the binding's value when it is an array, else none.
    JSONArray selection() const;
    // The items of the shown rows whose item indexes lie between two indexes, both included, in
    // row order.
    static JSONArray itemsBetween(qsizetype from, qsizetype to, const JSONArray& items,
                                  const std::vector<qsizetype>& visible);

    static constexpr int scrollFrom = 9;        // shown items from which a list scrolls
    static constexpr int insetScrollAbove = 8;  // visible rows above which an inset list scrolls
    static constexpr double scrollHeight = 320; // the height of that scroll area
    static constexpr double headerSize = 11;
    static constexpr double headerTopPadding = 4;
};

// The picking of one drawing of a list: clicks on rows run "on_pick" or change the "select"
// selection, and with "keys" the arrows move the card's shared highlight over the shown rows,
// Return picks, Shift with an arrow extends the selection and, where the host turns them on,
// Ctrl+1 to Ctrl+9 pick the first nine rows.
struct ListPicker {
    ListPart list;
    JSONArray items{};                              // the shown items
    std::vector<qsizetype> visible{};               // the item indexes of the rows that show, ascending
    qint64 first = 0;                               // the position of items[0] in the whole list
    std::shared_ptr<RowKeys> rowKeys{};             // the card's; none where no card gives one
    std::function<void()> cardPicked{};             // called after each pick
    std::function<unsigned()> held{};               // the modifier keys held during a click
    bool numberKeys = false;                        // the host turns Ctrl+1 to Ctrl+9 on
    JSONArray selected{};                           // the selection as drawn
    QString keysID{};                               // names this list to the row keys
    view::State<std::optional<JSONValue>> anchor{}; // where a Shift-click range starts

    // Reads the picking keys and the environment; `anchor` is the list's view state.
    static ListPicker make(const ListPart& list, JSONArray items, std::vector<qsizetype> visible, qint64 first,
                           const view::Environment& environment, QString keysID,
                           view::State<std::optional<JSONValue>> anchor);

    bool tappable() const; // rows react to clicks
    bool keysOn() const;   // "keys" is true, with "on_pick" and the card's row keys
    bool ownsKeys() const; // keys on, and this list has them
    // The highlighted row's item index, when this list owns the keys.
    std::optional<qsizetype> highlightedIndex() const;

    void pick(const JSONValue& item, qint64 index) const;
    void toggleSelection(const JSONValue& item) const;
    void addToSelection(const JSONArray& add) const;
    // A click on the row of item index i.
    void tapRow(qsizetype i) const;

    // The row's look and click: a tinted background when highlighted or selected.
    view::View pickRow(const view::View& content, qsizetype i) const;
    // The keyboard around the list's content: the arrows, Return and the number keys, the claim
    // of the row keys while shown; the handlers of the row keys' picks and extending moves.
    view::View keyRows(const view::View& content) const;

    static constexpr double highlightOpacity = 0.22;
    static constexpr double selectedOpacity = 0.12;
    static constexpr double cornerRadius = 10;
    static constexpr int numberKeyRows = 9;
};

// What an empty list shows.
struct EmptyText {
    QString text;
    view::View body() const;
};

// A row of a row-style list: padded, with a hairline along its top when divided and a soft
// highlight under the pointer when it may highlight. Parts inside read the hover from the
// environment (CardEnvironment::listRowHovered).
struct ListRow {
    bool highlights = false;
    bool divided = false;
    view::View content;

    view::View body() const;

    static constexpr double sidePadding = 6;
    static constexpr double verticalPadding = 8;
};
} // namespace merrowby
