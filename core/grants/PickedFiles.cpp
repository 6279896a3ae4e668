/*
 * Records which files each app was handed and answers later whether one still counts. A drop is
 * screened, its accepted paths are granted to the app, and the action's arguments are built from
 * that same list. Granting and looking up both make a path canonical first, so spellings with one
 * canonical form meet at one key. One mutex guards the map in every method that touches it.
 */
#include "core/grants/PickedFiles.h"

#include <algorithm>
#include <vector>

namespace merrowby {

std::shared_ptr<PickedFiles> PickedFiles::shared()
{
    static const std::shared_ptr<PickedFiles> record = std::make_shared<PickedFiles>();
    return record;
}

void PickedFiles::grant(const QString& app, const QStringList& paths, const QDateTime& now)
{
    const std::lock_guard guard(m_lock);
    // A copy: the shared map stays as it was until the insert at the end stores the result back.
    QHash<QString, QDateTime> files = m_picked.value(app);
    for (const QString& path : paths)
        files.insert(FileInput::canonical(path), now);
    if (files.size() > maxPerApp) {
        std::vector<std::pair<QDateTime, QString>> byTime;
        byTime.reserve(size_t(files.size()));
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            byTime.emplace_back(it.value(), it.key());
        std::sort(byTime.begin(), byTime.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        // With 498 picks held and 5 new paths, 503 gives an excess of 3, and the three oldest go.
        // Among equal times, as within one grant, the sort promises no order.
        const qsizetype excess = files.size() - maxPerApp;
        for (qsizetype i = 0; i < excess; ++i)
            files.remove(byTime[size_t(i)].second);
    }
    m_picked.insert(app, files);
}

bool PickedFiles::contains(const QString& app, const QString& path, const QDateTime& now) const
{
    const QString canonical = FileInput::canonical(path);
    const std::lock_guard guard(m_lock);
    const auto files = m_picked.constFind(app);
    if (files == m_picked.cend())
        return false;
    const auto picked = files->constFind(canonical);
    if (picked == files->cend())
        return false;
    // A pick exactly 86400000 ms old no longer counts. The lookup leaves an expired entry in the
    // map.
    return picked->msecsTo(now) < lastsSeconds * 1000;
}

void PickedFiles::forget(const QString& app)
{
    const std::lock_guard guard(m_lock);
    m_picked.remove(app);
}

FileInput::HandOver FileInput::handOver(const FileDrop& drop, const QString& app, const QStringList& protectedFolders,
                                        PickedFiles& picked, const QDateTime& now)
{
    const Screened screened = screen(drop.urls, drop.accept, drop.max, drop.maxMB, protectedFolders);
    const std::optional<QString> skipped = skippedText(screened.skipped);
    if (screened.accepted.isEmpty())
        return {std::nullopt, skipped.value_or(QStringLiteral("No file to use"))};
    picked.grant(app, screened.accepted, now);
    JSONArray files;
    for (const QString& path : screened.accepted)
        files.push_back(info(path));
    JSONObject args = drop.args;
    args.insert(QStringLiteral("files"), JSONValue(std::move(files)));
    return {std::move(args), skipped};
}

} // namespace merrowby
