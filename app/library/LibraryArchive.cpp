#include "app/library/LibraryArchive.h"

#include "app/library/Library.h"
#include "app/library/LibraryChanges.h"
#include "app/library/LibraryChoices.h"
#include "app/library/Logging.h"
#include "core/fetch/OAuthSignIn.h"
#include "core/grants/PickedFiles.h"
#include "core/store/Scratch.h"

#include <QDateTime>

namespace merrowby {

namespace {

// Archived scratch apps older than this (30 days) are deleted for good.
constexpr double archivedScratchAge = 2592000;

} // namespace

LibraryArchive::LibraryArchive(Library& library, StoreFiles& store, LibraryChanges& changes, LibraryChoices& choices)
    : m_library(library),
      m_store(store),
      m_changes(changes),
      m_choices(choices)
{}

void LibraryArchive::archive(RunningApp& app, const QString& reason)
{
    const QString id = app.id();
    LibraryChanges::Hold hold(m_changes, id);
    if (!hold.held())
        throw Error(LibraryChanges::busySentence(app.document()["name"].stringValue().value_or(id)));
    // Released before the move: if the move fails the app stays listed, but stopped.
    m_library.release(app);
    LibraryServices& services = m_library.services();
    if (services.cancelMicRecordings)
        services.cancelMicRecordings(id);
    if (const std::optional<QString> temp = m_store.tmpFolder(id))
        m_library.cancelScreenRecording(id, *temp);
    RuntimeServices& runtime = m_library.runtime();
    if (runtime.picked)
        runtime.picked->forget(id);

    m_store.archive(id, QDateTime::currentDateTimeUtc());

    if (runtime.signInTokens)
        OAuth::removeAll(*runtime.signInTokens, id);
    m_library.remove(app);
    m_choices.saveWorkspaces(Workspaces::removingApp(m_choices.workspaces(), id));
    m_library.appendEvent(QStringLiteral("app.archived"), id, std::nullopt, JSONValue(), reason);

    if (services.syncPortListeners)
        services.syncPortListeners(m_library);
    if (services.scheduleSharedSync)
        services.scheduleSharedSync();
    if (services.removeCardApp)
        services.removeCardApp(id);
}

void LibraryArchive::archiveStaleScratch()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // First, so an app this sweep archives is never deleted by the same sweep.
    (void)m_store.purgeArchivedScratch(archivedScratchAge, now);
    for (const QString& id : Scratch::stale(m_store, now)) {
        RunningApp* found = m_library.app(id);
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

void LibraryArchive::keep(RunningApp& app)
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
    m_library.appendEvent(QStringLiteral("app.kept"), id, std::nullopt, JSONValue(), Origin::user().text());
    // The live object takes the new folder.
    m_library.reloadApp(id);
}

void LibraryArchive::restore(const StoreFiles::ArchivedApp& archived, bool scratch)
{
    LibraryChanges::Hold hold(m_changes, archived.id);
    if (!hold.held())
        throw Error(LibraryChanges::busySentence(archived.name));
    m_store.restore(archived, scratch, QDateTime::currentDateTimeUtc());
    m_library.appendEvent(
        QStringLiteral("app.restored"), archived.id, std::nullopt,
        JSONValue(JSONObject{{QStringLiteral("kind"), scratch ? QStringLiteral("scratch") : QStringLiteral("kept")}}),
        Origin::user().text());
    m_library.reloadApp(archived.id);
}

} // namespace merrowby
