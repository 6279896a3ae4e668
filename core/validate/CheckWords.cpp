/*
 * Builds the texts that findings show and answers the lookups behind them, from its arguments
 * alone: no function here keeps state or records a finding. Values go through found, which leans
 * on describe; paths grow by joinPath and indexed. A suggestion runs from closest through
 * suggestionText, with didYouMean joining the two and kindlessKeys trying it key by key. Both
 * findEach overloads hand back pointers into the object they were given, so the object must
 * outlive them.
 */
#include "core/text/Unicode.h"
#include "core/validate/CheckWords_p.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace merrowby {

namespace CheckWords {

namespace {

// Lower-cased and composed, so that canonically equivalent characters count as equal.
QString folded(const QString& text)
{
    return Unicode::nfc(Unicode::toLower(text));
}

// Plain ranges rather than QChar::isLetter, which also accepts letters of other scripts that the
// name rule excludes.
bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isSlugCharacter(QChar c)
{
    return (c >= u'a' && c <= u'z') || isAsciiDigit(c);
}

} // namespace

// MARK: - Texts for messages and paths

QString describe(const JSONValue& value)
{
    if (const std::optional<QString> text = value.stringValue()) {
        // The boundaries include both ends, so n characters give n + 1 entries. With 41
        // characters, entry 40 is where the last one starts, and cutting there never splits a
        // surrogate pair or a combining sequence.
        const std::vector<qsizetype> bounds = Unicode::graphemeBoundaries(*text);
        if (qsizetype(bounds.size()) - 1 > maxShownCharacters)
            return u'\'' + text->left(bounds[size_t(maxShownCharacters)]) + QStringLiteral("…'");
        return u'\'' + *text + u'\'';
    }
    if (value.isArray())
        return QStringLiteral("an array");
    if (value.isObject())
        return QStringLiteral("an object");
    // Texts have returned by now, so an empty string shows as '' and never reaches the "null"
    // fallback.
    const QString plain = value.plainText();
    return plain.isEmpty() ? QStringLiteral("null") : plain;
}

QString found(const JSONValue& value)
{
    if (value.isArray() || value.isObject())
        return describe(value);
    return value.typeName() + u' ' + describe(value);
}

QString doubleText(double number)
{
    // Infinity and NaN must leave before the digits are taken apart: their text has no exponent,
    // and std::stoi would throw on it.
    if (std::isnan(number))
        return QStringLiteral("nan");
    if (std::isinf(number))
        return number > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    // The shortest digits come from the exponent form; the layout follows the usual rule for
    // a double's text.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
    const std::string scientific(buffer, result.ptr);
    const size_t e = scientific.find('e');
    const bool negative = scientific.front() == '-';
    // Sign and point are dropped, leaving bare digits with the point implied after the first:
    // -1234.5 is written as "-1.2345e+03" and gives digits "12345" with exponent 3.
    std::string digits = scientific.substr(negative ? 1 : 0, e - (negative ? 1 : 0));
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    const int exponent = std::stoi(scientific.substr(e + 1));
    std::string out = negative ? "-" : "";
    // 1e16 gives "1e+16" and 0.000015 gives "1.5e-05": the exponent has at least two digits, and a
    // single digit gets no point.
    if (exponent < -4 || exponent >= 16) {
        out += digits.substr(0, 1);
        if (digits.size() > 1)
            out += '.' + digits.substr(1);
        char tail[16];
        std::snprintf(tail, sizeof tail, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += tail;
    } else if (exponent < 0) {
        // 0.00025 has digits "25" and exponent -4, so three zeros go between the point and the
        // digits.
        out += "0." + std::string(size_t(-exponent - 1), '0') + digits;
    } else {
        // Whole numbers may have fewer digits than places before the point: 1500 has digits "15"
        // and exponent 3, is padded to "1500" and ends as "1500.0". Without the padding the
        // fraction's substr could start past the end and throw.
        if (digits.size() <= size_t(exponent) + 1)
            digits += std::string(size_t(exponent) + 1 - digits.size(), '0');
        out += digits.substr(0, size_t(exponent) + 1) + '.';
        const std::string fraction = digits.substr(size_t(exponent) + 1);
        out += fraction.empty() ? "0" : fraction;
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

// Paths are made for every member the check walks: each is put together in one allocation.
bool listed(const QStringList& words, const QString& word)
{
    const qsizetype length = word.size();
    const QChar* data = word.constData();
    // The length test comes first because it guards both the read of the first unit and the
    // memcmp. Units are compared as they stand, with no case folding or normalising.
    return std::any_of(words.begin(), words.end(), [&](const QString& listedWord) {
        return listedWord.size() == length
               && (length == 0
                   || (listedWord.constData()[0] == data[0]
                       && std::memcmp(listedWord.constData(), data, size_t(length) * sizeof(QChar)) == 0));
    });
}

QString joinPath(const QString& parent, const QString& key)
{
    if (parent.isEmpty())
        return key;
    QString path;
    path.reserve(parent.size() + 1 + key.size());
    path.append(parent).append(u'.').append(key);
    return path;
}

// `found` needs room for `count` pointers. They are cleared first, so a key without a member stays
// nullptr.
void findEach(const JSONObject& object, const QStringView* keys, std::size_t count, const JSONValue** found)
{
    std::fill(found, found + count, nullptr);
    for (const JSONObject::Member& member : object) {
        const QString& key = member.key;
        const qsizetype length = key.size();
        const QChar* units = key.constData();
        bool matched = false;
        for (std::size_t k = 0; k < count && !matched; ++k) {
            // Told apart by length and first letter nearly always, without a call.
            if (length == keys[k].size() && length > 0 && units[0] == keys[k].front()
                && std::memcmp(units, keys[k].data(), size_t(length) * sizeof(QChar)) == 0) {
                found[k] = &member.value;
                matched = true;
            }
        }
        // A key of other characters may still have an ASCII key as its canonical form: the
        // object's own lookup decides for it. A key that matched is ASCII.
        if (!matched && !Unicode::isAscii(key)) {
            // Every key is looked up again, replacing what the pass had gathered, so the answers
            // all come from one rule and the remaining members need no visit.
            for (std::size_t k = 0; k < count; ++k)
                found[k] = object.find(keys[k].toString());
            return;
        }
    }
}

// `found` needs one element per word of the index, since a place in the index is also the position
// in `found`.
void findEach(const JSONObject& object, const WordIndex& keys, const JSONValue** found)
{
    const QStringList& words = keys.words();
    std::fill(found, found + words.size(), nullptr);
    for (const JSONObject::Member& member : object) {
        if (const qsizetype place = keys.placeOf(member.key); place >= 0) {
            found[place] = &member.value;
        } else if (!Unicode::isAscii(member.key)) {
            // As above: the object's own lookup decides for a key of other characters.
            for (qsizetype k = 0; k < words.size(); ++k)
                found[k] = object.find(words[k]);
            return;
        }
    }
}

QString indexed(const QString& path, size_t i)
{
    // A 64-bit index has at most 20 digits, so the buffer always suffices and the conversion's
    // error code needs no check.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, i).ptr;
    QString result;
    result.reserve(path.size() + (end - digits) + 2);
    result.append(path).append(u'[').append(QLatin1StringView(digits, end - digits)).append(u']');
    return result;
}

bool isName(const QString& text)
{
    // The empty test also protects the read of text[0] below. Length is in UTF-16 units, which
    // equal characters for any text that passes, as only ASCII does.
    if (text.isEmpty() || text.size() > maxNameLength)
        return false;
    if (!isAsciiLetter(text[0]) && text[0] != u'_')
        return false;
    return std::all_of(text.begin() + 1, text.end(),
                       [](QChar c) { return isAsciiLetter(c) || isAsciiDigit(c) || c == u'_' || c == u'-'; });
}

bool isSlug(const QString& text)
{
    // Groups of letters and digits, each hyphen between two of them.
    bool afterGroupCharacter = false;
    for (const QChar c : text) {
        if (isSlugCharacter(c))
            afterGroupCharacter = true;
        else if (c == u'-' && afterGroupCharacter)
            afterGroupCharacter = false;
        else
            return false;
    }
    return afterGroupCharacter;
}

// MARK: - Words

std::optional<QString> closest(const QString& word, const QStringList& allowed)
{
    const QString lowered = folded(word);
    const QString* best = nullptr;
    qsizetype bestDistance = 0;
    for (const QString& candidate : allowed) {
        const qsizetype distance = Unicode::levenshtein(lowered, folded(candidate));
        // Strictly less, so the earlier candidate wins a tie and the order of `allowed` matters.
        if (!best || distance < bestDistance) {
            best = &candidate;
            bestDistance = distance;
        }
    }
    if (!best || bestDistance == 0)
        return std::nullopt;
    const qsizetype length = Unicode::graphemeCount(lowered);
    // The length is that of the given word, not the candidate. "lable" is two edits from "label"
    // and passes at length 5; nine characters allow three edits.
    const qsizetype limit = length <= 5 ? 2 : length / 3;
    if (bestDistance > limit)
        return std::nullopt;
    return *best;
}

QString suggestionText(const std::optional<QString>& word)
{
    // Empty rather than absent, so callers can append the result unconditionally and kindlessKeys
    // can test it with isEmpty.
    if (!word)
        return QString();
    return QStringLiteral(" Did you mean '") + *word + QStringLiteral("'?");
}

QString didYouMean(const QString& word, const QStringList& allowed)
{
    return suggestionText(closest(word, allowed));
}

QString quotedList(const QStringList& words)
{
    QString out;
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (i > 0)
            out += QStringLiteral(", ");
        out += u'\'' + words[i] + u'\'';
    }
    return out;
}

KindlessKeys kindlessKeys(const JSONObject& members, const QStringList& kinds)
{
    // Sorting first makes the suggestion independent of the order in which the object holds its
    // members.
    KindlessKeys found{Unicode::sortedByCodePoints(members.keys()), QString()};
    for (const QString& key : std::as_const(found.keys)) {
        found.suggestion = didYouMean(key, kinds);
        if (!found.suggestion.isEmpty())
            break;
    }
    return found;
}
} // namespace CheckWords
} // namespace merrowby
