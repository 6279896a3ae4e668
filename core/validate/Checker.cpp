/*
 * Finds the allowed word nearest to a mistaken one, words it as a suggestion, and quotes word
 * lists for messages. These members read and change none of the checker's fields. Their rules
 * match the CheckWords functions of the same names, so a change to one side alone makes the texts
 * differ.
 */
#include "validate/Checker.h"

#include "text/Unicode.h"

namespace {

// Lower-cased and composed, so that canonically equivalent characters count as equal.
QString folded(const QString& text)
{
    return Unicode::nfc(Unicode::toLower(text));
}

} // namespace

std::optional<QString> Checker::closest(const QString& word, const QStringList& allowed)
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
    // No candidates, or a match apart from case, gives no suggestion.
    if (!best || bestDistance == 0)
        return std::nullopt;
    const qsizetype length = Unicode::graphemeCount(lowered);
    // Six characters allow two edits, nine allow three; the division rounds down.
    const qsizetype limit = length <= 5 ? 2 : length / 3;
    if (bestDistance > limit)
        return std::nullopt;
    return *best;
}

QString Checker::didYouMean(const QString& word, const QStringList& allowed)
{
    std::optional<QString> suggestion = closest(word, allowed);
    if (!suggestion)
        return QString();
    return QStringLiteral(" Did you mean '") + *suggestion + QStringLiteral("'?");
}

QString Checker::quotedList(const QStringList& words)
{
    QString out;
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (i > 0)
            out += QStringLiteral(", ");
        out += u'\'' + words[i] + u'\'';
    }
    return out;
}
