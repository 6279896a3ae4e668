#pragma once

// The part of kind "tree": one JSON value as an expandable outline, one line per member or
// element, each with a chevron for arrays and objects, its key or index and a one-line preview
// coloured by type. A click opens or closes a line (kept while the view lives); a line's
// context menu copies its value. Lines are named by their JSON Pointer (RFC 6901), so a line
// the person opened stays open while the value changes around it.
//
//   view::View v = TreePart{part, context}.body();

#include "core/cards/CardContext.h"
#include "core/json/JSONValue.h"

#include <QSet>

#include <optional>
#include <vector>

namespace merrowby {

namespace view {
class View;
class Color;
} // namespace view

namespace TreeRows {

struct Row {
    QString id; // JSON Pointer from the root: "" for the root, "/a~1b" for the key "a/b"
    int depth = 0;
    std::optional<QString> key; // the member's key or element's index; none for the root
    QString preview;
    QString kind; // "boolean", "number", "string", "array", "object" or "null"
    bool container = false;
    bool open = false;
    friend bool operator==(const Row&, const Row&) = default;
};

struct Lines {
    std::vector<Row> rows;
    bool more = false; // lines were left out at the limit
};

// The lines in drawing order: depth first, object members by code point of their NFC keys.
// A container opens when it has children and exactly one of: its depth is below `open`, its id
// is in `toggled`. Closed containers are not walked; at most `limit` lines are made.
Lines build(const JSONValue& root, int64_t open, const QSet<QString>& toggled, int64_t limit);
// A string quoted (line feeds as "⏎", cut to 200 characters), "[3 items]", "{1 field}", or the
// plain text of a number, bool or null.
QString preview(const JSONValue& value);
// The preview's colour of a kind word: strings green, numbers blue, booleans orange, else secondary.
view::Color kindStyle(const QString& kind);
// The value a JSON Pointer names inside the root; null when nothing is there.
JSONValue value(const QString& pointer, const JSONValue& root);
// A key as one step of a pointer: "~" as "~0", "/" as "~1".
QString escaped(const QString& key);

inline constexpr int longestPreview = 200;       // characters of a string shown
inline constexpr qsizetype previewPrefix = 4096; // code units in which they are counted first
inline constexpr int64_t defaultLimit = 500;

} // namespace TreeRows

struct TreePart {
    JSONObject part; // as written: "tree", "open", "limit", "empty"
    CardContext context;

    view::View body() const;

    JSONValue shownValue() const;

    static constexpr double indent = 14;     // points a level
    static constexpr int deepestIndent = 20; // levels that indent; deeper lines stay at that inset
    static constexpr double lineSpacing = 2;
};

} // namespace merrowby
