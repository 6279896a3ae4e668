#pragma once

// Draws one entry of a widget: the card of its snapshot with the one card renderer, in a context
// made for a widget (the snapshot's values as the scope, the entry's date as now, compact and
// narrow, no toolbar and no toasts, buttons that go through the program), or, without a
// snapshot, a symbol and one sentence saying why and what to do. It reads no file and runs no
// app code: every callback of the context does nothing, and a button reaches the program only
// through `widgetButton`.

#include "core/cards/CardContext.h"
#include "core/cards/PosterLook.h"
#include "core/view/View.h"
#include "widgets/host/CardProvider.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace merrowby::widgets {

// The button builder of the widget's buttons, bound to the snapshot's app; none: the buttons
// are drawn by the card's own rule for a widget without a way to the program.
using WidgetButtonFor =
    std::function<std::function<view::View(const QString& action, const JSONObject& args, const view::View& label)>(
        const QString& app)>;

struct CardWidgetView {
    CardEntry entry;
    WidgetButtonFor widgetButton;
    // A click outside the card's buttons opens the card's link; none: nothing happens.
    std::function<void(const QUrl&)> open;

    view::View body() const;
    // The one colour behind the whole widget: the poster's fill, else the window colour.
    view::Color background() const;

    // What an entry without a snapshot says.
    static QString message(CardEntry::Missing missing);
};

std::optional<PosterLook> entryPosterLook(const CardEntry& entry);
// Only for an entry with a snapshot.
CardContext entryCardContext(const CardEntry& entry, const WidgetButtonFor& widgetButton = {});

} // namespace merrowby::widgets
