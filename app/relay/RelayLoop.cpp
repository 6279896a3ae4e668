// The relay loop: the cycle that keeps the socket open and catches up on missed events.

#include "app/relay/RelayClient.h"

namespace merrowby {

void RelayClient::startLoop()
{
    // The cycle itself isn't part of this build yet; sign-in and launch already call here.
}

void RelayClient::stopLoop()
{
    // Work begun before the stop stores nothing once it resumes.
    ++generation;
}

} // namespace merrowby
