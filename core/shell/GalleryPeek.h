#pragma once

// The peek: an installed app's card floating over the gallery without opening its own window,
// with its header, its card (or a note when it is turned off) and "Open" and "Close". It shows
// while the model's `peeking` names an installed app; the card area follows the card's height
// up to `maxHeight`, beyond which it scrolls.

#include "core/shell/AppCardView.h"
#include "core/shell/AppHeader.h"
#include "core/shell/GalleryModel.h"
#include "core/view/View.h"

#include <functional>

namespace merrowby {

struct GalleryPeek {
    // What the Apps window gives it.
    static constexpr double windowWidth = 340;
    static constexpr double windowMaxHeight = 320;
    static constexpr double inset = 12;
    static constexpr double unmeasuredHeight = 120;

    GalleryModel* model = nullptr;
    const GalleryLibrary* library = nullptr;
    AppHandlers handlers; // what the card's and its header's presses do
    std::function<void(const AppFace& app)> open;
    double width = windowWidth;
    double maxHeight = windowMaxHeight;
    // What the library knows of the peeked app, for its header's menu and switches.
    std::optional<AppLibraryFace> libraryFace{};

    // Clears a peek whose app is no longer installed, so no stale id is left behind.
    static void settle(GalleryModel& model, const GalleryLibrary& library);

    // The peeked app's header: its status, its ⋯ menu from the handlers and the library.
    static AppHeader header(const AppFace& app, const AppHandlers& handlers,
                            const std::optional<AppLibraryFace>& libraryFace);
    // Nothing unless the peeked id names an installed app.
    view::View body() const;
};

} // namespace merrowby
