#include "app/library/LibrarySync.h"

#include "app/library/Library.h"
#include "app/library/Logging.h"
#include "app/library/RelayLink.h"
#include "core/grants/GrantRecord.h"
#include "core/messaging/DeviceSyncRules.h"
#include "core/messaging/Inbox.h"
#include "core/messaging/RelayProblems.h"
#include "core/platform/DeviceSync.h"
#include "core/platform/Platforms.h"
#include "core/store/SyncedState.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <exception>

namespace merrowby {

// The sentences name this computer where they were written for another system's "this Mac".
const QString LibrarySync::connectFirstText =
    QStringLiteral("Connect this computer to the Merrowby site first (Settings › General), then turn on sync.");

namespace {

QStringList ascending(const QSet<QString>& set)
{
    QStringList list(set.begin(), set.end());
    std::sort(list.begin(), list.end());
    return list;
}

// Ends the app's turn of setSync however the call leaves.
struct SettingSync {
    QSet<QString>& running;
    QString id;
    ~SettingSync() { running.remove(id); }
};

JSONValue names(const QStringList& inboxes)
{
    JSONArray list;
    for (const QString& inbox : inboxes)
        list.emplace_back(inbox);
    return JSONValue(std::move(list));
}

} // namespace

LibrarySync::LibrarySync(Library& library, StoreFiles& store) : m_library(library), m_store(store) {}

QCoro::Task<void> LibrarySync::setSync(RunningApp& app, bool on, bool confirmed, bool history, bool registered)
{
    const QString id = app.id();
    // Two calls for one app would interleave their registrations and their rollbacks.
    if (m_settingSync.contains(id))
        co_return;
    const std::optional<GrantRecord> grants = m_store.grants(id);
    if (!grants)
        co_return;
    const bool earlier = grants->sync;
    const JSONValue document = app.document();
    if (on && (!app.store() || !DeviceSync::current()->offers(document)))
        co_return;
    m_settingSync.insert(id);
    const SettingSync turn{m_settingSync, id};
    const QStringList inboxes = DeviceSyncRules::registered(document);
    LibraryServices& services = m_library.services();
    const std::shared_ptr<RelayLink> relay = services.relay;
    QPointer<RunningApp> held(&app);
    const auto notice = [&services](const QString& text) {
        if (services.showSyncNotice)
            services.showSyncNotice(text);
        else
            qCWarning(lcLibrary, "Merrowby: %s", qUtf8Printable(text));
    };

    if (!on) {
        if (!services.confirmSyncOff || !co_await services.confirmSyncOff(app))
            co_return;
        // The relay client keeps the stops it couldn't send and sends them again.
        if (relay)
            for (const QString& inbox : inboxes)
                co_await relay->stopInboxSync(id, inbox);
        saveSync(id, false);
        m_library.appendEvent(QStringLiteral("sync.off"), id, std::nullopt, names(inboxes), QStringLiteral("user"));
        if (services.scheduleSharedSync)
            services.scheduleSharedSync();
        co_return;
    }

    if (!relay || !relay->isConnected()) {
        notice(connectFirstText);
        co_return;
    }
    if (!confirmed) {
        QStringList sources;
        for (const Inbox::Declared& declared : Inbox::inboxes(document, Platforms::macos))
            sources << declared.name;
        if (!services.confirmSyncOn || !co_await services.confirmSyncOn(app, sources))
            co_return;
    }
    // On before the relay is asked, so what arrives for a registered inbox is taken.
    saveSync(id, true);
    QStringList started;
    if (!registered) {
        std::exception_ptr refused;
        for (const QString& inbox : inboxes) {
            try {
                co_await relay->startInboxSync(id, inbox, history);
                started << inbox;
            } catch (...) {
                refused = std::current_exception();
                break;
            }
        }
        if (refused) {
            // Back to how it was, in the order the registrations were made.
            for (const QString& done : started)
                co_await relay->stopInboxSync(id, done);
            saveSync(id, earlier);
            try {
                std::rethrow_exception(refused);
            } catch (const std::exception& error) {
                relay->logFailure(error);
                notice(QStringLiteral("Couldn't turn on sync. ")
                       + Relay::problemText(error, relay->host(), QStringLiteral("computer"), false));
            } catch (...) {
                // Nothing else is thrown by a relay request; the flag is back all the same.
            }
            co_return;
        }
    }
    saveSync(id, true);
    m_library.appendEvent(QStringLiteral("sync.on"), id, std::nullopt, names(inboxes), QStringLiteral("user"));
    if (services.scheduleSharedSync)
        services.scheduleSharedSync();
    if (history || !SyncedState::keys(document).isEmpty())
        QTimer::singleShot(0, &m_library, [this] { catchUpRelay(); });
    if (RunningApp* live = held ? held.data() : m_library.app(id))
        publishInBackground(*live);
}

void LibrarySync::saveSync(const QString& id, bool on)
{
    std::optional<GrantRecord> record = m_store.grants(id);
    if (!record)
        return;
    record->sync = on;
    m_store.saveGrants(id, *record);
    if (RunningApp* held = m_library.app(id))
        held->approval().setGrants(record);
}

QCoro::Task<void> LibrarySync::updateInboxSync(QString id, QSet<QString> start, QSet<QString> stop)
{
    const std::shared_ptr<RelayLink> relay = m_library.services().relay;
    if (!relay)
        co_return;
    // One request at a time, stops before starts; the relay client outlives the library's
    // interest in the answer, so nothing here touches the library after a wait.
    for (const QString& inbox : ascending(stop)) {
        try {
            co_await relay->stopInboxSync(id, inbox);
        } catch (const std::exception& error) {
            qCWarning(lcLibrary, "Merrowby: couldn't remove the sync of %s/%s: %s", qUtf8Printable(id),
                      qUtf8Printable(inbox), error.what());
        }
    }
    for (const QString& inbox : ascending(start)) {
        try {
            co_await relay->startInboxSync(id, inbox, false);
        } catch (const std::exception& error) {
            // The next one is tried all the same.
            qCWarning(lcLibrary, "Merrowby: couldn't register the sync of %s/%s: %s", qUtf8Printable(id),
                      qUtf8Printable(inbox), error.what());
        }
    }
}

QCoro::Task<void> LibrarySync::catchUpRelay()
{
    const std::shared_ptr<RelayLink> relay = m_library.services().relay;
    if (!relay || !relay->isConnected())
        co_return;
    if (relay->catchingUp) {
        // However many ask meanwhile, one more catch-up follows the one that runs.
        relay->catchUpAgain = true;
        co_return;
    }
    relay->catchingUp = true;
    relay->catchUpAgain = false;
    for (;;) {
        try {
            co_await relay->catchUpEvents();
        } catch (const std::exception& error) {
            qCWarning(lcLibrary, "Merrowby: couldn't catch up with the relay: %s", error.what());
        }
        if (!relay->catchUpAgain)
            break;
        relay->catchUpAgain = false;
    }
    relay->catchingUp = false;
}

void LibrarySync::publishInBackground(RunningApp& app)
{
    const std::shared_ptr<RelayLink> relay = m_library.services().relay;
    if (!relay)
        return;
    QPointer<RunningApp> held(&app);
    // On the next turn of the event loop, so the caller's own change is whole first; the app
    // may be gone by then.
    QTimer::singleShot(0, [relay, held] {
        if (held)
            relay->publishState(held);
    });
}

} // namespace merrowby
