#include "core/cards/Design.h"
#include "core/cards/ToastOverlay_p.h"

namespace merrowby {

using view::Color;
using view::View;

View ToastOverlay::body() const
{
    const auto it = toasts->shown().constFind(app);
    if (it == toasts->shown().constEnd())
        return view::empty();
    const ToastNote& note = *it;
    const view::Font callout = Design::scaled(view::TextStyle::Callout);

    // Drawn verbatim: the note is the app's own words, never looked up for translation.
    std::vector<View> row{view::text(note.text).font(callout.withWeight(view::Weight::medium)).lineLimit(2)};
    if (note.undo) {
        const auto undo = [toasts = toasts, app = app, id = note.id, action = *note.undo, args = note.args,
                           onUndo = onUndo] {
            // Gone before the action runs, so nothing the action draws shows the note again. A
            // press on a note already gone (pressed twice before the redraw, its time ended,
            // another note in its place) undoes nothing.
            if (toasts->dismiss(id, app) && onUndo)
                onUndo(action, args);
        };
        row.push_back(view::button(view::text(QStringLiteral("Undo")), undo)
                          .buttonStyle(view::ButtonStyle::plain())
                          .font(callout.withWeight(view::Weight::semibold))
                          .foreground(accent.value_or(Color::accent())));
    }
    return view::hstack(view::VAlign::Center, 12, std::move(row))
        .padding(view::EdgeInsets{8, 16, 8, 16})
        .background(view::capsule().fill(Design::regularMaterial()))
        .shadow(Color::black().opacity(0.12), 8, 0, 2)
        // It floats over the card: a press or hover on it is its own, never the part's beneath.
        .takesPointer()
        .accessibilityLabel(note.text)
        .padding(view::EdgeBottom, 8)
        .id(note.id.toString(QUuid::WithoutBraces));
}
} // namespace merrowby
