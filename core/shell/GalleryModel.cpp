/*
 * Answers the gallery's questions from its stored search text, selection and picks plus a library
 * handed in each time. Nothing derived is kept: the on and off sections are split afresh on each
 * call, and the chosen app, arrow-key moves and removable apps all build on that split. Single
 * setters compare and notify by themselves, while an operation on several fields gathers one flag
 * and notifies after the last write. Section entries point into the caller's library, so its app
 * list has to stay alive and unmodified while they are in use.
 */
#include "core/shell/GalleryModel.h"

#include <QHash>

#include <algorithm>

namespace merrowby {

const AppFace* GalleryLibrary::app(const QString& id) const
{
    const auto found = std::find_if(apps.begin(), apps.end(), [&id](const AppFace& app) { return app.id == id; });
    return found == apps.end() ? nullptr : &*found;
}

namespace {

// Writes without notifying, and only raises the flag, never lowers it. Several calls can therefore
// share one flag, and observers are told once all the fields agree.
template <typename T>
void store(T& field, const T& value, bool& changed)
{
    if (field == value)
        return;
    field = value;
    changed = true;
}

} // namespace

void GalleryModel::setQuery(const QString& query)
{
    assign(m_query, query);
}

void GalleryModel::setSelected(const std::optional<QString>& selected)
{
    assign(m_selected, selected);
}

void GalleryModel::setPeeking(const std::optional<QString>& peeking)
{
    assign(m_peeking, peeking);
}

void GalleryModel::setColumns(int columns)
{
    assign(m_columns, columns);
}

void GalleryModel::setDesktopApps(const std::vector<DesktopApps::App>& apps)
{
    assign(m_desktopApps, apps);
}

void GalleryModel::setSelecting(bool selecting)
{
    assign(m_selecting, selecting);
}

void GalleryModel::setPicked(const QSet<QString>& picked)
{
    assign(m_picked, picked);
}

void GalleryModel::setConfirmingRemove(const std::optional<QStringList>& ids)
{
    assign(m_confirmingRemove, ids);
}

// A counter, not a flag: two requests in a row are two distinct values, and observers are told
// even when nothing else changed.
void GalleryModel::requestFocus()
{
    ++m_focusRequest;
    changed();
}

void GalleryModel::reset(const std::vector<DesktopApps::App>& desktopApps)
{
    bool changedNow = false;
    store(m_query, QString(), changedNow);
    store(m_selected, std::optional<QString>(), changedNow);
    store(m_peeking, std::optional<QString>(), changedNow);
    store(m_selecting, false, changedNow);
    store(m_picked, QSet<QString>(), changedNow);
    store(m_confirmingRemove, std::optional<QStringList>(), changedNow);
    store(m_desktopApps, desktopApps, changedNow);
    if (changedNow)
        changed();
    requestFocus();
}

GallerySections GalleryModel::sections(const GalleryLibrary& library) const
{
    std::vector<Gallery::Entry> entries;
    entries.reserve(library.apps.size());
    QHash<QString, const AppFace*> byID;
    byID.reserve(qsizetype(library.apps.size()));
    for (const AppFace& app : library.apps) {
        entries.push_back({app.id, GalleryLibrary::displayName(app), library.isOn(app.id)});
        // Two apps with one id: the first in library order stands for both.
        byID.insert(app.id, byID.value(app.id, &app));
    }
    const Gallery::Sections split = Gallery::sections(entries, m_query);
    GallerySections result;
    result.on.reserve(split.on.size());
    result.off.reserve(split.off.size());
    // An id missing from the map would give a null pointer here, and the methods below dereference
    // without a check, so the split must return only ids it was given.
    for (const Gallery::Entry& entry : split.on)
        result.on.push_back(byID.value(entry.id));
    for (const Gallery::Entry& entry : split.off)
        result.off.push_back(byID.value(entry.id));
    return result;
}

std::vector<DesktopApps::App> GalleryModel::shownDesktopApps() const
{
    return DesktopApps::matching(m_desktopApps, m_query, DesktopApps::searchLimit);
}

// A selection hidden by the query, or one that is a desktop application's path, matches nothing in
// the loop and falls through to the first shown app.
const AppFace* GalleryModel::chosenApp(const GalleryLibrary& library) const
{
    const GallerySections shown = sections(library);
    if (m_selected) {
        for (const auto* list : {&shown.on, &shown.off})
            for (const AppFace* app : *list)
                if (app->id == *m_selected)
                    return app;
    }
    if (!shown.on.empty())
        return shown.on.front();
    if (!shown.off.empty())
        return shown.off.front();
    return nullptr;
}

std::optional<DesktopApps::App> GalleryModel::chosenDesktopApp(const GalleryLibrary& library) const
{
    const std::vector<DesktopApps::App> shown = shownDesktopApps();
    if (m_selected) {
        const auto found = std::find_if(shown.begin(), shown.end(),
                                        [this](const DesktopApps::App& app) { return app.path == *m_selected; });
        // Unlike chosenApp, a selection that isn't listed gives nothing here instead of the first
        // entry, so a selected installed app never turns into a desktop application.
        return found == shown.end() ? std::nullopt : std::optional(*found);
    }
    if (shown.empty() || !sections(library).empty())
        return std::nullopt;
    return shown.front();
}

void GalleryModel::move(Gallery::Key key, const GalleryLibrary& library)
{
    const GallerySections shown = sections(library);
    const std::vector<DesktopApps::App> desktop = shownDesktopApps();
    QStringList order;
    // The order of the three runs must match the counts given to Gallery::move. With 3 on, 2 off
    // and 4 desktop applications, indexes 0 to 2 are on, 3 and 4 off, and 5 is the first desktop
    // application.
    order.reserve(qsizetype(shown.on.size() + shown.off.size() + desktop.size()));
    for (const AppFace* app : shown.on)
        order << app->id;
    for (const AppFace* app : shown.off)
        order << app->id;
    for (const DesktopApps::App& app : desktop)
        order << app.path;

    // Stays empty both when nothing is selected and when the query hides the selection.
    std::optional<int> from;
    if (m_selected) {
        const qsizetype at = order.indexOf(*m_selected);
        if (at >= 0)
            from = int(at);
    }
    const std::optional<int> to =
        Gallery::move(from, key, {int(shown.on.size()), int(shown.off.size()), int(desktop.size())}, m_columns);
    if (!to)
        return;
    const QString now = order.at(*to);
    bool changedNow = false;
    store(m_selected, std::optional(now), changedNow);
    // Shares the flag with the selection, so observers never see the new selection beside the old
    // peek.
    if (m_peeking)
        store(m_peeking, library.app(now) ? std::optional(now) : std::nullopt, changedNow);
    if (changedNow)
        changed();
}

std::vector<const AppFace*> GalleryModel::removableApps(const GalleryLibrary& library) const
{
    const GallerySections shown = sections(library);
    std::vector<const AppFace*> result;
    for (const auto* list : {&shown.on, &shown.off})
        for (const AppFace* app : *list)
            if (app->hasStore)
                result.push_back(app);
    return result;
}

void GalleryModel::togglePick(const QString& id)
{
    if (!m_picked.remove(id))
        m_picked.insert(id);
    changed();
}

void GalleryModel::togglePickAll(const GalleryLibrary& library)
{
    QSet<QString> removable;
    for (const AppFace* app : removableApps(library))
        removable.insert(app->id);
    if (removable.isEmpty())
        return;
    QSet<QString> picked = m_picked;
    // Picks outside the shown apps survive either way. With a and b removable, picks a, b, z
    // become z, and picks a, z become a, b, z.
    if (m_picked.contains(removable))
        picked.subtract(removable);
    else
        picked.unite(removable);
    setPicked(picked);
}

} // namespace merrowby
