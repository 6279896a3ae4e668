#pragma once

// What a drag out of a card carries, from a part's "drag" option: a list of file paths or one
// text. The part wrapper hands the payload to the host's drag source and gives the "on_dragged"
// action its value.

#include "core/json/JSONValue.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace merrowby {

class Scope;

struct DragPayload {
    enum class Kind { Files, Text };
    Kind kind = Kind::Text;
    QStringList files; // Files: the paths in order
    QString text;      // Text: the text

    static DragPayload ofFiles(QStringList paths) { return {Kind::Files, std::move(paths), {}}; }
    static DragPayload ofText(QString text) { return {Kind::Text, {}, std::move(text)}; }

    // Files: an empty array, the one path as a string, or an array of paths; Text: the text.
    JSONValue value() const;
    // "file" or "text".
    JSONValue kindValue() const;

    friend bool operator==(const DragPayload&, const DragPayload&) = default;
};

namespace Dragging {

inline constexpr qsizetype maxText = 65536; // UTF-8 bytes of a text payload
inline constexpr qsizetype maxFiles = 100;  // paths of one drag

// The payload of a part's "drag" value in the scope, or none when the drag carries nothing:
// a "text" member, else a "files" member, else the value itself as a string naming one path.
std::optional<DragPayload> payload(const JSONValue& drag, const Scope& scope);

// The longest run of whole characters from the start whose UTF-8 form fits in `maxBytes`.
QString cutToBytes(const QString& text, qsizetype maxBytes);

} // namespace Dragging
} // namespace merrowby
