// The source loop's view of a running app: what one run of a source reads of the app, and
// the environment handed to the source runner.

#include "app/clipboard/ClipboardWatch.h"
#include "app/runtime/SourceLoop.h"
#include "core/fetch/Fetch.h"
#include "core/fetch/GrantsAccess.h"
#include "core/network/OAuth.h"
#include "core/platform/Platforms.h"
#include "core/process/Commands.h"
#include "core/process/Sandbox.h"
#include "core/services/PersonalDataService.h"
#include "core/sources/ActivityWatch.h"
#include "core/store/FileOps.h"
#include "core/system/ClipboardRead.h"
#include "core/system/FileAccess.h"
#include "core/system/SystemSteps.h"

#include <QDir>
#include <QHash>
#include <QPointer>

#include <map>

namespace merrowby {

namespace {

// Answers the source loop's questions by reading the app at the moment of each call, so nothing
// here goes stale between runs except `m_bindsBody`, which rests on the document alone. It holds
// the app by reference and is owned by the loop that `makeSourceLoop` builds, so that loop must
// not outlive the app.
class RunningAppSourceHost : public SourceHost {
public:
    RunningAppSourceHost(RunningApp& app, ClipboardWatch* clipboard) : m_app(app), m_clipboard(clipboard) {}

    QString appID() const override { return m_app.id(); }
    const JSONValue& document() const override { return m_app.document(); }
    // Every source of this platform, inbox ones included: a request may still ask for one.
    std::vector<std::pair<QString, JSONValue>> sources() const override
    {
        // The map puts the sources in key order whatever order the document lists them in, and
        // `emplace` keeps the first entry should a key come twice.
        std::map<QString, JSONValue> sorted;
        for (const JSONObject::Member& source : Platforms::sources(m_app.document(), Platforms::current()))
            sorted.emplace(source.key, source.value);
        return {sorted.begin(), sorted.end()};
    }
    Scope scope() const override { return m_app.environment().scope(); }
    const JSONObject& state() const override { return m_app.state().values(); }
    SourceMemory& memory() override { return m_app.sources().memory(); }
    void saveMemory() override { m_app.sources().saveMemory(); }
    void saveMemoryNow() override { m_app.sources().saveMemoryNow(); }
    void setState(const QString& key, JSONValue value, bool comesAgain) override
    {
        // The `true` is the flag the action host's state service clears for values that arrived
        // from another device; a source's value counts as this device's own. A value that comes
        // again is written as `Paced`, any other as `WithRun`.
        m_app.state().set(key, std::move(value), true,
                          comesAgain ? RunningState::Write::Paced : RunningState::Write::WithRun);
    }
    JSONValue sourceStatus(const QString& key) const override { return m_app.sources().meta().value(key); }
    void noteSource(const QString& key, const QString& status, const std::optional<Failed>& error) override
    {
        m_app.sources().note(key, status, error);
    }
    void restoreSource(const QString& key, const JSONValue& entry) override { m_app.sources().restore(key, entry); }
    bool isRunning(const QString& action) const override { return m_app.actions().running().contains(action); }
    void recheckSignIns() override { m_app.setup().recheckSignIns(); }
    bool hasChosenFolder(const QString& key) const override
    {
        // Builds the whole file access anew, saved connections included, so a folder picked a
        // moment ago already counts. A storage setting that names a bucket, or a folder setting
        // refused as a protected place, has no entry in `folders` and answers false.
        const std::shared_ptr<const FileAccess> access = m_app.environment().fileAccess();
        return access && access->folders.contains(key);
    }
    QHash<QString, QString> folders() const override
    {
        const std::shared_ptr<const FileAccess> access = m_app.environment().fileAccess();
        return access ? access->folders : QHash<QString, QString>();
    }
    EventLog eventLog() const override
    {
        // An app without a store still logs, under the default root, as
        // `RunningEnvironment::eventLog` does.
        const QString root = m_app.store() ? m_app.store()->root : StoreFiles::defaultRoot();
        return EventLog(QDir(root).filePath(QStringLiteral("events")));
    }

    // Gathers everything one run needs in a single pass: nothing in the body awaits, so state,
    // settings and grants can't change between two fields on the app's thread. An await added here
    // would end that, and the references to the app's services and memory would then have to
    // survive the pause.
    QCoro::Task<Sources::Inputs> inputs(QString key, JSONValue source, Origin origin) override
    {
        const RuntimeServices& services = m_app.services();
        const RunningEnvironment& environment = m_app.environment();
        Sources::Inputs in(environment.scope(), environment.subject(origin));
        const SourceMemory& memory = m_app.sources().memory();
        // With no etag remembered for this key, the field stays as `Inputs` made it.
        if (const auto etag = memory.etags.constFind(key); etag != memory.etags.cend())
            in.etag = *etag;
        // The document never changes under a running app: each source's answer is looked up once.
        auto binds = m_bindsBody.constFind(key);
        if (binds == m_bindsBody.cend())
            binds = m_bindsBody.insert(key, Sources::bindsBody(key, m_app.document()));
        in.keepBody = *binds;
        // The subject's sandbox has just looked the folder up in the store.
        in.scripts = in.app.sandbox ? in.app.sandbox->scripts : environment.scriptsFolder();
        in.session = services.session;
        // What the desktop doesn't offer leaves its field at the default, here and for the
        // devices, the clipboard and the temporary folder below.
        if (services.system)
            in.system = services.system;
        if (services.devices)
            in.devices = services.devices();
        // The ignore rules are worked out from this source's declaration against a fresh scope, so
        // each run's reader follows the settings and state of that run.
        if (m_clipboard)
            in.clipboard = m_clipboard->sourceReader(ClipboardRead::ignored(source, environment.scope()));
        in.activity = ActivityWatch::shared().reader();
        if (m_app.store())
            in.tmp = m_app.store()->tmpFolder(m_app.id());
        // Only a source that declares a `folder` pays for the file access, since building it reads
        // the saved connections from the store. The entries are copied, so the run doesn't depend
        // on the access living on.
        if (source.member(QStringLiteral("folder")))
            if (std::shared_ptr<const FileAccess> access = environment.fileAccess())
                for (auto it = access->folders.cbegin(); it != access->folders.cend(); ++it)
                    in.folders.insert(it.key(), it.value());
        const JSONObject& state = m_app.state().values();
        // Keeps "no value yet" apart from a stored null: a key the state lacks gives `nullopt`,
        // while a key holding null gives an optional that contains a null value.
        in.last = state.contains(key) ? std::optional<JSONValue>(state.value(key)) : std::nullopt;

        // Bound again for each run, so sign-in providers that depend on the settings follow a
        // change from the next run on.
        in.services = sourceServices(m_app);
        co_return in;
    }

    QCoro::Task<RunningActions::Outcome> runAction(RunningActions::Request request) override
    {
        return m_app.actions().runRequest(std::move(request));
    }

private:
    RunningApp& m_app;
    QHash<QString, bool> m_bindsBody; // per source: whether a binding reads its response body
    // Qt clears this pointer when the watch is destroyed, which is why `inputs` tests it on each
    // run.
    QPointer<ClipboardWatch> m_clipboard;
};

} // namespace

// Binds the services to what the app holds now. The closures for fetches, events and reminders
// capture copies and shared pointers, never `app`, so a run still under way can call them after
// the app is gone; the price is that a later settings change needs a new call.
SourceServices sourceServices(const RunningApp& app)
{
    const RuntimeServices& services = app.services();
    SourceServices bound;
    // Fetch sources go through the one fetch, with the app's sign-ins and saved keys.
    FetchContext context;
    context.session = services.session;
    // The providers are worked out here from the document and the present settings, and every
    // fetch made through this binding shares the one result.
    context.access = std::make_shared<GrantsAccess>(OAuth::providers(app.document(), app.setup().settings()));
    context.tokens = services.signInTokens;
    bound.fetch = [context](JSONValue declaration, Scope scope, GrantSubject subject, std::optional<QString> etag,
                            std::shared_ptr<HTTPSession> session) {
        // Copied per call so that a session given for one run stays with that run. If run A passes
        // its own session and run B passes null, B still gets the app's session from `context`.
        FetchContext with = context;
        if (session)
            with.session = std::move(session);
        return Fetch::run(std::move(declaration), std::move(scope), std::move(subject), std::move(etag), with);
    };
    // Captures nothing: the grants and the sandbox a command runs under arrive inside `subject`.
    bound.command = [](JSONValue declaration, Scope scope, GrantSubject subject, std::optional<QString> scripts) {
        return Commands::run(std::move(declaration), std::move(scope), std::move(subject), std::move(scripts));
    };
    bound.system = &SystemControls::runSource;
    bound.folderValue = &FileOps::folderValue;
    // The calendar and reminders sources read the program's calendar store; without one, the
    // engine's base answers that they aren't there.
    std::shared_ptr<PersonalDataService> personal =
        services.personal ? services.personal : std::make_shared<PersonalDataService>();
    // Both closures share ownership of the service, so it lives as long as either of them does.
    bound.events = [personal](JSONValue query, QDateTime now) {
        return personal->events(std::move(query), std::move(now));
    };
    bound.reminders = [personal](JSONValue query) { return personal->reminders(std::move(query)); };
    // Read once per binding; an app without a store hands on an empty list.
    const QStringList protectedFolders = app.store() ? app.store()->protectedFolders() : QStringList();
    bound.clipboard = Sources::clipboardServices(protectedFolders);
    return bound;
}

// The same watch serves twice: among the loop's watches, and in the host to read the clipboard for
// a run. The loop takes ownership of the host.
std::unique_ptr<AppSources> makeSourceLoop(RunningApp& app, ClipboardWatch* clipboard)
{
    SourceLoop::Watches watches = SourceLoop::Watches::shared(clipboard);
    // Device changes come from this app's services rather than the shared set, and must be
    // assigned before `watches` is moved into the loop.
    watches.subscribeDevices = app.services().devicesChanged;
    return std::make_unique<SourceLoop>(std::make_unique<RunningAppSourceHost>(app, clipboard), std::move(watches));
}

} // namespace merrowby
