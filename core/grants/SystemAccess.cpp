#include "core/grants/SystemAccess.h"

namespace merrowby {

namespace SystemAccesses {

bool allowedNow(SystemAccess)
{
    return true;
}

} // namespace SystemAccesses
} // namespace merrowby
