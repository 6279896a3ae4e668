/*
 * Uploads single objects to S3-compatible buckets and turns stored settings into what that takes.
 * fromSetting() joins a storage setting with its connection's record into a target, and
 * credentials() reads the signing keys from the key text that secret() writes. Each request goes
 * through send(), which signs it and follows no redirect. save() probes names with HEAD until one
 * is free, puts the object there and builds its link, while test() stops at the status of one
 * HEAD.
 */
#include "core/network/S3Target.h"

#include "core/json/JSONValue.h"
#include "core/network/RedirectGuard.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMimeDatabase>

namespace merrowby {

std::optional<S3Target> S3Target::fromSetting(const JSONValue& setting, const JSONValue* record)
{
    const std::optional<QString> connection = setting["connection"].stringValue();
    const std::optional<QString> bucket = setting["bucket"].stringValue();
    // `record` has to be tested before the lines below, which dereference it.
    if (!setting.objectValue() || setting["kind"].stringValue() != QLatin1String("s3") || !connection || !bucket
        || !record)
        return std::nullopt;
    const std::optional<QString> endpoint = (*record)["endpoint"].stringValue();
    if (!endpoint)
        return std::nullopt;
    // QUrl lower-cases the scheme as it parses, so url.scheme() can't show how the address was
    // written; the check below also looks at the text itself.
    const QUrl url(*endpoint, QUrl::StrictMode);
    // Compared as written: "HTTPS://" is no https address here.
    if (!url.isValid() || !endpoint->startsWith(QLatin1String("https:")) || url.scheme() != QLatin1String("https"))
        return std::nullopt;
    // Only a missing region becomes "auto" here. An empty one is kept in the target, and
    // credentials() reads it as "auto" when it is given that region.
    return make(*connection, *bucket, setting["prefix"].stringValue().value_or(QString()),
                setting["public_base"].stringValue(), url,
                (*record)["region"].stringValue().value_or(QStringLiteral("auto")),
                (*record)["path_style"].boolValue().value_or(false));
}

S3Target S3Target::make(QString connection, QString bucket, const QString& prefix, std::optional<QString> publicBase,
                        QUrl endpoint, QString region, bool pathStyle)
{
    // The values follow the order of the struct's fields. Several are QStrings, so two swapped
    // ones would still compile.
    return S3Target{std::move(connection),
                    std::move(bucket),
                    S3::normalisedPrefix(prefix),
                    std::move(publicBase),
                    std::move(endpoint),
                    std::move(region),
                    pathStyle};
}

namespace S3 {

namespace {

// The endpoint with the bucket and the encoded key (or none) in its place.
QUrl address(const S3Target& target, const std::optional<QString>& key)
{
    // Starting from a copy keeps the endpoint's scheme and port, while a path in the endpoint is
    // replaced in both styles.
    QUrl url = target.endpoint;
    const QString encodedKey = key ? SigV4::encode(*key, true) : QString();
    if (target.pathStyle) {
        // The path is already percent-encoded. setPath()'s default mode would take each "%"
        // literally and encode it again, and the address would no longer name the same key.
        url.setPath(u'/' + SigV4::encode(target.bucket, false) + (key ? u'/' + encodedKey : QString()),
                    QUrl::TolerantMode);
    } else {
        url.setHost(target.bucket + u'.' + target.endpoint.host());
        url.setPath(u'/' + encodedKey, QUrl::TolerantMode);
    }
    return url;
}

// Whether a HEAD's status leaves the name free to take.
bool isFree(int status)
{
    // S3 answers 403 instead of 404 for a missing object when the keys may not list the bucket, so
    // 403 can't be taken to mean that the name is in use.
    return status == 404 || status == 403;
}

// Where the name's extension starts (its dot), or -1: only the last part of a name with folders
// has one, and a part's leading or trailing dot starts none.
qsizetype extensionDot(const QString& name)
{
    // "a.tar.gz" gives 5, the dot before "gz". "v1.2/readme" gives -1 as its dot lies in a folder
    // name, and so do "a/.env" and "notes.".
    const qsizetype dot = name.lastIndexOf(u'.');
    const qsizetype part = name.lastIndexOf(u'/') + 1;
    return dot > part && dot < name.size() - 1 ? dot : -1;
}

QString refused(int status)
{
    return QStringLiteral("The bucket refused the upload (HTTP ") + QString::number(status)
           + QStringLiteral("). Check the connection's keys and the bucket name");
}

} // namespace

QString normalisedPrefix(const QString& prefix)
{
    // " /a/b/ " becomes "a/b/", and "//" becomes empty. Slashes and spaces inside the text stay.
    qsizetype start = 0;
    qsizetype end = prefix.size();
    auto trimmed = [](QChar c) { return c == u'/' || c == u' '; };
    while (start < end && trimmed(prefix[start]))
        ++start;
    while (end > start && trimmed(prefix[end - 1]))
        --end;
    return start == end ? QString() : prefix.mid(start, end - start) + u'/';
}

QUrl objectURL(const S3Target& target, const QString& key)
{
    return address(target, key);
}

QUrl bucketURL(const S3Target& target)
{
    return address(target, std::nullopt);
}

// The lookup goes by a made-up name such as "file.gz"; MatchExtension reads no content, so no such
// file has to exist.
QString contentType(const QString& name)
{
    const qsizetype dot = extensionDot(name);
    if (dot < 0)
        return QStringLiteral("application/octet-stream");
    // Only the last extension counts: "a.tar.gz" is gzip data, not the database's compressed tar.
    const QMimeType mime =
        QMimeDatabase().mimeTypeForFile(QStringLiteral("file.") + name.mid(dot + 1), QMimeDatabase::MatchExtension);
    return mime.isValid() ? mime.name() : QStringLiteral("application/octet-stream");
}

QString secret(const QString& accessKeyID, const QString& secretAccessKey)
{
    return QString::fromUtf8(JSONValue{
        {QStringLiteral("access_key_id"), accessKeyID},
        {QStringLiteral("secret_access_key"),
         secretAccessKey}}.encoded());
}

std::optional<SigV4::Credentials> credentials(const QString& secret, const QString& region)
{
    const std::optional<JSONValue> parsed = JSONValue::parse(secret.toUtf8());
    if (!parsed)
        return std::nullopt;
    const std::optional<QString> id = (*parsed)["access_key_id"].stringValue();
    const std::optional<QString> key = (*parsed)["secret_access_key"].stringValue();
    // An empty key is refused here, before anything is signed with it.
    if (!id || !key || id->isEmpty() || key->isEmpty())
        return std::nullopt;
    return SigV4::Credentials{*id, *key, region.isEmpty() ? QStringLiteral("auto") : region, QStringLiteral("s3")};
}

// The parameters are taken by value because a coroutine keeps its own copies of them; references
// to a caller's temporaries could dangle once it suspends.
QCoro::Task<HTTPAnswer> send(QString method, QUrl url, SigV4::Credentials credentials, QMap<QString, QString> headers,
                             std::optional<QByteArray> body, std::optional<QString> file,
                             std::shared_ptr<HTTPSession> session)
{
    HTTPRequest request;
    request.url = url;
    request.method = method.toLatin1();
    request.timeoutSeconds = timeoutSeconds;
    request.maxBody = 0;
    request.cookies = false;
    // Decided by whether a body is given, not by its size: an empty QByteArray still counts as one
    // and is signed as unsigned payload.
    const QString payload = body || file ? SigV4::unsignedPayload : SigV4::emptyPayloadHash;
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it)
        request.headers.append({it.key().toUtf8(), it.value().toUtf8()});
    // The same `headers` are signed and sent. One changed or added to the request alone would not
    // be covered by the signature, or would contradict it.
    const QMap<QString, QString> signature =
        SigV4::sign(method, url, headers, payload, credentials, QDateTime::currentDateTimeUtc());
    for (auto it = signature.constBegin(); it != signature.constEnd(); ++it)
        request.headers.append({it.key().toUtf8(), it.value().toUtf8()});
    // The file wins when both a file and a body are given.
    if (file)
        request.bodyFile = *file;
    else if (body)
        request.body = *body;
    // A signed request is never sent on anywhere else: its redirect is the answer.
    RedirectGuard noRedirects([](const QUrl&) { return false; });
    co_return co_await session->send(std::move(request), noRedirects);
}

QCoro::Task<JSONValue> save(std::optional<QString> file, std::optional<QByteArray> data, QString name, S3Target target,
                            SigV4::Credentials credentials, qint64 expires, std::shared_ptr<HTTPSession> session)
{
    if (file) {
        const QFileInfo info(*file);
        // A file of exactly `maxSinglePut` bytes still passes.
        if (info.exists() && info.size() > maxSinglePut)
            throw Failure(QStringLiteral("Files over 5 GB need multipart upload, which isn't in this build yet"));
    }
    // Splits the name so that the number goes before the extension: "photo.jpg" is next tried as
    // "photo 2.jpg", and "readme" as "readme 2".
    const qsizetype dot = extensionDot(name);
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot + 1) : QString();

    QString key = target.prefix + name;
    // `number` is the one to try next, not the one being probed. The first round probes the plain
    // name with `number` at 2; the round at 100 probes " 99", and if that is taken too the save
    // fails after 99 probes.
    for (int number = 2;; ++number) {
        const HTTPAnswer probe = co_await send(QStringLiteral("HEAD"), objectURL(target, key), credentials,
                                               QMap<QString, QString>(), std::nullopt, std::nullopt, session);
        if (isFree(probe.status))
            break;
        if (probe.status != 200)
            throw Failure(refused(probe.status));
        if (number > lastNumber)
            throw Failure(QStringLiteral("Too many files named ") + name + QStringLiteral(" in the bucket"));
        key = target.prefix + base + u' ' + QString::number(number)
              + (extension.isEmpty() ? QString() : u'.' + extension);
    }

    const QUrl url = objectURL(target, key);
    // Built outside the awaited call: GCC 12 mishandles brace lists inside a co_await.
    QMap<QString, QString> type;
    type.insert(QStringLiteral("Content-Type"), contentType(name));
    std::optional<QByteArray> body;
    // With neither file nor bytes the body is empty but present, so the PUT creates an empty
    // object.
    if (!file)
        body = data.value_or(QByteArray());
    const HTTPAnswer put = co_await send(QStringLiteral("PUT"), url, credentials, type, body, file, session);
    if (put.status < 200 || put.status > 299)
        throw Failure(refused(put.status));

    QString link;
    // An empty public base counts as none. A presigned link is made after the upload, so its
    // lifetime starts then and not when the save began.
    if (target.publicBase && !target.publicBase->isEmpty())
        link = *target.publicBase + (target.publicBase->endsWith(u'/') ? QString() : QStringLiteral("/"))
               + SigV4::encode(key, true);
    else
        link = SigV4::presign(url, expires, credentials, QDateTime::currentDateTimeUtc()).toString(QUrl::FullyEncoded);
    JSONObject result;
    result.insert(QStringLiteral("kind"), QStringLiteral("s3"));
    result.insert(QStringLiteral("key"), key);
    result.insert(QStringLiteral("url"), link);
    result.insert(QStringLiteral("path"), JSONValue());
    co_return JSONValue(std::move(result));
}

QCoro::Task<int> test(S3Target target, SigV4::Credentials credentials, std::shared_ptr<HTTPSession> session)
{
    // The status is handed back unjudged, so a 403 or 404 reaches the caller as a plain result and
    // not as a Failure.
    const HTTPAnswer answer = co_await send(QStringLiteral("HEAD"), bucketURL(target), credentials,
                                            QMap<QString, QString>(), std::nullopt, std::nullopt, session);
    co_return answer.status;
}

} // namespace S3
} // namespace merrowby
