#pragma once

// Loading a card's picture from the web for one app. Only https, only from hosts the app may
// fetch (the first request and every redirect), at most 5 MiB of data that reads as a picture
// of sane size; a disk cache per app that serves a picture for an hour without asking the
// network and as a stale copy when a later download fails; loads of the same picture joined;
// failures remembered for five minutes. Everything ends in a picture or none: nothing throws.
//
// On the thread that owns the HTTP session (the main thread in the program).

#include "core/base/Error.h"
#include "core/grants/GrantRecord.h"
#include "core/network/RemotePicture.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace merrowby {

class HTTPSession;

namespace RemoteImages {

inline constexpr qint64 maxBytes = 5242880; // the largest download
inline constexpr int maxCached = 200;       // files kept in one app's cache folder
inline constexpr double freshSeconds = 3600;
inline constexpr double failureSeconds = 300;
inline constexpr int rememberedFailures = 500;

// Why one load failed.
class Failure : public Error {
public:
    using Error::Error;
};

// Seconds since 1970; the system clock when empty.
using Clock = std::function<double()>;

// The session for pictures, one for the process, made on first use: no cookies, no cache.
std::shared_ptr<HTTPSession> session();

// The picture at `address` for the app, its frames no larger than `maxPixels` a side, cached in
// the folder `cache`; none when it can't be had for any reason. A load started here runs to
// its end even when every caller waiting for it has gone. No link in the cache's place or in it
// is followed: a cache folder that is a link caches nothing.
QCoro::Task<std::optional<Picture>> picture(QString address, GrantSubject app, QString cache, int maxPixels,
                                            std::shared_ptr<HTTPSession> session, Clock now = {});

// One load's bytes, from the cache or the network. Throws Failure, or the GrantDenied of the
// app's net check.
QCoro::Task<QByteArray> load(QString address, GrantSubject app, QString cache, std::shared_ptr<HTTPSession> session,
                             Clock now = {});

// The cache file of an address in the folder: the lowercase hex SHA-256 of its UTF-8 bytes.
QString cacheFile(const QString& cache, const QString& address);

} // namespace RemoteImages
} // namespace merrowby
