#pragma once

// What the TOML and YAML readers share: the printed form of a failure, a character's
// combining marks, and the decimal reader.

#include <QString>
#include <QStringView>

#include <optional>

namespace merrowby {

namespace TextScan {

// A reading's failure on its way out of the nested readers; caught once at the top.
struct Failure {
    int line;
    QString message;
};

// "Line <n>: <message>", the printed form of both readers' failures.
QString lineMessage(const Failure& failure);

// Whether the code unit at `offset` continues the character before it (a combining mark, a
// joiner, a variation selector or a trailing surrogate), so that the unit before is not a
// character by itself. Nothing continues a line feed, a carriage return or another control
// character. Inline for the units below the first combining mark: nearly every one.
bool continuesCharacterBeyondAscii(QStringView text, qsizetype offset);
inline bool continuesCharacter(QStringView text, qsizetype offset)
{
    return offset < text.size() && text[offset].unicode() >= 0x300 && continuesCharacterBeyondAscii(text, offset);
}

// The nearest double of an ASCII decimal text already checked to be well formed (digits, one
// sign, a point and an exponent; no underscores), in the POSIX way whatever the locale; too
// large gives an infinity.
double readDecimal(QStringView text);

// The signed 64-bit integer of digits in a base (2, 8 or 16, either case), with an optional sign
// when `sign` allows it; none for an empty or wrong digit or a value out of range.
std::optional<qint64> readInteger(QStringView digits, int base, bool sign);

} // namespace TextScan
} // namespace merrowby
