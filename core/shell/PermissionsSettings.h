#pragma once

// The Settings window's Permissions pane: every installed, approved app in library order, with
// each permission and connection it was allowed (the approval sheet's sentence over the exact
// text) and "Revoke" for each; when the document declares what the record lacks, a warning row
// with the count and "Allow Again…", which asks through the approval sheet. The host fills the
// apps from the library and does what the buttons ask; nothing here keeps state.
//
//   PermissionsSettings pane{PermissionsSettings::listed(faces), handlers};
//   host.setView(pane.body());

#include "core/shell/AppLook.h"

#include <QString>

#include <functional>
#include <vector>

namespace merrowby {

namespace view {
class View;
}

struct PermissionsSettings {
    struct Handlers {
        // The app id and the permission text ("connection:" and the name for a connection).
        std::function<void(const QString& id, const QString& permission)> revoke;
        std::function<void(const QString& id)> allowAgain;
    };

    std::vector<AppFace> apps; // installed and approved (a grant record), in library order
    Handlers handlers;

    // The apps of `faces` that have a store and a grant record, in order.
    static std::vector<AppFace> listed(const std::vector<AppFace>& faces);
    // How many permissions and connections the document declares that the record lacks.
    static int missingCount(const AppFace& app);
    static QString missingText(int count);

    view::View body() const;
    view::View section(const AppFace& app) const;
};

} // namespace merrowby
