#pragma once

// The Settings window's General pane: where agents reach the program (the loopback endpoint's
// port; never its token), the command that registers the MCP bridge with Claude Code, the way to
// the other agent clients' setup, the relay's sections (the site, the person's devices and
// end-to-end encryption, made by their own views and handed in), the local language model's
// server and model and the map tiles' address, and the installed apps with "Export All Apps…".
// A view value; the window fills it from the store, the library and the settings file.
//
//   GeneralSettings pane{port, installed, bridge};
//   host.setView(pane.body());

#include "core/view/View.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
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

    // "Language model": the local model server's address as its field shows it, where the
    // models were last asked for, and what the server answered.
    struct LanguageModel {
        QString address;                   // as typed; empty: the default
        QString defaultAddress;            // what an empty field stands for, shown in it
        bool addressTaken = true;          // empty or an address on this computer
        QString server;                    // the server asked, as the texts show it ("127.0.0.1:11434")
        bool asking = false;               // no answer yet
        std::optional<QStringList> models; // none: nothing answered there as a model server
        QString model;                     // the chosen one; empty: the first listed
        std::function<void(const QString& address)> editAddress;
        std::function<void(const QString& model)> chooseModel;
    };
    LanguageModel languageModel;
    // "Map tiles": the tile address as its field shows it (empty: no tiles).
    struct Tiles {
        QString address;
        bool taken = true; // empty or a tile address
        std::function<void(const QString& address)> edit;
    };
    Tiles mapTiles;

    // Puts the text on the clipboard as plain text, replacing what was there.
    std::function<void(const QString& text)> copy;
    // Opens the setup of every agent client; none leaves "Show Setup…" out.
    std::function<void()> showSetup;
    std::function<void()> exportAll;

    view::View body() const;
    view::View agents() const;
    view::View modelAndMaps() const;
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
