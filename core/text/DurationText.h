#pragma once

// Reading a length of time that a person typed in free text ("tea 3 min", "1h30", "25:00") into
// whole seconds, with the words that were not part of a length handed back.

#include <QString>

#include <optional>

namespace merrowby {

namespace DurationText {

struct Read {
    std::optional<double> seconds; // none when no word read as a length
    QString rest;                  // the unused words, in order, joined by single spaces
    friend bool operator==(const Read&, const Read&) = default;
};

// The largest length read: 100 days.
inline constexpr double maxSeconds = 8640000;

// Words are cut at white space. A unit word (h, hr, hrs, hour, hours and the same for minutes
// and seconds) counts only after a bare number; a bare number alone counts minutes; a clock
// (1:30, 1:30:00) and a compact run (1h30m, 1.5h, 10m30) are lengths by themselves. Never fails.
Read read(const QString& text);

} // namespace DurationText
} // namespace merrowby
