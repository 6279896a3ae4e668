/*
 * Turns a canvas part into a view. An editor kept in view state is brought up to date with the
 * part and context, loaded when its bound value has changed, and drawn as an optional toolbar
 * above the drawing area. The area paints in two layers, a still one for the backdrop and finished
 * marks and a live one for the mark being drawn, and hands drags and keys back to the editor.
 * Painting, live bounds and drags take their geometry from the editor's area(), so marks appear
 * where the pointer made them.
 */
#include "core/cards/CanvasPart_p.h"
#include "core/cards/Design.h"
#include "core/pictures/MarkupPaint.h"
#include "core/view/View.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace merrowby {

using view::Color;
using view::View;

namespace {

// The painter moved and scaled so that it draws in drawing units into the fitted rectangle.
void toDrawing(QPainter& painter, const CanvasArea& area)
{
    // Moving comes before scaling, so the offset stays in the area's own points. With the corner
    // at (10, 20) and scale 0.5, drawing point (100, 100) lands at (60, 70); the other order would
    // halve the offset as well.
    painter.translate(area.rect.topLeft());
    painter.scale(area.scale, area.scale);
}

// What the drawing area's accessibility reads: the marks shown, the one in progress too.
std::size_t marksShown(const CanvasEditor& editor)
{
    return (editor.drawing ? editor.drawing->items.size() : 0) + (editor.current ? 1 : 0);
}

View drawingArea(const std::shared_ptr<CanvasEditor>& editor, const CanvasBackdrop& backdrop)
{
    // The callbacks are stored in the view and may run after the editor has gone. They hold it
    // weakly, so they don't prolong its life, and each locks the pointer before use.
    const std::weak_ptr<CanvasEditor> weak = editor;
    view::Canvas canvas;
    // A new key for every change of the drawing or the backdrop; the mark in progress is live.
    canvas.stillKey = editor->version * 2654435761u ^ qHash(backdrop.source) ^ qHash(backdrop.file.value_or(QString()));
    // The backdrop is painted first and the items in stored order, so later marks lie over earlier
    // ones. The backdrop is captured by value, so the callback keeps the one this view was built
    // with.
    canvas.still = [weak, backdrop](QPainter& painter, double w, double h) {
        const std::shared_ptr<CanvasEditor> self = weak.lock();
        if (!self)
            return;
        const CanvasArea area = self->area(QSizeF(w, h), backdrop);
        toDrawing(painter, area);
        CanvasPart::paintBackdrop(painter, area.size, backdrop.paper, self->picture(backdrop));
        if (self->drawing)
            for (const Markup::Item& item : self->drawing->items)
                CanvasPart::paintItem(painter, item);
    };
    canvas.live = [weak, backdrop](QPainter& painter, double w, double h) {
        const std::shared_ptr<CanvasEditor> self = weak.lock();
        if (!self || !self->current)
            return;
        const CanvasArea area = self->area(QSizeF(w, h), backdrop);
        painter.setRenderHint(QPainter::Antialiasing);
        toDrawing(painter, area);
        CanvasPart::paintItem(painter, *self->current);
    };
    // Reports the rectangle the running mark covers, in the area's points. There is none without a
    // mark, or while it has no points and so no outline to measure.
    canvas.liveBounds = [weak, backdrop](double w, double h) -> std::optional<std::array<double, 4>> {
        const std::shared_ptr<CanvasEditor> self = weak.lock();
        if (!self || !self->current || self->current->points.isEmpty())
            return std::nullopt;
        const CanvasArea area = self->area(QSizeF(w, h), backdrop);
        // The outline grown by half the stroke and a point for the antialiased edge.
        const double grow = self->current->size / 2 * area.scale + 1;
        // The outline is in drawing units and still has to be scaled and moved. For a mark of size
        // 8 at scale 0.5, grow is 4 * 0.5 + 1 = 3, so an outline 100 units wide becomes 50 + 6 =
        // 56 points wide.
        const QRectF outline = Markup::path(*self->current).boundingRect();
        const QRectF shown(area.rect.left() + outline.left() * area.scale - grow,
                           area.rect.top() + outline.top() * area.scale - grow, outline.width() * area.scale + 2 * grow,
                           outline.height() * area.scale + 2 * grow);
        return std::array<double, 4>{shown.x(), shown.y(), shown.width(), shown.height()};
    };
    if (editor->editable) {
        // The area is worked out afresh from the size given with each event, so a resize during a
        // drag is followed. An editor that has gone answers true, as a larger change does.
        canvas.onDrag = [weak, backdrop](double x, double y, double w, double h) {
            const std::shared_ptr<CanvasEditor> self = weak.lock();
            if (!self)
                return true;
            const CanvasArea area = self->area(QSizeF(w, h), backdrop);
            return self->dragChanged(QPointF(x, y), area.rect, area.scale, area.size, backdrop.source);
        };
        canvas.onDragEnd = [weak, backdrop](double w, double h) {
            const std::shared_ptr<CanvasEditor> self = weak.lock();
            if (self)
                self->dragEnded(self->area(QSizeF(w, h), backdrop).scale);
        };
    }

    view::Frame frame;
    frame.maxWidth = view::infinity;
    // With a height the area is fixed to it; without one it may grow as tall as its surroundings
    // let it.
    const std::optional<double> height = CanvasEditor::drawingHeight(editor->part, editor->context.fillsTall);
    if (height)
        frame.height = *height;
    else
        frame.maxHeight = view::infinity;
    // The paper is cut to the area's rounded corners by the canvas's own item: the renderer clips
    // other views to rectangles only.
    canvas.clip = Design::rounded(10);
    View area = view::canvas(std::move(canvas))
                    .frame(frame)
                    .background(view::roundedRectangle(10).fill(Color::primary().opacity(0.04)))
                    .clipShape(Design::rounded(10))
                    .overlay(view::roundedRectangle(10).strokeBorder(Color::primary().opacity(0.12), 1));
    // Keys are wired up for an editable canvas only, and a key that arrives after the editor has
    // gone is answered with false.
    if (editor->editable)
        area = area.onKeyPress([weak](const QString& key, unsigned modifiers) {
            const std::shared_ptr<CanvasEditor> self = weak.lock();
            return self && self->keyPressed(key, modifiers);
        });
    // The marks are counted while the view is built, so this text changes with the next build and
    // not during the drag itself.
    return area.accessibilityLabel(QStringLiteral("Drawing"))
        .accessibilityValue(CanvasPart::accessibilityValue(marksShown(*editor)));
}

} // namespace

QString CanvasPart::accessibilityValue(std::size_t marks)
{
    return marks > 0 ? QString::number(marks) + QStringLiteral(" marks") : QStringLiteral("Empty");
}

void CanvasPart::paintBackdrop(QPainter& painter, QSizeF size, const QString& paper, const QImage* picture)
{
    // A picture is stretched over the whole drawing and replaces the paper. Otherwise the sheet is
    // filled first, since the paper's marks have to lie on top of it.
    const QRectF whole(QPointF(0, 0), size);
    if (picture) {
        painter.drawImage(whole, *picture);
        return;
    }
    painter.fillRect(whole, Markup::paperColour());
    if (paper == QLatin1String("blank"))
        return;
    // Dots are areas and get filled. The other papers are lines, stroked with a width that follows
    // the drawing's size.
    const QPainterPath marks = Markup::paperPath(paper, size);
    if (paper == QLatin1String("dots"))
        painter.fillPath(marks, Markup::paperMarkColour());
    else
        painter.strokePath(marks, QPen(Markup::paperMarkColour(), Markup::paperLineWidth(size)));
}

void CanvasPart::paintItem(QPainter& painter, const Markup::Item& item)
{
    Markup::paint(painter, item);
}

View CanvasPart::body() const
{
    // Copies for the closure below, which doesn't capture this object and so can run after it has
    // gone.
    const JSONObject shownPart = part;
    const CardContext shownContext = context;
    // Only an explicit true makes the canvas read-only; an absent value compares unequal to true
    // and leaves it editable.
    const bool editable = part.value(QStringLiteral("readonly")).boolValue() != true;
    return view::build([shownPart, shownContext, editable](view::BuildScope& scope) {
        // The factory serves only to create the editor. One found again still holds the part and
        // context of the previous build, which is why they are assigned right after this.
        const view::State<std::shared_ptr<CanvasEditor>> state = scope.stateWith<std::shared_ptr<CanvasEditor>>(
            QStringLiteral("canvas"), [&] { return std::make_shared<CanvasEditor>(shownPart, shownContext); });
        const std::shared_ptr<CanvasEditor>& editor = state.get();
        editor->part = shownPart;
        editor->context = shownContext;
        editor->editable = editable;
        editor->redraw = state.notifier();

        CanvasBackdrop backdrop = editor->backdrop();
        // A new background: marks made over another picture go.
        if (editor->shownSource && *editor->shownSource != backdrop.source)
            editor->backdropChanged(backdrop.source);
        // Recorded after the comparison above, which needs the old value. On the first build there
        // is no old value, so nothing is dropped.
        editor->shownSource = backdrop.source;
        // A new bound value (a save, an action, a sync) loads the drawing again.
        const QString key = CanvasEditor::loadKey(CanvasEditor::boundValue(shownPart, shownContext.scope));
        // On the first build loadedKey holds nothing and differs from any key, so a load is made
        // even when no value is bound. This follows the backdrop check, so marks loaded here
        // aren't dropped by it.
        if (editor->loadedKey != key) {
            editor->loadedKey = key;
            editor->loadDrawing(backdrop);
            backdrop = editor->backdrop(); // a loaded drawing may name its kept picture
        }

        std::vector<View> rows;
        if (editable)
            rows.push_back(toolbar(editor));
        // Built after any load, so the still key and the count of marks belong to the drawing just
        // loaded.
        rows.push_back(drawingArea(editor, backdrop));
        return view::vstack(view::HAlign::Leading, 8, std::move(rows));
    });
}

} // namespace merrowby
