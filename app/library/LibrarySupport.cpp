// The small steps the library's larger operations share: an app's sync flag, its relay
// registrations, catching up with the relay, publishing synced state, ending a screen recording
// in the background, whether an app is visible, and which apps may show a tray status.

#include "app/library/Library.h"
#include "app/library/Logging.h"
#include "app/library/RelayLink.h"
#include "core/grants/GrantRecord.h"
#include "core/surfaces/MenubarStatus.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace merrowby {

namespace {

QStringList ascending(const QSet<QString>& set)
{
    QStringList list(set.begin(), set.end());
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

void Library::saveSync(const QString& id, bool on)
{
    std::optional<GrantRecord> record = m_store.grants(id);
    if (!record)
        return;
    record->sync = on;
    m_store.saveGrants(id, *record);
    if (RunningApp* held = app(id))
        held->approval().setGrants(record);
}

QCoro::Task<void> Library::updateInboxSync(QString id, QSet<QString> start, QSet<QString> stop)
{
    const std::shared_ptr<RelayLink> relay = m_services.relay;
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

QCoro::Task<void> Library::catchUpRelay()
{
    const std::shared_ptr<RelayLink> relay = m_services.relay;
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

void Library::publishInBackground(RunningApp& app)
{
    const std::shared_ptr<RelayLink> relay = m_services.relay;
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

void Library::stopScreenRecording(const QString& id)
{
    if (!m_services.stopScreenRecording)
        return;
    auto stop = m_services.stopScreenRecording;
    QTimer::singleShot(0, [stop, id] { stop(id, QStringLiteral("off")); });
}

void Library::cancelScreenRecording(const QString& id, const QString& folder)
{
    if (!m_services.cancelScreenRecording)
        return;
    auto cancel = m_services.cancelScreenRecording;
    QTimer::singleShot(0, [cancel, id, folder] { cancel(id, folder); });
}

bool Library::isVisible(const RunningApp& app) const
{
    return m_menuIsOpen || isShownInMenuBar(app) || (shownElsewhere && shownElsewhere(app));
}

QStringList Library::statusCandidates() const
{
    QStringList candidates;
    for (const RunningApp* app : turnedOnApps())
        if (app->validation().ok && MenubarStatus::hasLabel(app->document()))
            candidates.append(app->id());
    return candidates;
}

} // namespace merrowby
