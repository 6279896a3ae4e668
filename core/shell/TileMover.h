#pragma once

// The Dashboard's tile drag as its views follow it: the window feeds presses and drags into
// `move` and calls `sync`; the views read the lifted app, the preview arrangement, the lifted
// tile's offset and the tile that was just put down. The grid writes each tile's frame and header
// height and its own width here, for the next press. One per Dashboard window.
//
// Observers are told only of real changes of `app`, `preview`, `translation`, `landing` and
// `windowShown`; the frames, headers and grid width are plain values. Main thread only.

#include "core/async/BootClock.h"
#include "core/base/Observers.h"
#include "core/shell/TileMove.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace merrowby {

// The grid's scroll while a tile is lifted near the scroll view's top or bottom edge: a tick
// every tickMilliseconds moves it up to `fastest` points, faster the deeper the pointer is in the
// edge zone. A drag that starts inside a zone scrolls nothing until the pointer has once been
// outside both, so lifting a tile near an edge does not send the grid running.
class TileAutoScroll {
public:
    static constexpr double zone = 56;
    static constexpr double fastest = 14;
    static constexpr int tickMilliseconds = 16;

    // What the scroll view shows: the pointer's distance below its top edge, its height, how far
    // its content is scrolled and how tall the content is.
    struct View {
        double pointer = 0;
        double height = 0;
        double offset = 0;
        double content = 0;
    };

    // One tick, `view` none without a scroll view: the offset to scroll to, or none.
    std::optional<double> tick(const std::optional<View>& view);

private:
    bool m_started = false;
    bool m_armed = false;
};

class TileMover {
public:
    // How long a put-down tile stays lifted above the others, in seconds of boot time.
    static constexpr double landingSeconds = 0.35;

    TileMover() = default;
    TileMover(const TileMover&) = delete;
    TileMover& operator=(const TileMover&) = delete;

    Subscription subscribe(std::function<void()> changed);

    TileMove move;
    QMap<QString, Rect> frames;    // each tile's frame in grid space, by app id
    QMap<QString, double> headers; // each tile's header height plus its margin
    double gridWidth = 0;

    // Publishes `move`: a drop or cancel marks the tile as landing (cleared after
    // landingSeconds unless a newer landing replaced it), a drag updates the offset and preview.
    void sync();

    const std::optional<QString>& app() const { return m_app; }
    const std::optional<TileArrangement>& preview() const { return m_preview; }
    Size translation() const { return m_translation; }
    const std::optional<QString>& landing() const { return m_landing; }
    bool windowShown() const { return m_windowShown; }
    // Setting it false (changed or not) forgets every frame and header.
    void setWindowShown(bool shown);
    // Keeps only the frames and headers of the tiles shown.
    void keepOnly(const QStringList& shown);

private:
    void changed();

    std::optional<QString> m_app;
    std::optional<TileArrangement> m_preview;
    Size m_translation;
    std::optional<QString> m_landing;
    bool m_windowShown = false;
    std::unique_ptr<BootClock::Timer> m_landingTimer;
    Observers<> m_observers;
};

} // namespace merrowby
