#pragma once

// The Settings window's Connections tab as a view tree over its ConnectionsModel: the list of
// connections beside the selected one's detail (or the add form, or a placeholder), and above
// them, while "connections.json" fails its integrity check, the banner with "Review…". Every
// control edits the model or runs one of its actions; the window draws the view again when the
// model changes. Keys are typed into secure fields only and never drawn.
//
//   host.setView(ConnectionsView{model}.body());

#include "core/shell/ConnectionsModel.h"

#include <memory>

namespace merrowby {

namespace view {
class View;
}

struct ConnectionsView {
    std::shared_ptr<ConnectionsModel> model;

    static constexpr double minHeight = 360;
    // The list keeps the width a split between the two panes would open at: nothing here drags
    // it, and a stack would otherwise widen it to its most at the pane's cost.
    static constexpr double sidebarWidth = 190;
    static constexpr double detailMin = 340;
    // The narrowest the whole view gets with the pane at its least: the list, its divider, the pane.
    static constexpr double minWidth = sidebarWidth + 1 + detailMin;

    view::View body() const;
    view::View sidebar() const;
    view::View banner() const;
    // The pane beside the list: the add form, the detail or the placeholder.
    view::View pane() const;
    view::View addForm() const;
    view::View detail(const ConnectionsModel::ConnectionDetail& detail) const;
    view::View testSection(const ConnectionsModel::ConnectionDetail& detail) const;
};

} // namespace merrowby
