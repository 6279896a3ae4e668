// This device's end-to-end keys as the relay client keeps them.

#include "app/relay/RelayClient.h"

#include <QPointer>

namespace merrowby {

QCoro::Task<bool> RelayClient::pairedKeys()
{
    const QPointer<RelayClient> alive(this);
    co_await refreshMeIfStale();
    if (!alive)
        co_return false;
    if (!m_e2eKeys)
        setE2EKeys(E2ESync::load(m_services.secrets, host(), std::nullopt));
    E2ESync::checkPaired(m_e2e, m_e2eKeys);
    co_await maintainKeysIfNeeded();
    if (!alive)
        co_return false;
    co_return E2ESync::strict(m_e2e, m_e2eKeys);
}

QCoro::Task<bool> RelayClient::maintainKeysIfNeeded()
{
    // Rotation and repair of the keys aren't part of this build yet: nothing is ever due.
    co_return true;
}

} // namespace merrowby
