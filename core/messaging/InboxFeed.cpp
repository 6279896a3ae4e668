#include "core/messaging/InboxFeed.h"

#include "core/text/Unicode.h"

#include <QStringList>

#include <vector>

namespace merrowby {

std::optional<QString> InboxFeed::alertText(const QString& text)
{
    // Control characters and every kind of white space or line end become a space; format
    // characters (joiners, marks) stay, so emoji sequences and accents survive whole.
    QString spaced;
    spaced.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        const bool blank = QChar::category(c) == QChar::Other_Control || QChar::isSpace(c)
                           || Unicode::isSpaceOrLineBreak(c) || c == 0x2028 || c == 0x2029;
        if (blank)
            spaced += u' ';
        else
            spaced += QString::fromUcs4(&c, 1);
    }
    const QString joined = spaced.split(u' ', Qt::SkipEmptyParts).join(u' ');
    if (joined.isEmpty())
        return std::nullopt;
    const std::vector<qsizetype> bounds = Unicode::graphemeBoundaries(joined);
    const qsizetype count = qsizetype(bounds.size()) - 1;
    if (count <= maxAlert)
        return joined;
    return joined.left(bounds[maxAlert - 1]) + QChar(0x2026);
}

} // namespace merrowby
