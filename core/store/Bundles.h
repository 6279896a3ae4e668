#pragma once

// Bundles: apps packed to travel between machines. What the install flow needs of them so far:
// the first free id beside a taken one.

#include <QSet>
#include <QString>

namespace merrowby {

namespace Bundles {

// `base` followed by "-2", "-3" and so on: the first that `taken` doesn't hold.
QString freeID(const QString& base, const QSet<QString>& taken);

} // namespace Bundles
} // namespace merrowby
