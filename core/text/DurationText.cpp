/*
 * Adds up the lengths of time found in a text and gives back the words that weren't used. The text
 * is cut into words, each is classified by itself, and read then walks the list, looking one word
 * ahead when a bare number may be followed by its unit. Everything is summed as seconds in a
 * double and rounded once at the end, so fractions in separate words aren't lost early.
 */
#include "core/text/DurationText.h"

#include <QHash>
#include <QStringList>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>

namespace merrowby {

namespace DurationText {

namespace {

// The keys are lower case, so a look-up relies on classify having lowered the word first.
const QHash<QString, double>& units()
{
    static const QHash<QString, double> table{
        {"h", 3600}, {"hr", 3600}, {"hrs", 3600}, {"hour", 3600}, {"hours", 3600},
        {"m", 60},   {"min", 60},  {"mins", 60},  {"minute", 60}, {"minutes", 60},
        {"s", 1},    {"sec", 1},   {"secs", 1},   {"second", 1},  {"seconds", 1},
    };
    return table;
}

std::optional<double> unitSeconds(const QString& word)
{
    const auto it = units().constFind(word);
    return it == units().constEnd() ? std::nullopt : std::optional<double>(*it);
}

// ASCII only, unlike QChar::isDigit, which also accepts the digits of other scripts.
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// 1 to 9 characters of ASCII digits and at most one ".", with at least one digit.
std::optional<double> readNumber(QStringView word)
{
    if (word.isEmpty() || word.size() > 9)
        return std::nullopt;
    int points = 0;
    bool digit = false;
    for (QChar c : word) {
        if (c == u'.')
            ++points;
        else if (isDigit(c))
            digit = true;
        else
            return std::nullopt;
    }
    if (points > 1 || !digit)
        return std::nullopt;
    return word.toString().toDouble();
}

std::optional<double> readClock(const QString& word)
{
    // Empty parts are kept so that "1:" and ":30" give an empty piece, which the loop refuses.
    const QStringList pieces = word.split(u':', Qt::KeepEmptyParts);
    if (pieces.size() < 2 || pieces.size() > 3)
        return std::nullopt;
    double total = 0;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString& piece = pieces[i];
        if (piece.isEmpty() || piece.size() > 6 || !std::all_of(piece.begin(), piece.end(), isDigit))
            return std::nullopt;
        const double value = piece.toDouble();
        // Only the first piece may pass 59 or have a length other than two: "90:00" is 5400
        // seconds, but "1:5" and "1:75" are refused.
        if (i > 0 && (piece.size() != 2 || value > 59))
            return std::nullopt;
        // Each further piece moves the earlier ones up by a factor of 60: "1:30:00" goes 1, 90,
        // 5400. With two pieces they are minutes and seconds, so "25:00" is 1500.
        total = total * 60 + value;
    }
    return total;
}

// Number-and-unit runs written together: 90s, 1h30m, 1.5h, 1h30 (minutes after hours).
std::optional<double> readCompact(const QString& word)
{
    QString number, unit;
    double total = 0;
    double lastUnit = 0;
    bool paired = false;
    // Closes one number and its unit, adds them to the total and remembers the unit for a number
    // that may end the word without one.
    const auto finishPair = [&]() -> bool {
        const std::optional<double> n = readNumber(number);
        const std::optional<double> u = unitSeconds(unit);
        if (!n || !u)
            return false;
        total += *n * *u;
        lastUnit = *u;
        number.clear();
        unit.clear();
        paired = true;
        return true;
    };
    for (QChar c : word) {
        if (isDigit(c) || c == u'.') {
            // A digit after letters shows that the unit is complete. In "1h30m" the "3" closes
            // "1h" as 3600, and the "30m" left at the end adds 1800, giving 5400.
            if (!unit.isEmpty() && !finishPair())
                return std::nullopt;
            number.append(c);
        } else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
            if (number.isEmpty())
                return std::nullopt;
            unit.append(c);
        } else {
            return std::nullopt;
        }
    }
    // The loop closes a pair only when another number starts, so the last number is still open
    // here. An empty one fails in readNumber.
    const std::optional<double> n = readNumber(number);
    if (!n)
        return std::nullopt;
    if (!unit.isEmpty()) {
        const std::optional<double> u = unitSeconds(unit);
        if (!u)
            return std::nullopt;
        return total + *n * *u;
    }
    // A last number without a unit takes the next smaller one: "1h30" is 3600 + 1800, "10m30" is
    // 600 + 30. Seconds have none below them, so "10s30" is refused.
    if (paired && lastUnit == 3600)
        return total + *n * 60;
    if (paired && lastUnit == 60)
        return total + *n;
    return std::nullopt;
}

struct Word {
    enum class Kind { Nothing, Unit, Number, Length } kind = Kind::Nothing;
    double value = 0; // a unit's seconds, a bare number, or a length in seconds
};

Word classify(const QString& raw)
{
    QString word = raw.toLower();
    // Only the ends are trimmed, so "min." and "3," are understood while the point inside "1.5h"
    // stays.
    const auto trimmable = [](QChar c) { return c == u',' || c == u';' || c == u'.'; };
    qsizetype start = 0, end = word.size();
    while (start < end && trimmable(word[start]))
        ++start;
    while (end > start && trimmable(word[end - 1]))
        --end;
    word = word.mid(start, end - start);
    if (word.isEmpty())
        return {};
    if (const std::optional<double> unit = unitSeconds(word))
        return {Word::Kind::Unit, *unit};
    // A word with a colon is a clock or nothing; it never falls through to the number readers.
    if (word.contains(u':')) {
        const std::optional<double> clock = readClock(word);
        return clock ? Word{Word::Kind::Length, *clock} : Word{};
    }
    if (const std::optional<double> number = readNumber(word))
        return {Word::Kind::Number, *number};
    const std::optional<double> compact = readCompact(word);
    return compact ? Word{Word::Kind::Length, *compact} : Word{};
}

QStringList words(const QString& text)
{
    QStringList result;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        qsizetype width = 1;
        // A surrogate pair is joined so that the white space test sees the whole character, and
        // both halves are copied together.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            width = 2;
        }
        if (u_isUWhiteSpace(UChar32(c))) {
            if (!current.isEmpty())
                result.append(current);
            current.clear();
        } else {
            current.append(text.mid(i, width));
        }
        // The loop itself moves on by one unit, so only the second half of a pair is added here.
        i += width - 1;
    }
    if (!current.isEmpty())
        result.append(current);
    return result;
}

} // namespace

Read read(const QString& text)
{
    const QStringList all = words(text);
    QStringList rest;
    double total = 0;
    bool any = false;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const Word word = classify(all[i]);
        switch (word.kind) {
        case Word::Kind::Nothing:
        case Word::Kind::Unit:
            // The word goes back as typed, with its case and punctuation, not in the trimmed form
            // that classify worked on.
            rest.append(all[i]);
            break;
        case Word::Kind::Length:
            total += word.value;
            any = true;
            break;
        case Word::Kind::Number: {
            // "tea 3 min" takes 3 * 60 = 180 and leaves "tea"; "3 h" takes 3 * 3600 = 10800.
            const Word next = i + 1 < all.size() ? classify(all[i + 1]) : Word{};
            if (next.kind == Word::Kind::Unit) {
                total += word.value * next.value;
                // Steps over the unit, which would otherwise be classified again and end up in the
                // rest.
                ++i;
            } else {
                total += word.value * 60;
            }
            any = true;
            break;
        }
        }
    }
    Read result;
    result.rest = rest.join(u' ');
    // Seconds stay unset unless a length was read, so a typed "0" gives 0 and not none. Larger
    // totals are cut to maxSeconds, not refused.
    if (any)
        result.seconds = std::min(std::round(total), maxSeconds);
    return result;
}

} // namespace DurationText
} // namespace merrowby
