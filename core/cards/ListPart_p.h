#pragma once

// The part of kind "list": one row for each item of a list value, drawn from the template
// "item" with the roots "item" and "index" in scope. Adds a first-N or last-N limit, group
// headers, an empty state, a scroll area for long lists, three row styles (plain rows, row-style
// rows with a hover highlight and dividers, a timeline) and each row's context menu.
//
//   view::View v = ListPart{part, context}.body();

#include "core/cards/CardContext.h"
#include "core/json/JSONValue.h"
#include "core/view/View.h"

#include <QString>

#include <optional>
#include <vector>

namespace merrowby {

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

    // A long list in a scroll area builds its first rows, and more a page at a time once the
    // bottom of the area comes within half its height of the last row built; each row not
    // built yet holds this much room.
    static constexpr qsizetype firstRowsBuilt = 16;
    static constexpr qsizetype rowsPerPage = 20;
    static constexpr double heldRowHeight = 36;

    static constexpr int scrollFrom = 9;        // shown items from which a list scrolls
    static constexpr double scrollHeight = 320; // the height of that scroll area
    static constexpr double headerSize = 11;
    static constexpr double headerTopPadding = 4;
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
