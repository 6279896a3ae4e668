#pragma once

// File work inside folders the user chose for an app (its folder settings): listing a folder,
// renaming a file in its folder, moving a file into another chosen folder, and the first free
// name that every writer into such a folder takes. Nothing here replaces or deletes a file, and
// every name it makes stays inside its folder. The caller checks the app's grants first.

#include "core/base/Error.h"
#include "core/json/JSONValue.h"

#include <QHashFunctions>
#include <QSet>
#include <QString>

#include <optional>

namespace merrowby {

// A file step or a kept file that failed: one sentence for the user.
class CapabilityFailure : public Error {
public:
    using Error::Error;

    friend bool operator==(const CapabilityFailure& a, const CapabilityFailure& b) { return a.message == b.message; }
};

inline size_t qHash(const CapabilityFailure& failure, size_t seed = 0)
{
    return qHash(failure.message, seed);
}

namespace FilesSave {
// The plain file name a text gives: its last path component, trimmed of white space and line
// breaks; none when that is empty, "." or "..", begins with ".", holds "/", "~" or a control
// character.
std::optional<QString> safeName(const QString& text);
// A name a writer takes as it stands: safeName of a text that holds no "/" at all, so a name
// with folders in front is refused rather than cut.
std::optional<QString> plainName(const QString& text);
} // namespace FilesSave

namespace FileOps {

// Whether the path (cleaned, its own links left alone) lies strictly inside the folder (its
// links resolved): the folder's path and "/" begin the path. A folder isn't inside itself.
bool isInside(const QString& path, const QString& folder);
// The path with every link resolved; none when any part of it doesn't exist.
std::optional<QString> realPath(const QString& path);

inline constexpr int maxList = 1000; // the most files one listing gives

// The visible regular files directly in the folder (no folders, links or hidden files), A to
// Z as people sort names ("file 2" before "file 10", case aside), at most `max`, as file
// values. Throws CapabilityFailure when the folder can't be read.
JSONValue list(const QString& folder, int max);
// A folder source's value: {"folder": the folder's canonical path, "files": the first `max`
// visible regular files, newest first by the date each was added to the folder (on Linux the
// time its status last changed, which a copy, download or move into the folder sets; else its
// modification), equal dates A to Z; "added": those of "files" whose file number (inode) isn't
// among the "seen" numbers of `last` for the same folder; "seen": the numbers of the newest
// maxSeen files}. Files still downloading (and their partial files) are left out. Throws
// CapabilityFailure when the folder can't be read.
inline constexpr int maxSeen = 5000;
const QSet<QString>& partialExtensions(); // "crdownload", "part", "partial", "opdownload"
JSONValue folderValue(const QString& folder, const std::optional<JSONValue>& last, int max);
// Renames the file within its folder, keeping its extension; a taken name gets " 2", " 3" ...
// Throws CapabilityFailure. Gives the file value under the new name.
JSONValue rename(const QString& file, const QString& newName);
// Moves the file into the folder (made when missing) under a free name. Throws
// CapabilityFailure. Gives the file value in its new place.
JSONValue move(const QString& file, const QString& into);
// The path in the folder of the first name at which nothing exists (not even a dangling
// link): the name itself, else its base with " 2", " 3" ... before its extension.
QString free(const QString& name, const QString& folder);

} // namespace FileOps
} // namespace merrowby
