#include "app/library/LibraryGrants.h"

#include "app/library/Library.h"
#include "app/library/LibraryChanges.h"
#include "app/library/Logging.h"
#include "app/runtime/AppSandbox.h"
#include "core/async/Cancellation.h"
#include "core/grants/Binaries.h"
#include "core/grants/GrantRecord.h"
#include "core/grants/Grants.h"
#include "core/review/AppDiff.h"
#include "core/review/TrustKey.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include <utility>

namespace merrowby {

namespace {

QString nameOf(const JSONValue& document, const QString& id)
{
    return document["name"].stringValue().value_or(id);
}

} // namespace

LibraryGrants::LibraryGrants(Library& library, StoreFiles& store, LibraryChanges& changes)
    : m_library(library),
      m_store(store),
      m_changes(changes)
{
    // The keyring answers on a thread of its own; its answer is taken up on this one.
    QPointer<LibraryGrants> self(this);
    m_store.integrity.onObtained([self](Integrity::Obtained obtained) {
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                application,
                [self, obtained] {
                    if (self)
                        self->keyringObtained(obtained);
                },
                Qt::QueuedConnection);
    });
}

// ---- verification -----------------------------------------------------------------------

void LibraryGrants::verifyOnLoad()
{
    // Signs the protected files once and records how that went; over a keyring that hasn't
    // answered yet, the apps load without the key and wait for it.
    const IntegrityMigration migration = m_store.migrateIntegrityOnLoad(QDateTime::currentDateTimeUtc());
    m_waitsForKeyring = migration.kind == IntegrityMigration::Kind::Waiting;
    // The key is always asked for after the load, so an open keyring answers a moment later:
    // the wait is worth a line only when it lasts.
    if (m_waitsForKeyring && !std::exchange(m_saidKeyringWait, true))
        QTimer::singleShot(keyringWaitWorthSaying, this, [this] {
            if (m_waitsForKeyring)
                qCWarning(lcLibrary, "Merrowby: waiting for the keyring to be unlocked; apps start once it is");
        });

    for (const QString& id : m_store.installedIDs())
        if (m_store.pinLegacyFiles(id))
            m_library.appendEvent(QStringLiteral("app.pinned"), id, std::nullopt, JSONValue(),
                                  QStringLiteral("migration"));
    for (const QString& id : m_store.installedIDs())
        if (m_store.pinLegacyBehaviour(id))
            m_library.appendEvent(QStringLiteral("app.pinned"), id, QStringLiteral("behaviour"), JSONValue(),
                                  QStringLiteral("migration"));
    for (const QString& id : m_store.installedIDs())
        if (m_store.repinBehaviour(id))
            m_library.appendEvent(QStringLiteral("app.pinned"), id, QStringLiteral("behaviour.v2"), JSONValue(),
                                  QStringLiteral("migration"));
}

QCoro::Task<bool> LibraryGrants::verified(QPointer<Library> library, std::chrono::milliseconds wait)
{
    if (library && library->grants().waitsForKeyring()) {
        const Wakeup wakeup;
        // Without a context: the library may go meanwhile, and the wait must still end.
        QTimer::singleShot(wait, [wakeup] { wakeup.fire(); });
        const QMetaObject::Connection answered =
            QObject::connect(&library->grants(), &LibraryGrants::keyringAnswered, library.data(), [library, wakeup] {
                if (library && !library->grants().waitsForKeyring())
                    wakeup.fire();
            });
        co_await wakeup;
        QObject::disconnect(answered);
    }
    co_return library && !library->grants().waitsForKeyring();
}

void LibraryGrants::keyringObtained(Integrity::Obtained obtained)
{
    m_store.migrateIntegrityObtained(QDateTime::currentDateTimeUtc(), obtained);
    if (m_store.integrity.cachedKey()) {
        qCInfo(lcLibrary, "Merrowby: the keyring gave the integrity key");
        m_library.reload();
    } else {
        qCWarning(lcLibrary, "Merrowby: the keyring gave no integrity key; apps wait until it does");
    }
    Q_EMIT keyringAnswered();
}

// ---- full access, senders and permissions -----------------------------------------------

void LibraryGrants::handToLive(const QString& id, const GrantRecord& record)
{
    RunningApp* live = m_library.app(id);
    if (!live)
        return;
    // A record of another behaviour is none to the live app, as when it loaded.
    if (record.behaviour && *record.behaviour != AppDiff::fingerprint(live->document()))
        return;
    live->approval().setGrants(record);
}

QCoro::Task<void> LibraryGrants::setTrusted(RunningApp& app, bool on)
{
    // Everything the operation needs of the app is taken before the question: the object may
    // be replaced while the person is asked.
    const QString id = app.id();
    const JSONValue document = app.document();
    if (!app.store())
        co_return;
    LibraryChanges::RecordChange change(m_changes, m_store, app);
    if (!change)
        co_return;
    std::optional<GrantRecord>& record = change.record;

    if (on) {
        if (!record->sandboxedRun) {
            AppSandbox::showSandboxMessage(
                app, QStringLiteral("Run ") + nameOf(document, id) + QStringLiteral(" once first"),
                QStringLiteral(
                    "Then you can see what the sandbox blocks, and turn on Trusted if it really needs full access."));
            co_return;
        }
        const QPointer<Library> self(&m_library);
        const bool agreed = co_await AppSandbox::confirmFullAccess(app);
        if (!self || !agreed)
            co_return;
        // Read again: what changed while the question was open is kept.
        record = m_store.grants(id);
        if (!record)
            co_return;
        record->trusted = Sandbox::trustKey(document, record->files);
    } else {
        record->trusted.reset();
    }

    m_store.saveGrants(id, *record);
    m_library.appendEvent(on ? QStringLiteral("sandbox.trusted") : QStringLiteral("sandbox.untrusted"), id,
                          std::nullopt, JSONValue(), Origin::user().text());
    m_library.reloadApp(id);
}

void LibraryGrants::setBlocked(const QString& id, const QString& sender, bool blocked)
{
    std::optional<GrantRecord> record = m_store.grants(id);
    if (!record)
        return;
    record->setBlocked(sender, blocked);
    m_store.saveGrants(id, *record);
    handToLive(id, *record);
    m_library.appendEvent(blocked ? QStringLiteral("app.blocked") : QStringLiteral("app.unblocked"), id, sender,
                          JSONValue(), Origin::user().text());
}

void LibraryGrants::noteAppSender(const QString& sender, const QString& to)
{
    std::optional<GrantRecord> record = m_store.grants(to);
    if (!record || !record->noteAppSender(sender))
        return;
    m_store.saveGrants(to, *record);
    handToLive(to, *record);
}

void LibraryGrants::revokePermission(const QString& permission, RunningApp& app)
{
    const QString id = app.id();
    const std::optional<GrantRecord> record = m_store.grants(id);
    if (!record)
        return;
    m_store.saveGrants(id, Grants::revoking(*record, permission));
    m_library.appendEvent(QStringLiteral("permission.revoked"), id, permission, JSONValue(), Origin::user().text());
    // The reload releases what the permission allowed.
    m_library.reloadApp(id);
}

QCoro::Task<void> LibraryGrants::allowMissing(RunningApp& app)
{
    const QString id = app.id();
    const JSONValue document = app.document();
    const Grants::Missing missing = Grants::missing(document, m_store.grants(id));
    if (missing.permissions.isEmpty() && missing.connections.isEmpty())
        co_return;
    if (!m_library.services().askApproval)
        co_return;
    const LibraryChanges::Hold hold(m_changes, app);
    if (!hold.held())
        co_return;

    ApprovalRequest request;
    request.document = document;
    request.from = QStringLiteral("Settings");
    request.newOnly = missing.permissions;
    request.connections = missing.connections;
    request.icon = m_store.icon(id);
    const QPointer<Library> self(&m_library);
    const bool allowed = co_await m_library.services().askApproval(std::move(request));
    if (!self || !allowed)
        co_return;

    // Read again after the answer, so a change made meanwhile isn't overwritten.
    std::optional<GrantRecord> record = m_store.grants(id);
    if (!record)
        co_return;
    record->granted.append(missing.permissions);
    record->connections.append(missing.connections);
    // A program pinned before keeps its pin, even when it has moved since.
    const QMap<QString, PinnedBinary> pins = Binaries::pinAll(document, Binaries::searchPath(QDir::homePath()));
    for (auto it = pins.cbegin(); it != pins.cend(); ++it)
        if (!record->binaries.contains(it.key()))
            record->binaries.insert(it.key(), it.value());
    m_store.saveGrants(id, *record);

    JSONArray granted;
    for (const QString& permission : missing.permissions)
        granted.push_back(JSONValue(permission));
    for (const QString& connection : missing.connections)
        granted.push_back(JSONValue(QStringLiteral("connection:") + connection));
    m_library.appendEvent(QStringLiteral("permission.granted"), id, std::nullopt, JSONValue(std::move(granted)),
                          Origin::user().text());
    m_library.reloadApp(id);
}

} // namespace merrowby
