#pragma once

// The person drags a rectangle on the screen under the pointer: a dimmed overlay over that one
// screen, dragged, re-dragged and confirmed with Return or a double click inside, cancelled with
// Escape or by leaving the overlay for another window.

#include <QPointF>
#include <QRasterWindow>
#include <QRect>
#include <QRectF>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace merrowby {

// What the person chose: the screen (by its name) and the rectangle in that screen's own
// coordinates (top-left origin), whole points that contain what was dragged.
struct PickedArea {
    QString screen;
    QRect rect;
    // The screen's top-left corner on the desktop, to turn `rect` into desktop coordinates.
    QPoint origin;

    QRect onDesktop() const { return rect.translated(origin); }
};

// The selection under the pointer, apart from any window, so its rules can be tried directly.
class AreaSelection {
public:
    // A selection narrower or lower than this is no choice.
    static constexpr double smallest = 16;

    enum class Outcome { Nothing, Confirm, Cancel };

    // A press starts over, unless it is a double click inside the selection, which confirms it.
    Outcome press(QPointF point, bool doubleClick);
    void drag(QPointF point);
    void release() { m_start.reset(); }
    Outcome returnKey() const { return m_rect ? Outcome::Confirm : Outcome::Nothing; }

    const std::optional<QRectF>& rect() const { return m_rect; }
    // The confirmed rectangle made whole (origin down, far edges up), none when too small.
    static std::optional<QRect> answer(const QRectF& rect);
    // The label under the selection, or the hint without one.
    QString label() const;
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
    // none at once while another pick is open or without a screen.
    static QCoro::Task<std::optional<PickedArea>> pick();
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
    explicit AreaPicker(QScreen* screen);
    void act(AreaSelection::Outcome outcome);
    void finish(std::optional<QRectF> rect);

    AreaSelection m_selection;
    std::optional<std::optional<QRectF>> m_answer;
    bool m_wasActive = false;
};

} // namespace merrowby
