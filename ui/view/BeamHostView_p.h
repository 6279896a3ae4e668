#pragma once

// The item of a view tree's border beam (view::Beam): it owns the beam's layer, lays it out again
// only when its size, corner radius, colours or pixel scale changed, and decides whether the
// beam shows and whether it turns: only while its window is on screen and the environment asks
// for no stillness (CardEnvironment's reduceMotion and lowPower). It takes no pointer, so clicks
// reach what lies beneath.
//
// Main thread only.

#include "core/view/View.h"

#include <QColor>
#include <QQuickItem>
#include <QSizeF>

#include <optional>

namespace merrowby {

namespace ui {

class BeamLayer;
class WindowWatch;

class BeamHostView final : public QQuickItem {
    Q_OBJECT
public:
    // What the layer was last laid out with.
    struct Drawn {
        QSizeF size;
        double radius = 0;
        QColor head;
        QColor tail;
        double scale = 1;
        friend bool operator==(const Drawn&, const Drawn&) = default;
    };
    // Pixels per point taken while the item stands in no window.
    static constexpr double scaleWithoutWindow = 2;

    explicit BeamHostView(QQuickItem* parent = nullptr);
    ~BeamHostView() override;

    // The tree's beam and what its environment says; redraws.
    void set(const view::Beam& beam, bool reduceMotion, bool lowPower);
    // The one drawing step: lays the layer out when something it is drawn from changed, then
    // shows or hides it and starts or stops its turning.
    void redraw();

    BeamLayer& beam() const { return *beam_; }
    const std::optional<Drawn>& last() const { return last_; }
    // Whether it turns the beam now.
    bool moving() const;

protected:
    void geometryChange(const QRectF& now, const QRectF& before) override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    // Something the turning depends on may have changed: redraws on a later turn.
    void stateChanged();

    view::Beam inputs_{true, false, 12, {1, 1, 1, 1}, {1, 1, 1, 1}};
    bool reduceMotion_ = false;
    bool lowPower_ = false;
    BeamLayer* beam_;     // a child
    WindowWatch* window_; // a child
    std::optional<Drawn> last_;
    bool given_ = false; // set() was called
};

} // namespace ui
} // namespace merrowby
