#include "core/base/WordIndex.h"

#include <algorithm>

namespace merrowby {

WordIndex::WordIndex(QStringList words) : m_words(std::move(words))
{
    qsizetype longest = 0;
    for (const QString& word : m_words)
        longest = std::max(longest, word.size());
    // Counted by length, then each place put after the places of the shorter words.
    m_starts.assign(size_t(longest) + 2, 0);
    for (const QString& word : m_words)
        ++m_starts[size_t(word.size()) + 1];
    for (size_t n = 1; n < m_starts.size(); ++n)
        m_starts[n] += m_starts[n - 1];
    m_places.resize(size_t(m_words.size()));
    std::vector<qsizetype> next(m_starts.begin(), m_starts.end() - 1);
    for (qsizetype i = 0; i < m_words.size(); ++i)
        m_places[size_t(next[size_t(m_words[i].size())]++)] = i;
}

qsizetype WordIndex::placeOf(QStringView word) const
{
    const size_t length = size_t(word.size());
    if (length + 1 >= m_starts.size())
        return -1;
    const QChar* units = word.data();
    for (qsizetype k = m_starts[length], end = m_starts[length + 1]; k < end; ++k) {
        const qsizetype place = m_places[size_t(k)];
        const QChar* listed = m_words[place].constData();
        // Words of one length differ in their first units nearly always: a loop tells them apart
        // sooner than a call.
        size_t i = 0;
        while (i < length && listed[i] == units[i])
            ++i;
        if (i == length)
            return place;
    }
    return -1;
}

} // namespace merrowby
