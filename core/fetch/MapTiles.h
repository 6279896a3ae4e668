#pragma once

// The map tiles cards draw behind their maps, from the tile server the person chose in Settings
// (OpenStreetMap's standard tiles until they choose another; an empty address turns tiles off):
// an https address holding {z}, {x} and {y}. A request is the server's address with the tile's
// numbers and the program's own User-Agent, nothing else: no cookies, no app's name, state or
// places; it goes only to the server's own origin, redirects included, and brings back at most
// maxBytes that read as a picture no larger than a tile. At most two requests run at a time,
// the rest wait their turn, and a tile whose map no longer shows it is never fetched. Tiles are
// kept in memory for the process, weighed by their bytes, and on disk under the user's cache
// folder for a week, the folder held to diskBytes.
//
// On the thread that owns the HTTP session (the main thread in the program).

#include "core/async/Cancellation.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QSettings;

namespace merrowby {

class HTTPSession;

namespace MapTiles {

inline constexpr qint64 maxBytes = 1048576;    // one tile's largest download
inline constexpr qint64 keptBytes = 33554432;  // tiles kept in memory, by their bytes
inline constexpr qint64 diskBytes = 134217728; // tiles kept on disk, by their bytes
inline constexpr int keptDays = 7;             // a tile on disk is fetched again after this
inline constexpr int atOnce = 2;               // requests to tile servers running at a time
inline constexpr int largestZoom = 19;
inline constexpr int largestSide = 512; // pixels a side of a tile: a tile is 256 or 512 square

// The tile server until the person chooses another, and what its tile policy asks every map that
// shows its tiles to say.
inline const QString defaultServer = QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png");
inline const QString attribution = QStringLiteral("© OpenStreetMap contributors");
// The settings key of the chosen server (Settings › General, "Map tiles").
inline const QString settingKey = QStringLiteral("mapTiles");

// The tile server of a setting: an https address with a host, holding each of {z}, {x} and {y}
// and no other braces; none for any other text, the empty one (tiles off) included.
std::optional<QString> server(const QString& setting);
// The server the settings choose: the default while they hold no choice, none when they hold an
// empty address (tiles off) or one that is no tile server.
std::optional<QString> chosen(const QSettings& settings);

// The address of one tile on a server; none when the numbers lie outside the zoom's grid.
std::optional<QUrl> address(const QString& server, int z, int x, int y);

// Where tiles are kept on disk: "Merrowby/map-tiles" under $XDG_CACHE_HOME (else ~/.cache).
QString cacheFolder();
// Takes a folder of kept tiles back under three quarters of `bound` bytes, oldest first, and
// drops the tiles past their week; the bytes left. Done whenever the kept tiles pass diskBytes.
qint64 keepDisk(const QString& folder, qint64 bound);

// The bytes of one tile, or none when it can't be had (any failure, a refused redirect, an
// answer that isn't a picture or is too large) or `cancel` was cancelled before it came: the
// map stopped showing it. Never throws.
QCoro::Task<std::optional<QByteArray>> tile(QString server, int z, int x, int y, std::shared_ptr<HTTPSession> session,
                                            CancelToken cancel = {});

} // namespace MapTiles
} // namespace merrowby
