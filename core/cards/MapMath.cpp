/*
 * Reads places, markers, routes and radii out of JSON values and does the Web Mercator arithmetic
 * that frames and draws them. Document input is lenient: an element without a usable place is
 * skipped and an unusable radius falls back to a default, so nothing here reports an error. The
 * geometry goes through project and unproject, which map degrees to a unit square and back; zooms,
 * screen points and tiles are that square scaled by tileSide times two to the zoom. The functions
 * keep no state between calls, and a null result means there is nothing to frame.
 */
#include "core/cards/MapMath.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace merrowby::MapMath {

namespace {

// A number, or a text holding one whole once spaces and tabs around it are cut; finite only.
std::optional<double> number(const JSONValue& value)
{
    std::optional<double> read = value.numberValue();
    if (!read) {
        const std::optional<QString> text = value.stringValue();
        if (!text)
            return std::nullopt;
        qsizetype from = 0;
        qsizetype to = text->size();
        while (from < to && (text->at(from) == u' ' || text->at(from) == u'\t'))
            ++from;
        while (to > from && (text->at(to - 1) == u' ' || text->at(to - 1) == u'\t'))
            --to;
        // The reader would skip any other white space (a line feed, a no-break space) itself.
        const QStringView trimmed = QStringView(*text).mid(from, to - from);
        if (trimmed.isEmpty() || trimmed.front().isSpace() || trimmed.back().isSpace())
            return std::nullopt;
        bool ok = false;
        const double parsed = trimmed.toDouble(&ok);
        if (!ok)
            return std::nullopt;
        read = parsed;
    }
    if (!std::isfinite(*read))
        return std::nullopt;
    return read;
}

// The first of the keys present decides: its value gives the number or nothing.
std::optional<double> firstPresent(const JSONObject& object, std::initializer_list<const char*> keys)
{
    // The search ends at the first key found, so {"lat": "x", "latitude": 5} gives no latitude
    // rather than 5.
    for (const char* key : keys)
        if (const JSONValue* member = object.find(QLatin1String(key)))
            return number(*member);
    return std::nullopt;
}

// The names accepted for a marker's hue, compared exactly, so "Red" isn't one of them.
const QStringList& markerHues()
{
    static const QStringList hues{QStringLiteral("red"),    QStringLiteral("orange"), QStringLiteral("yellow"),
                                  QStringLiteral("green"),  QStringLiteral("mint"),   QStringLiteral("teal"),
                                  QStringLiteral("cyan"),   QStringLiteral("blue"),   QStringLiteral("indigo"),
                                  QStringLiteral("purple"), QStringLiteral("pink"),   QStringLiteral("brown"),
                                  QStringLiteral("gray")};
    return hues;
}

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180;
}

// Points across the whole world at a zoom.
double worldSide(double zoom)
{
    return tileSide * std::exp2(zoom);
}

} // namespace

std::optional<Place> place(const JSONValue& value)
{
    const JSONObject* object = value.objectValue();
    if (!object)
        return std::nullopt;
    const std::optional<double> lat = firstPresent(*object, {"lat", "latitude"});
    const std::optional<double> lng = firstPresent(*object, {"lng", "lon", "longitude"});
    // The limits themselves are allowed: 90 and -180 pass. A latitude beyond the Mercator edge is
    // kept here and held at it later, in project.
    if (!lat || !lng || std::abs(*lat) > 90 || std::abs(*lng) > 180)
        return std::nullopt;
    return Place{*lat, *lng};
}

std::vector<Marker> markers(const JSONValue& items)
{
    std::vector<Marker> out;
    const JSONArray* array = items.arrayValue();
    if (!array)
        return out;
    for (const JSONValue& item : *array) {
        const std::optional<Place> at = place(item);
        if (!at)
            continue;
        // The pointer can't be null here, as place gives a value only for an object.
        const JSONObject& object = *item.objectValue();
        Marker marker{*at, {}, {}, {}, item};
        if (const JSONValue* label = object.find(QStringLiteral("label")))
            marker.label = label->plainText();
        marker.icon = object.value(QStringLiteral("icon")).stringValue();
        // An unknown hue leaves the field empty but keeps the marker; MapPart then draws it in the
        // accent colour.
        if (std::optional<QString> hue = object.value(QStringLiteral("hue")).stringValue();
            hue && markerHues().contains(*hue))
            marker.hue = std::move(hue);
        out.push_back(std::move(marker));
    }
    return out;
}

std::vector<Place> route(const JSONValue& items)
{
    std::vector<Place> out;
    if (const JSONArray* array = items.arrayValue())
        for (const JSONValue& item : *array)
            if (const std::optional<Place> at = place(item))
                out.push_back(*at);
    return out;
}

double radius(const JSONValue& value)
{
    const std::optional<double> read = number(value);
    // Zero and negative values take the default instead of being raised to the smallest radius: 0
    // gives 2.5, while 0.01 gives 0.05.
    if (!read || *read <= 0)
        return defaultRadius;
    return std::clamp(*read, smallestRadius, largestRadius);
}

std::optional<Fit> fit(const std::optional<Place>& center, double radiusKm, const std::vector<Place>& places)
{
    if (center) {
        // A degree of longitude shrinks with the cosine of the latitude. At 60 degrees the cosine
        // is 0.5, so a radius of 2.5 km spans about 0.045 degrees of latitude and 0.09 of
        // longitude. The floor keeps the division finite at the poles, where the cosine is
        // practically zero.
        const double cosine = std::max(std::cos(radians(center->lat)), smallestSpan);
        return Fit{*center, std::min(2 * radiusKm / kmPerDegree, largestLatSpan),
                   std::min(2 * radiusKm / (kmPerDegree * cosine), largestLngSpan)};
    }
    if (places.empty())
        return std::nullopt;
    double south = places.front().lat, north = south;
    double west = places.front().lng, east = west;
    for (const Place& at : places) {
        south = std::min(south, at.lat);
        north = std::max(north, at.lat);
        west = std::min(west, at.lng);
        east = std::max(east, at.lng);
    }
    // The centre is the middle of the bounding box, not the average of the places. Places 1 degree
    // apart get a span of 1.4, a margin of 0.2 on either side; a single place has a span of 0,
    // which is raised to 0.01.
    return Fit{{(south + north) / 2, (west + east) / 2},
               std::clamp((north - south) * widening, smallestSpan, largestLatSpan),
               std::clamp((east - west) * widening, smallestSpan, largestLngSpan)};
}

WorldPoint project(const Place& at)
{
    // Without the clamp the tangent and the reciprocal cosine blow up at the poles. The edge
    // latitudes land on y 0 in the north and 1 in the south, the equator on 0.5.
    const double lat = radians(std::clamp(at.lat, -largestLatitude, largestLatitude));
    const double y = (1 - std::log(std::tan(lat) + 1 / std::cos(lat)) / std::numbers::pi) / 2;
    return {(at.lng + 180) / 360, y};
}

Place unproject(const WorldPoint& point)
{
    // Undoes project: n is the logarithm taken there, and the arctangent of its hyperbolic sine
    // gives the latitude back. For y 0.5, n is 0 and so is the latitude.
    const double n = std::numbers::pi * (1 - 2 * point.y);
    return {std::atan(std::sinh(n)) * 180 / std::numbers::pi, point.x * 360 - 180};
}

double zoomFor(const Fit& region, double width, double height)
{
    if (width <= 0 || height <= 0)
        return 0;
    double zoom = largestZoom;
    // The region takes lngDelta / 360 of the world's side, which doubles with each zoom. A width
    // of 256 points and 90 degrees give log2(4), zoom 2.
    if (region.lngDelta > 0)
        zoom = std::min(zoom, std::log2(width * 360 / (tileSide * region.lngDelta)));
    // Mercator stretches latitudes unevenly, so the height is measured between the projected edges
    // rather than from latDelta directly. Edges past the poles are held by project.
    const double north = project({region.center.lat + region.latDelta / 2, 0}).y;
    const double south = project({region.center.lat - region.latDelta / 2, 0}).y;
    if (const double across = south - north; across > 0)
        zoom = std::min(zoom, std::log2(height / (tileSide * across)));
    // A region too large for the view even at zoom 0 gives a negative logarithm, which is raised
    // to 0.
    return std::clamp(zoom, 0.0, double(largestZoom));
}

Fit regionAt(const Place& center, double zoom, double width, double height)
{
    const double side = worldSide(zoom);
    const WorldPoint middle = project(center);
    const double half = height / side / 2;
    // y grows southwards, so north is the smaller value. A view taller than the world is cut at
    // the square's edges, which keeps the span to latitudes that exist on the map.
    const double north = unproject({0, std::max(middle.y - half, 0.0)}).lat;
    const double south = unproject({0, std::min(middle.y + half, 1.0)}).lat;
    return {center, north - south, std::min(width / side * 360, largestLngSpan)};
}

ScreenPoint toScreen(const Place& at, const Place& center, double zoom, double width, double height)
{
    const double side = worldSide(zoom);
    const WorldPoint point = project(at);
    const WorldPoint middle = project(center);
    // With the centre at longitude 179 and the place at -179, dx is about -0.994; taking off its
    // rounded value, -1, leaves 0.006, two degrees to the east.
    double dx = point.x - middle.x;
    dx -= std::round(dx); // the short way round
    return {width / 2 + dx * side, height / 2 + (point.y - middle.y) * side};
}

Tile tileOf(const Place& at, int z)
{
    // Also keeps the shift below within the range of int.
    z = std::clamp(z, 0, largestZoom);
    const int count = 1 << z;
    const WorldPoint point = project(at);
    // Longitude 180 and the southern edge project to 1, which would give the index count, one past
    // the last tile.
    return {z, std::clamp(int(std::floor(point.x * count)), 0, count - 1),
            std::clamp(int(std::floor(point.y * count)), 0, count - 1)};
}

std::vector<Tile> tilesFor(const Place& center, double zoom, double width, double height)
{
    std::vector<Tile> tiles;
    // Clamping leaves a NaN as it is, and converting that to int would be undefined.
    if (width <= 0 || height <= 0 || !std::isfinite(zoom))
        return tiles;
    zoom = std::clamp(zoom, 0.0, double(largestZoom));
    const int z = int(std::floor(zoom));
    const int count = 1 << z;
    // The fraction of the zoom goes into the tile size: zoom 3.5 uses the tiles of zoom 3, drawn
    // about 362 points wide.
    const double side = tileSide * std::exp2(zoom - z);
    const WorldPoint middle = project(center);
    // The view's top left corner, in points from the world's corner. It can be negative, and so
    // can firstColumn.
    const double left = middle.x * count * side - width / 2;
    const double top = middle.y * count * side - height / 2;
    const int firstColumn = int(std::floor(left / side));
    // The ceiling less one leaves out a tile that starts exactly at the right edge: left 0, width
    // 512 and side 256 give columns 0 and 1.
    const int lastColumn = int(std::ceil((left + width) / side)) - 1;
    // Rows stop at the world's edges, while columns run on because the map repeats from east to
    // west.
    const int firstRow = std::max(int(std::floor(top / side)), 0);
    const int lastRow = std::min(int(std::ceil((top + height) / side)) - 1, count - 1);
    // The index is wrapped but the position uses the raw column: with 8 columns, column -1 loads
    // tile 7 and draws it just left of tile 0. A view wider than the world therefore lists a tile
    // more than once, at different positions.
    for (int row = firstRow; row <= lastRow; ++row)
        for (int column = firstColumn; column <= lastColumn; ++column)
            tiles.push_back({z, ((column % count) + count) % count, row, column * side - left, row * side - top, side});
    return tiles;
}

} // namespace merrowby::MapMath
