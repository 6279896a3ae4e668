// Sync to My Devices for one app: the question, the relay registrations of its sync inboxes,
// the flag in its approval kept in step with them, and the rollback when the relay refuses.

#include "app/library/Library.h"
#include "app/library/Logging.h"
#include "app/library/RelayLink.h"
#include "core/messaging/DeviceSyncRules.h"
#include "core/messaging/Inbox.h"
#include "core/messaging/RelayProblems.h"
#include "core/platform/DeviceSync.h"
#include "core/platform/Platforms.h"
#include "core/store/SyncedState.h"

#include <QTimer>

#include <exception>

namespace merrowby {

// The sentences name this computer where they were written for another system's "this Mac".
const QString Library::connectFirstText =
    QStringLiteral("Connect this computer to the Merrowby site first (Settings › General), then turn on sync.");

namespace {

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

QCoro::Task<void> Library::setSync(RunningApp& app, bool on, bool confirmed, bool history, bool registered)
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
    const std::shared_ptr<RelayLink> relay = m_services.relay;
    QPointer<RunningApp> held(&app);
    const auto notice = [this](const QString& text) {
        if (m_services.showSyncNotice)
            m_services.showSyncNotice(text);
        else
            qCWarning(lcLibrary, "Merrowby: %s", qUtf8Printable(text));
    };

    if (!on) {
        if (!m_services.confirmSyncOff || !co_await m_services.confirmSyncOff(app))
            co_return;
        // The relay client keeps the stops it couldn't send and sends them again.
        if (relay)
            for (const QString& inbox : inboxes)
                co_await relay->stopInboxSync(id, inbox);
        saveSync(id, false);
        appendEvent(QStringLiteral("sync.off"), id, std::nullopt, names(inboxes), QStringLiteral("user"));
        if (m_services.scheduleSharedSync)
            m_services.scheduleSharedSync();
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
        if (!m_services.confirmSyncOn || !co_await m_services.confirmSyncOn(app, sources))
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
    appendEvent(QStringLiteral("sync.on"), id, std::nullopt, names(inboxes), QStringLiteral("user"));
    if (m_services.scheduleSharedSync)
        m_services.scheduleSharedSync();
    if (history || !SyncedState::keys(document).isEmpty())
        QTimer::singleShot(0, this, [this] { catchUpRelay(); });
    if (RunningApp* live = held ? held.data() : this->app(id))
        publishInBackground(*live);
}

} // namespace merrowby
