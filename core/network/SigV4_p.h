#pragma once

// The pieces a Signature Version 4 signature is made of, for the tests that read them.

#include "core/network/SigV4.h"

namespace merrowby::SigV4::Detail {

QString amzDate(const QDateTime& date);
QString hostForm(const QUrl& url);
QString canonicalQuery(const QUrl& url);
// With `signedNames`, also the signed-headers text.
QString canonicalRequest(const QString& method, const QUrl& url, const QMap<QString, QString>& headers,
                         const QString& payloadHash, const QString& amzDate, QString* signedNames = nullptr);
// The canonical request of a presigned GET link; with `query`, also its canonical query.
QString presignedRequest(const QUrl& url, qint64 expires, const Credentials& credentials, const QString& amzDate,
                         QString* query = nullptr);
QString stringToSign(const QString& canonicalRequest, const QString& amzDate, const Credentials& credentials);
QString signature(const QString& canonicalRequest, const QString& amzDate, const Credentials& credentials);

} // namespace merrowby::SigV4::Detail
