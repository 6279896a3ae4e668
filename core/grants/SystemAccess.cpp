#include "core/grants/SystemAccess.h"

namespace SystemAccesses {

bool allowedNow(SystemAccess)
{
    return true;
}

} // namespace SystemAccesses
