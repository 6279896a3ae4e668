#pragma once

// A quick writer of the plainest decimal texts, for the locales whose decimals ICU writes with
// ASCII digits, one decimal mark, a grouping of threes and a fixed sign: the number pipe's
// common case, done without ICU's general machinery: ASCII digits, groups of three. Any other
// decimal text keeps one ICU formatter per locale and precision per thread. Private to the pipe
// library.

#include <QString>
#include <unicode/numberformatter.h>

#include <optional>

namespace merrowby {

namespace Formatters::detail {

class DecimalText {
public:
    // Learns the locale's marks from the formatter and checks itself against it over a set of
    // awkward values (halves, carries, negative zero, large and small magnitudes); none when
    // any of them comes out differently, and ICU then writes every value.
    static std::optional<DecimalText> learn(const icu::number::LocalizedNumberFormatter& formatter, int minFraction,
                                            int maxFraction);

    // The value as the formatter writes it: the shortest decimal that reads back as the double,
    // rounded half to even at maxFraction digits, trailing zeros dropped down to minFraction.
    // None for a value this writer leaves to ICU (not finite, or 1e15 and above in magnitude).
    std::optional<QString> write(double value) const;

private:
    int m_minFraction = 0;
    int m_maxFraction = 0;
    int m_minGrouping = 1; // integer digits before the first separator for grouping to show
    QString m_decimal;
    QString m_group;
    QString m_negativePrefix;
    QString m_negativeSuffix;
};

} // namespace Formatters::detail
} // namespace merrowby
