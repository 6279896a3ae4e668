#pragma once

// A canvas's drawing as a value: its items, the vocabulary of tools, tones, papers and heights
// that canvas parts choose from, its JSON form, the id that names a canvas's saved files, the
// state key that holds what is drawn, the canvases of a document and the files "drawings/"
// references name; the sizes, opacities, icons and labels of tools and the sizing of a drawing
// (its outlines, colours and rendering need Qt GUI's types: MarkupPaint.h); and the saving,
// loading and clearing of a canvas's files. Plain values and functions, safe on any thread;
// `resolve`, `pictureSize` and the file operations touch the file system.

#include "core/json/JSONValue.h"

#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace merrowby {

namespace Markup {

inline constexpr int maxCanvases = 4;  // canvas parts of one app
inline constexpr int maxPixels = 4096; // longest side of a drawing and of its background

// The folder of kept background pictures inside the drawings folder, and the prefix of every
// reference into the drawings folder.
QString originals(); // ".originals"
QString prefix();    // "drawings/"

// Every tool in the order a canvas offers them, and those it offers when it names none.
const QStringList& tools();        // pen, marker, eraser, arrow, line, rect, ellipse, redact
const QStringList& defaultTools(); // pen, eraser
const QStringList& tones();        // red, orange, yellow, green, blue, purple, pink, black, white
const QStringList& defaultTones(); // red, yellow, green, blue, black, white
const QStringList& papers();       // blank, grid, lines, dots
const QStringList& heights();      // m, l, fill

// One drawn item, in drawing units (origin top left, y down). A free line keeps every point;
// the other shapes are given by their first and last point.
struct Item {
    QString kind; // one of tools() but "eraser"
    QString tone; // one of tones()
    double size = 0;
    QList<QPointF> points;
    friend bool operator==(const Item&, const Item&) = default;
};

struct Drawing {
    double width = 0; // drawing units; the picture has this many pixels across
    double height = 0;
    std::vector<Item> items;        // drawing order, later on top
    QString source;                 // the background's reference, kept as given
    std::optional<QString> picture; // the kept copy of the background, relative to the folder

    QSizeF size() const { return {width, height}; }
    friend bool operator==(const Drawing&, const Drawing&) = default;
};

// The JSON form: {"v": 2, "width", "height", "source", "items": [{"kind", "tone", "size",
// "points": [[x, y]...]}...], "picture"?}, sizes and coordinates to one decimal place.
JSONValue json(const Drawing& drawing);
// Reads the JSON form: none unless width and height are numbers above 0; items that don't read
// are left out, and so are points that aren't two numbers.
std::optional<Drawing> drawing(const JSONValue& value);

// [a-z][a-z0-9-]{0,39}, the whole text.
bool isID(const QString& text);
// Whether the text begins with "drawings/".
bool isDrawing(const QString& text);
// The state key a canvas part writes: the root of its "bind" text when that text is one whole
// binding with no path (pipes aside); none otherwise.
std::optional<QString> bindKey(const JSONObject& part);
// The saved drawing file a "drawings/<name>" reference names: a plain file directly in the
// drawings folder (never ".originals/"), links resolved and staying inside; none otherwise.
std::optional<QString> resolve(const QString& reference, const std::optional<QString>& folder);
// Every canvas part (an object whose "canvas" is a text) anywhere below the document's "cards",
// nested ones too; callers look them up by id, not by place.
std::vector<JSONObject> canvases(const JSONObject& document);

// ---- Tools and sizes ----------------------------------------------------------------------

// A tool's line width in drawing units at a scale of 1: marker 16, eraser 10 (its radius),
// arrow 4, any other 3.
double points(const QString& tool);
// 0.4 for a marker, else 1.
double opacity(const QString& kind);
// Whether items of the kind are filled rather than stroked: only "redact".
bool isFilled(const QString& kind);
// The width of a paper's lines: max(1, the long side / 1200).
double paperLineWidth(const QSizeF& size);
// The icon name of a tool's button ("questionmark" for no tool), and its label: "Box" and
// "Hide" for rect and redact, else the name with its first character upper-cased.
QString symbol(const QString& tool);
QString label(const QString& tool);

// The size a drawing takes from a picture file: its first frame's pixels, width and height
// swapped when its orientation turns it a quarter, then capped. None when the file can't be
// read as a picture.
std::optional<QSizeF> pictureSize(const QString& file);
// The size with its long side scaled down to maxPixels when it is longer, each side then
// rounded (halves away from zero) and at least 1.
QSizeF capped(const QSizeF& size);
// The content scaled to fit inside the container, centred; the whole container when any side
// is not above 0.
QRectF fit(const QSizeF& content, const QSizeF& container);

// ---- A canvas's files ----------------------------------------------------------------------
// In the app's drawings folder: <id>.png (the rendered drawing), <id>.json (its JSON form,
// compact, keys sorted) and .originals/<id>.<ext> (a copy of the background it was drawn on).
// The canvas's state key holds the bound value: {"path", "items", "width", "height", "count",
// "empty", "at"}.

struct Saved {
    JSONValue value; // the bound value
    Drawing drawing; // the drawing as stored, its `picture` naming the kept background
};
// Writes the canvas's files for the drawing on the background picture file (none: on its
// paper) and gives the bound value. A drawing without items removes the canvas's files and
// gives the empty value. Throws CapabilityFailure: "'<id>' isn't a canvas id" before touching
// anything, "Couldn't save the drawing" when it can't be rendered (a size outside 1 to
// maxPixels is refused before any file is touched), and the system's reason when a folder, the
// copy of the background or a write fails. Every file is replaced atomically; the PNG is
// written before the JSON. Saves of one canvas must not overlap: the caller orders them.
Saved save(const Drawing& drawing, const QString& id, const QString& paper, const std::optional<QString>& picture,
           const QString& folder, const QDateTime& now);
// The drawing a bound value's "items" reference names in the folder; none when anything is
// missing or doesn't read.
std::optional<Drawing> load(const std::optional<JSONValue>& value, const std::optional<QString>& folder);
// Removes the canvas's files; nothing for an id that isn't one. Never fails.
void clear(const QString& id, const QString& folder);
// The bound value of an empty canvas, "at" in whole seconds.
JSONValue emptyValue(const QDateTime& now);
struct Files {
    QString png;
    QString items;
    friend bool operator==(const Files&, const Files&) = default;
};
// folder/<id>.png and folder/<id>.json; the id isn't checked.
Files files(const QString& id, const QString& folder);
// The kept background copy the drawing names, when it exists: only directly in .originals.
std::optional<QString> pictureFile(const std::optional<Drawing>& drawing, const std::optional<QString>& folder);

} // namespace Markup
} // namespace merrowby
