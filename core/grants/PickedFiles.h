#pragma once

// The files the user picked or dropped for each app. Only these may be handed to an app's
// action, and only for a day after the pick.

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

    // The one record of this process.
    static std::shared_ptr<PickedFiles> shared();

    // Remembers the paths as picked for the app at `now`; picking again renews the time.
    void grant(const QString& app, const QStringList& paths, const QDateTime& now);
    // Whether the path was picked for the app within the last 24 hours before `now`.
    bool contains(const QString& app, const QString& path, const QDateTime& now) const;

private:
    mutable std::mutex m_lock;
    QHash<QString, QHash<QString, QDateTime>> m_picked; // app -> path -> time picked
};
} // namespace merrowby
