#pragma once

// Trimming of the ASCII space and tab alone, for texts whose rules name just those two
// (`Unicode::trimmed` also takes the other space separators).

#include <QString>

namespace merrowby::Unicode {

inline QString trimmedOfSpacesAndTabs(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(start, end - start);
}

} // namespace merrowby::Unicode
