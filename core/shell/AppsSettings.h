#pragma once

// The Settings window's Apps pane: every installed app in library order, each with its switch
// (on: in the program's menus and running), "Settings…" when it has anything to set up, and an
// "Export" menu (a bundle file or one JSON file); under them the card sources section and the
// archived apps, both of which the host passes in already drawn. The host fills the rows from the library and does what
// the controls ask; nothing here keeps state.
//
//   AppsSettings pane{rows, archived.body(), handlers};
//   host.setView(pane.body());

#include "core/shell/AppLook.h"
#include "core/view/View.h"

#include <QString>

#include <functional>
#include <vector>

namespace merrowby {

struct AppsSettings {
    struct Row {
        AppFace face; // id, document, custom icon; `isScratch` and `hasSetup` read here
        bool on = true;
    };
    struct Handlers {
        std::function<void(const QString& id, bool on)> turn;
        std::function<void(const QString& id)> showSetup;
        std::function<void(const QString& id, bool asJSON)> exportApp;
    };

    std::vector<Row> rows;                  // installed apps only, in library order
    view::View cardSources = view::empty(); // CardSourcesSection, a section of its own
    view::View archived;                    // the archived apps' list
    Handlers handlers;

    static QString emptyText();
    static QString switchTip();
    // The row's second line: the id, with " · scratch" for a scratch app.
    static QString detail(const AppFace& face);

    view::View body() const;
    view::View row(const Row& row) const;
};

} // namespace merrowby
