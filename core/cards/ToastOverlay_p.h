#pragma once

// An app's current toast as a floating capsule over the bottom of its card: the note's text and,
// when the note names an undo action, an "Undo" button that takes the note away at once and then
// runs that action with the note's arguments. Draws nothing while the app shows no note; the card's
// host draws the card again when the toasts change.

#include "core/cards/CardContext.h"
#include "core/cards/Toasts.h"
#include "core/view/View.h"

#include <optional>

namespace merrowby {

struct ToastOverlay {
    QString app;                       // the key under which the toasts keep the app's note
    std::optional<view::Color> accent; // the Undo button's colour; none: the desktop's accent
    CardContext::ActionCall onUndo;
    Toasts* toasts = &Toasts::shared();

    view::View body() const;
};
} // namespace merrowby
