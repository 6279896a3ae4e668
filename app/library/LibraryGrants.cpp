// What the person allows an app besides installs and reviews: full access (Trusted), the apps
// whose messages it refuses, the apps that sent to it, one permission withdrawn and the
// permissions it declares but was never granted. Each reads the record from the store, changes
// it, saves it, and hands it to the live app or reloads the app.

#include "app/library/Library.h"
#include "app/library/Logging.h"
#include "app/runtime/AppSandbox.h"
#include "core/grants/Binaries.h"
#include "core/grants/Grants.h"
#include "core/review/AppDiff.h"
#include "core/review/TrustKey.h"

#include <QDir>

namespace merrowby {

namespace {

QString nameOf(const JSONValue& document, const QString& id)
{
    return document["name"].stringValue().value_or(id);
}

} // namespace

Library::ChangeHold::ChangeHold(Library& library, QString id) : m_library(&library), m_id(std::move(id))
{
    if (library.m_changing.contains(m_id))
        return;
    library.m_changing.insert(m_id);
    m_held = true;
}

Library::ChangeHold::~ChangeHold()
{
    if (m_held && m_library)
        m_library->m_changing.remove(m_id);
}

QString Library::busySentence(const QString& name)
{
    return QStringLiteral("Another change to ") + name
           + QStringLiteral(" is still under way. Try again once it's done.");
}

void Library::sayBusy(const RunningApp& app)
{
    AppSandbox::showSandboxMessage(app, busySentence(nameOf(app.document(), app.id())), QString());
}

void Library::handToLive(const QString& id, const GrantRecord& record)
{
    RunningApp* live = app(id);
    if (!live)
        return;
    // A record of another behaviour is none to the live app, as when it loaded.
    if (record.behaviour && *record.behaviour != AppDiff::fingerprint(live->document()))
        return;
    live->approval().setGrants(record);
}

QCoro::Task<void> Library::setTrusted(RunningApp& app, bool on)
{
    // Everything the operation needs of the app is taken before the question: the object may
    // be replaced while the person is asked.
    const QString id = app.id();
    const JSONValue document = app.document();
    if (!app.store())
        co_return;
    std::optional<GrantRecord> record = m_store.grants(id);
    if (!record)
        co_return;
    ChangeHold hold(*this, id);
    if (!hold.held()) {
        sayBusy(app);
        co_return;
    }

    if (on) {
        if (!record->sandboxedRun) {
            AppSandbox::showSandboxMessage(
                app, QStringLiteral("Run ") + nameOf(document, id) + QStringLiteral(" once first"),
                QStringLiteral(
                    "Then you can see what the sandbox blocks, and turn on Trusted if it really needs full access."));
            co_return;
        }
        const QPointer<Library> self(this);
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
    appendEvent(on ? QStringLiteral("sandbox.trusted") : QStringLiteral("sandbox.untrusted"), id, std::nullopt,
                JSONValue(), Origin::user().text());
    reloadApp(id);
}

void Library::setBlocked(const QString& id, const QString& sender, bool blocked)
{
    std::optional<GrantRecord> record = m_store.grants(id);
    if (!record)
        return;
    record->setBlocked(sender, blocked);
    m_store.saveGrants(id, *record);
    handToLive(id, *record);
    appendEvent(blocked ? QStringLiteral("app.blocked") : QStringLiteral("app.unblocked"), id, sender, JSONValue(),
                Origin::user().text());
}

void Library::noteAppSender(const QString& sender, const QString& to)
{
    std::optional<GrantRecord> record = m_store.grants(to);
    if (!record || !record->noteAppSender(sender))
        return;
    m_store.saveGrants(to, *record);
    handToLive(to, *record);
}

void Library::revokePermission(const QString& permission, RunningApp& app)
{
    const QString id = app.id();
    const std::optional<GrantRecord> record = m_store.grants(id);
    if (!record)
        return;
    m_store.saveGrants(id, Grants::revoking(*record, permission));
    appendEvent(QStringLiteral("permission.revoked"), id, permission, JSONValue(), Origin::user().text());
    // The reload releases what the permission allowed.
    reloadApp(id);
}

QCoro::Task<void> Library::allowMissing(RunningApp& app)
{
    const QString id = app.id();
    const JSONValue document = app.document();
    const Grants::Missing missing = Grants::missing(document, m_store.grants(id));
    if (missing.permissions.isEmpty() && missing.connections.isEmpty())
        co_return;
    if (!m_services.askApproval)
        co_return;
    ChangeHold hold(*this, id);
    if (!hold.held()) {
        sayBusy(app);
        co_return;
    }

    ApprovalRequest request;
    request.document = document;
    request.from = QStringLiteral("Settings");
    request.newOnly = missing.permissions;
    request.connections = missing.connections;
    request.icon = m_store.icon(id);
    const QPointer<Library> self(this);
    const bool allowed = co_await m_services.askApproval(std::move(request));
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
    appendEvent(QStringLiteral("permission.granted"), id, std::nullopt, JSONValue(std::move(granted)),
                Origin::user().text());
    reloadApp(id);
}

} // namespace merrowby
