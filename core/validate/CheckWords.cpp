#include "core/validate/CheckWords_p.h"

#include "core/text/Unicode.h"

#include <algorithm>
#include <utility>

namespace merrowby {

namespace CheckWords {

namespace {

// Lower-cased and composed, so that canonically equivalent characters count as equal.
QString folded(const QString& text)
{
    return Unicode::nfc(Unicode::toLower(text));
}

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
        const std::vector<qsizetype> bounds = Unicode::graphemeBoundaries(*text);
        if (qsizetype(bounds.size()) - 1 > maxShownCharacters)
            return u'\'' + text->left(bounds[size_t(maxShownCharacters)]) + QStringLiteral("…'");
        return u'\'' + *text + u'\'';
    }
    if (value.isArray())
        return QStringLiteral("an array");
    if (value.isObject())
        return QStringLiteral("an object");
    const QString plain = value.plainText();
    return plain.isEmpty() ? QStringLiteral("null") : plain;
}

QString joinPath(const QString& parent, const QString& key)
{
    return parent.isEmpty() ? key : parent + u'.' + key;
}

QString indexed(const QString& path, size_t i)
{
    return path + u'[' + QString::number(i) + u']';
}

bool isName(const QString& text)
{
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
        if (!best || distance < bestDistance) {
            best = &candidate;
            bestDistance = distance;
        }
    }
    if (!best || bestDistance == 0)
        return std::nullopt;
    const qsizetype length = Unicode::graphemeCount(lowered);
    const qsizetype limit = length <= 5 ? 2 : length / 3;
    if (bestDistance > limit)
        return std::nullopt;
    return *best;
}

QString didYouMean(const QString& word, const QStringList& allowed)
{
    std::optional<QString> suggestion = closest(word, allowed);
    if (!suggestion)
        return QString();
    return QStringLiteral(" Did you mean '") + *suggestion + QStringLiteral("'?");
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
