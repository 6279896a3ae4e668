/*
 * Builds the canvas toolbar from tool buttons, tone swatches and history buttons, and offers it in
 * four layouts from which the first that fits is shown. Choosing a tool or tone stores it in the
 * shared editor and asks for a redraw, which builds the bar again with the new choice marked; the
 * history buttons call the editor's own steps. What is selected or disabled is read while
 * building, so a change of the editor shows only after another build.
 */
#include "core/cards/CanvasPart_p.h"
#include "core/cards/Design.h"
#include "core/pictures/MarkupPaint.h"
#include "core/view/View.h"

namespace merrowby {

using view::ButtonStyle;
using view::Color;
using view::View;

namespace {

// Channels are passed as fractions, so 51 of 255 becomes 0.2, and alpha goes along to keep a
// translucent tone translucent.
Color viewColour(const QColor& colour)
{
    return Color::rgba(colour.redF(), colour.greenF(), colour.blueF(), colour.alphaF());
}

// Only the first character changes; the rest stays as written, so "darkBlue" gives "DarkBlue".
QString capitalised(const QString& name)
{
    return name.isEmpty() ? name : name.left(1).toUpper() + name.mid(1);
}

View toolButton(const std::shared_ptr<CanvasEditor>& editor, const QString& tool, const Color& accent)
{
    // Compared with currentTool() and not with the stored choice, which is empty until the person
    // picks a tool.
    const bool selected = tool == editor->currentTool();
    const View label =
        view::symbol(Markup::symbol(tool))
            .frame({.width = 28, .height = 24})
            .foreground(selected ? accent : Color::primary().opacity(0.75))
            .background(view::roundedRectangle(6).fill(selected ? accent.opacity(0.16) : Color::clear()));
    const std::weak_ptr<CanvasEditor> weak = editor;
    return view::button(label,
                        [weak, tool] {
                            // The choice is stored before the redraw is asked for, because the new
                            // build reads it to mark the button.
                            if (const std::shared_ptr<CanvasEditor> self = weak.lock()) {
                                self->tool = tool;
                                // An editor that no body has set up yet has no redraw function,
                                // and calling an empty one would throw.
                                if (self->redraw)
                                    self->redraw();
                            }
                        })
        .buttonStyle(ButtonStyle::plain())
        .help(Markup::label(tool))
        .accessibilityLabel(Markup::label(tool))
        .accessibilityValue(selected ? QStringLiteral("Selected") : QString());
}

View toneButton(const std::shared_ptr<CanvasEditor>& editor, const QString& tone, const Color& accent)
{
    const bool selected = tone == editor->currentTone();
    // The selection ring is part of every swatch and merely clear when unselected, so choosing a
    // tone doesn't shift its neighbours. A swatch measures 16 + 2 * 3 = 22 points either way.
    const View label = view::circle()
                           .fill(viewColour(Markup::colour(tone)))
                           .overlay(view::circle().strokeBorder(Color::primary().opacity(0.25), 0.5))
                           .frame({.width = 16, .height = 16})
                           .padding(3)
                           .overlay(view::circle().strokeBorder(selected ? accent : Color::clear(), 2));
    const std::weak_ptr<CanvasEditor> weak = editor;
    return view::button(label,
                        [weak, tone] {
                            if (const std::shared_ptr<CanvasEditor> self = weak.lock()) {
                                self->tone = tone;
                                if (self->redraw)
                                    self->redraw();
                            }
                        })
        .buttonStyle(ButtonStyle::plain())
        .help(capitalised(tone))
        .accessibilityLabel(capitalised(tone))
        .accessibilityValue(selected ? QStringLiteral("Selected") : QString());
}

// The tooltip may name a keyboard shortcut, so the spoken label is passed separately and can leave
// it out.
View historyButton(const QString& symbol, std::function<void()> action, bool disabled, const QString& tooltip,
                   const QString& spoken)
{
    // Dimmed when there is nothing to take back, bring back or clear.
    return view::button(view::symbol(symbol).frame({.width = 24, .height = 24}).opacity(disabled ? 0.35 : 1),
                        std::move(action))
        .buttonStyle(ButtonStyle::plain())
        .disabled(disabled)
        .help(tooltip)
        .accessibilityLabel(spoken);
}

std::vector<View> historyButtons(const std::shared_ptr<CanvasEditor>& editor)
{
    const std::weak_ptr<CanvasEditor> weak = editor;
    // Makes a click handler from one of the editor's steps; undo, redo and clear share a
    // signature, so one lambda serves them. The handler has its own weak pointer and can outlive
    // this function.
    auto run = [weak](void (CanvasEditor::*step)()) {
        return [weak, step] {
            if (const std::shared_ptr<CanvasEditor> self = weak.lock())
                ((*self).*step)();
        };
    };
    // Clear depends on finished marks only: a drawing not yet made counts as empty, and a mark
    // still being drawn doesn't enable it.
    const bool marks = editor->drawing && !editor->drawing->items.empty();
    return {historyButton(QStringLiteral("arrow.uturn.backward"), run(&CanvasEditor::undo), editor->undoStack.empty(),
                          QStringLiteral("Undo (Ctrl+Z)"), QStringLiteral("Undo")),
            historyButton(QStringLiteral("arrow.uturn.forward"), run(&CanvasEditor::redo), editor->redoStack.empty(),
                          QStringLiteral("Redo (Ctrl+Shift+Z)"), QStringLiteral("Redo")),
            historyButton(QStringLiteral("trash"), run(&CanvasEditor::clear), !marks, QStringLiteral("Clear"),
                          QStringLiteral("Clear the drawing"))};
}

View row(std::vector<View> children)
{
    return view::hstack(view::VAlign::Center, 4, std::move(children));
}

// Appends copies of the second group and leaves that group intact, because the same buttons go
// into several layouts. The first is taken by value, so a caller keeps its own unless it moves it
// in.
std::vector<View> joined(std::vector<View> first, const std::vector<View>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

} // namespace

View CanvasPart::toolbar(const std::shared_ptr<CanvasEditor>& editor)
{
    const Color accent = editor->context.accent.value_or(Color::accent());
    std::vector<View> tools;
    for (const QString& tool : CanvasEditor::tools(editor->part))
        tools.push_back(toolButton(editor, tool, accent));
    std::vector<View> tones;
    // A single tone offers no choice, so swatches appear from two tones on. Otherwise the list
    // stays empty and the layouts leave out the divider or the row for it.
    if (const QStringList offered = CanvasEditor::tones(editor->part); offered.size() >= 2)
        for (const QString& tone : offered)
            tones.push_back(toneButton(editor, tone, accent));
    const std::vector<View> history = historyButtons(editor);
    const bool swatches = !tones.empty();

    // A copy, since the tools are needed again for the other layouts.
    std::vector<View> oneRow = tools;
    if (swatches) {
        oneRow.push_back(view::divider().frame({.height = 18}));
        oneRow = joined(std::move(oneRow), tones);
    }
    oneRow.push_back(view::spacer(4));
    oneRow = joined(std::move(oneRow), history);

    auto column = [](std::vector<View> rows) { return view::vstack(view::HAlign::Leading, 4, std::move(rows)); };
    // Tools and history share the first row and the tones move below. Without tones this is a
    // single row.
    std::vector<View> second{row(joined(joined(tools, {view::spacer(4)}), history))};
    if (swatches)
        second.push_back(row(tones));
    // Here the history buttons move down beside the tones, which leaves the first row to the
    // tools. Without tones they have the second row to themselves.
    std::vector<View> third{row(tools), row(joined(joined(tones, {view::spacer(4)}), history))};
    std::vector<View> fourth{row(tools)};
    if (swatches)
        fourth.push_back(row(tones));
    // The last layout gives each group its own row, so its width is set by the widest group alone.
    fourth.push_back(row(joined({view::spacer(0)}, history)));

    // The order decides the result: a narrower layout placed earlier would be chosen even where
    // the single row has room.
    return view::firstFit(
        {row(std::move(oneRow)), column(std::move(second)), column(std::move(third)), column(std::move(fourth))});
}

} // namespace merrowby
