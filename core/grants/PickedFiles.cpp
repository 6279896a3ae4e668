#include "core/grants/PickedFiles.h"

namespace merrowby {

std::shared_ptr<PickedFiles> PickedFiles::shared()
{
    static const std::shared_ptr<PickedFiles> record = std::make_shared<PickedFiles>();
    return record;
}

void PickedFiles::grant(const QString& app, const QStringList& paths, const QDateTime& now)
{
    const std::lock_guard guard(m_lock);
    QHash<QString, QDateTime>& files = m_picked[app];
    for (const QString& path : paths)
        files.insert(path, now);
}

bool PickedFiles::contains(const QString& app, const QString& path, const QDateTime& now) const
{
    const std::lock_guard guard(m_lock);
    const auto files = m_picked.constFind(app);
    if (files == m_picked.cend())
        return false;
    const auto picked = files->constFind(path);
    if (picked == files->cend())
        return false;
    const qint64 age = picked->msecsTo(now);
    return age >= 0 && age < lastsSeconds * 1000;
}
} // namespace merrowby
