// The quick writer of plain decimal texts (see DecimalText_p.h).

#include "core/pipes/DecimalText_p.h"
#include "core/pipes/Icu_p.h"

#include <QVarLengthArray>

#include <charconv>
#include <cmath>
#include <string>

namespace merrowby {

namespace Formatters::detail {

namespace {

QString icuWritten(const icu::number::LocalizedNumberFormatter& formatter, double value)
{
    // ICU calls do nothing once the status holds a failure, so one check after both steps is
    // enough. The empty text returned on failure makes learn give up, as no mark can be found in
    // it.
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text = formatter.formatDouble(value, status).toString(status);
    return U_SUCCESS(status) ? qtText(text) : QString();
}

// The decimal digits of a magnitude and how many of them stand before the decimal mark (zero or
// negative for a value below 0.1), from its shortest round-trip text.
void shortestDigits(double magnitude, std::string& digits, int& point)
{
    char buffer[40];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
    (void)error;
    digits.clear();
    const char* c = buffer;
    for (; c < end && *c != 'e'; ++c) {
        if (*c != '.')
            digits.push_back(*c);
    }
    int exponent = 0;
    // from_chars takes a minus but not a plus, so a plus is stepped over. 1234.5 is written
    // 1.2345e+03 and gives the digits 12345 with point 4; 0.05 is written 5e-02 and gives 5 with
    // point -1.
    std::from_chars(c + 1 + (c[1] == '+'), end, exponent);
    point = exponent + 1;
}

} // namespace

std::optional<DecimalText> DecimalText::learn(const icu::number::LocalizedNumberFormatter& formatter, int minFraction,
                                              int maxFraction)
{
    static constexpr int fractionLimit = 15;
    if (maxFraction > fractionLimit || minFraction > maxFraction)
        return std::nullopt;
    DecimalText writer;
    writer.m_minFraction = minFraction;
    writer.m_maxFraction = maxFraction;

    // The marks, read from what the formatter writes: the separator of 1234567 (and whether
    // 1234 shows it), the decimal mark of 0.5 and the sign around 7.
    const QString grouped = icuWritten(formatter, 1234567);
    // In 1,234,567 the 2 stands at index 2 and the text between it and the 1 is the separator,
    // which may be longer than one character. An index of 1 means no grouping, and the locale is
    // left to ICU.
    const qsizetype two = grouped.indexOf(u'2');
    if (!grouped.startsWith(u'1') || two < 2)
        return std::nullopt;
    writer.m_group = grouped.mid(1, two - 1);
    // 1,234 gives 1, so four digits are already grouped; 1234 gives 2, so separators start at five
    // digits.
    writer.m_minGrouping = icuWritten(formatter, 1234).startsWith(u'1' + writer.m_group) ? 1 : 2;
    if (maxFraction > 0) {
        const QString half = icuWritten(formatter, 0.5);
        // Only the text between 0 and 5 is taken, so zeros added by a minimum, as in 0.50, do no
        // harm. A formatter that leaves out the leading zero is refused.
        const qsizetype five = half.indexOf(u'5');
        if (!half.startsWith(u'0') || five < 2)
            return std::nullopt;
        writer.m_decimal = half.mid(1, five - 1);
    }
    const QString minusSeven = icuWritten(formatter, -7);
    const qsizetype seven = minusSeven.indexOf(u'7');
    if (seven < 0)
        return std::nullopt;
    writer.m_negativePrefix = minusSeven.left(seven);
    writer.m_negativeSuffix = minusSeven.mid(seven + 1);
    // With a minimum of 2 the formatter writes -7.00, so the text after the 7 starts with .00.
    // Those zeros are cut off, as write adds them itself; what remains is the true sign suffix.
    const QString zeros = minFraction > 0 ? writer.m_decimal + QString(minFraction, u'0') : QString();
    if (!writer.m_negativeSuffix.startsWith(zeros))
        return std::nullopt;
    writer.m_negativeSuffix.remove(0, zeros.size());

    // Whatever the formatter writes for these, this writer must write too.
    static constexpr double probes[] = {0,
                                        -0.0,
                                        1,
                                        -1,
                                        12,
                                        123,
                                        1234,
                                        12345,
                                        123456,
                                        1234567.891,
                                        -9876543.21,
                                        0.5,
                                        0.005,
                                        0.015,
                                        0.025,
                                        2.675,
                                        1.005,
                                        999.995,
                                        -0.004,
                                        0.0000001,
                                        99999.9999,
                                        1e14 + 0.5,
                                        123456789012345.6,
                                        0.1 + 0.2,
                                        1.45,
                                        -1.55,
                                        7e-5,
                                        314.159265358979};
    // This runs last because write needs all the marks learned above. A single difference gives up
    // the whole writer.
    for (const double probe : probes) {
        const std::optional<QString> mine = writer.write(probe);
        if (mine && *mine != icuWritten(formatter, probe))
            return std::nullopt;
    }
    return writer;
}

std::optional<QString> DecimalText::write(double value) const
{
    static constexpr double largest = 1e15;
    if (!std::isfinite(value) || std::fabs(value) >= largest)
        return std::nullopt;
    std::string digits;
    int point = 0;
    if (value == 0) {
        digits = "0";
        point = 1;
    } else {
        shortestDigits(std::fabs(value), digits, point);
    }

    // Round half to even at maxFraction digits after the mark.
    const int kept = point + m_maxFraction;
    // kept is the number of leading digits that survive. For 2.675 at two places the digits are
    // 2675, point is 1 and kept is 3: the next digit is an exact half and the 7 before it is odd,
    // so the result is 2.68. For 1.005 the digit before the 5 is an even 0, so it rounds down.
    if (kept < int(digits.size())) {
        bool up = false;
        // A negative kept means the value is below a tenth of the last place, as 0.0001 is at two
        // places, so it can't round up. At kept 0 a lone 5 goes down, as zero counts as even:
        // 0.005 gives 0, but 0.006 gives 0.01.
        if (kept >= 0) {
            const char next = digits[size_t(kept)];
            const bool restNonZero = digits.find_first_not_of('0', size_t(kept) + 1) != std::string::npos;
            const bool lastOdd = kept > 0 && (digits[size_t(kept) - 1] - '0') % 2 == 1;
            up = next > '5' || (next == '5' && (restNonZero || lastOdd));
        }
        digits.resize(size_t(std::max(kept, 0)));
        if (up) {
            int at = kept - 1;
            // The carry runs left over nines. 999.995 at two places keeps 99999, which turns into
            // 00000; a 1 goes in front and point grows from 3 to 4, giving 1000.
            while (at >= 0 && digits[size_t(at)] == '9')
                digits[size_t(at--)] = '0';
            if (at >= 0) {
                ++digits[size_t(at)];
            } else {
                digits.insert(digits.begin(), '1');
                ++point;
            }
        }
    }

    // The integer digits, grouped by threes, then the fraction digits with trailing zeros
    // dropped down to the minimum; written into one buffer and made a text once.
    QVarLengthArray<QChar, 64> text;
    const auto put = [&text](const QString& piece) { text.append(piece.constData(), piece.size()); };
    // The sign bit is used because -0.0 < 0 is false. A value that rounds to zero, such as -0.004
    // at two places, keeps its sign too, and the probes hold the formatter to the same.
    const bool negative = std::signbit(value);
    if (negative)
        put(m_negativePrefix);
    // Positions outside the digits read as zero. This fills the gap after the mark in 0.05, the
    // places after a short number, and the case where rounding left no digits.
    const auto digitAt = [&](int at) {
        return QLatin1Char(at >= 0 && at < int(digits.size()) ? digits[size_t(at)] : '0');
    };
    const int integerDigits = std::max(point, 1);
    // With m_minGrouping 2, 1234 gives 4 - 3 = 1 and stays whole, while 12345 gives 2 and gets its
    // separator before index 2.
    const bool grouping = integerDigits - 3 >= m_minGrouping;
    for (int i = 0; i < integerDigits; ++i) {
        if (grouping && i > 0 && (integerDigits - i) % 3 == 0)
            put(m_group);
        // When point is zero or less all digits belong to the fraction, so -1 is asked for to
        // write a single 0 before the mark.
        text.append(digitAt(point <= 0 ? -1 : i));
    }
    int fraction = m_maxFraction;
    while (fraction > m_minFraction && digitAt(point + fraction - 1) == u'0')
        --fraction;
    if (fraction > 0) {
        put(m_decimal);
        for (int k = 0; k < fraction; ++k)
            text.append(digitAt(point + k));
    }
    if (negative)
        put(m_negativeSuffix);
    return QString(text.constData(), text.size());
}

} // namespace Formatters::detail
} // namespace merrowby
