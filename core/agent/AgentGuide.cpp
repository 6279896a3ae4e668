#include "core/agent/AgentGuide.h"

namespace merrowby {

namespace AgentGuide {

namespace {

// Line feed, vertical tab, form feed, carriage return, next line, line and paragraph separator.
bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

} // namespace

QString body()
{
    return body(text());
}

QString body(const QString& text)
{
    static const QString opening = QStringLiteral("---\n");
    static const QString closing = QStringLiteral("\n---\n");
    if (!text.startsWith(opening))
        return text;
    const qsizetype end = text.indexOf(closing, opening.size());
    if (end < 0)
        return text;
    qsizetype first = end + closing.size();
    qsizetype last = text.size();
    while (first < last && isLineBreak(text[first]))
        ++first;
    while (last > first && isLineBreak(text[last - 1]))
        --last;
    return text.mid(first, last - first);
}

} // namespace AgentGuide
} // namespace merrowby
