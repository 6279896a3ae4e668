#pragma once

// The part of kind "canvas": a drawing area over a paper or a picture, with a toolbar of tools,
// tones, undo, redo and clear, whose drawing is kept in files of the app's drawings folder and
// in one state key that names them. The editor (view state: the drawing, the gesture in
// progress, the history, the chosen tool and tone, the pending save) lives as long as the
// part's identity stays in the tree; nothing of it is stored except what a save writes.
//
//   view::View v = CanvasPart{part, context}.body();

#include "core/cards/CardContext.h"
#include "core/json/JSONValue.h"
#include "core/pictures/Markup.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace merrowby {

namespace view {
class View;
}

struct CanvasSave; // CanvasSave.cpp

// What a canvas draws its marks over: a paper, or a picture file.
struct CanvasBackdrop {
    QString source;              // the background as resolved: a paper name or a picture reference
    QString paper;               // the paper drawn without a picture
    std::optional<QString> file; // the local picture shown behind the marks
    friend bool operator==(const CanvasBackdrop&, const CanvasBackdrop&) = default;
};

// Where the drawing sits in an area of a given size: the drawing's own size in pixels, the
// rectangle it is fitted into and the points per drawing unit.
struct CanvasArea {
    QSizeF size;
    QRectF rect;
    double scale = 1;
};

class CanvasEditor : public std::enable_shared_from_this<CanvasEditor> {
public:
    using Items = std::vector<Markup::Item>;

    CanvasEditor(JSONObject part, CardContext context) : part(std::move(part)), context(std::move(context)) {}

    // The part and context of the body drawn last; operations read them.
    JSONObject part;
    CardContext context;
    bool editable = true;

    std::optional<Markup::Drawing> drawing;
    std::optional<Markup::Item> current; // the mark the running drag draws
    std::optional<Items> beforeErasing;  // the items when the running erasing drag began
    std::vector<Items> undoStack;        // oldest first
    std::vector<Items> redoStack;        // oldest first
    QString tool;                        // the person's choice; "" at first
    QString tone;
    std::shared_ptr<CanvasSave> saving; // the save scheduled last
    std::optional<double> savedAt;      // the "at" of the value this editor wrote last
    quint64 generation = 0;             // history resets
    quint64 version = 0;                // changes of `drawing`, for the still layer
    std::function<void()> redraw;       // asks the host to draw the part again

    // What the body saw last: the load key and the backdrop's source it reacted to.
    std::optional<QString> loadedKey;
    std::optional<QString> shownSource;

    static constexpr int historyLimit = 50;
    static constexpr std::size_t historyItems = 1000000; // marks held by the undo steps together
    static constexpr int saveDelayMs = 400;
    static constexpr int screenPixels = 2048; // longer side of a backdrop picture on screen

    // The offered tools and tones: the part's known names in its order, duplicates kept; the
    // defaults when none is left.
    static QStringList tools(const JSONObject& part);
    static QStringList tones(const JSONObject& part);
    QString currentTool() const;
    QString currentTone() const;
    // The state value at the "bind" binding's root and path; null without a whole binding.
    static JSONValue boundValue(const JSONObject& part, const Scope& scope);
    // "l" 360, "fill" none when the card grows with its window (else 360), anything else 220.
    static std::optional<double> drawingHeight(const JSONObject& part, bool fillsTall);
    // The text of the bound value's "at" (0 when not a number), "|", its "items" text.
    static QString loadKey(const JSONValue& bound);

    CanvasBackdrop backdrop() const;
    // The backdrop's picture a save may render under the marks and copy; none for one the app
    // may not read.
    std::optional<QString> savablePicture(const CanvasBackdrop& backdrop) const;
    // The drawing's size, fitted rectangle and scale in an area of `view` points.
    CanvasArea area(QSizeF view, const CanvasBackdrop& backdrop) const;

    void loadDrawing(const CanvasBackdrop& backdrop);
    void backdropChanged(const QString& source);
    void resetHistory();
    void scheduleSave();

    // Gestures (`location` in the area's own coordinates), keys (the renderer's key name and
    // view::KeyModifier flags), history. A drag change asks for a redraw (and answers true) when
    // more than the mark in progress changed: a new drawing or mark, an erase.
    bool dragChanged(QPointF location, const QRectF& rect, double scale, QSizeF size, const QString& source);
    void dragEnded(double scale);
    bool keyPressed(const QString& key, unsigned modifiers);
    void undo();
    void redo();
    void clear();
    void commit(Items before);

    // The backdrop picture decoded for the screen, kept by path; none for a file that doesn't
    // decode.
    const QImage* picture(const CanvasBackdrop& backdrop);
    std::optional<QSizeF> pictureSize(const QString& file);

private:
    void changed(); // the drawing changed: a new still layer
    std::optional<QString> pictureFor_;
    QImage picture_;
    std::optional<QString> sizeFor_;
    std::optional<QSizeF> size_;
};

struct CanvasPart {
    JSONObject part; // as written
    CardContext context;

    view::View body() const;

    // The toolbar of an editor, its layouts tried widest first.
    static view::View toolbar(const std::shared_ptr<CanvasEditor>& editor);
    // Paints the backdrop (a picture, else the white paper and its marks) and items in drawing
    // units, the painter already moved and scaled to the fitted rectangle.
    static void paintBackdrop(QPainter& painter, QSizeF size, const QString& paper, const QImage* picture);
    static void paintItem(QPainter& painter, const Markup::Item& item);
    // "Empty", or the number of marks and " marks".
    static QString accessibilityValue(std::size_t marks);
};

} // namespace merrowby
