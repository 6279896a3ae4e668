#pragma once

// The places an app's steps may read and write, handed to the action engine with each run, and
// the one answer the engine asks before it opens a path a document or a step result supplied:
// may this app read it? Also the writer behind "files.save" and the clean-up of an app's
// temporary folder.

#include "core/network/S3Target.h"
#include "core/store/FileOps.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace merrowby {

class PickedFiles;

struct FileAccess {
    QString tmp;                         // the app's temporary folder: step outputs land here
    QHash<QString, QString> folders;     // folder-setting key (and local storage settings) -> folder
    QHash<QString, S3Target> buckets;    // storage settings that name a bucket
    QSet<QString> storage;               // the keys of all storage settings
    std::optional<QString> received;     // files that arrived with device messages
    std::optional<QString> drawings;     // the app's drawings
    std::optional<QString> kept;         // files the app keeps on the device
    std::optional<QString> app;          // with it, what the user dropped or picked becomes readable
    std::shared_ptr<PickedFiles> picked; // the process's one record of picks

    FileAccess();

    // The regular file (links resolved, path standardised) the app may read at the path, or none:
    // a "received/", "drawings/" or "files/" reference inside its folder; a file the user
    // dropped or picked for the app within a day; or a file strictly under the temporary or a
    // chosen folder, unless a denied place (keys, credentials, this program's store) encloses
    // the file but not the chosen folder. A folder, a device or a missing path gives none.
    // With `orFolder`, a folder (not a reference) strictly under the temporary or a chosen
    // folder, by the same denied-place rule, counts too.
    std::optional<QString> readable(const QString& path, bool orFolder = false) const;
    // Whether the path (cleaned, its own links left alone) lies strictly inside the folder (its
    // links resolved). A folder isn't inside itself.
    static bool isInside(const QString& path, const QString& folder);
    // The key of the innermost chosen folder that holds the file (its links resolved); none
    // when no chosen folder does. A folder doesn't hold itself.
    std::optional<QString> folderKey(const QString& path) const;
};

namespace FilesSave {

// Saves into the folder (made when missing) under the first free form of the name: a copy of
// the file `data` names when the app may read it, else the UTF-8 bytes of `data`. Never
// replaces anything. Throws CapabilityFailure for a name that isn't a plain file name or a
// destination outside the folder or taken meanwhile; Error with the system's reason when the
// folder, the copy or the write fails. Gives the saved file's path.
QString save(const QString& data, const QString& folder, const QString& name, const FileAccess& access);

} // namespace FilesSave

} // namespace merrowby
