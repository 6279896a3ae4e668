#pragma once

// Keep-awake sessions saved by an earlier run, taken up again after a load whose approvals
// could be read: a session still running whose app may run and may control power holds the
// machine awake again ("awake.resumed" once it is held), and every other one is forgotten
// ("awake.dropped", "ended" or "not allowed"). Main thread only.

#include "core/store/AwakeSessions.h"

#include <QCoroTask>

#include <vector>

namespace merrowby {

class Library;

class LibraryAwake {
public:
    explicit LibraryAwake(Library& library);

    // Holds the machine awake again for the saved sessions still running, or drops them.
    void resumeAwakeSessions(const std::vector<AwakeSession>& saved);

private:
    // One of them, logged once the hold is taken or refused.
    QCoro::Task<void> resumeAwake(AwakeSession session);

    Library& m_library;
};

} // namespace merrowby
