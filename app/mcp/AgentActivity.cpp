/*
 * Remembers one client name with its time and notifies observers after a change, so a callback
 * that reads the getters sees the new pair.
 */
#include "app/mcp/AgentActivity.h"

namespace merrowby {

AgentActivity& AgentActivity::shared()
{
    // Never freed: observers may still hold subscriptions at exit.
    static AgentActivity* activity = new AgentActivity;
    return *activity;
}

void AgentActivity::connected(const QString& name, const QDateTime& at)
{
    // The same name with a new time still notifies.
    if (m_lastName == name && m_lastAt == at)
        return;
    m_lastName = name;
    m_lastAt = at;
    m_observers.notify();
}

void AgentActivity::clear()
{
    if (!m_lastName && !m_lastAt)
        return;
    m_lastName.reset();
    m_lastAt.reset();
    m_observers.notify();
}

} // namespace merrowby
