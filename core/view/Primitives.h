#pragma once

// What each primitive node of the tree holds: stacks, grids, texts, symbols, images, shapes,
// buttons, scrolls, drawings, inputs, maps, canvases, players, cameras and the border beam.

#include "core/async/Cancellation.h"
#include "core/view/Color.h"
#include "core/view/Environment.h"
#include "core/view/Font.h"
#include "core/view/Geometry.h"
#include "core/view/Modifiers.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace merrowby {

namespace RemoteImages {
struct Picture; // network/RemotePicture.h
}

namespace view {

// ---- primitive payloads ------------------------------------------------------------------

struct StrokeStyle {
    Color color{};
    double width = 1;
    bool inside = false; // drawn inside the edge (a border) rather than centred on it
};

// FirstFit shows only the first child whose ideal width fits the width offered (the last when
// none does); the others take no room and are not drawn. Flow lays its children at their ideal
// sizes from the leading edge, top-aligned in lines, starting a new line when a child would pass
// the width offered (a child wider than that takes a line of its own); `spacing` goes between
// the children of a line and between lines. Placed puts each child where its `place` says for
// the width offered (see Placement).
struct Placement;
struct Stack {
    enum class Kind { Vertical, Horizontal, Overlay, FirstFit, Flow, Placed } kind = Kind::Vertical;
    Alignment alignment{};           // vertical stacks read h, horizontal v, overlays both
    std::optional<double> spacing{}; // none: the default spacing
    std::vector<View> children{};
    std::shared_ptr<const Placement> placement{}; // Placed only
};

// Where a Placed stack's children go: `place` gets the width offered (none: its ideal), the height each child
// takes at a width (proposed no height), and whether the layout is placing (true) or only
// measuring (false); it answers one rectangle per child (x, y, width, height from the stack's
// top-leading corner) and the content's height. Kept by pointer, so a layout may hold a cache.
struct Placement {
    struct Rect {
        double x = 0, y = 0, width = 0, height = 0;
        friend bool operator==(const Rect&, const Rect&) = default;
    };
    struct Result {
        std::vector<Rect> rects;
        double height = 0;
    };
    using HeightOf = std::function<double(std::size_t child, double width)>;
    std::function<Result(std::optional<double> width, const HeightOf& heightOf, bool commit)> place{};
};

struct Spacer {
    std::optional<double> minLength{}; // none: the default minimum
};

struct Divider {};

struct GridRow {
    std::vector<View> cells{};
    std::optional<VAlign> alignment{};
};

// How a grid whose columns are wider than the room offered gives up width.
enum class GridNarrowing {
    Evenly,      // every column by the same factor
    WidestFirst, // the widest columns down to a common width; narrower ones keep theirs
};

struct Grid {
    std::vector<GridRow> rows{};
    Alignment alignment{};
    std::optional<double> horizontalSpacing{};
    std::optional<double> verticalSpacing{};
    GridNarrowing narrowing = GridNarrowing::Evenly;
};

// One run of attributed text: a piece of text, or an inline symbol when `symbol` is set.
struct TextRun {
    QString text{};
    QString symbol{};
    std::optional<Color> color{};
    std::optional<Color> background{}; // behind the run's glyphs (a highlighted range)
    std::optional<int> weight{};
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    bool monospaced = false;
    QString link{}; // when set, activating the run hands it to the text's onLink
    friend bool operator==(const TextRun&, const TextRun&) = default;
};

// Text is always plain: no markup is ever interpreted.
struct Text {
    std::vector<TextRun> runs{};
    std::optional<Font> font{};   // overrides the environment font
    std::optional<int> weight{};  // overrides the weight of the font
    std::optional<Color> color{}; // overrides the environment foreground
    std::optional<bool> monospacedDigits{};
    std::optional<double> tracking{};
    std::function<void(const QString& link)> onLink{};

    QString plain() const; // the runs' texts in order; inline symbols are left out
    // Whether the two draw the same: every member but the link handler.
    bool drawsAs(const Text& other) const;
};

// A symbol by name; a name without a glyph draws nothing, like a symbol that does not exist.
struct Symbol {
    QString name{};
    std::optional<Color> color{}; // none: the foreground
};

// A raster image: encoded bytes (PNG, JPEG...), a local file, or a decoded picture, whose
// pixels are drawn two to a point. An animated picture plays, at most 30 frames a second and
// on a clock every view shares, while `animates` is on; otherwise its first frame shows. A
// picture is drawn only inside `clip` when it has one (round what shows of it: the fitted
// picture, or the bounds a filling one covers).
struct Image {
    QByteArray data{};
    QString file{};
    bool resizable = false;
    ContentMode contentMode = ContentMode::Fit;
    std::shared_ptr<const RemoteImages::Picture> picture{};
    bool animates = false;
    std::optional<ShapeGeometry> clip{};
    bool smooth = true; // false: scaled by nearest pixel, so a code's modules stay sharp
};

struct Shape {
    ShapeGeometry geometry{};
    std::optional<Color> fill{}; // none and no stroke: filled with the foreground
    std::optional<StrokeStyle> stroke{};
};

struct ButtonConfiguration {
    View label{};
    ButtonRole role = ButtonRole::None;
    bool pressed = false;
    bool hovered = false; // the pointer is inside and the button is enabled
    bool focused = false;
    bool enabled = true;
};

struct Button {
    View label{};
    std::function<void()> action{};
    ButtonRole role = ButtonRole::None;
};

struct Scroll {
    View content{};
    bool vertical = true;
    bool horizontal = false;
    bool showsIndicators = true;
    // Starts at the bottom (the trailing end when it scrolls only sideways), and goes back there
    // when the content's size changes.
    bool anchorsAtEnd = false;
    // Told the content's offset from the top, the height shown and the content's height
    // whenever one of them changes.
    std::function<void(double offset, double viewport, double content)> onScroll{};
    // The explicit id of a view inside the content kept in view: whenever it changes, the area
    // scrolls the least that brings that view wholly into view (none: no view is kept).
    std::optional<QString> revealed{};
};

// The activity indicator: a faint ring with a bright arc in the foreground colour, in a square
// of side `size`; the arc turns once every 0.9 seconds unless `turning` is off.
struct Spinner {
    double size = 16;
    bool turning = true;

    static constexpr double period = 0.9;      // seconds for one turn
    static constexpr double arcFraction = 0.3; // of the circle's outline
    static constexpr double ringOpacity = 0.3;
    static constexpr double framesPerSecond = 30; // at most
    // The stroke: 15% of the side, at least 1.5 points; the strokes stay inside the square.
    double lineWidth() const { return std::max(size * 0.15, 1.5); }
};

// A kind of part not drawn yet: draws nothing, tests can see which kind is missing.
struct NotBuilt {
    QString kind{};
};

// A subtree built when it is placed, with the environment and view-owned state.
struct Builder {
    std::function<View(BuildScope&)> body{};
};

// A subtree rebuilt every minute (at the start of each clock minute) or every second (counted
// from when the tree is drawn, not on whole clock seconds). `now` is the time of the tick.
// With a schedule, the subtree is rebuilt on the schedule's dates instead, and the cadence is
// not used: given the host's time it tells the date to draw and the next date, if any.
struct ScheduleStep {
    QDateTime draw;
    std::optional<QDateTime> next;
};
struct Timeline {
    Cadence cadence = Cadence::Minute;
    std::function<View(const QDateTime& now)> body{};
    std::function<ScheduleStep(const QDateTime& now)> schedule{};
};

// How a drawing's mark is painted: one colour, or colours spread evenly from the mark's leading
// edge to its trailing edge (linear; across the whole drawing when `acrossDrawing`; from the top
// edge to the bottom one when `downward`), or around
// the mark's centre from 12 o'clock, clockwise (angular), or outwards from a centre given in
// unit points of the mark's bounds, between two radii in points (radial).
struct Paint {
    enum class Kind { Solid, Linear, Angular, Radial };
    Kind kind = Kind::Solid;
    std::vector<Color> colors{};
    bool acrossDrawing = false;
    double centerX = 0.5, centerY = 0.5; // radial
    double startRadius = 0, endRadius = 0;
    bool downward = false; // linear

    static Paint solid(Color color) { return {Kind::Solid, {std::move(color)}, false}; }
    static Paint linear(std::vector<Color> colors, bool acrossDrawing = false)
    {
        return {Kind::Linear, std::move(colors), acrossDrawing};
    }
    static Paint linearDown(std::vector<Color> colors)
    {
        Paint paint{Kind::Linear, std::move(colors)};
        paint.downward = true;
        return paint;
    }
    static Paint angular(std::vector<Color> colors) { return {Kind::Angular, std::move(colors), false}; }
    static Paint radial(std::vector<Color> colors, double centerX, double centerY, double startRadius, double endRadius)
    {
        return {Kind::Radial, std::move(colors), false, centerX, centerY, startRadius, endRadius};
    }
};

// One mark of a drawing, in the drawing's points (origin top left): a rectangle with rounded
// corners, or an arc of the circle inscribed in the bounds, stroked, from `from` to `to` as
// fractions of the circle counted from 12 o'clock, clockwise, or the outline of a rectangle
// with rounded corners stroked inside its bounds (butt caps, miter joins), solid or dashed, or a
// line through points.
struct Mark {
    enum class Kind { Rect, Arc, Outline, Line };
    Kind kind = Kind::Rect;
    double x = 0, y = 0, width = 0, height = 0;
    double cornerRadius = 0; // rectangles
    double from = 0, to = 1; // arcs
    double lineWidth = 1;    // arcs
    bool roundCap = false;   // arcs: round ends, else flat
    // Outlines: lengths on and off in points, repeated (none: solid), and how far into the
    // pattern the outline starts.
    std::vector<double> dashes{};
    double dashPhase = 0;
    // Lines: a polyline through these points (x and y in turn) stroked `lineWidth` wide with
    // round joins (and round ends with `roundCap`); the rectangle is not used.
    std::vector<double> points{};
    Paint paint{};
    // Drawn only inside this rounded rectangle, when set.
    struct Clip {
        double x = 0, y = 0, width = 0, height = 0, cornerRadius = 0;
    };
    std::optional<Clip> clip{};
};

// Marks drawn in the rectangle the drawing is given (it takes the size offered, like a shape).
// `draw` is asked again whenever the size changes or the tree is drawn again; an animated
// drawing is also asked about 30 times a second while shown, `seconds` counting from when it
// first appeared.
struct Drawing {
    std::function<std::vector<Mark>(double width, double height, double seconds)> draw{};
    bool clipCapsule = false; // the marks are clipped to a capsule of the drawing's bounds
    bool animated = false;
};

// Typed text: one line, or several lines (Return inserts a line break there). The text is the
// field's value as drawn; an edit by the person reports the whole new text. A host keeps the
// caret and selection while the tree's text only echoes what was typed.
struct TextInput {
    QString text{};
    QString placeholder{};
    bool multiline = false;
    bool monospaced = false;
    bool secure = false; // one line drawn as bullets, for keys and passwords
    std::function<void(const QString& text)> onEdit{};
    // Return on one line, Ctrl+Return on several, taken before any shortcut of the window; none:
    // the key goes on to the window (its default button).
    std::function<void()> onSubmit{};
    // The up (-1) and down (+1) arrows with whether Shift is held, taken before any shortcut of
    // the window; true when handled.
    std::function<bool(int step, bool shift)> onArrow{};
    // The left and right arrows and Space ("Left", "Right", "Space") without modifiers on one
    // line, asked before the field moves its cursor or types; true when handled, which keeps the
    // key from the field.
    std::function<bool(const QString& key)> onKey{};
    // Keyboard focus: told when the control gains or loses it; `focus` asks for it.
    std::function<void(bool focused)> onFocus{};
    bool focus = false;
};

// A value picked on a track between min and max, in steps when `step` is set. `onChange` gets
// every new value; `onEditing` is told when a drag begins (true) and ends (false).
struct Slider {
    double value = 0;
    double min = 0;
    double max = 1;
    std::optional<double> step{};
    std::function<void(double value)> onChange{};
    std::function<void(bool dragging)> onEditing{};
};

// A place on a map: latitude and longitude in degrees.
struct MapPlace {
    double lat = 0;
    double lng = 0;
    friend bool operator==(const MapPlace&, const MapPlace&) = default;
};

// The region a map's camera shows: its centre and the degrees it spans.
struct MapRegion {
    MapPlace center{};
    double latDelta = 0;
    double lngDelta = 0;
    friend bool operator==(const MapRegion&, const MapRegion&) = default;
};

struct MapMarker {
    MapPlace place{};
    QString title{};
    QString symbol{}; // drawn white on the marker; a name without a glyph draws none
    Color tint{};
};

// A map over the Web Mercator world, taking the size it is offered: XYZ tiles behind (only
// when `tile` is given), then a route of straight segments, then the markers. The renderer
// moves it (drag to pan, wheel to zoom): it frames `camera` whenever that changes (none: the
// whole world), and tells `onMove` the region the person moved it to. A click on a marker tells
// `onSelect` its index. `tile` is asked for a tile by zoom and numbers and answers through
// `done`, now or later, with the tile's encoded picture (empty: none); the renderer asks only for
// the tiles it shows and cancels `unwanted` once it no longer shows the tile. With tiles, the
// renderer draws `attribution` in the map's bottom trailing corner.
struct Map {
    std::vector<MapMarker> markers{};
    std::vector<MapPlace> route{};
    Color routeColor{};
    double routeWidth = 3;
    std::optional<MapRegion> camera{};
    std::function<void(int index)> onSelect{};
    std::function<void(const MapRegion& shown)> onMove{};
    std::function<void(int z, int x, int y, CancelToken unwanted, std::function<void(const QByteArray& picture)> done)>
        tile{};
    QString attribution{};
};

// A surface drawn on with the pointer, taking the size it is offered. The renderer paints
// `still` (what stays put between gestures: a backdrop and finished marks) once for each
// `stillKey` and size, keeps those pixels, and paints `live` (what a running gesture adds) over
// them on every frame, so a gesture never paints the still part again. A press, each move while
// pressed and the release reach `onDrag` (the point in the surface's own coordinates, with the
// surface's size; it answers false when only the live part changed, which the renderer then
// paints again without a new tree) and `onDragEnd`; without `onDrag` the surface takes no
// pointer. The painters
// name QPainter only; the renderer hands theirs in, its origin at the surface's top left. Both
// parts are painted only inside `clip` when it has one.
struct Canvas {
    quint64 stillKey = 0;
    std::function<void(QPainter& painter, double width, double height)> still{};
    std::function<void(QPainter& painter, double width, double height)> live{};
    // Where `live` paints, in the surface's coordinates (none: nowhere, so nothing is painted);
    // without it the live part may paint anywhere.
    std::function<std::optional<std::array<double, 4>>(double width, double height)> liveBounds{};
    std::function<bool(double x, double y, double width, double height)> onDrag{};
    std::function<void(double width, double height)> onDragEnd{};
    std::optional<ShapeGeometry> clip{};
};

// A recorded clip from a local file with inline controls (play and pause, the time, a bar to
// seek), taking the size it is offered (320 by 180 points where none is). Nothing plays until
// the person starts it, nothing loops, and it pauses when it leaves the tree; a new file gives
// a new player that is not playing. The video and its controls are drawn only inside `clip`
// when it has one.
struct Player {
    QString file{};
    std::optional<ShapeGeometry> clip{};
};

// The live picture of a camera, filling the space it is offered (cut to it, never letterboxed)
// on black. It runs only while it stands in a window on screen, and every picture of one camera
// shares one session. `refused` is asked each time before the picture starts: a text it gives
// shows instead (the camera's own problems, none found or none free, show the same way). The
// picture is drawn only inside `clip` when it has one.
struct Camera {
    QString name{}; // as the card names it; empty: the default camera
    std::function<std::optional<QString>()> refused{};
    std::optional<ShapeGeometry> clip{};
};

// The border beam: a short bright arc of the `tail` colour running into the `head` one, with a
// soft glow, along the edge of a rounded rectangle of `radius` filling the space offered. Its
// item shows and hides it (over a fade when `fades`), and turns it once every few seconds while
// its window is on screen and the environment doesn't ask for stillness (CardEnvironment's
// reduceMotion and lowPower); otherwise it stands at its resting angle. It takes no pointer.
struct Beam {
    bool shown = false;
    bool fades = false;
    double radius = 12;
    Rgba head{1, 1, 1, 1};
    Rgba tail{1, 1, 1, 1};
};

} // namespace view
} // namespace merrowby
