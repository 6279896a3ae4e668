#pragma once

// The small language in which an app describes the answer it wants from the on-device model: a
// type name ("text", "int:1-5", "enum:a|b", ...), an object of named shapes, or a list of one
// shape. Reading a shape says where and why it went wrong.

#include "core/json/JSONValue.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace merrowby {

struct AIShape {
    enum class Kind { Int, Choice, Object, List, Text, Number, Bool };
    struct Range {
        qint64 min = 0;
        qint64 max = 0;
        friend bool operator==(const Range&, const Range&) = default;
    };
    struct Field {
        QString name;
        std::shared_ptr<const AIShape> shape;
    };
    // Where a shape went wrong: empty for the whole shape, a field path ("a.b"), or an index
    // ("[0]", "a[0]"); and one sentence for the agent.
    struct Problem {
        QString path;
        QString message;
    };

    static constexpr int maxDepth = 4;   // the whole shape is level 1
    static constexpr int maxFields = 32; // object keys over the whole shape

    Kind kind = Kind::Text;
    std::optional<Range> range;          // Int
    QStringList options;                 // Choice, in written order
    std::vector<Field> fields;           // Object, in ascending key order
    std::shared_ptr<const AIShape> item; // List

    static std::variant<AIShape, Problem> parse(const JSONValue& value);

    // The value forced into this shape, whatever the model gave: an object with exactly the
    // shape's keys, a list of fitted items, a text, a number, a bool, a whole number held in its
    // range (or within 1e15), or one of the options (the first when the value names none).
    JSONValue fit(const JSONValue& value) const;

    // The JSON schema that guides a model to this shape. A choice and an object carry a "title"
    // named in a depth-first walk from "Answer" ("Answer1", its key a's choice "Answer1_a2", a
    // list's item under its prefix and "Item"); every key of an object is required and no other
    // is allowed, an int with a range holds it as minimum and maximum.
    JSONValue schema() const;

    // Same kind and equal payloads; object fields compare in order, by name and shape.
    friend bool operator==(const AIShape& left, const AIShape& right);

    // "text", "int", "int:<min>-<max>", "number", "bool", or "enum:" with non-empty options
    // split by "|".
    static bool isTypeName(const QString& text);
    // The bounds of "int:<min>-<max>": each an optional "-" and 1 to 15 digits, max not below
    // min; none for any other text.
    static std::optional<Range> intRange(const QString& text);
};
} // namespace merrowby
