/*
 * Checks the geometry behind maps: reading places out of loose JSON, choosing a region that shows
 * them, and turning places, regions and zooms into world points, screen points and tiles. The
 * tests share no state and consist of tables and direct calls. The values lead from one step to
 * the next: places give a fit, a fit and a view size give a zoom, and a centre and zoom give the
 * tiles to draw.
 */
#include "core/cards/MapMath.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

#include <cmath>

namespace merrowby {

namespace {

using namespace MapMath;

TEST(MapMath, PlacesFromTheFirstKeyPresent)
{
    struct Case {
        const char* item;
        std::optional<Place> place;
    };
    // Limits are inclusive, so 90 and -180 are accepted while 91 and 180.5 are refused rather than
    // pulled back into range. A text must be a number as a whole once spaces and tabs are cut, and
    // null or a boolean can't be used.
    const std::vector<Case> cases{
        {R"({"lat": 52.2, "lng": 21})", Place{52.2, 21}},
        {R"({"latitude": -3, "longitude": 4})", Place{-3, 4}},
        {R"({"lat": " 51.5\t", "lon": " -0.12 "})", Place{51.5, -0.12}},
        {R"({"lat": 90, "lng": -180})", Place{90, -180}},
        {R"({"lat": 91, "lng": 0})", std::nullopt},
        {R"({"lat": 0, "lng": 180.5})", std::nullopt},
        {R"({"lat": "north", "latitude": 51, "lng": 0})", std::nullopt}, // the first present key decides
        {R"({"lat": 1, "lng": null, "lon": 2})", std::nullopt},
        {R"({"lat": 1, "lon": 2, "longitude": 3})", Place{1, 2}},
        {R"({"lat": 1})", std::nullopt},
        {R"({"lat": "1e1", "lng": "0x10"})", std::nullopt},
        {R"({"lat": "inf", "lng": 0})", std::nullopt},
        {R"({"lat": "", "lng": 0})", std::nullopt},
        // Only spaces and tabs are cut: other white space leaves no whole number.
        {R"({"lat": "52.2\n", "lng": 0})", std::nullopt},
        {R"({"lat": "\n52.2", "lng": 0})", std::nullopt},
        {R"({"lat": " 52.2\r", "lng": 0})", std::nullopt},
        {R"({"lat": "\u00a052.2", "lng": 0})", std::nullopt},
        {R"({"lat": "52.2\u00a0", "lng": 0})", std::nullopt},
        {R"({"lat": "52.2\u2003", "lng": 0})", std::nullopt},
        {R"({"lat": true, "lng": 0})", std::nullopt},
        {R"([52, 21])", std::nullopt},
        {R"("52,21")", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(place(TestJson::json(c.item)), c.place);
    }
}

TEST(MapMath, MarkersAndRoute)
{
    const JSONValue items = TestJson::json(R"([
        {"lat": 1, "lng": 2, "label": "A", "icon": "star.fill", "hue": "teal"},
        {"lat": 95, "lng": 2, "label": "dropped"},
        "not a place",
        {"lat": 3, "lng": 4, "label": 7, "icon": 5, "hue": "accent"},
        {"lat": 5, "lng": 6, "label": null, "hue": "Teal"}])");
    // Entries without a usable place are left out and the rest keep their order, so read[1] is the
    // fourth item and read[2] the fifth.
    const std::vector<Marker> read = markers(items);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0], (Marker{{1, 2}, "A", QString("star.fill"), QString("teal"), items.arrayValue()->at(0)}));
    EXPECT_EQ(read[1].label, "7");
    // An icon that is no text and a hue that isn't accepted are dropped without losing the marker.
    // Hue names are matched by case, so Teal isn't teal.
    EXPECT_EQ(read[1].icon, std::nullopt);
    EXPECT_EQ(read[1].hue, std::nullopt);
    EXPECT_EQ(read[2].label, "");
    EXPECT_EQ(read[2].hue, std::nullopt);
    EXPECT_EQ(route(items), (std::vector<Place>{{1, 2}, {3, 4}, {5, 6}}));
    EXPECT_TRUE(markers(TestJson::json(R"({"lat": 1, "lng": 2})")).empty());
    EXPECT_TRUE(route(JSONValue()).empty());
}

TEST(MapMath, RadiusIsHeldToItsRange)
{
    // Zero, negatives and values that are no number give the default of 2.5 km. A usable number is
    // held between 0.05 and 10000, so 0.01 goes up to 0.05 and 20000 comes down to 10000.
    struct Case {
        const char* value;
        double km;
    };
    for (const Case& c : std::initializer_list<Case>{{"0", 2.5},
                                                     {"-3", 2.5},
                                                     {R"("far")", 2.5},
                                                     {"null", 2.5},
                                                     {"0.01", 0.05},
                                                     {"20000", 10000},
                                                     {R"(" 12 ")", 12},
                                                     {"1", 1}}) {
        SCOPED_TRACE(c.value);
        EXPECT_DOUBLE_EQ(radius(TestJson::json(c.value)), c.km);
    }
}

TEST(MapMath, FitsACentreOrThePlaces)
{
    struct Case {
        const char* name;
        std::optional<Place> center;
        double radiusKm;
        std::vector<Place> places;
        std::optional<Fit> fit;
    };
    // Places are framed by the middle of their extremes and 1.4 times their span: latitudes 52.2
    // and 52.4 give 0.2 * 1.4 = 0.28. A single place has no span and gets 0.01. A centre takes
    // twice the radius at 111.32 km a degree, so 1 km gives 2 / 111.32 = 0.017966, and the
    // longitude divides that by the cosine of the latitude. Longitude spans stop at 360, which 340
    // * 1.4 would pass.
    const std::vector<Case> cases{
        {"two markers", std::nullopt, 2.5, {{52.2, 21.0}, {52.4, 21.1}}, Fit{{52.3, 21.05}, 0.28, 0.14}},
        {"one marker", std::nullopt, 2.5, {{10, 20}}, Fit{{10, 20}, 0.01, 0.01}},
        {"centre and 1 km", Place{52.23, 21.01}, 1, {{0, 0}}, Fit{{52.23, 21.01}, 0.017966, 0.029333}},
        {"equator, 2.5 km", Place{0, 0}, 2.5, {}, Fit{{0, 0}, 0.044916, 0.044916}},
        {"a degree each way", Place{0, 0}, 111.32, {}, Fit{{0, 0}, 2, 2}},
        {"the pole", Place{90, 0}, 10000, {}, Fit{{90, 0}, 179.662235, 360}},
        {"across the date line", std::nullopt, 2.5, {{0, -170}, {0, 170}}, Fit{{0, 0}, 0.01, 360}},
        {"nothing", std::nullopt, 2.5, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Fit> got = fit(c.center, c.radiusKm, c.places);
        ASSERT_EQ(got.has_value(), c.fit.has_value());
        if (!got)
            continue;
        EXPECT_NEAR(got->center.lat, c.fit->center.lat, 1e-9);
        EXPECT_NEAR(got->center.lng, c.fit->center.lng, 1e-9);
        EXPECT_NEAR(got->latDelta, c.fit->latDelta, 1e-5);
        EXPECT_NEAR(got->lngDelta, c.fit->lngDelta, 1e-5);
    }
}

TEST(MapMath, ProjectionAndTileNumbers)
{
    EXPECT_EQ(project({0, 0}), (WorldPoint{0.5, 0.5}));
    EXPECT_NEAR(project({largestLatitude, -180}).y, 0, 1e-9);
    EXPECT_NEAR(project({-89.9, 180}).y, 1, 1e-9); // held at the edge
    for (const Place at : {Place{52.52, 13.405}, Place{-33.8688, 151.2093}, Place{0, -179.5}}) {
        const Place back = unproject(project(at));
        EXPECT_NEAR(back.lat, at.lat, 1e-9);
        EXPECT_NEAR(back.lng, at.lng, 1e-9);
    }

    // The slippy-map numbers of well-known places.
    struct Case {
        Place at;
        int z, x, y;
    };
    // A tile number is the projected point times the tiles per side, cut to a whole number:
    // longitude 13.405 at zoom 10 gives 193.405 / 360 * 1024 = 550.1, so column 550. Longitude 180
    // at zoom 3 would be column 8 and is held to 7.
    for (const Case& c : std::initializer_list<Case>{{{52.52, 13.405}, 10, 550, 335},
                                                     {{51.5074, -0.1278}, 12, 2046, 1362},
                                                     {{-33.8688, 151.2093}, 8, 235, 153},
                                                     {{0, 0}, 0, 0, 0},
                                                     {{0, 0}, 1, 1, 1},
                                                     {{-85, -180}, 3, 0, 7},
                                                     {{85.05, 180}, 3, 7, 0},
                                                     {{10, 10}, 25, -1, -1}}) {
        SCOPED_TRACE(c.z);
        const Tile tile = tileOf(c.at, c.z);
        if (c.x < 0) { // zooms past the deepest are held to it
            EXPECT_EQ(tile.z, largestZoom);
            continue;
        }
        EXPECT_EQ(tile.x, c.x);
        EXPECT_EQ(tile.y, c.y);
    }
}

TEST(MapMath, ZoomAndRegionAgree)
{
    // The whole world's width at zoom 0 is one tile.
    EXPECT_DOUBLE_EQ(zoomFor({{0, 0}, 0.01, 360}, 256, 256), 0);
    EXPECT_DOUBLE_EQ(zoomFor({{0, 0}, 0.01, 180}, 256, 1000), 1);
    // The narrower of the two spans wins.
    const Fit region{{52.3, 21.05}, 0.28, 0.14};
    // The height decides here: 0.28 degrees of latitude in 160 allow about zoom 8.9, while 0.14
    // degrees of longitude in 400 would allow about 12. The smaller zoom is taken, so the region
    // shown covers at least the one asked for in both directions.
    const double zoom = zoomFor(region, 400, 160);
    const Fit shown = regionAt(region.center, zoom, 400, 160);
    EXPECT_GE(shown.latDelta, region.latDelta - 1e-9);
    EXPECT_GE(shown.lngDelta, region.lngDelta - 1e-9);
    EXPECT_NEAR(shown.latDelta, region.latDelta, 1e-3 * region.latDelta); // the short side binds here
    // A region read back from a view gives the view's zoom again.
    EXPECT_NEAR(zoomFor(regionAt({48.1, 11.6}, 12.3, 420, 160), 420, 160), 12.3, 1e-6);
    // A point region zooms in as far as there is, and nothing zooms past the ends.
    EXPECT_DOUBLE_EQ(zoomFor({{1, 1}, 0, 0}, 100, 100), largestZoom);
    EXPECT_DOUBLE_EQ(zoomFor({{0, 0}, 180, 360}, 10, 10), 0);
    EXPECT_DOUBLE_EQ(zoomFor({{0, 0}, 1, 1}, 0, 100), 0);
}

TEST(MapMath, ScreenPointsAndTheTilesAView)
{
    const ScreenPoint middle = toScreen({52, 13}, {52, 13}, 10, 400, 200);
    EXPECT_DOUBLE_EQ(middle.x, 200);
    EXPECT_DOUBLE_EQ(middle.y, 100);
    // East is right, north is up, and across the date line the short way round.
    EXPECT_GT(toScreen({52, 13.1}, {52, 13}, 10, 400, 200).x, 200);
    EXPECT_LT(toScreen({52.1, 13}, {52, 13}, 10, 400, 200).y, 100);
    EXPECT_NEAR(toScreen({0, -179}, {0, 179}, 2, 400, 200).x, 200 + 2.0 / 360 * 1024, 1e-9);

    // Zoom 1, a view of one tile side centred on the world: the four tiles, a half showing each.
    const std::vector<Tile> four = tilesFor({0, 0}, 1, 256, 256);
    ASSERT_EQ(four.size(), 4u);
    // At zoom 1 the world is 512 wide and its middle lies at the view's middle, 128, so the first
    // tile starts at 128 - 256 = -128 and the last at 128.
    EXPECT_EQ(four[0], (Tile{1, 0, 0, -128, -128, 256}));
    EXPECT_EQ(four[3], (Tile{1, 1, 1, 128, 128, 256}));
    // Between whole zooms the lower one's tiles are drawn larger.
    const std::vector<Tile> half = tilesFor({0, 0}, 1.5, 256, 256);
    ASSERT_FALSE(half.empty());
    EXPECT_EQ(half.front().z, 1);
    EXPECT_NEAR(half.front().side, 256 * std::sqrt(2.0), 1e-9);
    // A view wider than the world repeats it; rows beyond its top and bottom are left out.
    const std::vector<Tile> world = tilesFor({0, 0}, 0, 600, 600);
    // The world is 256 wide at zoom 0, so a view of 600 centred on it touches three columns, each
    // showing tile 0, and the one row there is.
    EXPECT_EQ(world.size(), 3u);
    for (const Tile& tile : world)
        EXPECT_EQ(tile.x, 0);
    // Columns wrap round the date line.
    const std::vector<Tile> edge = tilesFor({10, 179.9}, 3, 256, 10);
    // The centre lies at about 2047.4 of 2048, so a view 256 wide reaches from column 7 into
    // column 8, which wraps to 0.
    ASSERT_EQ(edge.size(), 2u);
    EXPECT_EQ(edge[0].x, 7);
    EXPECT_EQ(edge[1].x, 0);
    EXPECT_TRUE(tilesFor({0, 0}, 3, 0, 100).empty());
    EXPECT_TRUE(tilesFor({0, 0}, std::nan(""), 100, 100).empty());
}

} // namespace
} // namespace merrowby
