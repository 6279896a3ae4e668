/*
 * Tries `base` as given, not shortened here, with "-2", "-3" and up until `taken` lacks one.
 */
#include "core/store/Bundles.h"

namespace merrowby {

namespace Bundles {

QString freeID(const QString& base, const QSet<QString>& taken)
{
    for (qint64 n = 2;; ++n) {
        QString candidate = base + u'-' + QString::number(n);
        if (!taken.contains(candidate))
            return candidate;
    }
}

} // namespace Bundles
} // namespace merrowby
