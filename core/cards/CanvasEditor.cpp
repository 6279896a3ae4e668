/*
 * Keeps the state behind a drawing canvas: the marks, the mark in progress, and undo and redo
 * stacks holding whole lists of marks. A drag runs through `dragChanged`, which erases or grows a
 * mark as the pointer moves, then `dragEnded`, which turns the gesture into a history step through
 * `commit`, where the save is scheduled too. `loadDrawing` and `backdropChanged` replace or drop
 * the drawing from outside and clear its history with it. Changes to the drawing raise `version`
 * through `changed`, while a mark still being drawn lives apart in `current`. The backdrop's
 * picture and size are cached for the last file asked for.
 */
#include "core/cards/CanvasPart_p.h"
#include "core/expr/Bindings.h"
#include "core/network/RemotePicture.h"
#include "core/pictures/MarkupPaint.h"
#include "core/pictures/Pictures.h"
#include "core/view/View.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

namespace merrowby {

namespace {

// Keeps the document's order and any repeats, and skips entries that aren't known names. With
// "pen" known and "spray" not, a list of both gives just "pen"; a list with nothing usable gives
// the whole fallback, as a missing one does.
QStringList offered(const JSONObject& part, const QString& key, const QStringList& known, const QStringList& fallback)
{
    QStringList names;
    if (const JSONArray* list = part.value(key).arrayValue())
        for (const JSONValue& entry : *list)
            if (const std::optional<QString> name = entry.stringValue(); name && known.contains(*name))
                names.append(*name);
    return names.isEmpty() ? fallback : names;
}

// The whole-text binding of the part's "bind"; none for anything else.
std::optional<Binding> bindOf(const JSONObject& part)
{
    const std::optional<QString> text = part.value(QStringLiteral("bind")).stringValue();
    if (!text)
        return std::nullopt;
    const Bindings::ParseResult parsed = Bindings::parse(*text);
    const Binding* binding = parsed ? parsed.expression->bindingValue() : nullptr;
    // Returned as a copy, so the caller holds nothing that points into the local parse result.
    return binding ? std::optional<Binding>(*binding) : std::nullopt;
}

bool isPaper(const QString& name)
{
    return Markup::papers().contains(name);
}

} // namespace

QStringList CanvasEditor::tools(const JSONObject& part)
{
    return offered(part, QStringLiteral("tools"), Markup::tools(), Markup::defaultTools());
}

QStringList CanvasEditor::tones(const JSONObject& part)
{
    return offered(part, QStringLiteral("tones"), Markup::tones(), Markup::defaultTones());
}

QString CanvasEditor::currentTool() const
{
    const QStringList offered = tools(part);
    // The stored choice stays untouched when it isn't offered, so it applies again once the
    // document offers it. `front()` needs a non-empty list, which `offered` gives as long as the
    // defaults aren't empty.
    return offered.contains(tool) ? tool : offered.front();
}

QString CanvasEditor::currentTone() const
{
    const QStringList offered = tones(part);
    return offered.contains(tone) ? tone : offered.front();
}

JSONValue CanvasEditor::boundValue(const JSONObject& part, const Scope& scope)
{
    const std::optional<Binding> binding = bindOf(part);
    if (!binding)
        return JSONValue();
    return Bindings::lookup(*binding, scope);
}

// None means no fixed height, and comes only from "fill" when `fillsTall` is set. Missing or
// unknown values get 220.
std::optional<double> CanvasEditor::drawingHeight(const JSONObject& part, bool fillsTall)
{
    const std::optional<QString> height = part.value(QStringLiteral("height")).stringValue();
    if (height == QStringLiteral("l"))
        return 360;
    if (height == QStringLiteral("fill"))
        return fillsTall ? std::nullopt : std::optional<double>(360);
    return 220;
}

// Joins the time and the items' text with a bar. A missing "at" counts as 0 and items that aren't
// text add nothing, so an unbound part has the same key as an empty drawing at time 0.
QString CanvasEditor::loadKey(const JSONValue& bound)
{
    const JSONObject* object = bound.objectValue();
    const std::optional<double> at = object ? object->value(QStringLiteral("at")).numberValue() : std::nullopt;
    QString key = JSONValue(at.value_or(0)).plainText() + u'|';
    if (object)
        key += object->value(QStringLiteral("items")).stringValue().value_or(QString());
    return key;
}

// An existing drawing's own size wins, because its marks are stored in those coordinates; next
// comes the picture's size, then twice the view's. The cast is there because `pictureSize` fills a
// cache from this const method.
CanvasArea CanvasEditor::area(QSizeF view, const CanvasBackdrop& backdrop) const
{
    const double w = view.width(), h = view.height();
    QSizeF size;
    if (drawing)
        size = drawing->size();
    else if (const std::optional<QSizeF> picture =
                 backdrop.file ? const_cast<CanvasEditor*>(this)->pictureSize(*backdrop.file) : std::nullopt)
        size = *picture;
    else
        size = Markup::capped(QSizeF(2 * std::max(w, 1.0), 2 * std::max(h, 1.0)));
    CanvasArea area{size, QRectF(0, 0, w, h), 1};
    // The scale is view units per drawing unit: a drawing 800 wide fitted into 400 gets 0.5. A
    // size without width keeps the whole view and scale 1, which avoids dividing by zero.
    if (size.width() > 0) {
        area.rect = Markup::fit(size, view);
        area.scale = area.rect.width() / size.width();
    }
    return area;
}

void CanvasEditor::changed()
{
    ++version;
}

void CanvasEditor::loadDrawing(const CanvasBackdrop& backdrop)
{
    const JSONValue bound = boundValue(part, context.scope);
    const JSONObject* object = bound.objectValue();
    const std::optional<double> at = object ? object->value(QStringLiteral("at")).numberValue() : std::nullopt;
    // This editor's own write-back: what is on screen is as new or newer.
    if (at && savedAt && *at == *savedAt)
        return;
    std::optional<Markup::Drawing> loaded = Markup::load(bound, context.drawingsFolder);
    // Marks made over another picture don't belong here.
    if (loaded && loaded->source != backdrop.source && !isPaper(backdrop.source))
        loaded.reset();
    // The old steps are lists of the former drawing's marks, and an undo would put them into the
    // new one. When nothing was loaded, the canvas ends up without a drawing.
    resetHistory();
    drawing = std::move(loaded);
    changed();
}

void CanvasEditor::backdropChanged(const QString& source)
{
    if (!drawing || drawing->source == source)
        return;
    // Marks on paper survive a change of paper.
    if (isPaper(source) && isPaper(drawing->source))
        return;
    resetHistory();
    drawing.reset();
    changed();
}

// Returns true when a mark was started or the drawing itself changed, and false when the mark in
// progress merely grew or stayed as it was.
bool CanvasEditor::dragChanged(QPointF location, const QRectF& rect, double scale, QSizeF size, const QString& source)
{
    // From view to drawing coordinates: with the left edge at 10 and scale 0.5, x = 110 becomes
    // 200. Points outside land on the nearest edge. `scale` must be above zero.
    const QPointF p(std::clamp((location.x() - rect.left()) / scale, 0.0, std::max(size.width(), 0.0)),
                    std::clamp((location.y() - rect.top()) / scale, 0.0, std::max(size.height(), 0.0)));
    bool more = false; // more than the mark in progress changed
    if (!drawing) {
        drawing = Markup::Drawing{size.width(), size.height(), {}, source, std::nullopt};
        changed();
        more = true;
    }
    const QString kind = currentTool();
    if (kind == QLatin1String("eraser")) {
        // Copied only at the first move, so that one undo brings back everything the whole drag
        // erased.
        if (!beforeErasing)
            beforeErasing = drawing->items;
        // The tool's width is divided by the scale to keep its size on screen: at 0.5, a width of
        // 10 covers 20 drawing units.
        Items left = Markup::erase(drawing->items, p, Markup::points(kind) / scale);
        if (left.size() != drawing->items.size()) {
            drawing->items = std::move(left);
            changed();
            more = true;
        }
    } else if (kind == QLatin1String("pen") || kind == QLatin1String("marker")) {
        if (current) {
            if (current->points.isEmpty())
                return false;
            // Only a move of a whole point on screen adds a point, which keeps fast strokes short.
            if (scale * QLineF(p, current->points.last()).length() < 1)
                return false;
            current->points.append(p);
        } else {
            current = Markup::Item{kind, currentTone(), Markup::points(kind) / scale, {p}};
            more = true;
        }
    } else if (current && !current->points.isEmpty()) {
        // The other tools keep just two points, the fixed start and the latest position.
        current->points = {current->points.front(), p};
    } else {
        current = Markup::Item{kind, currentTone(), Markup::points(kind) / scale, {p, p}};
        more = true;
    }
    if (more && redraw)
        redraw();
    return more;
}

void CanvasEditor::dragEnded(double scale)
{
    if (beforeErasing) {
        Items before = std::move(*beforeErasing);
        beforeErasing.reset();
        // An erasing drag that removed nothing leaves no step.
        if (!drawing || drawing->items != before)
            commit(std::move(before));
    }
    if (current) {
        Markup::Item mark = std::move(*current);
        current.reset();
        // Freehand marks are kept even as a single point, so a tap leaves a dot. Other marks must
        // span at least 3 view units on their longer axis: at scale 0.5, a span of 5 units is
        // dropped and one of 6 is kept.
        bool kept = mark.kind == QLatin1String("pen") || mark.kind == QLatin1String("marker") || mark.points.isEmpty();
        if (!kept) {
            const QPointF span = mark.points.last() - mark.points.front();
            kept = scale * std::max(std::abs(span.x()), std::abs(span.y())) >= 3;
        }
        if (kept) {
            Items before = drawing ? drawing->items : Items{};
            if (drawing) {
                drawing->items.push_back(std::move(mark));
                changed();
            }
            commit(std::move(before));
        }
    }
    if (redraw)
        redraw();
}

bool CanvasEditor::keyPressed(const QString& key, unsigned modifiers)
{
    if (!editable)
        return false;
    // Lowercased because Shift can deliver a capital "Z", which redo has to match too.
    if (!(modifiers & view::KeyCtrl) || key.toLower() != QLatin1String("z"))
        return false;
    if (modifiers & view::KeyShift)
        redo();
    else
        undo();
    return true;
}

// Takes the list as it was before the change, so callers save it first and call this once the
// drawing is updated. A new change also ends the redo steps, which no longer follow from it.
void CanvasEditor::commit(Items before)
{
    undoStack.push_back(std::move(before));
    if (undoStack.size() > std::size_t(historyLimit))
        undoStack.erase(undoStack.begin());
    redoStack.clear();
    // Each step is a whole list: a huge drawing keeps fewer steps, so its history stays bounded.
    std::size_t kept = 0;
    for (const Items& step : undoStack)
        kept += step.size();
    // Drops the oldest steps first. If the limit were 10, steps of 6, 3 and 4 items (13 in all)
    // would lose the first and keep 7. The newest step stays even when it exceeds the limit alone.
    while (kept > historyItems && undoStack.size() > 1) {
        kept -= undoStack.front().size();
        undoStack.erase(undoStack.begin());
    }
    scheduleSave();
}

void CanvasEditor::undo()
{
    if (undoStack.empty())
        return;
    Items entry = std::move(undoStack.back());
    undoStack.pop_back();
    if (drawing) {
        // The current list moves to the other stack directly, since `commit` would clear the redo
        // steps.
        redoStack.push_back(std::move(drawing->items));
        drawing->items = std::move(entry);
        changed();
        scheduleSave();
    }
    if (redraw)
        redraw();
}

void CanvasEditor::redo()
{
    if (redoStack.empty())
        return;
    Items entry = std::move(redoStack.back());
    redoStack.pop_back();
    if (drawing) {
        undoStack.push_back(std::move(drawing->items));
        drawing->items = std::move(entry);
        changed();
        scheduleSave();
    }
    if (redraw)
        redraw();
}

void CanvasEditor::clear()
{
    if (!drawing || drawing->items.empty())
        return;
    Items before = std::move(drawing->items);
    // A moved-from list has no guaranteed content, so it is emptied explicitly.
    drawing->items.clear();
    changed();
    commit(std::move(before));
    if (redraw)
        redraw();
}

const QImage* CanvasEditor::picture(const CanvasBackdrop& backdrop)
{
    if (!backdrop.file)
        return nullptr;
    if (pictureFor_ != backdrop.file) {
        // Set before decoding, so a file that can't be decoded isn't tried again on every call.
        // The returned pointer leads to the cached image, which a call for another file replaces.
        pictureFor_ = backdrop.file;
        picture_ = QImage();
        Pictures::Places places;
        // The file is already resolved and checked; the decoder reads exactly it.
        places.canRead = [file = *backdrop.file](const QString& path) { return path == file; };
        if (const std::optional<RemoteImages::Picture> decoded =
                Pictures::local(*backdrop.file, places, screenPixels, false))
            picture_ = decoded->image();
    }
    return picture_.isNull() ? nullptr : &picture_;
}

std::optional<QSizeF> CanvasEditor::pictureSize(const QString& file)
{
    if (sizeFor_ != file) {
        // A failed reading is remembered as well, until another file is asked for.
        sizeFor_ = file;
        size_ = Markup::pictureSize(file);
    }
    return size_;
}

} // namespace merrowby
