#pragma once

// The agent client that connected last and when: set each time an agent's MCP session is
// initialized, read by the welcome window to show that an agent is connected. Never stored, so
// a restart forgets it. One shared instance, made on first use and kept for the process.
// Writing a value it already holds tells nobody. Main thread only.
//
//   AgentActivity::shared().connected(client.display(), now);
//   Subscription watch = AgentActivity::shared().observe([&] { redraw(); });

#include "core/base/Observers.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace merrowby {

class AgentActivity {
public:
    static AgentActivity& shared();

    const std::optional<QString>& lastName() const { return m_lastName; }
    const std::optional<QDateTime>& lastAt() const { return m_lastAt; }

    // The client named `name` initialized a session at `at`.
    void connected(const QString& name, const QDateTime& at);
    // Forgets the last connection (tests start from none).
    void clear();

    Subscription observe(std::function<void()> changed) { return m_observers.add(std::move(changed)); }

private:
    std::optional<QString> m_lastName;
    std::optional<QDateTime> m_lastAt;
    Observers<> m_observers;
};

} // namespace merrowby
