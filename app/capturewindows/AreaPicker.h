#pragma once

// The person drags a rectangle on the screen under the pointer: an overlay over that one screen
// showing it dimmed as it was when the pick began (an X desktop without a compositor shows
// nothing through a translucent window; the selection undimmed), dragged, re-dragged and
// confirmed with Return or a double click inside, cancelled with Escape or by leaving the
// overlay for another window. Where a window may be chosen (the recorder's "pick"), a click picks
// the top-level window under it: the application's window, as the window list names it, not the
// window manager's frame around it. The label under the selection gives its size. One pick at a
// time; less than 16 points either way is no choice. `AreaPicker::pick` is the `AreaPick` the
// launch hands the screenshots and the screen recorder.

#include "app/capture/PickedArea.h"

#include <QCoroTask>
#include <QPixmap>
#include <QPointF>
#include <QRasterWindow>
#include <QRect>
#include <QRectF>
#include <QString>

#include <optional>

namespace merrowby {

// The selection under the pointer, apart from any window, so its rules can be tried directly.
class AreaSelection {
public:
    // A selection narrower or lower than this is no choice.
    static constexpr double smallest = 16;

    enum class Outcome { Nothing, Confirm, Cancel };

    // A press starts over, unless it is a double click inside the selection, which confirms it.
    Outcome press(QPointF point, bool doubleClick);
    void drag(QPointF point);
    // True when the press and release were a click: nothing was dragged.
    bool release();
    Outcome returnKey() const { return m_rect ? Outcome::Confirm : Outcome::Nothing; }

    const std::optional<QRectF>& rect() const { return m_rect; }
    // The confirmed rectangle made whole (origin down, far edges up), none when too small.
    static std::optional<QRect> answer(const QRectF& rect);
    // The label under the selection, or the hint without one (which offers a click on a window
    // where one may be chosen).
    QString label(bool windows = false) const;
    // Where the label's text begins: its baseline on the view, below the selection but kept off
    // the screen's bottom edge.
    static double labelBaseline(const std::optional<QRectF>& rect, double viewHeight);

private:
    std::optional<QPointF> m_start;
    std::optional<QRectF> m_rect;
    std::optional<QRectF> m_cleared; // by the latest press, until a drag
};

class AreaPicker : public QRasterWindow {
    Q_OBJECT
public:
    // Covers the screen under the pointer and answers once the person confirms or cancels;
    // none at once while another pick is open or without a screen. With `windows`, a click
    // chooses the window under it.
    static QCoro::Task<std::optional<PickedArea>> pick(bool windows = false);
    // The X id of the topmost top-level window at the point (desktop pixels) but `skip`: the
    // application's window, without the frame the window manager put around it.
    static std::optional<quint32> windowAt(QPoint point, quint32 skip = 0);
    // The overlay now open, if any (one at a time).
    static AreaPicker* showing();

    ~AreaPicker() override;

Q_SIGNALS:
    void finished();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    AreaPicker(QScreen* screen, bool windows);
    void act(AreaSelection::Outcome outcome);
    void finish(std::optional<QRectF> rect);

    QPixmap m_backdrop;
    AreaSelection m_selection;
    std::optional<std::optional<QRectF>> m_answer;
    bool m_wasActive = false;
    bool m_windows = false;
    std::optional<QPointF> m_clicked;
};

} // namespace merrowby
