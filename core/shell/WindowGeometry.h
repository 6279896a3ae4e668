#pragma once

// Geometry of the floating windows: pop-outs snap to their screen's edges, come back onto a
// screen when they lie off every one, and line up in columns along the right edge; the agent's
// panel (and the approval, setup and ready panels) are centred on the screen the user works on.
// `visible` areas are the screens' usable frames (without panels and docks), in the order the
// system lists the screens; y grows upward.

#include "core/json/JSONValue.h"
#include "core/shell/Geometry.h"

#include <QString>

#include <optional>
#include <vector>

namespace merrowby {

namespace WindowGeometry {

inline constexpr double snapDistance = 20;
inline constexpr double margin = 12;
inline constexpr double spacing = 12;

// The area the frame belongs to: the largest overlap (the first of equal ones), else the
// nearest to the frame's centre; none without areas.
std::optional<Rect> screen(const Rect& frame, const std::vector<Rect>& visible);
// The frame moved to `margin` inside an edge it comes within `snapDistance` of (or lies beyond).
Rect snapped(const Rect& frame, const std::vector<Rect>& visible);
// The frame moved, and shrunk when needed, onto a screen unless it already sits on one.
Rect onScreen(const Rect& frame, const std::vector<Rect>& visible);
// Frames for windows of these sizes in columns from the top right, each growing downward.
std::vector<Rect> arranged(const std::vector<Size>& sizes, const Rect& visible);

// A rectangle of the display (origin at its top left, y downward, as the windowing system gives
// it) in the form frames are kept in: measured from the bottom left of the main screen, y
// upward. `mainScreen` is the main screen's rectangle on the display.
Rect fromDisplay(const Rect& rect, const Rect& mainScreen);
Point fromDisplay(Point point, const Rect& mainScreen);
// The way back to the display.
Rect toDisplay(const Rect& rect, const Rect& mainScreen);

} // namespace WindowGeometry

namespace ShowUI {

inline constexpr double defaultTimeout = 600;

// Seconds to wait for the user: `timeout` held to 1...3600, else 600.
double timeout(const JSONValue& request);
// The panel card's roots: the request's `state` with "ui" set to an empty object.
JSONObject roots(const JSONValue& request);
// {"status", "values" (an object), and "button" when one was pressed}.
JSONValue result(const QString& status, const std::optional<QString>& button, const JSONValue& values);
// The wanted size, no larger than the area, centred on it at whole points.
Rect panelFrame(Size size, const Rect& visible);
// The room on the screen caps the height, but never below the smaller of the wanted height and 240.
double cappedHeight(double height, double visibleHeight, double titleBar, double margin);
// The screen holding the front window's centre, else the pointer, else the first.
std::optional<int> activeScreen(const std::optional<Rect>& window, Point pointer, const std::vector<Rect>& screens);

} // namespace ShowUI
} // namespace merrowby
