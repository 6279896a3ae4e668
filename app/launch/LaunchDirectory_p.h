#pragma once

// What the launch hands the Directory's flows, the cards on other devices and the offers to
// them: the relay client's requests, the library's sync switch and the shared apps' pass.

#include "app/agent/DirectoryCards.h"
#include "app/windows/DeviceOffers.h"

#include <functional>
#include <memory>

namespace merrowby {

class Library;
class RelayClient;
class SharedApps;

// Over the program's relay client and shared apps, which outlive every flow; `library` is the
// library while it exists.
std::shared_ptr<const DirectoryCards::Services> directoryServices(RelayClient& relay, SharedApps* shared,
                                                                  std::function<Library*()> library);

// What offering an app to the other devices asks of the relay client, held weakly.
DeviceOffersRelay offersRelay(RelayClient& relay);

} // namespace merrowby
