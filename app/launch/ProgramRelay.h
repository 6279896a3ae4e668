#pragma once

// The program's one client of the service's relay and what hangs on it: events from the user's
// other devices entering the inboxes (and plain ones from outside them only an inbox the app
// declares), synced state going to its app and out again once connected, the device library's
// passes over the library's apps, the Directory's flows, the cards on other devices and the
// offers and Directory requests that arrive, each handed to the windows one at a time.

#include <QString>

#include <functional>
#include <memory>

namespace merrowby {

class Library;
class RelayClient;
class SharedApps;
class StoreFiles;
struct LibraryServices;
struct Program;
namespace DirectoryCards {
struct Services;
}

class ProgramRelay {
public:
    // `library` answers the library while it exists: it is made after the relay, with what
    // `fill` gives it. The offers and the Directory's requests ask in `program`.
    ProgramRelay(const StoreFiles& store, const QString& settingsPath, Program& program,
                 std::function<Library*()> library);
    ~ProgramRelay();
    ProgramRelay(const ProgramRelay&) = delete;
    ProgramRelay& operator=(const ProgramRelay&) = delete;

    RelayClient& client() { return *m_client; }
    // The relay's side of the Directory's flows and the cards on other devices.
    const std::shared_ptr<const DirectoryCards::Services>& directory() const { return m_directory; }
    // The library's sync registrations and catch-ups go to the relay client, its publishes to the
    // app's own; each change to the apps asks the device library for a pass.
    void fill(LibraryServices& services);

private:
    std::unique_ptr<RelayClient> m_client;
    // The device library's passes over the library's apps.
    std::unique_ptr<SharedApps> m_sharedApps;
    std::shared_ptr<const DirectoryCards::Services> m_directory;
};

} // namespace merrowby
