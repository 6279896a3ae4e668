#pragma once

// The part of kind "progress": a fraction as a bar, a ring or a row of ticks; a list of shares as
// a breakdown; or the span from "from" to the value's moment, filling by itself once a second.
//
//   view::View v = ProgressPart{part, context}.body();

#include "core/cards/CardContext.h"
#include "core/json/JSONValue.h"

#include <QString>

#include <optional>

namespace merrowby {

namespace view {
class View;
}

struct ProgressPart {
    JSONObject part; // as written
    CardContext context;

    view::View body() const;

    // A split value rounded half away from zero: 2...50 pieces, none below 2 or when not finite.
    static std::optional<int> pieces(const JSONValue& split);
    // Ticks lit of n for a fraction: at least one above 0, never the last below 1.
    static int litTicks(double fraction, int count);
    // More characters than this put the label above the bar.
    static constexpr int shortLabel = 18;
};

// The drawing of one fraction (none: an amount the document does not give).
struct SingleMeter {
    std::optional<double> fraction;
    QString style = QStringLiteral("bar");
    std::optional<QString> label;
    std::optional<QString> size;
    bool percent = false;
    std::optional<int> pieces;
    std::optional<QStringList> scale;
    view::Color tone;
    QLocale locale;

    view::View body() const;
};

} // namespace merrowby
