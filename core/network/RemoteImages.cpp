/*
 * Finds the web hosts that a JSON document refers to. One recursive walk serves both public
 * collectors, which differ only in the keys they look for and the top-level members they start
 * from. Each text found goes through hostOfPrefix(), so pictures and fetches obey the same https
 * rule. The results are sets: a host named twice appears once.
 */
#include "core/network/RemoteImages.h"

#include "core/json/JSONValue.h"

#include <QUrl>

namespace merrowby {

bool RemoteImages::isRemote(const QString& text)
{
    return text.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive);
}

std::optional<QString> RemoteImages::hostOfPrefix(const QString& text)
{
    static const QString scheme = QStringLiteral("https://");
    if (!isRemote(text))
        return std::nullopt;
    qsizetype end = scheme.size();
    // Stops before the path, query or fragment, so a "{" or "$" placed there doesn't refuse the
    // text; only one inside the authority does.
    while (end < text.size() && text[end] != u'/' && text[end] != u'?' && text[end] != u'#')
        ++end;
    const QString authority = text.mid(scheme.size(), end - scheme.size());
    if (authority.isEmpty() || authority.contains(u'{') || authority.contains(u'$'))
        return std::nullopt;
    const QUrl url(scheme + authority + u'/', QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    // The authority may carry a port, which host() leaves out: "Img.test:8443" gives "img.test".
    return url.host().toLower();
}

namespace {

// Every object below `value`, depth first: the texts under `keys` give their hosts.
void collectHosts(const JSONValue& value, const QStringList& keys, QSet<QString>& hosts)
{
    if (const JSONArray* array = value.arrayValue()) {
        for (const JSONValue& element : *array)
            collectHosts(element, keys, hosts);
        return;
    }
    const JSONObject* object = value.objectValue();
    if (!object)
        return;
    for (const QString& key : keys) {
        if (const JSONValue* member = object->find(key)) {
            if (const std::optional<QString> text = member->stringValue()) {
                if (const std::optional<QString> host = RemoteImages::hostOfPrefix(*text))
                    hosts.insert(*host);
            }
        }
    }
    // Goes into the members named in `keys` too, so an object held under "image" is searched like
    // any other.
    for (const auto& member : *object)
        collectHosts(member.value, keys, hosts);
}

} // namespace

QSet<QString> RemoteImages::imageHosts(const JSONValue& document)
{
    static const QStringList keys{QStringLiteral("image"), QStringLiteral("avatar"), QStringLiteral("thumb"),
                                  QStringLiteral("media")};
    QSet<QString> hosts;
    collectHosts(document[QStringLiteral("cards")], keys, hosts);
    return hosts;
}

QSet<QString> RemoteImages::fetchHosts(const JSONValue& document)
{
    static const QStringList keys{QStringLiteral("fetch")};
    QSet<QString> hosts;
    collectHosts(document[QStringLiteral("sources")], keys, hosts);
    collectHosts(document[QStringLiteral("actions")], keys, hosts);
    return hosts;
}
} // namespace merrowby
