#pragma once

// What the upload check reads of a bucket target and makes of its connection's key. The
// bucket uploads and their request signing fill in the rest of these around them.

#include <QString>
#include <QUrl>

#include <optional>

namespace merrowby {

// A bucket a storage setting uploads to.
struct S3Target {
    QString connection; // the connection that holds the bucket's keys
    QString bucket;
    QUrl endpoint;
    QString region; // empty: none given
};

namespace SigV4 {

// The keys that sign a request.
struct Credentials {
    QString accessKeyID;
    QString secretAccessKey;
    QString region;
    QString service = QStringLiteral("s3");

    friend bool operator==(const Credentials&, const Credentials&) = default;
};

} // namespace SigV4

namespace S3 {

// The signing keys of a bucket connection's key text, a JSON object with "access_key_id" and
// "secret_access_key"; the region "auto" when none is given; none when either is missing.
std::optional<SigV4::Credentials> credentials(const QString& secret, const QString& region);

} // namespace S3
} // namespace merrowby
