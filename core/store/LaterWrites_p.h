#pragma once

// Store files written on one background thread, so that a caller on the main thread doesn't
// wait for the disk. Each write still goes through StorePaths::writeAtomically (a temporary
// file, synced, renamed over the target): the file on disk is always a whole earlier or later
// version. A newer write of a file replaces one of the same file that hasn't started, so a burst
// of changes costs one or two writes; the last bytes handed over always reach the file. Until
// they do, `pending` gives them to the store's readers. Internal to the store.

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace merrowby {

namespace LaterWrites {

// How a write reaches the file: synced and renamed over it (StorePaths::writeAtomically), or,
// for a file rewritten often whose loss in a crash of the system costs little, swapped with a
// spare beside it without a sync (StorePaths::writeSwapping). Either way a program killed at
// any point leaves the older or the newer file whole.
enum class Way { Synced, Swapped };

// Hands the bytes of `file` (inside `root`) to the background writer and returns at once. The
// write is dropped when the file's folder is gone by the time its turn comes. `written` runs on
// the writer's thread once these bytes (or newer ones handed over before their turn came) are
// in the file; never when that write failed or was dropped.
void write(const QString& root, const QString& file, QByteArray bytes, Way way = Way::Synced,
           std::function<void()> written = {});
// The same, returning once these bytes (or newer ones) are in the file: the file is on disk
// before the caller goes on, and no older write handed over earlier can land after it.
void writeAndWait(const QString& root, const QString& file, QByteArray bytes);
// The bytes a write handed over and not yet finished will leave in the file; none when no write
// of the file waits.
std::optional<QByteArray> pending(const QString& file);
// Returns once every write handed over before the call has finished.
void flush();

} // namespace LaterWrites
} // namespace merrowby
