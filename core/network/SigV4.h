#pragma once

// Request signing for S3-compatible object stores by the published Signature Version 4 scheme
// ("AWS4-HMAC-SHA256"): signed headers for the requests the bucket uploads send, and presigned
// GET links to their objects. Pure functions: the time is a parameter, nothing is kept.

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QUrl>

namespace merrowby::SigV4 {

// The keys that sign a request. Made from a connection's stored key text when a request is to be
// made; never stored or logged.
struct Credentials {
    QString accessKeyID;
    QString secretAccessKey;
    QString region;
    QString service = QStringLiteral("s3");

    friend bool operator==(const Credentials&, const Credentials&) = default;
};

// The payload hash of a request without a body: SHA-256 of nothing, lowercase hex.
inline const QString emptyPayloadHash =
    QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
// The payload hash of a request whose body isn't hashed.
inline const QString unsignedPayload = QStringLiteral("UNSIGNED-PAYLOAD");

// The longest and shortest lifetime of a presigned link, in seconds.
constexpr qint64 maxExpires = 604800;
constexpr qint64 minExpires = 1;

// Percent-encodes every UTF-8 byte but the unreserved ones (A-Z a-z 0-9 - . _ ~) and, when
// `keepSlash`, "/"; upper-case hex digits.
QString encode(const QString& text, bool keepSlash);

// The headers to add to the request: "x-amz-date", "x-amz-content-sha256" (the payload hash as
// given) and "Authorization". The request's own headers, "host" (as the client writes it for the
// URL), the date and the payload hash are signed; the caller leaves Host to the client.
QMap<QString, QString> sign(const QString& method, const QUrl& url, const QMap<QString, QString>& headers,
                            const QString& payloadHash, const Credentials& credentials, const QDateTime& date);

// The URL with its query replaced by a signed one that lets anyone GET it for `expires` seconds
// (kept between 1 and seven days) from `date`.
QUrl presign(const QUrl& url, qint64 expires, const Credentials& credentials, const QDateTime& date);

} // namespace merrowby::SigV4
