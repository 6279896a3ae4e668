#pragma once

// The failures of calls to the service's site and the one sentence the user reads for each:
// in the relay's status while the client keeps retrying, and in the alerts of the flows that
// call the site. No input or output.

#include "core/base/Error.h"

#include <QHashFunctions>
#include <QString>

#include <exception>

namespace merrowby {

namespace Relay {

// The site answered with a status of 500 or more.
class ServerFailure : public Error {
public:
    ServerFailure(int status, QString message);

    int status;
    // What the site said, or the caller's fallback ("HTTP 503").
    QString said;

    // The message alone when it begins with "HTTP", else the message and " (HTTP <status>)".
    static QString text(int status, const QString& message);

    friend bool operator==(const ServerFailure& a, const ServerFailure& b)
    {
        return a.status == b.status && a.said == b.said;
    }
    friend size_t qHash(const ServerFailure& failure, size_t seed = 0)
    {
        return qHashMulti(seed, failure.status, failure.said);
    }
};

// The sentence for any failure of a call to the site: `host` is the site's host, `device` the
// word for this device, `retrying` whether the caller tries again by itself. The status never
// shows; the failure's own text carries it for logs.
QString problemText(const std::exception& error, const QString& host, const QString& device, bool retrying);

} // namespace Relay
} // namespace merrowby
