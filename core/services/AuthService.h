#pragma once

// The device-owner check behind an action's "confirm" with "auth": "biometric".

#include <QCoroTask>
#include <QString>

namespace merrowby {

// The base asks nobody, so it fails with "Couldn't confirm it's you"; the desktop program's check
// (the finger, else the user's own password) is app/windows' OwnerPanel.
class AuthService {
public:
    virtual ~AuthService() = default;

    // True when the owner confirmed; `reason` is shown to them.
    virtual QCoro::Task<bool> confirm(QString reason);
};
} // namespace merrowby
