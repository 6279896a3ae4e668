/*
 * Checks how a map part becomes a map view with markers, a route and a camera, and how the camera
 * behaves as data changes and the person pans. Tests draw the part through makeMap and read the
 * view back with mapOf, often against the shared places() scope. The camera tests keep one drawing
 * and give its inspector new views, because what the part remembers about the camera has to live
 * across those updates. The last two cover the tile loader passed in the context, and the
 * validator and availability list.
 */
#include "core/cards/MapPart_p.h"
#include "core/platform/Availability.h"
#include "core/validate/Validator.h"
#include "tests/core/cards/PartDrawing.h"

#include <QCoroTask>
#include <gtest/gtest.h>

#include <algorithm>

namespace merrowby {

namespace {

using PartDrawing::Drawn;
using namespace view;

View makeMap(const JSONObject& part, const CardContext& context)
{
    return MapPart{part, context}.body();
}

// The map belongs to the drawing's present tree, so call this again after a refresh or an update
// instead of keeping the reference.
const view::Map& mapOf(const Drawn& d)
{
    const std::vector<const Element*> found =
        findAll(d.inspector.root(), [](const Element& e) { return e.kind() == Kind::Map; });
    EXPECT_EQ(found.size(), 1u);
    return *found.front()->as<view::Map>();
}

// Two of these four places can be used: the third has a latitude out of range and the fourth no
// longitude. B exercises the fallbacks, with a latitude given as text, a symbol that becomes
// mappin and a hue that gives way to the accent.
JSONObject places()
{
    return {{"places", TestJson::json(R"([{"lat": 52.2, "lng": 21.0, "label": "A", "icon": "star.fill", "hue": "teal"},
                                         {"lat": "52.4", "lng": 21.1, "label": "B", "icon": "no.such.symbol",
                                          "hue": "sky"},
                                         {"lat": 95, "lng": 0, "label": "dropped"},
                                         {"lat": 52.3, "label": "no longitude"}])")},
            {"trip", TestJson::json(R"([{"lat": 52.0, "lng": 20.0}])")},
            {"here", TestJson::json(R"({"lat": 52.23, "lng": 21.01})")},
            {"km", 1}};
}

TEST(MapPart, NoKeysDrawAnEmptyWorldOfTheDefaultHeight)
{
    Drawn d(R"({"map": null})", makeMap);
    const view::Map& map = mapOf(d);
    EXPECT_TRUE(map.markers.empty());
    EXPECT_TRUE(map.route.empty());
    EXPECT_EQ(map.camera, std::nullopt); // automatic
    EXPECT_FALSE(map.onSelect);
    EXPECT_FALSE(map.tile); // no tile server: no tiles, and nothing to credit
    EXPECT_TRUE(map.attribution.isEmpty());
    const std::vector<const Frame*> frames = PartDrawing::modifiers<Frame>(d.inspector.root());
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front()->height, 160);
    const auto labels = PartDrawing::modifiers<mod::AccessibilityLabel>(d.inspector.root());
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0]->label, "Map");
    const auto clips = PartDrawing::modifiers<mod::Clip>(d.inspector.root());
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0]->shape, ShapeGeometry::rounded(8));
}

TEST(MapPart, MarkersRouteAndTheirFit)
{
    Drawn d(R"({"map": "$places", "route": "$trip", "height": "xl"})", makeMap, places(),
            [](CardContext& c) { c.accent = Color::hue(Hue::Orange); });
    const view::Map& map = mapOf(d);
    ASSERT_EQ(map.markers.size(), 2u);
    EXPECT_EQ(map.markers[0].title, "A");
    EXPECT_EQ(map.markers[0].symbol, "star.fill");
    EXPECT_EQ(map.markers[0].tint.resolve(ColorScheme::Light), Color::hue(Hue::Teal).resolve(ColorScheme::Light));
    EXPECT_EQ(map.markers[1].place, (MapPlace{52.4, 21.1})); // a latitude text is read
    EXPECT_EQ(map.markers[1].symbol, "mappin");
    EXPECT_EQ(map.markers[1].tint.resolve(ColorScheme::Light), Color::hue(Hue::Orange).resolve(ColorScheme::Light));
    // A route of one place draws no line but counts for the fit.
    EXPECT_TRUE(map.route.empty());
    ASSERT_TRUE(map.camera);
    // The single route place widens the fit. Latitudes run from 52.0 to 52.4 and longitudes from
    // 20.0 to 21.1, so the middle is 52.2, 20.55 and the spans are 0.4 * 1.4 = 0.56 and 1.1 * 1.4
    // = 1.54.
    EXPECT_NEAR(map.camera->center.lat, 52.2, 1e-9);
    EXPECT_NEAR(map.camera->center.lng, 20.55, 1e-9);
    EXPECT_NEAR(map.camera->latDelta, 0.56, 1e-9);
    EXPECT_NEAR(map.camera->lngDelta, 1.54, 1e-9);
    EXPECT_EQ(PartDrawing::modifiers<Frame>(d.inspector.root()).front()->height, 240);
    EXPECT_EQ(PartDrawing::modifiers<mod::AccessibilityLabel>(d.inspector.root())[0]->label, "Map with A, B");

    // Two markers only: the worked case.
    Drawn two(R"({"map": [{"lat": 52.2, "lng": 21.0, "label": "A"}, {"lat": 52.4, "lng": 21.1, "label": "B"}],
                  "route": [{"lat": 52.2, "lng": 21.0}, {"lat": 52.4, "lng": 21.1}], "height": "huge"})",
              makeMap);
    const view::Map& pair = mapOf(two);
    EXPECT_EQ(pair.route.size(), 2u);
    EXPECT_NEAR(pair.camera->center.lat, 52.3, 1e-9);
    EXPECT_NEAR(pair.camera->center.lng, 21.05, 1e-9);
    EXPECT_NEAR(pair.camera->latDelta, 0.28, 1e-9);
    EXPECT_NEAR(pair.camera->lngDelta, 0.14, 1e-9);
    // A height name that isn't known gives the same 160 as no height at all.
    EXPECT_EQ(PartDrawing::modifiers<Frame>(two.inspector.root()).front()->height, 160);
}

TEST(MapPart, ACentreFramesTheCameraWhateverThePlaces)
{
    // Texts inside a literal centre are evaluated; a radius binding is read.
    Drawn d(R"({"map": "$places", "center": {"lat": "$here.lat", "lng": "$here.lng"}, "radius": "$km"})", makeMap,
            places());
    const view::Map& map = mapOf(d);
    ASSERT_TRUE(map.camera);
    EXPECT_EQ(map.camera->center, (MapPlace{52.23, 21.01}));
    // The camera spans twice the radius of 1 km: 2 / 111.32 = 0.017966 degrees of latitude, and
    // that divided by the cosine of 52.23 degrees for the longitude.
    EXPECT_NEAR(map.camera->latDelta, 0.017966, 1e-6);
    EXPECT_NEAR(map.camera->lngDelta, 0.029333, 1e-6);

    for (const char* radius : {"0", "-3", R"("far")", R"("{$broken")"}) {
        SCOPED_TRACE(radius);
        // The radius is put in as JSON source, so 0 and -3 stay numbers. Each of these values
        // falls back to 2.5 km, and 5 / 111.32 = 0.044916.
        Drawn fallback(QString(R"({"center": {"lat": 0, "lng": 0}, "radius": %1})").arg(radius).toUtf8().constData(),
                       makeMap);
        EXPECT_NEAR(mapOf(fallback).camera->latDelta, 0.044916, 1e-6);
    }
    // An unusable centre counts as none: the places are fitted.
    Drawn bad(R"({"map": "$places", "center": {"lat": 99, "lng": 0}})", makeMap, places());
    EXPECT_NEAR(mapOf(bad).camera->center.lat, 52.3, 1e-9);
}

TEST(MapPart, ASelectionRunsTheActionWithTheMarkersItemOnly)
{
    Drawn d(R"({"map": "$places", "on_select": "pick"})", makeMap, places());
    const view::Map& map = mapOf(d);
    ASSERT_TRUE(map.onSelect);
    map.onSelect(1);
    map.onSelect(7); // no such marker
    ASSERT_EQ(d.calls->actions.size(), 1u);
    EXPECT_EQ(d.calls->actions[0].first, "pick");
    // The arguments are compared whole, so an extra key such as an index would fail. The item is
    // the source JSON, with its latitude still the text 52.4.
    EXPECT_EQ(JSONValue(d.calls->actions[0].second),
              JSONValue(JSONObject{{"item", places().value("places").arrayValue()->at(1)}}));

    // An on_select that is no text leaves the map without a handler, rather than with one that
    // does nothing.
    Drawn numbered(R"({"map": "$places", "on_select": 3})", makeMap, places());
    EXPECT_FALSE(mapOf(numbered).onSelect);
}

TEST(MapPart, ThePersonsCameraStaysUntilACentreOrRadiusChanges)
{
    const MapRegion moved{{10, 10}, 1, 1};
    // Without a centre: new places don't move a camera the person moved.
    Drawn d(R"({"map": "$places"})", makeMap, places());
    // Calling onMove plays the renderer reporting a pan. The part remembers the region, and the
    // refresh draws the map from it.
    mapOf(d).onMove(moved);
    d.inspector.refresh();
    EXPECT_EQ(mapOf(d).camera, moved);
    JSONObject more = places();
    more.insert("places", TestJson::json(R"([{"lat": 1, "lng": 1}, {"lat": 2, "lng": 2}])"));
    d.inspector.update(makeMap(*TestJson::json(R"({"map": "$places"})").objectValue(),
                               CardTesting::context(d.calls, CardTesting::scopeWith(more))));
    EXPECT_EQ(mapOf(d).camera, moved);

    // With a centre: the moved camera stays while the centre stays, and gives way when it changes.
    const auto centred = [&](double km) {
        JSONObject roots = places();
        // Only the radius varies. With 1 it matches what places() holds, so the redraw asks for
        // nothing new and the pan stays; with 5 the frame has changed, and the camera returns to
        // the centre with a latitude span of 10 / 111.32.
        roots.insert("km", km);
        return makeMap(*TestJson::json(R"({"map": "$places", "center": "$here", "radius": "$km"})").objectValue(),
                       CardTesting::context(d.calls, CardTesting::scopeWith(roots)));
    };
    Drawn c(R"({"map": "$places", "center": "$here", "radius": "$km"})", makeMap, places());
    mapOf(c).onMove(moved);
    c.inspector.update(centred(1));
    EXPECT_EQ(mapOf(c).camera, moved);
    c.inspector.update(centred(5));
    ASSERT_TRUE(mapOf(c).camera);
    EXPECT_EQ(mapOf(c).camera->center, (MapPlace{52.23, 21.01}));
    EXPECT_NEAR(mapOf(c).camera->latDelta, 10 / 111.32, 1e-9);
}

// Draws part against places() with the given roots changed.
View mapWith(const Drawn& d, const char* part, const JSONObject& changes)
{
    // Changes apply to a fresh places() each time and don't add up, so a later call that passes
    // none brings back the original centre and places.
    JSONObject roots = places();
    for (const JSONObject::Member& change : changes)
        roots.insert(change.key, change.value);
    return makeMap(*TestJson::json(part).objectValue(), CardTesting::context(d.calls, CardTesting::scopeWith(roots)));
}

TEST(MapPart, AFitOfNoneKeepsTheCameraWhereItWas)
{
    const char* part = R"({"map": "$places", "center": "$here"})";
    Drawn d(part, makeMap, places());
    // Copied out of the map, because the updates below replace the view it was read from.
    const std::optional<MapRegion> centred = mapOf(d).camera;
    ASSERT_TRUE(centred);
    // The places run out: the centre still frames.
    d.inspector.update(mapWith(d, part, {{"places", TestJson::json("[]")}}));
    EXPECT_EQ(mapOf(d).camera, centred);
    // Then the centre goes too: no fit, and the camera stays, neither automatic nor the world.
    d.inspector.update(mapWith(d, part, {{"places", TestJson::json("[]")}, {"here", JSONValue()}}));
    EXPECT_EQ(mapOf(d).camera, centred);
    // A fit again frames again.
    d.inspector.update(
        mapWith(d, part, {{"places", TestJson::json(R"([{"lat": 1, "lng": 2}])")}, {"here", JSONValue()}}));
    ASSERT_TRUE(mapOf(d).camera);
    EXPECT_EQ(mapOf(d).camera->center, (MapPlace{1, 2}));

    // A map that never had a fit stays automatic.
    Drawn none(R"({"map": "$nothing"})", makeMap, places());
    EXPECT_EQ(mapOf(none).camera, std::nullopt);
}

TEST(MapPart, TheProgramFramingTheMapForgetsThePersonsCamera)
{
    const MapRegion moved{{10, 10}, 1, 1};
    const char* part = R"({"map": "$places", "center": "$here"})";
    // No centre, the person pans, a centre comes and frames, then goes: the places are framed.
    Drawn a(part, makeMap, places());
    // A null binding counts as no centre, so the camera is fitted to the places.
    a.inspector.update(mapWith(a, part, {{"here", JSONValue()}}));
    const std::optional<MapRegion> ofPlaces = mapOf(a).camera;
    ASSERT_TRUE(ofPlaces);
    mapOf(a).onMove(moved);
    // Drawing again with the same data is no new framing, so the pan survives. This has to hold
    // before the next steps can show the pan being forgotten.
    a.inspector.update(mapWith(a, part, {{"here", JSONValue()}}));
    EXPECT_EQ(mapOf(a).camera, moved);
    a.inspector.update(mapWith(a, part, {}));
    ASSERT_TRUE(mapOf(a).camera);
    EXPECT_EQ(mapOf(a).camera->center, (MapPlace{52.23, 21.01}));
    // Framing by the centre has dropped the pan for good. Had it only been hidden, taking the
    // centre away would bring back moved instead of the fit.
    a.inspector.update(mapWith(a, part, {{"here", JSONValue()}}));
    EXPECT_EQ(mapOf(a).camera, ofPlaces);

    // Centre A, the person pans, the centre moves to B and back to A: A is framed, not the pan.
    Drawn b(part, makeMap, places());
    const std::optional<MapRegion> atA = mapOf(b).camera;
    mapOf(b).onMove(moved);
    b.inspector.update(mapWith(b, part, {{"here", TestJson::json(R"({"lat": 40, "lng": 3})")}}));
    ASSERT_TRUE(mapOf(b).camera);
    EXPECT_EQ(mapOf(b).camera->center, (MapPlace{40, 3}));
    // The centre is again the one in force when the person panned, so comparing those two alone
    // would restore the pan. The change to B must already have cleared it.
    b.inspector.update(mapWith(b, part, {}));
    EXPECT_EQ(mapOf(b).camera, atA);
}

TEST(MapPart, TilesComeOnlyThroughTheHostsLoaderAndAreCredited)
{
    // Both lists are declared before the drawing because the loader, which its context holds,
    // captures them by reference.
    std::vector<std::tuple<int, int, int>> asked;
    std::vector<CancelToken> tokens;
    Drawn d(R"({"map": "$places"})", makeMap, places(), [&](CardContext& c) {
        c.mapTile = [&](int z, int x, int y, CancelToken unwanted) -> QCoro::Task<std::optional<QByteArray>> {
            asked.emplace_back(z, x, y);
            tokens.push_back(unwanted);
            // The task finishes without waiting for anything, so the picture has arrived by the
            // time the call to tile returns, and no event loop is needed.
            co_return QByteArray("tile");
        };
    });
    const view::Map& map = mapOf(d);
    ASSERT_TRUE(map.tile);
    EXPECT_EQ(map.attribution, "© OpenStreetMap contributors");
    QByteArray got;
    const CancelToken unwanted;
    map.tile(3, 4, 5, unwanted, [&got](const QByteArray& picture) { got = picture; });
    EXPECT_EQ(asked, (std::vector<std::tuple<int, int, int>>{{3, 4, 5}}));
    EXPECT_EQ(got, "tile");
    // The renderer's token reaches the loader: giving up on the tile reaches the fetch.
    ASSERT_EQ(tokens.size(), 1u);
    // Copies of a token share one state, so the copy kept by the loader shows a cancel made on
    // this one.
    unwanted.cancel();
    EXPECT_TRUE(tokens[0].isCancelled());
}

TEST(MapPart, TheBuildTakesStepsAndMaps)
{
    // The app declares the state and the action its parts refer to, so an error or warning would
    // point to the parts' own keys.
    const QByteArray app = R"({"schema": "merrowby/v0", "app": "trip", "name": "Trip", "permissions": [],
        "state": {"stops": {"type": "list"}, "stages": {"type": "list"}},
        "actions": {"pick": {"steps": [{"set": {"stages": []}}]}},
        "cards": [{"id": "main", "layout": {"column": [
            {"map": "$stops", "route": "$stops", "center": {"lat": 1, "lng": 2}, "radius": 3, "height": "l",
             "on_select": "pick"},
            {"steps": "$stages", "label": "$item.name", "state": "$item.state", "note": "$item.note",
             "direction": "horizontal", "on_select": "pick"}]}}]})";
    const Validator::ReadAndChecked checked = Validator::readAndCheck(app, {});
    EXPECT_TRUE(checked.result.ok) << checked.result.json().encoded().constData();
    EXPECT_TRUE(checked.result.warnings.empty()) << checked.result.json().encoded().constData();
    for (const char* kind : {"map", "steps"}) {
        EXPECT_TRUE(Availability::drawsPart(kind)) << kind;
        // Kept here: the array lives in this value.
        const JSONValue componentsList = Availability::summary()["components"];
        const JSONArray& missing = *componentsList.arrayValue();
        // The summary's components are the kinds that are not drawn, so a kind that is drawn must
        // be absent from them.
        EXPECT_EQ(std::find(missing.begin(), missing.end(), JSONValue(kind)), missing.end()) << kind;
    }
}

} // namespace
} // namespace merrowby
