/*
 * Keeps a map's view as a centre and a fractional zoom, and derives the rest from those two: the
 * tiles to ask for, where pins and route fall, and the region reported back. The tree's camera, a
 * drag or the wheel changes them, after which askTiles brings the requests in line with the view.
 * Replies land in a cache weighed by bytes that paint reads without asking for anything, so a tile
 * still on its way or already evicted shows as an outline. Callbacks may run after the item has
 * gone, so they check alive_ before they touch a member.
 */
#include "core/cards/Design.h"
#include "core/cards/MapMath.h"
#include "core/fetch/MapTiles.h"
#include "core/pictures/Pictures.h"
#include "core/view/Symbols.h"
#include "ui/view/Fonts.h"
#include "ui/view/MapItem_p.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <cmath>

namespace merrowby {

namespace ui {

namespace {

QColor toQColor(const view::Color& color, const view::Environment& env)
{
    const view::Rgba rgba = color.resolve(env);
    return QColor::fromRgbF(float(rgba.r), float(rgba.g), float(rgba.b), float(rgba.a));
}

// The one key used by tiles_, asked_, failedAt_ and failures_: zoom 3, column 4, row 2 give
// "3/4/2". The slashes keep 1/12/3 apart from 11/2/3.
QString tileKey(int z, int x, int y)
{
    return QString::number(z) + u'/' + QString::number(x) + u'/' + QString::number(y);
}

MapMath::Place mathPlace(const view::MapPlace& at)
{
    return {at.lat, at.lng};
}

// The picture of a tile, through the one picture decoder; none for what is larger than a tile,
// so a server can't make a map hold huge pictures.
std::optional<QImage> tilePicture(const QByteArray& bytes)
{
    // The size is checked before decode is called, so bytes that state a side over the limit are
    // turned away without being decoded.
    const std::optional<QSize> size = Pictures::pixelSize(bytes);
    if (!size || size->width() > MapTiles::largestSide || size->height() > MapTiles::largestSide)
        return std::nullopt;
    const std::optional<RemoteImages::Picture> picture = Pictures::decode(bytes, MapTiles::largestSide);
    if (!picture || picture->image().isNull())
        return std::nullopt;
    return picture->image();
}

} // namespace

MapItem::~MapItem()
{
    // What is still on its way is fetched for nobody.
    for (const CancelToken& unwanted : std::as_const(asked_))
        unwanted.cancel();
}

MapItem::MapItem(QQuickItem* parent) : PaintedItem(parent)
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setAntialiasing(true);
    setClip(true);
    // failedAt_ holds readings of this clock, so it has to run before the first tile can fail.
    clock_.start();
    retry_.setSingleShot(true);
    retry_.setInterval(retryAfterMs);
    connect(&retry_, &QTimer::timeout, this, [this] { askTiles(); });
}

void MapItem::setMap(const view::Map& map, std::shared_ptr<const view::Environment> env)
{
    map_ = map;
    env_ = std::move(env);
    // An unchanged camera leaves the centre and zoom alone, so a redraw of the tree doesn't undo a
    // drag. framedOnce_ covers the first map: one without a camera would equal the empty framed_
    // and never be framed.
    if (!framedOnce_ || map_.camera != framed_)
        frameCamera();
    askTiles();
    update();
}

void MapItem::frameCamera()
{
    if (width() <= 0 || height() <= 0)
        return; // framed once the item has its size
    framedOnce_ = true;
    personMoved_ = false;
    framed_ = map_.camera;
    // Without a camera the world is fitted to the item's width: an item four tiles wide gets zoom
    // log2(4) = 2, and one narrower than a tile is held at 0.
    if (!map_.camera) {
        center_ = {};
        zoom_ = std::max(0.0, std::log2(width() / MapMath::tileSide));
        return;
    }
    center_ = map_.camera->center;
    zoom_ = MapMath::zoomFor({mathPlace(map_.camera->center), map_.camera->latDelta, map_.camera->lngDelta}, width(),
                             height());
}

void MapItem::geometryChange(const QRectF& now, const QRectF& before)
{
    PaintedItem::geometryChange(now, before);
    if (now.size() != before.size()) {
        // While personMoved_ is false a new size fits the tree's camera again; once it is set, the
        // centre and zoom stay and a new size just shows more or less around them.
        if (!framedOnce_ || !personMoved_)
            frameCamera();
        askTiles();
    }
}

// Works in three steps: failures whose wait is over are forgotten, requests for tiles out of view
// are cancelled, and tiles in view that are neither held, on their way nor waiting are asked for.
// Calling it again with the same view doesn't ask twice for a tile on its way.
void MapItem::askTiles()
{
    if (!map_.tile || width() <= 0 || height() <= 0)
        return;
    // A tile that failed is asked again once a while has passed, not on every redraw, and a
    // server that keeps refusing is asked ever less often.
    const qint64 now = clock_.elapsed();
    for (auto it = failedAt_.begin(); it != failedAt_.end();) {
        // The wait is 2000 ms after the first failure, 4000 after the second and 256000 after the
        // eighth; the ninth would give 512000 and is held at 300000. Capping the count at 20
        // before the shift keeps the shifted value well inside 64 bits, however long a tile keeps
        // failing.
        const int failures = std::min(failures_.value(it.key(), 1), 20);
        const qint64 wait = std::min<qint64>(qint64(retryAfterMs) << (failures - 1), longestRetryMs);
        // Just the time is dropped here. The count in failures_ stays, so the next failure of the
        // same tile waits longer.
        it = now - it.value() >= wait ? failedAt_.erase(it) : std::next(it);
    }
    // The same call as in paint, so the tiles asked for are the ones drawn.
    const std::vector<MapMath::Tile> shown = MapMath::tilesFor(mathPlace(center_), zoom_, width(), height());
    QSet<QString> wanted;
    for (const MapMath::Tile& tile : shown)
        wanted.insert(tileKey(tile.z, tile.x, tile.y));
    // Tiles moved out of sight before they came are not fetched any more.
    for (auto it = asked_.begin(); it != asked_.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        it.value().cancel();
        it = asked_.erase(it);
    }
    for (const MapMath::Tile& tile : shown) {
        const QString key = tileKey(tile.z, tile.x, tile.y);
        if (tiles_.contains(key) || asked_.contains(key) || failedAt_.contains(key))
            continue;
        const CancelToken unwanted;
        // Entered before the request is made: a tile that comes back at once removes its key in
        // the callback, and a key entered afterwards would stay and keep the tile from being asked
        // for again.
        asked_.insert(key, unwanted);
        const std::weak_ptr<bool> alive = alive_;
        // A tile may come back at once or after the item is gone; one given up comes back empty.
        map_.tile(tile.z, tile.x, tile.y, unwanted, [this, alive, key, unwanted](const QByteArray& bytes) {
            // The lifetime comes first, as nothing of the item may be read once it has gone. The
            // token matters too: a tile that left the view and came back has a newer request under
            // the same key, and a late reply to the old one must not remove that entry.
            if (alive.expired() || unwanted.isCancelled())
                return;
            asked_.remove(key);
            std::optional<QImage> image = tilePicture(bytes);
            if (!image) {
                failedAt_.insert(key, clock_.elapsed());
                failures_[key] += 1;
                // A running timer is left to run: restarting it on each failure would push the
                // retry back for as long as tiles keep failing.
                if (!retry_.isActive())
                    retry_.start();
                return;
            }
            failures_.remove(key);
            // Read before the image is moved away, which would leave nothing to measure. The cache
            // owns the new picture and deletes it when it evicts it, or at once if it alone costs
            // more than the cache may hold.
            const qsizetype cost = image->sizeInBytes();
            tiles_.insert(key, new QImage(std::move(*image)), cost);
            update();
        });
    }
    // The timer fires at the shortest wait, and a tile with a longer one simply stays in failedAt_
    // for further rounds. Once that table is empty the timer isn't started again.
    if (!failedAt_.isEmpty() && !retry_.isActive())
        retry_.start();
}

QPointF MapItem::pointOf(const view::MapPlace& place) const
{
    const MapMath::ScreenPoint at = MapMath::toScreen(mathPlace(place), mathPlace(center_), zoom_, width(), height());
    return {at.x, at.y};
}

// A press counts up to 2 beyond the pin's radius, so 13 from its centre hits and 14 misses. The
// count becomes an int before 1 is taken off, so a map without markers starts at -1 and skips the
// loop instead of wrapping round.
int MapItem::markerAt(QPointF point) const
{
    // The topmost marker first: the last drawn.
    for (int i = int(map_.markers.size()) - 1; i >= 0; --i) {
        const QPointF pin = pointOf(map_.markers[size_t(i)].place);
        if (QLineF(point, pin).length() <= markerRadius + 2)
            return i;
    }
    return -1;
}

void MapItem::paint(QPainter* painter)
{
    // There is no environment to resolve colours with until setMap has been called. What follows
    // is painted from the bottom up: ground, tiles, route, pins with their titles, attribution.
    if (!env_)
        return;
    const view::Environment& env = *env_;
    const bool dark = env.colorScheme == view::ColorScheme::Dark;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds(0, 0, width(), height());
    painter->fillRect(bounds, dark ? QColor(0x2b, 0x2f, 0x33) : QColor(0xe9, 0xec, 0xe6));

    const std::vector<MapMath::Tile> tiles = MapMath::tilesFor(mathPlace(center_), zoom_, width(), height());
    const QColor grid = dark ? QColor(255, 255, 255, 22) : QColor(0, 0, 0, 18);
    for (const MapMath::Tile& tile : tiles) {
        // A hair larger, so neighbours drawn at fractional sizes leave no seam.
        const QRectF place(tile.left, tile.top, tile.side + 0.5, tile.side + 0.5);
        // Looking a tile up also marks it as used lately, so the cache evicts tiles out of view
        // before those on show.
        if (const QImage* found = tiles_.object(tileKey(tile.z, tile.x, tile.y))) {
            painter->drawImage(place, *found);
        } else {
            // Without its picture a tile shows its edges, so the map still reads as one.
            painter->setPen(QPen(grid, 1));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(place);
        }
    }

    if (map_.route.size() >= 2) {
        QPainterPath line;
        line.moveTo(pointOf(map_.route.front()));
        for (size_t i = 1; i < map_.route.size(); ++i)
            line.lineTo(pointOf(map_.route[i]));
        QPen pen(toQColor(map_.routeColor, env), map_.routeWidth);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter->setPen(pen);
        // With a brush left set, the open route would be filled as if its ends were joined.
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(line);
    }

    QFont symbolFont(QString::fromLatin1(view::Symbols::fontFamily));
    symbolFont.setPixelSize(14);
    QFont labelFont = toQFont(Design::fixed(11, view::Weight::semibold), view::Weight::semibold);
    const QFontMetricsF labelMetrics(labelFont);
    const QColor halo = dark ? QColor(0, 0, 0, 170) : QColor(255, 255, 255, 210);
    const QColor ink = dark ? QColor(255, 255, 255) : QColor(30, 30, 32);
    for (const view::MapMarker& marker : map_.markers) {
        const QPointF at = pointOf(marker.place);
        painter->setPen(QPen(QColor(255, 255, 255), 2));
        painter->setBrush(toQColor(marker.tint, env));
        painter->drawEllipse(at, markerRadius, markerRadius);
        if (const QString glyph = view::Symbols::glyph(marker.symbol); !glyph.isEmpty()) {
            painter->setFont(symbolFont);
            painter->setPen(QColor(255, 255, 255));
            painter->drawText(QRectF(at.x() - markerRadius, at.y() - markerRadius, 2 * markerRadius, 2 * markerRadius),
                              Qt::AlignCenter, glyph);
        }
        if (!marker.title.isEmpty()) {
            const QString title = labelMetrics.elidedText(marker.title, Qt::ElideRight, 140);
            const double textWidth = labelMetrics.horizontalAdvance(title);
            // Centred under the pin with 3 to spare on either side: a title 60 wide at x 100 gets
            // a box from 67 to 133, starting 13 below the pin's centre.
            const QRectF box(at.x() - textWidth / 2 - 3, at.y() + markerRadius + 2, textWidth + 6,
                             labelMetrics.height() + 2);
            painter->setPen(Qt::NoPen);
            painter->setBrush(halo);
            painter->drawRoundedRect(box, 4, 4);
            painter->setFont(labelFont);
            painter->setPen(ink);
            painter->drawText(box, Qt::AlignCenter, title);
        }
    }

    // The tiles' attribution, in small type on a pale strip in the bottom right corner.
    if (map_.tile && !map_.attribution.isEmpty()) {
        const QFont credit = toQFont(Design::fixed(9, view::Weight::regular), view::Weight::regular);
        const QFontMetricsF metrics(credit);
        // The text is cut at its start, so the end of the attribution stays readable. The 8 taken
        // off here is added to the strip below, which keeps the strip within the item; the floor
        // of 0 covers an item narrower than that.
        const QString text = metrics.elidedText(map_.attribution, Qt::ElideLeft, std::max(0.0, width() - 8));
        const QSizeF size(metrics.horizontalAdvance(text) + 8, metrics.height() + 2);
        const QRectF strip(width() - size.width(), height() - size.height(), size.width(), size.height());
        painter->setPen(Qt::NoPen);
        painter->setBrush(dark ? QColor(0, 0, 0, 150) : QColor(255, 255, 255, 190));
        painter->drawRect(strip);
        painter->setFont(credit);
        painter->setPen(dark ? QColor(230, 230, 230) : QColor(50, 50, 55));
        painter->drawText(strip, Qt::AlignCenter, text);
    }
}

void MapItem::reportMove()
{
    if (!map_.onMove)
        return;
    const MapMath::Fit shown = MapMath::regionAt(mathPlace(center_), zoom_, width(), height());
    const view::MapRegion region{{shown.center.lat, shown.center.lng}, shown.latDelta, shown.lngDelta};
    // The tree will hand this region back as its camera: taking it as framed keeps the view still.
    framed_ = region;
    personMoved_ = true;
    // Called through a copy: the callback may lead to setMap, which replaces map_ and would
    // destroy the function while it runs. For the same reason framed_ is set before the call.
    const auto onMove = map_.onMove;
    onMove(region);
}

void MapItem::mousePressEvent(QMouseEvent* event)
{
    pressedAt_ = event->position();
    lastDrag_ = event->position();
    // An ignored press would go to the item below, and the moves and the release with it.
    event->accept();
}

void MapItem::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressedAt_)
        return;
    // lastDrag_ isn't moved while the press is within the slop, so the first step covers the whole
    // way: after a move of 3 that is ignored, a move to 5 pans by 5 and the map doesn't lag behind
    // the pointer. Once dragged_ is set, coming back to the start doesn't make it a click again.
    if (!dragged_ && QLineF(*pressedAt_, event->position()).length() < clickSlop)
        return;
    dragged_ = true;
    const QPointF step = event->position() - lastDrag_;
    lastDrag_ = event->position();
    // The width of the whole world in points at this zoom. Dividing by it turns a step on the
    // screen into a share of the projected world, which runs from 0 to 1.
    const double side = MapMath::tileSide * std::exp2(zoom_);
    MapMath::WorldPoint middle = MapMath::project(mathPlace(center_));
    middle.x -= step.x() / side;
    // East and west join, so -0.1 becomes 0.9. North and south don't, so y stops at the edges.
    middle.x -= std::floor(middle.x);
    middle.y = std::clamp(middle.y - step.y() / side, 0.0, 1.0);
    const MapMath::Place moved = MapMath::unproject(middle);
    center_ = {moved.lat, moved.lng};
    askTiles();
    update();
}

void MapItem::mouseReleaseEvent(QMouseEvent* event)
{
    // Both answers are taken before the press is cleared, and it is cleared before a callback
    // runs, so a callback finds no drag in progress.
    const bool click = pressedAt_ && !dragged_;
    const bool moved = dragged_;
    pressedAt_.reset();
    dragged_ = false;
    if (moved) {
        // A drag is reported once, as it ends; the steps in between move only this item.
        reportMove();
        return;
    }
    if (click && map_.onSelect) {
        if (const int index = markerAt(event->position()); index >= 0) {
            const auto onSelect = map_.onSelect;
            onSelect(index);
        }
    }
}

void MapItem::wheelEvent(QWheelEvent* event)
{
    // One notch of a usual wheel is 120, which makes one step and half a zoom level, so two
    // notches double the scale. A sideways scroll has no y and is left to the items around the
    // map.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0) {
        event->ignore();
        return;
    }
    // The place under the pointer stays under it.
    const QPointF pointer = event->position();
    const double before = MapMath::tileSide * std::exp2(zoom_);
    MapMath::WorldPoint middle = MapMath::project(mathPlace(center_));
    // Finds the world point under the pointer at the old scale, then solves for the centre that
    // puts it there at the new one. With the pointer 100 right of the middle, a centre of 0.5 and
    // a world growing from 1000 to 2000, the point is 0.6 and the new centre 0.6 - 0.05 = 0.55. At
    // a zoom limit both scales are equal and x stays put.
    const double underX = middle.x + (pointer.x() - width() / 2) / before;
    const double underY = middle.y + (pointer.y() - height() / 2) / before;
    zoom_ = std::clamp(zoom_ + steps * 0.5, 0.0, double(MapMath::largestZoom));
    const double after = MapMath::tileSide * std::exp2(zoom_);
    middle.x = underX - (pointer.x() - width() / 2) / after;
    middle.x -= std::floor(middle.x);
    middle.y = std::clamp(underY - (pointer.y() - height() / 2) / after, 0.0, 1.0);
    const MapMath::Place moved = MapMath::unproject(middle);
    center_ = {moved.lat, moved.lng};
    askTiles();
    update();
    reportMove();
    event->accept();
}

} // namespace ui
} // namespace merrowby
