#pragma once

// The value rules behind the map part: places, markers and a route read from document values,
// the camera region that frames them (or a centre and radius), and the Web Mercator geometry
// that turns a region into a zoom, places into points on screen and a view into the XYZ tiles
// it shows. Pure functions of JSON values and numbers.

#include "core/json/JSONValue.h"

#include <QString>

#include <optional>
#include <vector>

namespace merrowby {

namespace MapMath {

struct Place {
    double lat = 0; // degrees
    double lng = 0;
    friend bool operator==(const Place&, const Place&) = default;
};

struct Marker {
    Place place;
    QString label;
    std::optional<QString> icon;
    std::optional<QString> hue; // one of the thirteen hue names
    JSONValue item;             // the element it was read from
    friend bool operator==(const Marker&, const Marker&) = default;
};

// A camera region: its centre and the degrees of latitude and longitude it spans.
struct Fit {
    Place center;
    double latDelta = 0;
    double lngDelta = 0;
    friend bool operator==(const Fit&, const Fit&) = default;
};

inline constexpr double defaultRadius = 2.5; // km
inline constexpr double smallestRadius = 0.05;
inline constexpr double largestRadius = 10000;
inline constexpr double kmPerDegree = 111.32;
inline constexpr double widening = 1.4;
inline constexpr double smallestSpan = 0.01; // degrees, and the floor of the cosine
inline constexpr double largestLatSpan = 180;
inline constexpr double largestLngSpan = 360;

// The place of an object: latitude from "lat", else "latitude"; longitude from the first of
// "lng", "lon", "longitude" present (the first present decides even when unusable); each a
// finite number or a text that, trimmed, reads whole as one; within ±90 and ±180.
std::optional<Place> place(const JSONValue& value);
// One marker per element with a place, in order.
std::vector<Marker> markers(const JSONValue& items);
// The places of the elements that have one, in order.
std::vector<Place> route(const JSONValue& items);
// A positive radius in km held to 0.05 ... 10000; anything else 2.5.
double radius(const JSONValue& value);
// The region around a centre and radius (places ignored), else around the places; none
// without either.
std::optional<Fit> fit(const std::optional<Place>& center, double radiusKm, const std::vector<Place>& places);

// ---- Web Mercator ---------------------------------------------------------------------------

inline constexpr double tileSide = 256;                  // points of one tile at its own zoom
inline constexpr double largestLatitude = 85.0511287798; // the square world's edge
inline constexpr int largestZoom = 19;

// A point of the world square, x and y from 0 to 1 (x east, y south).
struct WorldPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const WorldPoint&, const WorldPoint&) = default;
};

WorldPoint project(const Place& place); // latitudes beyond the edge are held at it
Place unproject(const WorldPoint& point);

// The greatest zoom (0 ... 19, fractional) at which the region fits a view of the size.
double zoomFor(const Fit& region, double width, double height);
// The region a view of the size shows around a centre at a zoom.
Fit regionAt(const Place& center, double zoom, double width, double height);

// Where a place is drawn in a view of the size whose centre shows `center` at `zoom`, in
// points from the top left; longitudes are taken the short way round from the centre.
struct ScreenPoint {
    double x = 0;
    double y = 0;
};
ScreenPoint toScreen(const Place& place, const Place& center, double zoom, double width, double height);

// One XYZ tile and where its top left corner is drawn, at the side `side` in points.
struct Tile {
    int z = 0;
    int x = 0; // 0 ... 2^z - 1, wrapped round the world
    int y = 0;
    double left = 0;
    double top = 0;
    double side = tileSide;
    friend bool operator==(const Tile&, const Tile&) = default;
};
// The tile holding a place at a whole zoom.
Tile tileOf(const Place& place, int z);
// The tiles that cover a view of the size, at the whole zoom nearest below `zoom` (tiles scaled
// to match), row by row; rows above and below the world are left out.
std::vector<Tile> tilesFor(const Place& center, double zoom, double width, double height);

} // namespace MapMath
} // namespace merrowby
