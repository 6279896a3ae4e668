#pragma once

// An app's temporary folder: what steps and readers leave there for a while (clipboard
// pictures, captures) and the clean-up of what has grown old.

#include "core/base/Result.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace merrowby {

namespace TempFiles {

// Removes the visible entries directly in the folder (a folder with all it holds) whose last
// change is more than `olderThan` seconds before `now`; an entry whose time can't be read counts
// as changed now. Never fails: what can't be listed or removed stays.
void clean(const QString& folder, double olderThan, const QDateTime& now);

// Writes the bytes atomically to `name` in the folder, readable and writable by its owner only;
// the folder and its missing parents are made for the owner only. A link at the name is
// replaced, never written through. Gives the file's path, or says why it failed.
Result<QString> writePrivate(const QString& folder, const QString& name, const QByteArray& bytes);

} // namespace TempFiles
} // namespace merrowby
