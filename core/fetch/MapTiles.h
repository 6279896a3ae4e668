#pragma once

// The map tiles cards draw behind their maps. Off unless the person names a tile server: an
// https address holding {z}, {x} and {y}. Nothing is built in, so no map reaches any server the
// person didn't choose. A request is the server's address with the tile's numbers and nothing
// else: no cookies, no app's name, state or places; it goes only to the server's own origin,
// redirects included, and brings back at most maxBytes that read as a picture no larger than a
// tile. Recent tiles are kept in memory for the process, weighed by their bytes.
//
// On the thread that owns the HTTP session (the main thread in the program).

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace merrowby {

class HTTPSession;

namespace MapTiles {

inline constexpr qint64 maxBytes = 1048576;   // one tile's largest download
inline constexpr qint64 keptBytes = 33554432; // tiles kept in memory, by their bytes
inline constexpr int largestZoom = 19;
inline constexpr int largestSide = 512; // pixels a side of a tile: a tile is 256 or 512 square

// The tile server of a setting: an https address with a host, holding each of {z}, {x} and {y}
// and no other braces; none for any other text, the empty one (tiles off) included.
std::optional<QString> server(const QString& setting);

// The address of one tile on a server; none when the numbers lie outside the zoom's grid.
std::optional<QUrl> address(const QString& server, int z, int x, int y);

// The bytes of one tile, or none when it can't be had (any failure, a refused redirect, an
// answer that isn't a picture or is too large). Never throws but for cancellation.
QCoro::Task<std::optional<QByteArray>> tile(QString server, int z, int x, int y, std::shared_ptr<HTTPSession> session);

} // namespace MapTiles
} // namespace merrowby
