#pragma once

// Copies of picked files in a folder of the app's own ("picked/<UUID>/<name>", one sub-folder
// per copy so names never clash) and the clean-up of copies older than a day.

#include "core/platform/FileInput.h"

#include <QDateTime>

namespace merrowby {

namespace FileInput {

struct CopiedIn {
    QStringList copies;  // paths of the copies, in the order of the accepted files
    QList<Skip> skipped; // the screening's skips, then "couldn't be copied"
};

// Screens the URLs (against `protectedFolders`) and copies each accepted file into
// `destination`/picked/<UUID>/<its name>. Nothing is written outside that folder.
CopiedIn copyIn(const QList<QUrl>& urls, const QString& destination, const QStringList& accept, int max,
                std::optional<double> maxMB, const QStringList& protectedFolders);

// Removes each entry of `folder`/picked made more than a day before `now` (by its birth time,
// or its modification time where the file system keeps no birth time). Links are removed as
// links; failures are skipped.
void cleanPicked(const QString& folder, const QDateTime& now);

} // namespace FileInput
} // namespace merrowby
