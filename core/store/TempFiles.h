#pragma once

// An app's temporary folder: what steps and readers leave there for a while (clipboard
// pictures, captures) and the clean-up of what has grown old. Private writes are 0600 files in
// 0700 folders, never through a link; `createPrivate` makes its file with O_EXCL.

#include "core/base/Result.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace merrowby {

namespace TempFiles {

// Removes the visible entries directly in the folder (a folder with all it holds) whose last
// change is more than `olderThan` seconds before `now`; an entry whose time can't be read counts
// as changed now. Never fails: what can't be listed or removed stays.
void clean(const QString& folder, double olderThan, const QDateTime& now);

// Writes the bytes atomically to `name` in the folder, readable and writable by its owner only;
// the folder and its missing parents are made for the owner only. A link in the folder's place
// is refused, and a link at the name is replaced, never written through. Gives the file's path,
// or says why it failed.
Result<QString> writePrivate(const QString& folder, const QString& name, const QByteArray& bytes);

// Creates `name` in the folder as a new empty file, readable and writable by its owner only,
// for a writer that opens it by path later (a recorder); the folder as writePrivate makes it.
// An existing entry at the name, a link included, is refused. Gives the file's path.
Result<QString> createPrivate(const QString& folder, const QString& name);

// A file read back from the folder, with the time it was last written.
struct Kept {
    QByteArray bytes;
    QDateTime modified;
};
// The regular file `name` in the folder, of at most `limit` bytes, read through no link: none
// when the folder or the file is a link, for anything else and on any failure.
std::optional<Kept> read(const QString& folder, const QString& name, qint64 limit);

// Keeps the `count` most recently changed entries directly in the folder and removes the others:
// a link goes as a link, never what it points to, and a folder is neither counted, entered nor
// removed. Nothing happens when the folder is a link. Never fails: what can't be removed stays.
void keepNewest(const QString& folder, qsizetype count);

} // namespace TempFiles
} // namespace merrowby
