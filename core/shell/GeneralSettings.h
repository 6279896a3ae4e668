#pragma once

// The Settings window's General pane: where agents reach the program (the loopback endpoint's
// port; never its token), the command that registers the MCP bridge with Claude Code, the way to
// the other agent clients' setup, the relay's sections (the site, the person's devices and
// end-to-end encryption, made by their own views and handed in), and the installed apps with
// "Export All Apps…". A view value; the window fills it from the store and the library.
//
//   GeneralSettings pane{port, installed, bridge};
//   host.setView(pane.body());

#include "core/view/View.h"

#include <QString>

#include <functional>
#include <vector>

namespace merrowby {

struct GeneralSettings {
    int port = 0;
    // Installed apps: those of the library with a store.
    int installed = 0;
    // The MCP bridge's absolute path.
    QString bridge;

    // A titled section made elsewhere.
    struct Section {
        QString title;
        view::View content;
    };
    // The relay's sections, in order, between "Agents (MCP)" and "Apps": "Merrowby site", then,
    // while the relay is connected, "Your devices" and "End-to-end encryption".
    std::vector<Section> relaySections;

    // Puts the text on the clipboard as plain text, replacing what was there.
    std::function<void(const QString& text)> copy;
    // Opens the setup of every agent client; none leaves "Show Setup…" out.
    std::function<void()> showSetup;
    std::function<void()> exportAll;

    view::View body() const;
    view::View agents() const;
    view::View apps() const;

    // "127.0.0.1:" and the port, ", local only".
    static QString server(int port);
    // What the "Connect Claude Code" row shows; the copy is the whole command with the path.
    static inline const QString shownCommand = QStringLiteral("claude mcp add merrowby -- …/merrowby-mcp");
    static inline const QString note =
        QStringLiteral("Agents can build cards and ask you questions; you approve what every card may do first.");
    // The command Copy puts on the clipboard.
    static QString copiedCommand(const QString& bridge);
};

} // namespace merrowby
