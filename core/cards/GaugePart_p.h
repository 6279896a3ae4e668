#pragma once

// The part of kind "gauge": where one number sits between "min" and "max", as a half-circle
// arc filling over the top, a dial of ticks lit clockwise, or a dot on a line with marked bands.
//
//   view::View v = GaugePart{part, context}.body();

#include "core/cards/CardContext.h"
#include "core/cards/Meters_p.h"
#include "core/json/JSONValue.h"

#include <QLocale>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace merrowby {

namespace view {
class View;
}

struct GaugePart {
    JSONObject part; // as written
    CardContext context;

    view::View body() const;

    // The value as a number text and the unit text drawn beside it (smaller): "—" and nothing
    // for a value that is no finite number; on the default 0...1 a fraction shown as a percent,
    // its sign split off where the locale puts it after the digits.
    struct Texts {
        QString number;
        QString unit;
        friend bool operator==(const Texts&, const Texts&) = default;
    };
    static Texts valueTexts(const JSONValue& value, const std::optional<QString>& unit, const QLocale& locale,
                            double min, double max);
    // A percent text cut after its leading digits and separators.
    static Texts splitPercent(const QString& percent);

    // A band from...to as fractions of min...max, in the order written; none unless the member
    // is a literal pair of finite numbers (or texts evaluating to them) with distinct ends.
    using Band = std::pair<double, double>;
    static std::optional<Band> band(const JSONValue* written, const Scope& scope, double min, double max);
    // The stretches of the track a band marks: a reversed band wraps round the ends.
    static std::vector<Meters::Span> bandRanges(const std::optional<Band>& band);

    // What a screen reader says: a line reads "13 of 24", and whether it is in the band.
    static QString accessibilityValue(const Texts& texts, std::optional<double> fraction, double max, bool line,
                                      const std::optional<Band>& band, const QLocale& locale);

    // About one tick per 3.5 points of the dial's 270°, 16 to 40.
    static int tickCount(double side);
    static constexpr int fewestTicks = 16;
    static constexpr int mostTicks = 40;
};

// A round dial of `count` ticks over 270°, open at the bottom, lit clockwise up to the fraction.
struct TickDial {
    std::optional<double> fraction;
    int count = GaugePart::fewestTicks;
    std::function<view::Color(double position)> colour;

    std::vector<view::Mark> marks(double width, double height) const;
    view::View body() const;
};

// A 12-point line: the track, the bands in a faint secondary colour and a dot at the fraction.
struct GaugeLine {
    std::optional<double> fraction;
    std::vector<Meters::Span> bands;
    view::Color dot;

    static constexpr double height = 12;
    std::vector<view::Mark> marks(double width) const;
    view::View body() const;
};

} // namespace merrowby
