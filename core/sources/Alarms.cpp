#include "core/sources/Alarms.h"

namespace merrowby {

namespace Alarms {

const QStringList& keys()
{
    static const QStringList names{"at", "time", "before", "action"};
    return names;
}

} // namespace Alarms
} // namespace merrowby
