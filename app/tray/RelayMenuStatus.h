#pragma once

// The relay client as the status menu's header shows it: its connection, problem, realtime flag
// and device name read into the header's face (dot, title, help), its sign-in behind the header's click while not
// connected, and a redraw of the menu at every change of what the header shows.

#include "app/tray/StatusMenu.h"

#include <QObject>

#include <functional>

namespace merrowby {

class RelayClient;

namespace RelayMenuStatus {

// What the header shows of the client now.
RelayFace face(const RelayClient& client);
// Fills the menu's relay face and its connect command from the client, held weakly: once the
// client is gone the header shows no relay and the command does nothing.
void serve(StatusMenuServices& services, RelayClient& client);
// Calls `changed` at every change of the client's connection, problem, realtime flag or device
// name, while `context` lives.
void follow(RelayClient& client, QObject* context, std::function<void()> changed);

} // namespace RelayMenuStatus
} // namespace merrowby
