#pragma once

// The two ways an action run ends without a result: a failure that carries one whole sentence
// for the app's user, and the user giving up something the run can't go on without.

#include "core/base/Error.h"

#include <QString>

namespace merrowby {

class ActionFailure : public Error {
public:
    using Error::Error;
};

// A person gave up a question, picker or recording choice; not a failure.
class ActionCancelled : public Error {
public:
    ActionCancelled() : Error(QStringLiteral("Cancelled")) {}
};

} // namespace merrowby
