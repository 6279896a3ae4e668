#pragma once

// The Connections tab's model: core/shell's ConnectionsModel over the library's store and
// keyring, asking its questions (the review of a changed "connections.json", a delete) in the
// program's question panel and sending its test requests through a session of its own that keeps
// no cookies.
//
// Main thread only.

#include <memory>

namespace merrowby {

class ConnectionsModel;
class Library;
struct WindowContext;

std::shared_ptr<ConnectionsModel> connectionsModel(Library& library, const WindowContext& windows);

namespace SettingsWindow {
// The model of the Connections tab on screen; null while another tab shows.
ConnectionsModel* shownConnections();
} // namespace SettingsWindow

} // namespace merrowby
