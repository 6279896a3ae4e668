#include "core/store/SyncedGather.h"

#include <algorithm>

namespace merrowby {

namespace SyncedState {

std::optional<Batch> Gather::add(const Held& held, const std::optional<Group>& group, const QDateTime& now)
{
    if (!group || m_done.contains(group->id))
        return Batch{held};
    auto open = m_open.find(group->id);
    if (open == m_open.end())
        // A later event of the group neither extends the wait nor changes the count.
        open = m_open.insert(group->id, Open{group->count, now.addSecs(waitSeconds), {}});
    open->items.insert(held.key, held);
    if (open->items.size() < open->count)
        return std::nullopt;
    return release(group->id);
}

Batch Gather::release(const QString& id)
{
    const Open open = m_open.take(id);
    m_done.append(id);
    while (m_done.size() > doneLimit)
        m_done.removeFirst();
    Batch batch; // QMap iterates by ascending key
    for (const Held& held : open.items)
        batch.push_back(held);
    return batch;
}

std::vector<Batch> Gather::due(const QDateTime& now)
{
    QStringList ended;
    for (auto open = m_open.cbegin(); open != m_open.cend(); ++open)
        if (open->due <= now)
            ended.append(open.key());
    std::vector<Batch> batches;
    for (const QString& id : ended) // ascending, as the map holds them
        batches.push_back(release(id));
    return batches;
}

std::optional<QDateTime> Gather::nextDue() const
{
    std::optional<QDateTime> earliest;
    for (const Open& open : m_open)
        if (!earliest || open.due < *earliest)
            earliest = open.due;
    return earliest;
}

Arrived::Arrived(const std::vector<Change>& changes)
{
    for (const Change& change : changes) {
        keys.insert(change.key);
        if (!previous.contains(change.key))
            previous.insert(change.key, change.before);
        if (change.from)
            from = change.from;
        replay = replay && change.replay;
    }
}

Arrived Arrived::adding(const Arrived& later) const
{
    if (later.keys.isEmpty())
        return *this;
    Arrived merged = *this;
    QStringList laterKeys(later.keys.cbegin(), later.keys.cend());
    std::sort(laterKeys.begin(), laterKeys.end());
    for (const QString& key : laterKeys) {
        merged.keys.insert(key);
        if (!merged.previous.contains(key))
            merged.previous.insert(key, later.previous.value(key, JSONValue()));
    }
    if (later.from)
        merged.from = later.from;
    merged.replay = replay && later.replay;
    return merged;
}

JSONObject Arrived::args() const
{
    QStringList sorted(keys.cbegin(), keys.cend());
    return SyncedState::args(sorted, previous, from, replay);
}

JSONObject args(const QStringList& keys, const QMap<QString, JSONValue>& previous, const std::optional<QString>& from,
                bool replay)
{
    QStringList sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    JSONArray names;
    for (const QString& key : sorted)
        names.push_back(JSONValue(key));
    JSONObject before;
    for (auto entry = previous.cbegin(); entry != previous.cend(); ++entry)
        before.insert(entry.key(), entry.value());
    return JSONObject{{QStringLiteral("keys"), JSONValue(std::move(names))},
                      {QStringLiteral("previous"), JSONValue(std::move(before))},
                      {QStringLiteral("from"), from ? JSONValue(*from) : JSONValue()},
                      {QStringLiteral("replay"), JSONValue(replay)}};
}

} // namespace SyncedState
} // namespace merrowby
