#pragma once

// The card a pop-out shows for an app: drawn from the running app's document, state and scope
// with the card renderer, its actions, field writes and links going back to the app. The one
// place a pop-out makes its card, so the window's chrome stays apart from how the card is drawn.

#include "core/cards/CardContext.h"
#include "core/shell/AppLook.h"
#include "core/shell/PopOutView.h"
#include "core/view/View.h"

#include <QString>

#include <optional>

namespace merrowby {

class RunningApp;

namespace PopOutContent {

// What the app shows of itself to the shell's views.
AppFace faceOf(const RunningApp& app);
// The card's view: the top of the app's card stack while that card still exists, else `cardID`;
// a notice when the card can't be found. Under the header when one is given (none: bare).
view::View cardFor(RunningApp& app, const std::optional<QString>& cardID, CardWidth width,
                   const std::optional<PopOutHeader>& header);

} // namespace PopOutContent
} // namespace merrowby
