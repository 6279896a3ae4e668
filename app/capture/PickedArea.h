#pragma once

// What the person picked on the screen for a capture, and the pick itself, which the desktop's
// area picker (app/capturewindows' `AreaPicker`) answers and the launch hands the captures.

#include <QCoroTask>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

namespace merrowby {

// What the person chose: the screen (by its name) and the rectangle in that screen's own
// coordinates (top-left origin), whole points that contain what was dragged; or, where a window
// may be chosen, the X id of the top-level window clicked.
struct PickedArea {
    QString screen;
    QRect rect;
    std::optional<quint32> window;
    // The screen's top-left corner on the desktop, to turn `rect` into desktop coordinates.
    QPoint origin;

    QRect onDesktop() const { return rect.translated(origin); }
};

// Lets the person drag an area on the screen under the pointer (with `windows`, or click a
// window); none once they cancelled, or where nothing can be picked.
using AreaPick = std::function<QCoro::Task<std::optional<PickedArea>>(bool windows)>;

} // namespace merrowby
