#pragma once

// The Connections window's content as a view tree over its ConnectionsModel: the list of
// connections beside the selected one's detail (or the add form, or a placeholder), and above
// them, while "connections.json" fails its integrity check, the banner with "Review…". Every
// control edits the model or runs one of its actions; the window draws the view again when the
// model changes. Keys are typed into secure fields only and never drawn.
//
//   host.setView(ConnectionsView{model, ask}.body());

#include "core/shell/ConnectionsModel.h"

#include <memory>

namespace merrowby {

namespace view {
class View;
}

struct ConnectionsView {
    std::shared_ptr<ConnectionsModel> model;

    static constexpr double minHeight = 360;
    static constexpr double sidebarMin = 160, sidebarIdeal = 190, sidebarMax = 240;
    static constexpr double detailMin = 340;

    view::View body() const;
    view::View sidebar() const;
    view::View banner() const;
    // The pane beside the list: the add form, the detail or the placeholder.
    view::View pane() const;
    view::View addForm() const;
    view::View detail(const ConnectionsModel::Detail& detail) const;
    view::View testSection(const ConnectionsModel::Detail& detail) const;
};

} // namespace merrowby
