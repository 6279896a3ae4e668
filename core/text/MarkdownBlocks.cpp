#include "core/text/MarkdownBlocks.h"

#include "core/text/Unicode.h"

#include <QStringList>

#include <algorithm>
#include <vector>

namespace merrowby {

namespace MarkdownBlocks {

namespace {

// The deepest heading the common reading knows.
constexpr qsizetype maxHeadingLevel = 3;
// A numbered item's number has one to this many characters.
constexpr qsizetype maxNumberLength = 3;

// Three or more of one of "-", "*", "_" once spaces are taken out. A tab is not taken
// out, so it spoils the rule.
bool isRule(const QString& line)
{
    QString rest = line;
    rest.remove(QChar(u' '));
    if (rest.size() <= 2)
        return false;
    QChar first = rest.front();
    if (first != u'-' && first != u'*' && first != u'_')
        return false;
    for (QChar c : rest) {
        if (c != first)
            return false;
    }
    return true;
}

bool isTableSeparator(const QString& line)
{
    QString t = Unicode::trimmed(line);
    if (!t.startsWith(u'|') || !t.contains(u'-'))
        return false;
    for (QChar c : t) {
        if (c != u'|' && c != u'-' && c != u':' && c != u' ')
            return false;
    }
    return true;
}

// Whether a character ends where `at` stands: a mark that combines with the character before
// it (a space followed by U+0301 is one character, not a space) makes no boundary.
bool isCharacterBoundary(const QString& s, qsizetype at)
{
    if (at <= 0 || at >= s.size())
        return true;
    // Only a non-ASCII unit can join the character before it.
    if (s[at].unicode() < 0x80)
        return true;
    const std::vector<qsizetype> bounds = Unicode::graphemeBoundaries(s);
    return std::binary_search(bounds.begin(), bounds.end(), at);
}

// `s` begins with the characters of `prefix`, the last of them not joined by a following mark.
bool startsWithCharacters(const QString& s, QStringView prefix)
{
    return s.startsWith(prefix) && isCharacterBoundary(s, prefix.size());
}

bool isHeading(const QString& s)
{
    qsizetype run = 0;
    while (run < s.size() && s[run] == u'#')
        ++run;
    return run >= 1 && run <= maxHeadingLevel && run < s.size() && s[run] == u' ' && isCharacterBoundary(s, run + 1);
}

// The first "." is preceded by one to three numeric characters and followed by a space.
bool isNumbered(const QString& s)
{
    if (!s.contains(u'.'))
        return false;
    const std::vector<qsizetype> bounds = Unicode::graphemeBoundaries(s);
    const qsizetype count = qsizetype(bounds.size()) - 1;
    auto character = [&](qsizetype i) {
        return QStringView(s).sliced(bounds[size_t(i)], bounds[size_t(i) + 1] - bounds[size_t(i)]);
    };
    // Past the third character a first "." has too many characters before it.
    for (qsizetype dot = 0; dot < count && dot <= maxNumberLength; ++dot) {
        if (character(dot) != u".")
            continue;
        if (dot < 1 || dot + 1 >= count || character(dot + 1) != u" ")
            return false;
        for (qsizetype i = 0; i < dot; ++i) {
            if (!Unicode::hasNumericType(Unicode::codePointAt(s, bounds[size_t(i)])))
                return false;
        }
        return true;
    }
    return false;
}

// A line that alone makes a block. Tasks begin like bullets, so the bullet markers cover them.
bool isBlockLine(const QString& s)
{
    for (QStringView marker : {u"- ", u"* ", u"\u2022 ", u"> "}) {
        if (startsWithCharacters(s, marker))
            return true;
    }
    return isHeading(s) || isNumbered(s);
}

} // namespace

bool has(const QString& text)
{
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = normalised.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString t = Unicode::trimmed(lines[i]);
        if (t.isEmpty())
            continue;
        if (isRule(t))
            return true;
        if (startsWithCharacters(t, u"|") && i + 1 < lines.size() && isTableSeparator(lines[i + 1]))
            return true;
        if (isBlockLine(t))
            return true;
    }
    return false;
}

} // namespace MarkdownBlocks
} // namespace merrowby
