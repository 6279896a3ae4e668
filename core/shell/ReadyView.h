#pragma once

// The panel shown once an app is installed: its icon, name and where it came from, its card,
// the rows that decide at once where it shows (its widget in the menu, a tile on the Dashboard,
// an icon or a status in the Dock, a status in the menu bar), a line on changing them later, and
// "Done" or "Open" and its name.
// The rows are worked out from what the library says of the app (`rows`), so they can be
// checked without a window; the window draws `body` and redraws it when the library changes.

#include "core/json/JSONValue.h"
#include "core/shell/AppLook.h"
#include "core/view/View.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace merrowby {

struct ReadyView {
    static constexpr double width = 372;
    static constexpr double inset = 16;
    static constexpr double spacing = 12;
    static constexpr double cardWidth = 340;
    static constexpr double cardHeight = 160;
    static constexpr double iconSize = 48;
    // The most statuses the menu bar takes.
    static constexpr int maxMenuBarStatuses = 5;

    // One where-it-shows row: a switch showing `on`, which `toggle` flips; a disabled row is
    // dimmed and can't be flipped.
    struct Row {
        QString id;
        QString title;
        QString symbol;
        QString help;
        bool on = false;
        bool disabled = false;
        std::function<void()> toggle;
    };

    // What the library says of the app that the rows show.
    struct Where {
        bool isOn = false;
        bool onDashboard = false;
        // The document is valid and its menu-bar view has a "label".
        bool hasMenuBarLabel = false;
        bool shownInMenuBar = false;
        bool canShowInMenuBar = false;
        bool dockShown = false;     // the Dock panel is shown
        bool pinnedInDock = false;  // the Dock keeps the app
        bool hasDockStatus = false; // the Dock shows it as a status
    };
    // What the rows do.
    struct Toggles {
        std::function<void(bool on)> turn;
        std::function<void()> flipDashboard;
        // The switches' new values: the icon row turned on clears a status, else keeps the app,
        // then shows a hidden Dock; the status row turned on sets its mode to auto; either row
        // turned off lets the Dock forget the app.
        std::function<void(bool on)> dockIcon;
        std::function<void(bool on)> dockStatus;
        std::function<void()> flipMenuBar;
    };
    static std::vector<Row> rows(const Where& where, const Toggles& toggles);

    // The row that sends the new app on to the user's other devices: the offer question's title
    // and message, then the step's own text once it was sent or failed; the button ("Add and
    // Sync" or "Add There", "Sending…" while it sends) is gone once it was sent.
    struct OtherDevices {
        enum class Step { Sent, Failed, Ask, Sending };
        Step step = Step::Ask;
        QString title;
        QString text;
        bool syncs = false;
        std::function<void()> send;
    };
    static view::View otherDevicesRow(const OtherDevices& row);

    // The app's display name: the document's "name" when it is a text, else its id.
    static QString displayName(const JSONValue& document, const QString& id);

    AppFace app;
    QString source;                 // shown after "Installed from "
    std::optional<view::View> card; // the app's card as the window draws it; none: no preview
    std::vector<Row> where;
    std::optional<OtherDevices> otherDevices; // none: the row isn't shown
    std::function<void(bool open)> done;

    view::View body() const;
};

} // namespace merrowby
