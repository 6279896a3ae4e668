/*
 * Passes the state of a drag on to observers and works out the scrolling near the edges. The drag
 * is changed first and then synced: the sync compares it with the copies kept here, takes over
 * what differs and notifies once, however many values changed.
 */
#include "core/shell/TileMover.h"

#include "core/shell/DashboardGrid.h"

#include <QSet>

#include <algorithm>

namespace merrowby {

Subscription TileMover::subscribe(std::function<void()> changed)
{
    return m_observers.add(std::move(changed));
}

void TileMover::changed()
{
    m_observers.notify();
}

void TileMover::sync()
{
    // The move has no app any more while the copy here still does, which marks the end of a drag.
    if (!move.app() && m_app) {
        // Dropped or cancelled: the tile lands, above the others for a moment.
        m_landing = m_app;
        m_app.reset();
        m_preview.reset();
        m_translation = {};
        const QString landed = *m_landing;
        m_landingTimer = std::make_unique<BootClock::Timer>(landingSeconds, [this, landed] {
            if (m_landing == landed) {
                m_landing.reset();
                changed();
            }
        });
        changed();
        return;
    }
    bool moved = false;
    if (m_translation != move.translation()) {
        m_translation = move.translation();
        moved = true;
    }
    if (m_app != move.app() || m_preview != move.preview()) {
        m_app = move.app();
        m_preview = move.preview();
        moved = true;
    }
    if (moved)
        changed();
}

void TileMover::setWindowShown(bool shown)
{
    if (!shown) {
        frames.clear();
        headers.clear();
    }
    if (m_windowShown == shown)
        return;
    m_windowShown = shown;
    changed();
}

void TileMover::keepOnly(const QStringList& shown)
{
    // Run on every draw: a set keeps it linear in the tiles.
    const QSet<QString> kept(shown.begin(), shown.end());
    // Erasing returns the next valid iterator; stepping on from an erased one would be undefined.
    for (auto it = frames.begin(); it != frames.end();)
        it = kept.contains(it.key()) ? std::next(it) : frames.erase(it);
    for (auto it = headers.begin(); it != headers.end();)
        it = kept.contains(it.key()) ? std::next(it) : headers.erase(it);
}

std::optional<double> TileAutoScroll::tick(const std::optional<View>& view)
{
    const double speed = view ? DashboardGrid::autoScroll(view->pointer, 0, view->height, zone, fastest) : 0;
    // The first tick never scrolls. It only notes whether the pointer started outside the zones;
    // if not, a later tick with speed 0 arms the scrolling.
    if (!m_started) {
        m_started = true;
        m_armed = view && speed == 0;
        return std::nullopt;
    }
    if (!view)
        return std::nullopt;
    if (speed == 0)
        m_armed = true;
    if (!m_armed || speed == 0)
        return std::nullopt;
    // With content of 1000 in a view of 600 the offset stops at 400, so 395 + 14 gives 400.
    // Content shorter than the view gives 0.
    const double limit = std::max(view->content - view->height, 0.0);
    const double target = std::min(std::max(view->offset + speed, 0.0), limit);
    if (target == view->offset)
        return std::nullopt;
    return target;
}

} // namespace merrowby
