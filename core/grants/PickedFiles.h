#pragma once

// The files the user picked or dropped for each app. Handing a file to an app is the user's
// approval of it: for a day the app's steps may read it although it lies outside every folder
// the app was granted. Kept in memory only, by canonical path.

#include "core/platform/FileInput.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

namespace merrowby {

class PickedFiles {
public:
    static constexpr qint64 lastsSeconds = 24 * 60 * 60; // how long a pick counts
    static constexpr qsizetype maxPerApp = 500;          // the newest picks an app keeps

    // The one record of this process.
    static std::shared_ptr<PickedFiles> shared();

    // Remembers the paths (made canonical) as picked for the app at `now`; picking again
    // renews the time. Past maxPerApp the oldest picks go.
    void grant(const QString& app, const QStringList& paths, const QDateTime& now);
    // Whether the canonical form of the path was picked for the app less than a day before
    // `now` (a pick later than `now` counts). A picked folder covers nothing inside it.
    bool contains(const QString& app, const QString& path, const QDateTime& now) const;
    // Drops every pick of the app.
    void forget(const QString& app);

private:
    mutable std::mutex m_lock;
    QHash<QString, QHash<QString, QDateTime>> m_picked; // app -> path -> time picked
};

namespace FileInput {

// A drop handed to its action: the action's arguments with "files" set to the file values of
// the accepted files (none when no file passed), and the summary of what was skipped.
struct HandOver {
    std::optional<JSONObject> args;
    std::optional<QString> skipped;
};

// Screens the drop, records the accepted files as picked for the app at `now` and builds the
// arguments. When nothing passes, the registry is left alone and the skipped text is the
// summary, or "No file to use" for a drop with no file at all.
HandOver handOver(const FileDrop& drop, const QString& app, const QStringList& protectedFolders, PickedFiles& picked,
                  const QDateTime& now);

} // namespace FileInput
} // namespace merrowby
