/*
 * Words failures for display, decides whether a code unit belongs to the character before it, and
 * turns digits into numbers. The functions share no state and don't call each other. A decimal
 * text must be checked by the caller beforehand, while readInteger checks its own digits and
 * range.
 */
#include "core/formats/TextScan_p.h"
#include "core/text/NumberText.h"
#include "core/text/PosixLocale.h"

#include <unicode/uchar.h>

#include <array>
#include <cstdlib>
#include <limits>
#include <vector>

namespace merrowby {

namespace TextScan {

QString lineMessage(const Failure& failure)
{
    return QStringLiteral("Line ") + QString::number(failure.line) + QStringLiteral(": ") + failure.message;
}

bool continuesCharacterBeyondAscii(QStringView text, qsizetype offset)
{
    const char16_t unit = text[offset].unicode();
    if (QChar::isLowSurrogate(unit))
        return true;
    char32_t code = unit;
    if (QChar::isHighSurrogate(unit) && offset + 1 < text.size() && QChar::isLowSurrogate(text[offset + 1].unicode()))
        code = QChar::surrogateToUcs4(unit, text[offset + 1].unicode());
    const int kind = u_getIntPropertyValue(UChar32(code), UCHAR_GRAPHEME_CLUSTER_BREAK);
    if (kind != U_GCB_EXTEND && kind != U_GCB_ZWJ && kind != U_GCB_SPACING_MARK)
        return false;
    // A line feed, a carriage return or another control character is a character by itself:
    // a mark after one starts the next character.
    if (offset == 0)
        return false;
    // The character before may itself be a surrogate pair, so both halves are joined; one half
    // alone wouldn't show its break class.
    char32_t before = text[offset - 1].unicode();
    if (QChar::isLowSurrogate(char16_t(before)) && offset >= 2 && QChar::isHighSurrogate(text[offset - 2].unicode()))
        before = QChar::surrogateToUcs4(text[offset - 2].unicode(), char16_t(before));
    const int beforeKind = u_getIntPropertyValue(UChar32(before), UCHAR_GRAPHEME_CLUSTER_BREAK);
    return beforeKind != U_GCB_CONTROL && beforeKind != U_GCB_CR && beforeKind != U_GCB_LF;
}

double readDecimal(QStringView text)
{
    // Decimal texts are short; a long run of digits goes through the heap.
    std::array<char, 64> small;
    std::vector<char> large;
    char* buffer = small.data();
    // One place is kept for the closing zero: 63 characters still fit the array, 64 go to the
    // heap.
    if (text.size() >= qsizetype(small.size())) {
        large.resize(size_t(text.size()) + 1);
        buffer = large.data();
    }
    for (qsizetype i = 0; i < text.size(); ++i)
        buffer[i] = char(text[i].unicode());
    buffer[text.size()] = '\0';
    return strtod_l(buffer, nullptr, posixLocale());
}

std::optional<qint64> readInteger(QStringView digits, int base, bool sign)
{
    qsizetype i = 0;
    bool negative = false;
    if (sign && i < digits.size() && (digits[i] == u'+' || digits[i] == u'-')) {
        negative = digits[i] == u'-';
        ++i;
    }
    if (i == digits.size())
        return std::nullopt;
    // Gathered as a negative number, whose range is one larger.
    qint64 value = 0;
    const qint64 lowest = std::numeric_limits<qint64>::min();
    for (; i < digits.size(); ++i) {
        const int digit = NumberText::hexDigit(digits[i].unicode());
        if (digit < 0 || digit >= base)
            return std::nullopt;
        // Tested before multiplying, because signed overflow is undefined. In base 16 the bound
        // for digit 0 is -576460752303423488, which times 16 is exactly the lowest value; for
        // digit 15 the division rounds to -576460752303423487, so the same value is refused.
        if (value < (lowest + digit) / base)
            return std::nullopt;
        value = value * base - digit;
    }
    if (negative)
        return value;
    // The lowest value has no positive counterpart in 64 bits, so negating it would overflow.
    if (value == lowest)
        return std::nullopt;
    return -value;
}

} // namespace TextScan
} // namespace merrowby
