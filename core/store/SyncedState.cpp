#include "core/store/SyncedState.h"

#include <algorithm>

namespace merrowby {

namespace SyncedState {

bool isInbox(const QString& name)
{
    static const QString prefix = QStringLiteral("state-");
    constexpr qsizetype digits = 16;
    if (name.size() != prefix.size() + digits || !name.startsWith(prefix))
        return false;
    return std::all_of(name.cbegin() + prefix.size(), name.cend(),
                       [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

} // namespace SyncedState
} // namespace merrowby
