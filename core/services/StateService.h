#pragma once

// An app's state as the platform keeps it. Every platform gives one: there is no default.

#include "core/json/JSONValue.h"

#include <QCoroTask>
#include <QString>

namespace merrowby {

class StateService {
public:
    virtual ~StateService() = default;

    // Stores one state key.
    virtual QCoro::Task<void> set(QString key, JSONValue value) = 0;
    // Runs the named source again.
    virtual QCoro::Task<void> refresh(QString source) = 0;
};
} // namespace merrowby
