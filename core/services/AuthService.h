#pragma once

// The device-owner check behind an action's "confirm" with "auth": "biometric".

#include <QCoroTask>
#include <QString>

namespace merrowby {

// The base has none to offer, so it fails with "Couldn't confirm it's you".
class AuthService {
public:
    virtual ~AuthService() = default;

    // True when the owner confirmed; `reason` is shown to them.
    virtual QCoro::Task<bool> confirm(QString reason);
};
} // namespace merrowby
