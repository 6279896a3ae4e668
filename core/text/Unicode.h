#pragma once

// Unicode helpers shared by every layer that compares, counts or cuts text.
// Text is QString (UTF-16); the heavy lifting is ICU's, behind fast paths for the
// plain-ASCII texts that make up nearly every app document.

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <vector>

namespace merrowby {

namespace Unicode {

// True when every code unit is below 0x80.
bool isAscii(QStringView text);

// The canonical composed form (NFC). Returns the text itself (shared, no copy) when it is
// already in that form.
QString nfc(const QString& text);

// Canonical equivalence: equal after NFC, compared exactly (case-sensitive, no trimming).
bool canonicallyEqual(const QString& a, const QString& b);

// Orders two texts by Unicode code point (not by UTF-16 unit, which differs above U+FFFF).
int compareCodePoints(QStringView a, QStringView b);
// Where a UTF-16 unit stands in code-point order: as itself, but surrogates (D800-DFFF, the
// halves of code points past FFFF) above E000-FFFF. Stays within 16 bits.
constexpr char16_t codePointRank(char16_t unit)
{
    if (unit >= 0xD800 && unit <= 0xDFFF)
        return char16_t(unit + 0x2000u);
    if (unit >= 0xE000)
        return char16_t(unit - 0x800u);
    return unit;
}
// The texts in ascending code-point order (a stable sort).
QStringList sortedByCodePoints(QStringList texts);

// Boundaries of the extended grapheme clusters of a text: the UTF-16 offset where each
// cluster starts, followed by the text's length. A text of n clusters gives n + 1 entries.
std::vector<qsizetype> graphemeBoundaries(QStringView text);

// Number of extended grapheme clusters (user-perceived characters).
qsizetype graphemeCount(QStringView text);
// The first `count` clusters of the text (all of it when it has no more), so that a cut never
// splits an accented letter or an emoji.
QString firstGraphemes(const QString& text, qsizetype count);

// Whether the text is one emoji: exactly one grapheme cluster whose first code point is drawn
// as an emoji by default, or a cluster of several code points (a variation selector, a skin
// tone, a flag, a keycap, a joined sequence).
bool isOneEmoji(QStringView text);

// Full Unicode lower and upper case mapping, locale-independent (root locale).
QString toLower(const QString& text);
QString toUpper(const QString& text);
// Each word (ICU word boundaries) with its first cased letter in title case and the rest in
// lower case, root locale; separators and spacing kept.
QString toTitle(const QString& text);
// The Lowercase and Uppercase properties of a code point (a digit has neither).
bool isLowerCase(char32_t c);
bool isUpperCase(char32_t c);

// The code point that starts at a UTF-16 offset (a lone surrogate is returned as itself).
char32_t codePointAt(QStringView text, qsizetype offset);

// Character classes of the first code point of a character.
bool isAlphabetic(char32_t c);
bool hasNumericType(char32_t c);
// The White_Space property (spaces, tabs, line breaks and the Unicode separators).
bool isWhiteSpace(char32_t c);

// Trimming as the document language defines it: the Unicode space separators (Zs) and the
// horizontal tab at both ends; line breaks stay.
bool isTrimmable(char32_t c);
QString trimmed(const QString& text);
// Trimming of white space and line breaks: the separators (Zs, Zl, Zp), the tab, U+000A to
// U+000D and U+0085 at both ends.
bool isSpaceOrLineBreak(char32_t c);
QString trimmedWithLineBreaks(const QString& text);

// The text of UTF-8 bytes exactly as they are, a leading U+FEFF included (the Qt shortcut
// drops it, which merges "\uFEFFname" into "name"); none when the bytes are not valid UTF-8.
std::optional<QString> fromUtf8(QByteArrayView bytes);

// Levenshtein distance counted in grapheme clusters.
qsizetype levenshtein(const QString& a, const QString& b);

} // namespace Unicode
} // namespace merrowby
