#pragma once

// How checks phrase a finding about a misspelt word.

#include <QString>
#include <QStringList>

#include <optional>

class Checker {
public:
    // The allowed word to suggest for a word outside the vocabulary: the nearest by
    // case-insensitive Levenshtein distance in user-perceived characters, the first listed on
    // a tie, returned as listed. Accepted only within 1 or 2 edits for words of up to 5
    // characters and within a third of the length for longer ones; an exact or case-only
    // match gets none.
    static std::optional<QString> closest(const QString& word, const QStringList& allowed);

    // " Did you mean '<suggestion>'?" to append after a sentence, or "" when none is close.
    static QString didYouMean(const QString& word, const QStringList& allowed);

    // 'a', 'b', 'c' in list order; "" for no words.
    static QString quotedList(const QStringList& words);
};
