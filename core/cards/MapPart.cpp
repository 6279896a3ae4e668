#include "core/cards/Design.h"
#include "core/cards/MapPart_p.h"
#include "core/expr/Bindings.h"
#include "core/fetch/MapTiles.h"
#include "core/view/Symbols.h"
#include "core/view/View.h"

#include <QCoroTask>

namespace merrowby {

namespace {

using view::Color;
using view::View;

// "map", "route" and "center": a text evaluated, anything else with every text inside it
// evaluated.
JSONValue deep(const JSONObject& part, const char* key, const Scope& scope)
{
    const JSONValue value = part.value(QLatin1String(key));
    if (const std::optional<QString> text = value.stringValue())
        return Bindings::evaluate(*text, scope);
    return Bindings::resolveDeep(value, scope);
}

view::MapPlace placeOf(const MapMath::Place& at)
{
    return {at.lat, at.lng};
}

view::MapRegion regionOf(const MapMath::Fit& fit)
{
    return {placeOf(fit.center), fit.latDelta, fit.lngDelta};
}

// What the map shows and why. The fit last drawn is kept so that only a change of it frames
// the map again; `positioned` says the person panned or zoomed since the map was last framed.
struct Camera {
    bool drawn = false;
    std::optional<view::MapRegion> region; // none: automatic
    std::optional<MapMath::Fit> fitDrawn;
    bool positioned = false;
};

// One tile from the host, handed on when it comes (empty when it doesn't). Runs on by itself.
QCoro::Task<void> deliver(std::function<QCoro::Task<std::optional<QByteArray>>(int, int, int, CancelToken)> load, int z,
                          int x, int y, CancelToken unwanted, std::function<void(const QByteArray&)> done)
{
    std::optional<QByteArray> bytes;
    try {
        bytes = co_await load(z, x, y, std::move(unwanted));
    } catch (...) {
    }
    done(bytes.value_or(QByteArray()));
}

} // namespace

MapPart::Content MapPart::content() const
{
    Content read;
    read.markers = MapMath::markers(deep(part, "map", context.scope));
    read.route = MapMath::route(deep(part, "route", context.scope));
    read.center = MapMath::place(deep(part, "center", context.scope));
    JSONValue radius = part.value(QStringLiteral("radius"));
    if (const std::optional<QString> text = radius.stringValue())
        radius = Bindings::evaluate(*text, context.scope);
    read.radiusKm = MapMath::radius(radius);
    std::vector<MapMath::Place> places;
    places.reserve(read.markers.size() + read.route.size());
    for (const MapMath::Marker& marker : read.markers)
        places.push_back(marker.place);
    places.insert(places.end(), read.route.begin(), read.route.end());
    read.fit = MapMath::fit(read.center, read.radiusKm, places);
    return read;
}

QString MapPart::accessibilityLabel(const std::vector<MapMath::Marker>& markers)
{
    QStringList labels;
    for (const MapMath::Marker& marker : markers)
        if (!marker.label.isEmpty())
            labels.append(marker.label);
    if (markers.empty())
        return QStringLiteral("Map");
    return QStringLiteral("Map with ") + labels.join(QStringLiteral(", "));
}

View MapPart::body() const
{
    const Content shown = content();
    const Color accent = context.accent.value_or(Color::accent());

    view::Map map;
    map.markers.reserve(shown.markers.size());
    for (const MapMath::Marker& marker : shown.markers) {
        const bool known = marker.icon && view::Symbols::codePoint(*marker.icon);
        map.markers.push_back({placeOf(marker.place), marker.label, known ? *marker.icon : QStringLiteral("mappin"),
                               Design::hue(marker.hue).value_or(accent)});
    }
    // A route of one place draws no line; it still counts for the fit.
    if (shown.route.size() >= 2)
        for (const MapMath::Place& at : shown.route)
            map.route.push_back(placeOf(at));
    map.routeColor = accent;
    map.routeWidth = 3;
    if (const std::optional<QString> action = part.value(QStringLiteral("on_select")).stringValue()) {
        std::vector<JSONValue> items;
        for (const MapMath::Marker& marker : shown.markers)
            items.push_back(marker.item);
        map.onSelect = [onAction = context.onAction, name = *action, items = std::move(items)](int index) {
            if (onAction && index >= 0 && size_t(index) < items.size())
                onAction(name, JSONObject{{QStringLiteral("item"), items[size_t(index)]}});
        };
    }
    if (context.mapTile) {
        map.tile = [load = context.mapTile](int z, int x, int y, CancelToken unwanted,
                                            std::function<void(const QByteArray&)> done) {
            deliver(load, z, x, y, std::move(unwanted), std::move(done));
        };
        // The tile servers' data asks every map that shows it to say so.
        map.attribution = MapTiles::attribution;
    }

    view::Frame frame;
    frame.maxWidth = view::infinity;
    frame.height = Design::height(part.value(QStringLiteral("height")).stringValue(), defaultHeight);
    const QString spoken = accessibilityLabel(shown.markers);
    const bool hasCenter = shown.center.has_value();
    const std::optional<MapMath::Fit> fit = shown.fit;

    return view::build([map = std::move(map), fit, hasCenter](view::BuildScope& scope) {
               // Kept by pointer: framing on a draw is bookkeeping that needs no redraw of its own.
               const view::State<std::shared_ptr<Camera>> state = scope.stateWith<std::shared_ptr<Camera>>(
                   QStringLiteral("camera"), [] { return std::make_shared<Camera>(); });
               Camera& camera = *state.get();
               // Framed when first drawn, then on each change of the fit, except that a fit of none
               // changes nothing and, without a centre, a camera the person moved stays.
               if (!camera.drawn || (camera.fitDrawn != fit && fit && (hasCenter || !camera.positioned))) {
                   if (fit)
                       camera.region = regionOf(*fit);
                   camera.positioned = false;
               }
               camera.drawn = true;
               camera.fitDrawn = fit;
               view::Map drawn = map;
               drawn.camera = camera.region;
               drawn.onMove = [held = state.get(), redraw = state.notifier()](const view::MapRegion& region) {
                   held->region = region;
                   held->positioned = true;
                   redraw();
               };
               return view::map(std::move(drawn));
           })
        .frame(frame)
        .clipShape(Design::rounded(cornerRadius))
        .accessibilityLabel(spoken);
}

} // namespace merrowby
