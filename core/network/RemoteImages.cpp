#include "core/network/RemoteImages.h"

#include <QUrl>

namespace merrowby {

std::optional<QString> RemoteImages::hostOfPrefix(const QString& text)
{
    static const QString scheme = QStringLiteral("https://");
    if (!text.startsWith(scheme, Qt::CaseInsensitive))
        return std::nullopt;
    qsizetype end = scheme.size();
    while (end < text.size() && text[end] != u'/' && text[end] != u'?' && text[end] != u'#')
        ++end;
    const QString authority = text.mid(scheme.size(), end - scheme.size());
    if (authority.isEmpty() || authority.contains(u'{') || authority.contains(u'$'))
        return std::nullopt;
    const QUrl url(scheme + authority + u'/', QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url.host().toLower();
}
} // namespace merrowby
