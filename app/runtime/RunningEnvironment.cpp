// What the program derives from a running app: its scope, grant subject, file access, folders,
// trust, setup and sign-in flags, card lookup, status and sources.

#include "app/runtime/RunningApp.h"

#include "app/runtime/AppSandbox.h"
#include "app/runtime/Logging.h"
#include "core/actions/Jobs.h"
#include "core/expr/AppScope.h"
#include "core/fetch/OAuthSignIn.h"
#include "core/fetch/RemoteImageLoads.h"
#include "core/messaging/Inbox.h"
#include "core/network/Connections.h"
#include "core/network/OAuth.h"
#include "core/platform/AppSettings.h"
#include "core/platform/FileInput.h"
#include "core/platform/Platforms.h"
#include "core/process/Sandbox.h"
#include "core/review/TrustKey.h"
#include "core/shell/AppLook.h"
#include "core/store/FileOps.h"
#include "core/surfaces/ShortcutModel.h"
#include "core/system/FileAccess.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QMetaObject>
#include <QTimeZone>

#include <algorithm>

namespace merrowby {

namespace {

SecretReader readerOf(const Secrets& secrets)
{
    return SecretReader{secrets.read, secrets.exists};
}

// The folder a folder setting names, made canonical; none for a folder that is, or lies in, a
// place no app may be given (the store itself, keys, credentials).
std::optional<QString> chosenFolder(const QString& path, const QStringList& protectedFolders)
{
    if (path.isEmpty() || path.contains(QChar(u'\0')))
        return std::nullopt;
    const QString folder = FileInput::canonical(path);
    for (const QString& denied : protectedFolders) {
        const QString place = FileInput::canonical(denied);
        if (folder == place || FileOps::isInside(folder, place))
            return std::nullopt;
    }
    return folder;
}

// One source now, independent of the others; nothing once the app is gone.
QCoro::Task<void> runSourceNow(QPointer<RunningApp> self, QString name)
{
    if (self && self->sources())
        co_await self->sources()->runNow(name);
}

} // namespace

EventLog RunningApp::eventLog() const
{
    if (m_store)
        return m_store->events();
    return EventLog(QDir(StoreFiles::defaultRoot()).filePath(QStringLiteral("events")));
}

void RunningApp::appendEvent(const QString& type, const std::optional<QString>& name, const JSONValue& data,
                             const Origin& via) const
{
    eventLog().append(type, m_id, name, data, via.text(), QDateTime::currentDateTimeUtc());
}

Scope RunningApp::scope() const
{
    JSONObject roots =
        AppScope::roots(m_document, m_state, m_settings, m_meta, m_running, Jobs::shared().root(m_document, m_id));
    return Scope(std::move(roots), QLocale(), QTimeZone::systemTimeZone(), QDateTime::currentDateTime());
}

GrantSubject RunningApp::subject(const Origin& via) const
{
    if (!m_store)
        return subjectFrom(via, StoreFiles::ConnectionsState());
    return subjectFrom(via, m_store->connectionsState());
}

GrantSubject RunningApp::subjectFrom(const Origin& via, const StoreFiles::ConnectionsState& connections) const
{
    GrantSubject subject(m_document, m_grants, eventLog(), via);
    if (m_services.secrets)
        subject.secrets = readerOf(*m_services.secrets);
    if (m_store) {
        subject.connectionInfo = connections.info;
        subject.connectionInfoTrusted = connections.trusted;

        auto setup = std::make_shared<SandboxSetup>();
        // The program's one choice; the first app to need it before the launch makes it.
        setup->choice = m_services.sandbox;
        if (!setup->choice && m_services.sandboxChooser)
            setup->choice = m_services.sandboxChooser->choose(m_store->root, m_store->events(), m_services.alert);
        setup->helpers = AppSandbox::findSandboxHelpers();
        setup->trusted = isTrusted();
        setup->home = QDir::homePath();
        setup->tmp = m_store->tmpFolder(m_id).value_or(QString());
        setup->scripts = scriptsFolder();
        setup->received = m_store->receivedFolder(m_id);
        sandboxFolders(*setup);
        // The mark is set on this thread, whichever thread the run starts on.
        QPointer<RunningApp> self(const_cast<RunningApp*>(this));
        setup->ran = [self] {
            if (QCoreApplication* loop = QCoreApplication::instance())
                QMetaObject::invokeMethod(loop, [self] {
                    if (self)
                        self->noteSandboxedRun();
                });
        };
        subject.sandbox = std::move(setup);
    }
    for (const auto& [key, provider] : OAuth::providers(m_document, m_settings).asKeyValueRange())
        subject.oauth.insert(key, SignInProvider{provider.name, provider.hosts});
    if (m_services.signInTokens)
        subject.oauthTokens = readerOf(*m_services.signInTokens);
    subject.settings = m_settings;
    return subject;
}

namespace {

QCoro::Task<std::optional<RemoteImages::Picture>> noPicture()
{
    co_return std::nullopt;
}

} // namespace

QCoro::Task<std::optional<RemoteImages::Picture>> RunningApp::loadImage(QString address, int maxPixels) const
{
    const std::optional<QString> tmp = m_store ? m_store->tmpFolder(m_id) : std::nullopt;
    if (!tmp)
        return noPicture();
    // The plain subject: a picture needs the net checks and their log, nothing of the sandbox.
    GrantSubject subject(m_document, m_grants, eventLog(), Origin::image());
    subject.app = m_id;
    subject.settings = m_settings;
    return RemoteImages::picture(std::move(address), std::move(subject), *tmp + QStringLiteral("/images"), maxPixels,
                                 RemoteImages::session());
}

void RunningApp::sandboxFolders(SandboxSetup& setup) const
{
    // Folder, storage and file settings: written where the person granted "files.write:" and the
    // key, read only otherwise. A place no app may be given, or one the sandbox keeps closed (keys,
    // credentials, browser profiles, the store), is left out either way: a picked place would
    // reopen it, and a link planted in a writable folder could point a setting there.
    QSet<QString> granted;
    if (m_grants)
        for (const QString& permission : m_grants->granted)
            granted.insert(permission);
    const QStringList denied = m_store->protectedFolders() + SandboxPolicy::denied(setup.home);
    const JSONObject* declared = m_document["settings"].objectValue();
    if (!declared)
        return;
    for (const JSONObject::Member& setting : *declared) {
        const std::optional<QString> type = setting.value["type"].stringValue();
        if (type != QLatin1String("folder") && type != QLatin1String("storage") && type != QLatin1String("file"))
            continue;
        const JSONValue* value = m_settings.find(setting.key);
        const std::optional<QString> path = value ? value->stringValue() : std::nullopt;
        if (!path)
            continue;
        const std::optional<QString> place = chosenFolder(*path, denied);
        if (!place)
            continue;
        if (granted.contains(QStringLiteral("files.write:") + setting.key))
            setup.writeFolders.append(*place);
        else
            setup.readFolders.append(*place);
    }
    setup.writeFolders.sort();
    setup.readFolders.sort();
}

std::shared_ptr<const FileAccess> RunningApp::fileAccess() const
{
    if (!m_store)
        return nullptr;
    return fileAccessFrom(m_store->connections());
}

std::shared_ptr<const FileAccess> RunningApp::fileAccessFrom(const JSONObject& connections) const
{
    if (!m_store)
        return nullptr;
    auto access = std::make_shared<FileAccess>();
    if (m_services.picked)
        access->picked = m_services.picked;
    const QStringList denied = m_store->protectedFolders();
    if (const JSONObject* declared = m_document["settings"].objectValue()) {
        for (const JSONObject::Member& setting : *declared) {
            const std::optional<QString> type = setting.value["type"].stringValue();
            if (type != QLatin1String("folder") && type != QLatin1String("storage"))
                continue;
            if (type == QLatin1String("storage"))
                access->storage.insert(setting.key);
            const JSONValue* value = m_settings.find(setting.key);
            if (!value || value->isNull())
                continue;
            if (std::optional<QString> path = value->stringValue()) {
                if (std::optional<QString> folder = chosenFolder(*path, denied))
                    access->folders.insert(setting.key, *folder);
                else
                    qCWarning(lcRuntime) << "A folder setting of" << m_id << "names a protected place; it is left out";
                continue;
            }
            // A bucket: its connection's saved record gives the endpoint and region it lacks.
            const QString connection = (*value)["connection"].stringValue().value_or(QString());
            const JSONValue record = connections.value(connection);
            const std::optional<QString> bucket = (*value)["bucket"].stringValue();
            const std::optional<QString> endpoint = (*value)["endpoint"].stringValue()
                                                        ? (*value)["endpoint"].stringValue()
                                                        : record["endpoint"].stringValue();
            if (connection.isEmpty() || record.isNull() || !bucket || bucket->isEmpty() || !endpoint)
                continue;
            const QUrl url(*endpoint);
            if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
                continue;
            const QString region = (*value)["region"].stringValue()
                                       ? *(*value)["region"].stringValue()
                                       : record["region"].stringValue().value_or(QString());
            access->buckets.insert(setting.key, S3Target{connection, *bucket, url, region});
        }
    }
    access->tmp = m_store->tmpFolder(m_id).value_or(QString());
    access->received = m_store->receivedFolder(m_id);
    access->drawings = m_store->drawingsFolder(m_id);
    access->kept = m_store->keptFolder(m_id);
    access->app = m_id;
    return access;
}

std::optional<QString> RunningApp::appFolder() const
{
    if (!m_store)
        return std::nullopt;
    return m_store->folder(m_id);
}

std::optional<QString> RunningApp::scriptsFolder() const
{
    const std::optional<QString> folder = appFolder();
    if (!folder)
        return std::nullopt;
    return QDir(*folder).filePath(QStringLiteral("scripts"));
}

QString RunningApp::trustKey() const
{
    const QMap<QString, QString> files = m_grants ? m_grants->files : QMap<QString, QString>();
    if (m_trustKeyCache && m_trustKeyCache->first == files)
        return m_trustKeyCache->second;
    QString key = Sandbox::trustKey(m_document, files);
    m_trustKeyCache = std::make_pair(files, key);
    return key;
}

bool RunningApp::isTrusted() const
{
    if (!m_grants || !m_grants->trusted)
        return false;
    return *m_grants->trusted == trustKey();
}

void RunningApp::noteSandboxedRun()
{
    if ((m_grants && m_grants->sandboxedRun) || !m_store)
        return;
    std::optional<GrantRecord> stored = m_store->grants(m_id);
    if (!stored)
        return;
    if (!stored->sandboxedRun) {
        stored->sandboxedRun = true;
        try {
            m_store->saveGrants(m_id, *stored);
        } catch (const std::exception& error) {
            qCWarning(lcRuntime) << "Couldn't record the sandboxed run of" << m_id << error.what();
            return;
        }
    }
    if (m_grants) {
        m_grants->sandboxedRun = true;
        announce(Field::Grants);
    }
}

bool RunningApp::needsSetup() const
{
    if (!m_store)
        return false;
    return !AppSettings::missing(m_document, m_settings, Platforms::current()).isEmpty()
           || !m_missingConnections.isEmpty();
}

bool RunningApp::hasSetup() const
{
    const JSONObject* settings = m_document["settings"].objectValue();
    if (settings && !settings->isEmpty())
        return true;
    if (!Connections::used(m_document, std::nullopt).isEmpty())
        return true;
    if (!Inbox::inboxes(m_document, Platforms::current()).empty())
        return true;
    return !Shortcuts::declared(m_document).empty();
}

bool RunningApp::runsCommands() const
{
    const JSONArray* permissions = m_document["permissions"].arrayValue();
    if (!permissions)
        return false;
    return std::any_of(permissions->begin(), permissions->end(), [](const JSONValue& entry) {
        const std::optional<QString> text = entry.stringValue();
        return text && (text->startsWith(QLatin1String("cli:")) || text->startsWith(QLatin1String("script:")));
    });
}

QStringList RunningApp::currentMissingSignIns() const
{
    if (!m_store)
        return {};
    // Without the keyring of sign-in tokens no token is stored.
    const Secrets none = Secrets::memory();
    return OAuth::missing(m_document, m_settings, m_services.signInTokens ? *m_services.signInTokens : none,
                          Platforms::current());
}

void RunningApp::signOut(const QString& provider)
{
    if (m_services.signInTokens)
        OAuth::removeAll(*m_services.signInTokens, m_id, provider);
    try {
        appendEvent(QStringLiteral("oauth.signed_out"), provider, JSONValue(), Origin::user());
    } catch (const std::exception& error) {
        qCWarning(lcRuntime) << "Couldn't log the sign-out of" << m_id << error.what();
    }
    refreshMissing();
    if (m_services.startOrStop)
        m_services.startOrStop(*this);
}

void RunningApp::refreshMissing()
{
    QStringList connections;
    QStringList signIns;
    if (m_store) {
        const Secrets none = Secrets::memory();
        connections = Connections::missing(m_document, m_settings, m_services.secrets ? *m_services.secrets : none);
        signIns = currentMissingSignIns();
    }
    if (connections != m_missingConnections) {
        m_missingConnections = std::move(connections);
        announce(Field::MissingConnections);
    }
    if (signIns != m_missingSignIns) {
        m_missingSignIns = std::move(signIns);
        announce(Field::MissingSignIns);
    }
}

void RunningApp::recheckSignIns()
{
    if (!m_store || OAuth::names(m_document).isEmpty())
        return;
    if (currentMissingSignIns() == m_missingSignIns)
        return;
    refreshMissing();
    if (m_services.startOrStop)
        m_services.startOrStop(*this);
}

std::optional<JSONValue> RunningApp::card(const std::optional<QString>& id) const
{
    if (const JSONValue* found = AppFace::cardOf(m_document, id))
        return *found;
    return std::nullopt;
}

std::optional<QString> RunningApp::floatingCard() const
{
    if (std::optional<JSONValue> menubar = MenubarStatus::menubarView(m_document))
        if (std::optional<QString> card = (*menubar)["card"].stringValue())
            return card;
    const JSONValue floating = m_document["views"]["floating"];
    return Platforms::viewCard(floating.isNull() ? nullptr : &floating);
}

std::optional<MenubarStatus> RunningApp::menubarStatus() const
{
    if (!m_validation.ok)
        return std::nullopt;
    return MenubarStatus::of(m_document, scope());
}

std::vector<std::pair<QString, JSONValue>> RunningApp::macSources() const
{
    std::vector<std::pair<QString, JSONValue>> sources;
    for (const JSONObject::Member& source : Platforms::sources(m_document, Platforms::current()))
        if (!source.value.member("inbox"))
            sources.emplace_back(source.key, source.value);
    std::sort(sources.begin(), sources.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return sources;
}

void RunningApp::refreshSources()
{
    if (!m_sources)
        return;
    for (const auto& [key, source] : macSources()) {
        Q_UNUSED(source);
        runSourceNow(QPointer<RunningApp>(this), key);
    }
}

void RunningApp::undoLastSystemChange()
{
    // An app that can't run keeps the change on offer until it can.
    if (!m_lastSystemChange || !canRun())
        return;
    SystemControls::Change change = std::move(*m_lastSystemChange);
    m_lastSystemChange.reset();
    announce(Field::LastSystemChange);
    undoSystemChange(std::move(change), subject(Origin::user()));
}

} // namespace merrowby
