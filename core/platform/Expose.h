#pragma once

// Which actions may be offered to Shortcuts and Siri. Such a run has nobody looking at the
// card: nothing fills its args, nobody answers a question and no step may wait for the
// person's own tap or click.

#include "core/json/JSONValue.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace merrowby {

namespace Expose {

// Why the action can't run from Shortcuts or Siri, or none when it can. An action that is not
// an object has nothing to refuse.
std::optional<QString> refusal(const JSONValue& action);

} // namespace Expose
} // namespace merrowby
