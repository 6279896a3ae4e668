#include "core/shell/TileMover.h"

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
    for (auto it = frames.begin(); it != frames.end();)
        it = shown.contains(it.key()) ? std::next(it) : frames.erase(it);
    for (auto it = headers.begin(); it != headers.end();)
        it = shown.contains(it.key()) ? std::next(it) : headers.erase(it);
}

} // namespace merrowby
