#pragma once

// The one-line head of every app card: icon, name with its "New" and "Scratch" badges, the
// status as a line under the name or a pill on the trailing side, "Full access", recording
// marks, "Needs update", the sync button, the keep-on-top mark, the ⋯ menu, the close button
// and a disclosure chevron. Its inputs turn the parts on and off. It owns two hover states:
// the pointer over the row and over the ⋯ button.
//
// `AppMenu::items` is the ⋯ menu as a list (what shows, in order, dimmed or not), built anew at
// each draw; the header opens it as a drop-down menu under the button.

#include "core/shell/AppCardView.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace merrowby {

struct AppHeader {
    // A Dashboard tile's own menu entries.
    struct TileActions {
        QString size; // "s", "m" or "l"
        std::function<void(const QString&)> setSize;
        std::function<void()> moveEarlier; // none at the first place
        std::function<void()> moveLater;   // none at the last place
        std::function<void()> remove;
    };

    AppFace app;
    AppHandlers handlers;
    std::optional<AppLibraryFace> library;
    bool showsStatus = false;     // the status as a pill on the trailing side, else a line under the name
    std::optional<bool> expanded; // given: a chevron, turned down while true
    bool menuOnHover = false;     // the ⋯ button shows only while the pointer is over the header
    bool isNew = false;
    std::function<void()> onPopOut;
    std::function<void()> onTurnOff;
    std::optional<bool> pinned;
    std::function<void()> onTogglePin;
    std::function<void()> onClose; // given: a close button
    bool showsClose = false;
    std::function<void()> onHideHeader;
    std::optional<TileActions> tile;

    view::View body() const;
};

namespace AppMenu {
// The ⋯ menu of a header, in order.
std::vector<AppMenuItem> items(const AppHeader& header);
// A ⋯ button ("More") that opens `items` as a drop-down menu under it.
view::View moreButton(std::vector<AppMenuItem> items);
// A menu's entries as the renderer's menus take them: a switch ticked while on, a submenu's
// entries under it (the chosen entry of a picker ticked), a destructive entry in its role. The
// one conversion of the program's menu lists.
std::vector<view::MenuItem> menuItems(const std::vector<AppMenuItem>& items);
} // namespace AppMenu

} // namespace merrowby
