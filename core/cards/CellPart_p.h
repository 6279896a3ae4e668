#pragma once

// The part of kind "cell": the standard row of a card. A main text with an optional subtitle,
// framed by an optional check mark, a leading icon or part, a trailing text or part, a status
// dot, a count pill and an accessory mark; a click runs "on", a tick runs "on_check" with the
// new value.
//
//   view::View v = CellPart{part, context}.body();

#include "core/cards/CardContext.h"
#include "core/json/JSONValue.h"

#include <QString>

#include <optional>

namespace merrowby {

namespace view {
class View;
}

struct CellPart {
    JSONObject part; // as written
    CardContext context;

    view::View body() const;

    // The "selected" rule (galleries share it): a text evaluated and its truth; an object's
    // "value" and "is" compared (as numbers when both are, else as plain texts), false when
    // either is missing or null; any other value its truth; no value false.
    static bool isSelected(const JSONValue* selected, const CardContext& context);
    // The count pill of an evaluated "count": none for zero, negatives, non-finite numbers and
    // empty texts; "99+" above 99; other numbers rounded up; a text that is not a number itself.
    static std::optional<QString> countText(const JSONValue& count);
    // "OK", "Warning", "Problem", "Active", else "Idle".
    static QString statusLabel(const QString& status);

    // The main text; "—" for a missing or null value or one that does not parse.
    QString title() const;
    // The stored check value; none without a "check" key.
    std::optional<bool> storedCheck() const;
    // `$running.<on_check>` is true.
    bool running() const;

    static constexpr double minimumHeight = 28;
    static constexpr double spacing = 10;
    static constexpr double noteSize = 11;
    static constexpr double checkSize = 18;
};
} // namespace merrowby
