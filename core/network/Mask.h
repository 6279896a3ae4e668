#pragma once

// Keeping secrets out of what comes back: every known secret text of at least 4 characters in a
// message or value is replaced by "••••". Shorter ones are left, since they would mask common
// words.

#include "core/json/JSONValue.h"

#include <QString>
#include <QStringList>

namespace merrowby {

namespace Mask {

inline constexpr int shortest = 4;

QString text(QString text, const QStringList& secrets);
// Every string inside the value, at any depth (object keys stay).
JSONValue value(const JSONValue& value, const QStringList& secrets);

} // namespace Mask
} // namespace merrowby
