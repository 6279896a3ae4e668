#pragma once

// The kept answer behind TimeZones::system: what a folder's zone files say, read again only once
// one of them changes. The folder and the reader are given, so that a test can watch a folder of
// its own.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <functional>
#include <mutex>

namespace merrowby {

class SystemZone {
public:
    // `names` are the files of `folder` whose change makes the next `zone()` read again.
    SystemZone(QString folder, QStringList names, std::function<QTimeZone()> read);
    ~SystemZone();
    SystemZone(const SystemZone&) = delete;
    SystemZone& operator=(const SystemZone&) = delete;

    // The zone `read` gave, read again when `key` differs from the last call's, when a watched
    // file changed since, or at every call when the folder can't be watched.
    QTimeZone zone(const QByteArray& key);

private:
    // Reads the notices waiting; true when one may touch the zone.
    bool changed();
    void watch();

    const QString m_folder;
    const QStringList m_names;
    const std::function<QTimeZone()> m_read;
    std::mutex m_mutex;
    int m_fd = -1;
    bool m_kept = false;
    QByteArray m_key;
    QTimeZone m_zone;
};

} // namespace merrowby
