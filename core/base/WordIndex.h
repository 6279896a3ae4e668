#pragma once

// A fixed list of words (the names of a table's rows, the keys a kind takes), indexed once, and
// the place of a word in it: found by the word's own characters, the words grouped by length and
// told apart unit by unit, so that a lookup hashes nothing and copies nothing. For the
// vocabularies fixed at build time, which every part and step a document holds looks its keys up
// in. Read-only once made, so one index is shared by every thread.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

namespace merrowby {

class WordIndex {
public:
    WordIndex() = default;
    // Each word's place is its place in the list; a word listed twice keeps its first.
    explicit WordIndex(QStringList words);

    // The place of the word, or -1 when the list doesn't hold it exactly (case matters).
    qsizetype placeOf(QStringView word) const;
    bool contains(QStringView word) const { return placeOf(word) >= 0; }
    // The list, in its order.
    const QStringList& words() const { return m_words; }

private:
    QStringList m_words;
    // The places of the words of n units are m_places[m_starts[n]] up to m_places[m_starts[n + 1]],
    // in list order.
    std::vector<qsizetype> m_starts;
    std::vector<qsizetype> m_places;
};

} // namespace merrowby
