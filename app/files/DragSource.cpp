#include "app/files/DragSource.h"

#include "app/runtime/RunningApp.h"

#include <QUrl>

namespace merrowby {

namespace DragSource {

view::View view(QPointer<RunningApp> app, DragPayload payload, std::function<void()> dragged)
{
    view::DragOut drag;
    drag.items = [app, payload]() -> std::optional<std::vector<view::DragItem>> {
        if (!app)
            return std::nullopt;
        // The app leaves out what it may not read, and folders, and logs what it left out.
        const std::optional<QStringList> items = app->actions().dragItems(payload);
        if (!items)
            return std::nullopt;
        std::vector<view::DragItem> out;
        for (const QString& item : *items) {
            if (payload.kind == DragPayload::Kind::Text)
                out.push_back(view::DragItem{{}, item});
            else
                out.push_back(view::DragItem{QUrl::fromLocalFile(item), {}});
        }
        return out;
    };
    drag.ended = [app, payload, dragged = std::move(dragged)](bool taken) {
        if (app)
            app->actions().dragEnded(payload, taken);
        if (taken && dragged)
            dragged();
    };
    return view::rectangle().fill(view::Color::clear()).onDragOut(std::move(drag));
}

decltype(CardContext::dragSource) forApp(QPointer<RunningApp> app)
{
    return [app](const DragPayload& payload, std::function<void()> dragged) {
        return view(app, payload, std::move(dragged));
    };
}

} // namespace DragSource
} // namespace merrowby
