/*
 * Turns the app's document, state, settings, grants and store into what its runs work with.
 * `subject` reads the saved connections once and passes them to `subjectFrom`, which also fills
 * the sandbox setup through `sandboxFolders`; `fileAccess` and `readAccess` both go through
 * `fileAccessFrom`, with and without those connections. Most results are built anew on each call
 * and so follow the settings, while `readAccess` keeps its last one until the settings differ.
 * Without a store there is no sandbox, file access or folder, but scopes, subjects and the
 * activity log still work.
 */
#include "app/runtime/RunningEnvironment.h"

#include "app/runtime/AppSandbox.h"
#include "app/runtime/Logging.h"
#include "app/runtime/RunningApp.h"
#include "core/actions/Jobs.h"
#include "core/expr/AppScope.h"
#include "core/fetch/RemoteImageLoads.h"
#include "core/network/OAuth.h"
#include "core/permissions/Permission.h"
#include "core/platform/FileInput.h"
#include "core/process/Sandbox.h"
#include "core/store/FileOps.h"
#include "core/system/FileAccess.h"
#include "core/time/TimeZones.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QMetaObject>
#include <QPointer>
#include <QTimeZone>

#include <utility>

namespace merrowby {

namespace {

// A subject is handed the `read` and `exists` functions and nothing else of the secrets.
SecretReader readerOf(const Secrets& secrets)
{
    return SecretReader{secrets.read, secrets.exists};
}

// The folder a folder setting names, made canonical; none for a folder that is, or lies in, a
// place no app may be given (the store itself, keys, credentials).
std::optional<QString> chosenFolder(const QString& path, const QStringList& protectedFolders)
{
    // A NUL would end the path early in a system call, so the place opened could differ from the
    // place checked here.
    if (path.isEmpty() || path.contains(QChar(u'\0')))
        return std::nullopt;
    // Both sides are made canonical before they are compared, since one folder can be spelled in
    // several ways. With `/home/u/keys` protected, a setting of `/home/u/docs/../keys/old` becomes
    // `/home/u/keys/old`, lies inside it and gives none.
    const QString folder = FileInput::canonical(path);
    for (const QString& denied : protectedFolders) {
        const QString place = FileInput::canonical(denied);
        if (folder == place || FileOps::isInside(folder, place))
            return std::nullopt;
    }
    return folder;
}

} // namespace

EventLog RunningEnvironment::eventLog() const
{
    if (const std::optional<StoreFiles>& store = m_app.store())
        return store->events();
    return EventLog(QDir(StoreFiles::defaultRoot()).filePath(QStringLiteral("events")));
}

void RunningEnvironment::appendEvent(const QString& type, const std::optional<QString>& name, const JSONValue& data,
                                     const Origin& via) const
{
    eventLog().append(type, m_app.id(), name, data, via.text());
}

// Each call gathers the roots again, so a scope shows the app as it was when made; code that needs
// later values has to ask for a new one.
Scope RunningEnvironment::scope() const
{
    const JSONValue& document = m_app.document();
    JSONObject roots =
        AppScope::roots(document, m_app.state().values(), m_app.setup().settings(), m_app.sources().meta(),
                        m_app.actions().running(), Jobs::shared().root(document, m_app.id()));
    // Looked up once and used for both the scope's zone and its clock, so the two agree even if
    // the system's zone changes in between.
    const QTimeZone zone = TimeZones::system();
    Scope scope(std::move(roots), QLocale(), zone, TimeZones::systemNow(zone));
    // Only scopes made while a `Recording` lives note their reads; those made earlier are
    // unaffected.
    if (m_recording)
        scope.recordReads(m_recording);
    return scope;
}

// Swaps its own reads in and remembers the ones before, so recordings nest: with A outside and B
// inside, new scopes note into B alone, and into A again once B is gone. They have to end in the
// reverse order of their making, as locals do.
RunningEnvironment::Recording::Recording(const RunningEnvironment& environment, std::shared_ptr<ScopeReads> reads)
    : m_environment(environment),
      m_before(std::exchange(environment.m_recording, std::move(reads)))
{}

RunningEnvironment::Recording::~Recording()
{
    m_environment.m_recording = std::move(m_before);
}

GrantSubject RunningEnvironment::subject(const Origin& via) const
{
    if (!m_app.store())
        return subjectFrom(via, StoreFiles::ConnectionsState());
    // One read supplies both the connection info and whether it is trusted, so the two can't come
    // from different moments.
    return subjectFrom(via, m_app.store()->connectionsState());
}

// Everything here is fixed when the subject is made: a run keeps the grants, trust and folders it
// started with, even if the person changes them meanwhile.
GrantSubject RunningEnvironment::subjectFrom(const Origin& via, const StoreFiles::ConnectionsState& connections) const
{
    const RuntimeServices& services = m_app.services();
    const JSONObject& settings = m_app.setup().settings();
    GrantSubject subject(m_app.document(), m_app.approval().grants(), eventLog(), via);
    if (services.secrets)
        subject.secrets = readerOf(*services.secrets);
    if (const std::optional<StoreFiles>& store = m_app.store()) {
        subject.connectionInfo = connections.info;
        subject.connectionInfoTrusted = connections.trusted;

        auto setup = std::make_shared<SandboxSetup>();
        // The program's one choice; the first app to need it before the launch makes it.
        setup->choice = services.sandbox;
        if (!setup->choice && services.sandboxChooser)
            setup->choice = services.sandboxChooser->choose(store->root, store->events(), services.alert);
        setup->helpers = AppSandbox::findSandboxHelpers();
        // Full access holds only while the trust key still matches, so it is worked out anew for
        // each subject.
        setup->trusted = m_app.approval().isTrusted();
        setup->home = QDir::homePath();
        setup->tmp = store->tmpFolder(m_app.id()).value_or(QString());
        setup->scripts = scriptsFolder();
        setup->received = store->receivedFolder(m_app.id());
        // Must come after `home` is set, because the places the sandbox keeps closed are derived
        // from it.
        sandboxFolders(*setup);
        // The mark is set on this thread, whichever thread the run starts on.
        QPointer<RunningApp> self(&m_app);
        // Holds a guarded pointer instead of the app, and tests it only inside the call posted to
        // the application's thread, where an app closed in the meantime is simply skipped. Once
        // the application object itself is gone, no mark is recorded.
        setup->ran = [self] {
            if (QCoreApplication* loop = QCoreApplication::instance())
                QMetaObject::invokeMethod(loop, [self] {
                    if (self)
                        self->approval().noteSandboxedRun();
                });
        };
        subject.sandbox = std::move(setup);
    }
    // Only each provider's name and hosts go into the subject; the rest of its sign-in details
    // stay out.
    for (const auto& [key, provider] : OAuth::providers(m_app.document(), settings).asKeyValueRange())
        subject.oauth.insert(key, SignInProvider{provider.name, provider.hosts});
    if (services.signInTokens)
        subject.oauthTokens = readerOf(*services.signInTokens);
    subject.settings = settings;
    return subject;
}

namespace {

// `loadImage` is an ordinary function and can't `co_return`, so this small coroutine gives it a
// finished task with no picture.
QCoro::Task<std::optional<RemoteImages::Picture>> noPicture()
{
    co_return std::nullopt;
}

} // namespace

// Not a coroutine itself: it reads all it needs from the app before it returns the task, so this
// code doesn't touch the app again while the picture loads.
QCoro::Task<std::optional<RemoteImages::Picture>> RunningEnvironment::loadImage(QString address, int maxPixels) const
{
    const std::optional<StoreFiles>& store = m_app.store();
    const std::optional<QString> tmp = store ? store->tmpFolder(m_app.id()) : std::nullopt;
    if (!tmp)
        return noPicture();
    // The plain subject: a picture needs the net checks and their log, nothing of the sandbox.
    GrantSubject subject(m_app.document(), m_app.approval().grants(), eventLog(), Origin::image());
    subject.app = m_app.id();
    subject.settings = m_app.setup().settings();
    return RemoteImages::picture(std::move(address), std::move(subject), *tmp + QStringLiteral("/images"), maxPixels,
                                 RemoteImages::session());
}

// Expects an app with a store and a setup whose `home` is filled in; `subjectFrom` calls it only
// then.
void RunningEnvironment::sandboxFolders(SandboxSetup& setup) const
{
    // Folder, storage and file settings: written where the person granted "files.write:" and the
    // key, read only otherwise. A place no app may be given, or one the sandbox keeps closed (keys,
    // credentials, browser profiles, the store), is left out either way: a picked place would
    // reopen it, and a link planted in a writable folder could point a setting there.
    const JSONValue* declaredSettings = m_app.document().member(QStringLiteral("settings"));
    const JSONObject* declared = declaredSettings ? declaredSettings->objectValue() : nullptr;
    if (!declared)
        return;
    const JSONObject& settings = m_app.setup().settings();
    // Made only once a setting names a place: every run of every source asks for this setup.
    std::optional<QStringList> denied;
    const std::optional<GrantRecord>& grants = m_app.approval().grants();
    for (const JSONObject::Member& setting : *declared) {
        const JSONValue* typeMember = setting.value.member(QStringLiteral("type"));
        const std::optional<QString> type = typeMember ? typeMember->stringValue() : std::nullopt;
        // A setting with no type, or a type that isn't text, equals none of the three and is
        // skipped.
        if (type != QLatin1String("folder") && type != QLatin1String("storage") && type != QLatin1String("file"))
            continue;
        const JSONValue* value = settings.find(setting.key);
        const std::optional<QString> path = value ? value->stringValue() : std::nullopt;
        // A value that isn't text, such as a bucket's object, names no local place to open in the
        // sandbox.
        if (!path)
            continue;
        if (!denied)
            denied = m_app.store()->protectedFolders() + SandboxPolicy::denied(setup.home);
        const std::optional<QString> place = chosenFolder(*path, *denied);
        if (!place)
            continue;
        // The grant is matched by the setting's key, not its path: for a setting `notes`, a grant
        // of `files.write:notes` puts its folder among the writable ones, and without that grant
        // it is only readable.
        if (grants && grants->granted.contains(QStringLiteral("files.write:") + setting.key))
            setup.writeFolders.append(*place);
        else
            setup.readFolders.append(*place);
    }
    // Sorted so that the same places give the same lists, whatever order the document declares the
    // settings in.
    setup.writeFolders.sort();
    setup.readFolders.sort();
}

std::shared_ptr<const FileAccess> RunningEnvironment::fileAccess() const
{
    if (!m_app.store())
        return nullptr;
    // Reads the saved connections on every call, which is why drawing code uses `readAccess`
    // instead.
    return fileAccessFrom(m_app.store()->connections());
}

std::shared_ptr<const FileAccess> RunningEnvironment::readAccess() const
{
    // The document stays as loaded, so only the settings can change what may be read.
    const JSONObject& settings = m_app.setup().settings();
    // The first call finds nothing held and builds; later ones compare the settings by value. A
    // caller that still holds the earlier access keeps it unchanged, since a rebuild makes a new
    // object.
    if (!m_readAccess || m_readSettings != settings) {
        m_readAccess = fileAccessFrom(JSONObject());
        m_readSettings = settings;
    }
    return m_readAccess;
}

std::shared_ptr<const FileAccess> RunningEnvironment::fileAccessFrom(const JSONObject& connections) const
{
    const std::optional<StoreFiles>& store = m_app.store();
    if (!store)
        return nullptr;
    auto access = std::make_shared<FileAccess>();
    if (m_app.services().picked)
        access->picked = m_app.services().picked;
    const QStringList denied = store->protectedFolders();
    const JSONObject& settings = m_app.setup().settings();
    if (const JSONObject* declared = m_app.document()["settings"].objectValue()) {
        for (const JSONObject::Member& setting : *declared) {
            const std::optional<QString> type = setting.value["type"].stringValue();
            // A `file` setting gives no folder, so it is passed over here, though `sandboxFolders`
            // does take it.
            if (type != QLatin1String("folder") && type != QLatin1String("storage"))
                continue;
            // Noted before the value is looked at, so a storage setting the person hasn't filled
            // in yet is still known as storage.
            if (type == QLatin1String("storage"))
                access->storage.insert(setting.key);
            const JSONValue* value = settings.find(setting.key);
            if (!value || value->isNull())
                continue;
            // Text means a local folder, and the `continue` below keeps even a refused one from
            // being read as a bucket.
            if (std::optional<QString> path = value->stringValue()) {
                if (std::optional<QString> folder = chosenFolder(*path, denied))
                    access->folders.insert(setting.key, *folder);
                else
                    qCWarning(lcRuntime) << "A folder setting of" << m_app.id()
                                         << "names a protected place; it is left out";
                continue;
            }
            // A bucket: its connection's saved record gives the endpoint, region and addressing.
            const JSONValue record = connections.value((*value)["connection"].stringValue().value_or(QString()));
            // A connection with no saved record is passed as a null pointer, which is the case for
            // every bucket when `readAccess` builds. A value that yields no target is left out.
            if (std::optional<S3Target> target = S3Target::fromSetting(*value, record.isNull() ? nullptr : &record))
                access->buckets.insert(setting.key, std::move(*target));
        }
    }
    const QString& id = m_app.id();
    access->tmp = store->tmpFolder(id).value_or(QString());
    access->received = store->receivedFolder(id);
    access->drawings = store->drawingsFolder(id);
    access->kept = store->keptFolder(id);
    access->app = id;
    return access;
}

std::optional<QString> RunningEnvironment::appFolder() const
{
    if (!m_app.store())
        return std::nullopt;
    return m_app.store()->folder(m_app.id());
}

bool RunningEnvironment::hasAppFolder() const
{
    // The store gives a folder to every app id: which one waits for a look at the disk.
    return m_app.store() && Permission::isAppID(m_app.id());
}

std::optional<QString> RunningEnvironment::scriptsFolder() const
{
    const std::optional<QString> folder = appFolder();
    if (!folder)
        return std::nullopt;
    // Only joins the names; whether the folder exists isn't checked here.
    return QDir(*folder).filePath(QStringLiteral("scripts"));
}

} // namespace merrowby
