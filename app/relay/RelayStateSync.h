#pragma once

// The relay client as running apps use it for their synced state: whether it is connected and
// seals, one send per record through the same door as an app's sends to its other devices
// (RelayDeviceSends: sealed whenever this device must seal, refused when it must and can't),
// and the kept-file transport. `lookup` is the library's object for an app id. Holds the client
// weakly: once it is gone nothing is connected.

#include "app/runtime/RunningSync.h"

#include <functional>

namespace merrowby {

class RelayClient;

StateSyncLink relayStateSync(RelayClient* client, std::function<RunningApp*(const QString& id)> lookup);

} // namespace merrowby
