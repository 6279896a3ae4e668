#pragma once

// Buckets of S3-compatible object stores: the target a storage setting names, its object and
// bucket addresses, the key text of a bucket connection and the signing keys made of it, and
// the requests that test a bucket and upload one file under a name still free in it.

#include "core/base/Error.h"
#include "core/network/HTTPSession.h"
#include "core/network/SigV4.h"

#include <QCoroTask>
#include <QMap>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace merrowby {

class JSONValue;

// A bucket a storage setting uploads to.
struct S3Target {
    QString connection; // the connection that holds the bucket's keys
    QString bucket;
    QString prefix;                    // empty, or text neither starting nor ending with "/" or a space, then "/"
    std::optional<QString> publicBase; // where the bucket's objects can be read; none: presigned links
    QUrl endpoint;                     // always https when made from a setting
    QString region;                    // the signing region
    bool pathStyle = false;            // the bucket is the first path segment, else the first label of the host

    // The target of a storage setting value ({"kind": "s3", "connection", "bucket", "prefix",
    // "public_base"}) and the record of the connection it names ({"endpoint", "region",
    // "path_style"}); none when either isn't usable or the endpoint isn't an https address.
    static std::optional<S3Target> fromSetting(const JSONValue& setting, const JSONValue* record);
    // The seven fields as given, the prefix normalised.
    static S3Target make(QString connection, QString bucket, const QString& prefix, std::optional<QString> publicBase,
                         QUrl endpoint, QString region, bool pathStyle);

    friend bool operator==(const S3Target&, const S3Target&) = default;
};

namespace S3 {

// A failure of a bucket request, one sentence.
class Failure : public Error {
public:
    using Error::Error;
};

// The largest file one PUT sends: 5 GiB.
constexpr qint64 maxSinglePut = 5368709120;
// The longest wait for the next byte of a bucket request, in seconds.
constexpr int timeoutSeconds = 120;
// The numbered names a save tries after the name itself: " 2" to " 99".
constexpr int lastNumber = 99;

// "/" and spaces gone from both ends, then one "/" when text remains.
QString normalisedPrefix(const QString& prefix);
// The object's address: the key encoded (slashes kept) in the path, after the encoded bucket in
// path style, or under the bucket's own host name in virtual-host style.
QUrl objectURL(const S3Target& target, const QString& key);
QUrl bucketURL(const S3Target& target);
// The MIME type of the name's extension, "application/octet-stream" for one not known.
QString contentType(const QString& name);

// The key text a bucket connection keeps: {"access_key_id", "secret_access_key"}, compact and
// sorted.
QString secret(const QString& accessKeyID, const QString& secretAccessKey);
// The signing keys of a connection's key text for the region ("auto" when empty); none when
// the text isn't JSON or either key is missing or empty.
std::optional<SigV4::Credentials> credentials(const QString& secret, const QString& region);

// Sends one request signed with the keys: "UNSIGNED-PAYLOAD" with a body or a file (streamed
// from disk, never read whole), the empty-payload hash without. No redirect is followed: a 3xx
// is the answer. Its body isn't kept. Throws TransportError when no answer came.
QCoro::Task<HTTPAnswer> send(QString method, QUrl url, SigV4::Credentials credentials, QMap<QString, QString> headers,
                             std::optional<QByteArray> body, std::optional<QString> file,
                             std::shared_ptr<HTTPSession> session);

// Uploads the file (or else the bytes, or else nothing) as one object named `name` under the
// target's prefix, numbered " 2" to " 99" before the extension while a HEAD finds the name taken
// (200; 403 and 404 are free, any other answer fails). Gives {"kind": "s3", "key", "url",
// "path": null}: the url is under the public base, or else presigned for `expires` seconds.
// Throws Failure, or TransportError for a request that got no answer.
QCoro::Task<JSONValue> save(std::optional<QString> file, std::optional<QByteArray> data, QString name, S3Target target,
                            SigV4::Credentials credentials, qint64 expires, std::shared_ptr<HTTPSession> session);

// The status a HEAD of the bucket gets; every status is an answer. Throws TransportError when
// none came.
QCoro::Task<int> test(S3Target target, SigV4::Credentials credentials, std::shared_ptr<HTTPSession> session);

} // namespace S3
} // namespace merrowby
