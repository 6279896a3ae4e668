// Archiving: an app leaves the library for the store's "archived" folder, stopped and with
// everything it held released; the sweep that archives scratch apps nobody used for a day, after
// deleting archived scratch apps older than thirty days; keeping a scratch app and restoring an
// archived one. The store does the file work.

#include "app/library/Library.h"
#include "app/library/Logging.h"
#include "core/fetch/OAuthSignIn.h"
#include "core/grants/PickedFiles.h"
#include "core/store/Scratch.h"

#include <QDateTime>

#include <algorithm>

namespace merrowby {

namespace {

// Archived scratch apps older than this (30 days) are deleted for good.
constexpr double archivedScratchAge = 2592000;

} // namespace

void Library::archive(RunningApp& app, const QString& reason)
{
    const QString id = app.id();
    ChangeHold hold(*this, id);
    if (!hold.held())
        throw Error(busySentence(app.document()["name"].stringValue().value_or(id)));
    // Released before the move: if the move fails the app stays listed, but stopped.
    release(app);
    if (m_services.cancelMicRecordings)
        m_services.cancelMicRecordings(id);
    if (const std::optional<QString> temp = m_store.tmpFolder(id))
        cancelScreenRecording(id, *temp);
    if (m_runtime.picked)
        m_runtime.picked->forget(id);

    m_store.archive(id, QDateTime::currentDateTimeUtc());

    if (m_runtime.signInTokens)
        OAuth::removeAll(*m_runtime.signInTokens, id);
    // This very object, not every app of the same id.
    const auto removed =
        std::erase_if(m_apps, [&](const std::shared_ptr<RunningApp>& held) { return held.get() == &app; });
    if (removed > 0)
        Q_EMIT appsChanged();
    saveWorkspaces(Workspaces::removingApp(m_workspaces, id));
    appendEvent(QStringLiteral("app.archived"), id, std::nullopt, JSONValue(), reason);

    if (m_services.syncPortListeners)
        m_services.syncPortListeners(*this);
    if (m_services.scheduleSharedSync)
        m_services.scheduleSharedSync();
    if (m_services.removeCardApp)
        m_services.removeCardApp(id);
}

void Library::archiveStaleScratch()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // First, so an app this sweep archives is never deleted by the same sweep.
    (void)m_store.purgeArchivedScratch(archivedScratchAge, now);
    for (const QString& id : Scratch::stale(m_store, now)) {
        RunningApp* found = app(id);
        if (!found)
            continue;
        try {
            archive(*found, QStringLiteral("auto"));
        } catch (const std::exception& error) {
            qCWarning(lcLibrary, "Merrowby: couldn't archive the unused scratch app %s: %s", qUtf8Printable(id),
                      error.what());
        }
    }
}

void Library::keep(RunningApp& app)
{
    const QString id = app.id();
    // The store keeps only a scratch app it holds; anything else (a kept app, or one archived
    // while its card stayed open) is left as it is, unrecorded.
    if (!m_store.isScratch(id))
        return;
    try {
        m_store.keep(id);
    } catch (const std::exception&) {
        // Nothing changed: the app stays a scratch app.
        return;
    }
    appendEvent(QStringLiteral("app.kept"), id, std::nullopt, JSONValue(), Origin::user().text());
    // The live object takes the new folder.
    reloadApp(id);
}

void Library::restore(const StoreFiles::ArchivedApp& archived, bool scratch)
{
    ChangeHold hold(*this, archived.id);
    if (!hold.held())
        throw Error(busySentence(archived.name));
    m_store.restore(archived, scratch, QDateTime::currentDateTimeUtc());
    appendEvent(
        QStringLiteral("app.restored"), archived.id, std::nullopt,
        JSONValue(JSONObject{{QStringLiteral("kind"), scratch ? QStringLiteral("scratch") : QStringLiteral("kept")}}),
        Origin::user().text());
    reloadApp(archived.id);
}

} // namespace merrowby
