#pragma once

// The vocabulary of synced state: how the reserved inboxes through which synced state keys
// travel between the user's devices are named.

#include <QString>

namespace merrowby {

namespace SyncedState {

// Whether the whole name is "state-" and 16 lower-case hexadecimal digits: the form of the
// inboxes synced state uses, which no inbox source may take.
bool isInbox(const QString& name);

} // namespace SyncedState
} // namespace merrowby
