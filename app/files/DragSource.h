#pragma once

// The drag source of an app's card: the view a draggable part lays behind itself. It drags out
// only what the app lets go of (its readable files, never a folder, or the part's text), tells
// the app how each drag ended, and runs the part's "dragged" notice after a drop the target
// took. The app is held weakly: once it is gone nothing more is dragged or told.

#include "core/cards/CardContext.h"
#include "core/surfaces/Dragging.h"
#include "core/view/View.h"

#include <QPointer>

#include <functional>

namespace merrowby {

class RunningApp;

namespace DragSource {

// The view for one payload.
view::View view(QPointer<RunningApp> app, DragPayload payload, std::function<void()> dragged);

// The card context's `dragSource` for an app's cards.
decltype(CardContext::dragSource) forApp(QPointer<RunningApp> app);

} // namespace DragSource
} // namespace merrowby
