/*
 * Writes each request as one exact text, the canonical request, and authenticates its hash with a
 * chain of keyed hashes. Both entry points format the time once and pass that text on, because the
 * request, the scope and the signing key must agree on it. The header form returns the signature
 * for the caller to send, while the link form places it in the query. The request builders also
 * hand back the signed names or the query they wrote, so what is sent matches what was signed.
 */
#include "core/network/SigV4.h"

#include "core/network/SigV4_p.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QUrlQuery>

#include <algorithm>
#include <utility>
#include <vector>

namespace merrowby::SigV4 {

namespace {

const QString algorithm = QStringLiteral("AWS4-HMAC-SHA256");

// Qt takes the message before the key, the reverse of this order. The result stays raw bytes
// because the signing chain uses it as the next key.
QByteArray hmac(const QByteArray& key, const QByteArray& message)
{
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}

QString sha256Hex(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString scope(const QString& amzDate, const Credentials& credentials)
{
    // The first eight characters are the UTC day, giving for example
    // "20240305/us-east-1/s3/aws4_request". The key derivation uses the same four parts in the
    // same order.
    return amzDate.left(8) + u'/' + credentials.region + u'/' + credentials.service + QStringLiteral("/aws4_request");
}

// The path as the URL writes it, escapes and all; "/" for none.
QString canonicalURI(const QUrl& url)
{
    // The escapes are not encoded again: "%20" stays "%20" and does not become "%2520".
    const QString path = url.path(QUrl::FullyEncoded);
    return path.isEmpty() ? QStringLiteral("/") : path;
}

// Sorted by name, then value; each already encoded.
QString joinPairs(std::vector<std::pair<QString, QString>> pairs)
{
    // Pairs are sorted before joining because "=" would disturb the order: "a-b=1" sorts before
    // "a=1" as text, yet the name "a" comes before "a-b".
    std::sort(pairs.begin(), pairs.end());
    QStringList written;
    written.reserve(qsizetype(pairs.size()));
    for (const auto& [name, value] : pairs)
        written << name + u'=' + value;
    return written.join(u'&');
}

// Leading and trailing spaces and tabs go; inner runs of spaces become one.
QString trimmedValue(const QString& value)
{
    qsizetype start = 0;
    qsizetype end = value.size();
    while (start < end && (value[start] == u' ' || value[start] == u'\t'))
        ++start;
    while (end > start && (value[end - 1] == u' ' || value[end - 1] == u'\t'))
        --end;
    QString out;
    out.reserve(end - start);
    // A space is dropped only when the last character kept is also a space, so "a  b" gives "a b";
    // inner tabs stay.
    for (qsizetype i = start; i < end; ++i)
        if (value[i] != u' ' || out.isEmpty() || out.back() != u' ')
            out += value[i];
    return out;
}

} // namespace

QString encode(const QString& text, bool keepSlash)
{
    return QString::fromLatin1(text.toUtf8().toPercentEncoding(keepSlash ? QByteArray("/") : QByteArray()));
}

namespace Detail {

QString amzDate(const QDateTime& date)
{
    // Formatted from the UTC fields alone, so no locale, calendar or zone of the device enters.
    const QDateTime utc = date.toUTC();
    const QDate day = utc.date();
    const QTime time = utc.time();
    // 7:08:09 UTC on 5 March 2024 gives "20240305T070809Z". The zero padding matters, since the
    // day is later cut out by position.
    return QString::asprintf("%04d%02d%02dT%02d%02d%02dZ", day.year(), day.month(), day.day(), time.hour(),
                             time.minute(), time.second());
}

QString hostForm(const QUrl& url)
{
    // As the client writes it: a name outside ASCII in its ASCII form, an IPv6 address in brackets.
    QString host = url.host(QUrl::EncodeUnicode);
    if (host.contains(u':'))
        host = u'[' + host + u']';
    const int port = url.port();
    // The port is -1 when the URL names none. A scheme's own default port is left out too, so
    // https on 443 gives the bare host, but http on 443 keeps ":443".
    if (port < 0 || (port == 443 && url.scheme() == QLatin1String("https"))
        || (port == 80 && url.scheme() == QLatin1String("http")))
        return host;
    return host + u':' + QString::number(port);
}

QString canonicalQuery(const QUrl& url)
{
    if (!url.hasQuery())
        return {};
    std::vector<std::pair<QString, QString>> pairs;
    // Decoding first gives equal values one spelling, so "%7E" and "~" both end as "~". A name
    // without a value still gets its "=": "uploads" becomes "uploads=".
    for (const auto& [name, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        pairs.emplace_back(encode(name, false), encode(value, false));
    return joinPairs(std::move(pairs));
}

QString canonicalRequest(const QString& method, const QUrl& url, const QMap<QString, QString>& headers,
                         const QString& payloadHash, const QString& amzDate, QString* signedNames)
{
    QMap<QString, QString> canonical;
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it)
        canonical.insert(it.key().toLower(), trimmedValue(it.value()));
    // Set after the caller's headers, so these three replace any the caller passed under the same
    // names.
    canonical.insert(QStringLiteral("host"), hostForm(url));
    canonical.insert(QStringLiteral("x-amz-date"), amzDate);
    canonical.insert(QStringLiteral("x-amz-content-sha256"), payloadHash);
    // QMap orders its keys by code point, the order the names are signed in.
    QString lines;
    QStringList names;
    for (auto it = canonical.constBegin(); it != canonical.constEnd(); ++it) {
        lines += it.key() + u':' + it.value() + u'\n';
        names << it.key();
    }
    const QString joined = names.join(u';');
    if (signedNames)
        *signedNames = joined;
    // The header lines already end in a line break, so the join leaves an empty line before the
    // signed names. An empty query keeps its own empty line.
    return QStringList{method, canonicalURI(url), canonicalQuery(url), lines, joined, payloadHash}.join(u'\n');
}

QString presignedRequest(const QUrl& url, qint64 expires, const Credentials& credentials, const QString& amzDate,
                         QString* query)
{
    // A lifetime of 0 becomes 1, and 700000 becomes 604800.
    const qint64 lifetime = std::clamp(expires, minExpires, maxExpires);
    const std::vector<std::pair<QString, QString>> items{
        {QStringLiteral("X-Amz-Algorithm"), algorithm},
        {QStringLiteral("X-Amz-Credential"), credentials.accessKeyID + u'/' + scope(amzDate, credentials)},
        {QStringLiteral("X-Amz-Date"), amzDate},
        {QStringLiteral("X-Amz-Expires"), QString::number(lifetime)},
        {QStringLiteral("X-Amz-SignedHeaders"), QStringLiteral("host")},
    };
    std::vector<std::pair<QString, QString>> encoded;
    for (const auto& [name, value] : items)
        encoded.emplace_back(encode(name, false), encode(value, false));
    const QString canonicalQuery = joinPairs(std::move(encoded));
    if (query)
        *query = canonicalQuery;
    // Only the host is signed, so the link needs no special headers. The URL's existing query is
    // not included.
    return QStringList{QStringLiteral("GET"),  canonicalURI(url),
                       canonicalQuery,         QStringLiteral("host:") + hostForm(url) + u'\n',
                       QStringLiteral("host"), unsignedPayload}
        .join(u'\n');
}

QString stringToSign(const QString& canonicalRequest, const QString& amzDate, const Credentials& credentials)
{
    return QStringList{algorithm, amzDate, scope(amzDate, credentials), sha256Hex(canonicalRequest)}.join(u'\n');
}

QString signature(const QString& canonicalRequest, const QString& amzDate, const Credentials& credentials)
{
    const QString toSign = stringToSign(canonicalRequest, amzDate, credentials);
    // Each step keys the next, binding the final key to one day, region and service. Only the last
    // result is written as hex.
    QByteArray key = hmac("AWS4" + credentials.secretAccessKey.toUtf8(), amzDate.left(8).toUtf8());
    key = hmac(key, credentials.region.toUtf8());
    key = hmac(key, credentials.service.toUtf8());
    key = hmac(key, "aws4_request");
    return QString::fromLatin1(hmac(key, toSign.toUtf8()).toHex());
}

} // namespace Detail

QMap<QString, QString> sign(const QString& method, const QUrl& url, const QMap<QString, QString>& headers,
                            const QString& payloadHash, const Credentials& credentials, const QDateTime& date)
{
    const QString amzDate = Detail::amzDate(date);
    QString signedNames;
    // Fills the signed names that the Authorization header lists below. The caller's own headers
    // are signed but not returned, so they must be sent with the values given here.
    const QString request = Detail::canonicalRequest(method, url, headers, payloadHash, amzDate, &signedNames);
    return {
        {QStringLiteral("x-amz-date"), amzDate},
        {QStringLiteral("x-amz-content-sha256"), payloadHash},
        {QStringLiteral("Authorization"), algorithm + QStringLiteral(" Credential=") + credentials.accessKeyID + u'/'
                                              + scope(amzDate, credentials) + QStringLiteral(", SignedHeaders=")
                                              + signedNames + QStringLiteral(", Signature=")
                                              + Detail::signature(request, amzDate, credentials)},
    };
}

QUrl presign(const QUrl& url, qint64 expires, const Credentials& credentials, const QDateTime& date)
{
    const QString amzDate = Detail::amzDate(date);
    QString query;
    const QString request = Detail::presignedRequest(url, expires, credentials, amzDate, &query);
    QUrl signedURL = url;
    // The signature covers the rest of the query, so it is added only afterwards. The text is
    // already percent-encoded, as strict mode expects.
    signedURL.setQuery(query + QStringLiteral("&X-Amz-Signature=") + Detail::signature(request, amzDate, credentials),
                       QUrl::StrictMode);
    return signedURL;
}

} // namespace merrowby::SigV4
