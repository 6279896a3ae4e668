#pragma once

// One app in the list of the status menu: a card app shows its header and card content always;
// a row app (its menu-bar view's "in_menu" is "row") shows its header with its status as a pill
// and a chevron, and opens into the card when its header is clicked. A new app is ringed in the
// tint colour.

#include "core/shell/AppCardView.h"

#include <functional>

namespace merrowby {

struct AppTile {
    AppFace app;
    AppHandlers handlers;
    AppLibraryFace library;
    view::Binding<bool> expanded;    // whether a row app is open; the host owns it
    std::function<void()> onPopOut;  // "Pop Out"
    std::function<void()> onTurnOff; // "Turn Off"

    // Whether the document asks to be a row.
    static bool isRow(const JSONValue& document);

    view::View body() const;
};

} // namespace merrowby
