#include "core/platform/FileInput.h"

#include <QRegularExpression>

#include <algorithm>

namespace merrowby {

namespace FileInput {

namespace {

constexpr qsizetype maxExtensionLength = 16;

bool isASCIIAlphanumeric(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

} // namespace

const QStringList& kinds()
{
    static const QStringList value{QStringLiteral("image"), QStringLiteral("video"),  QStringLiteral("audio"),
                                   QStringLiteral("pdf"),   QStringLiteral("text"),   QStringLiteral("json"),
                                   QStringLiteral("csv"),   QStringLiteral("archive")};
    return value;
}

bool isAcceptEntry(const QString& entry)
{
    if (kinds().contains(entry))
        return true;
    if (entry.startsWith(u'.')) {
        const QStringView extension = QStringView(entry).mid(1);
        return !extension.isEmpty() && extension.size() <= maxExtensionLength
               && std::all_of(extension.begin(), extension.end(), isASCIIAlphanumeric);
    }
    static const QRegularExpression identifier(QStringLiteral("\\A[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+\\z"));
    return identifier.match(entry).hasMatch();
}

} // namespace FileInput
} // namespace merrowby
