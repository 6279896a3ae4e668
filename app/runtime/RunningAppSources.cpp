// The source loop's view of a running app: what one run of a source reads of the app, and
// the environment handed to the source runner.

#include "app/runtime/SourceLoop.h"

#include "app/clipboard/ClipboardWatch.h"
#include "core/fetch/Fetch.h"
#include "core/fetch/GrantsAccess.h"
#include "core/network/OAuth.h"
#include "core/platform/Platforms.h"
#include "core/sources/ActivityWatch.h"
#include "core/system/ClipboardRead.h"
#include "core/system/FileAccess.h"

#include <QDir>

#include <QPointer>
#include <map>

namespace merrowby {

namespace {

class RunningAppSourceHost : public SourceHost {
public:
    RunningAppSourceHost(RunningApp& app, ClipboardWatch* clipboard) : m_app(app), m_clipboard(clipboard) {}

    QString appID() const override { return m_app.id(); }
    const JSONValue& document() const override { return m_app.document(); }
    // Every source of this platform, inbox ones included: a request may still ask for one.
    std::vector<std::pair<QString, JSONValue>> sources() const override
    {
        std::map<QString, JSONValue> sorted;
        for (const JSONObject::Member& source : Platforms::sources(m_app.document(), Platforms::current()))
            sorted.emplace(source.key, source.value);
        return {sorted.begin(), sorted.end()};
    }
    Scope scope() const override { return m_app.scope(); }
    const JSONObject& state() const override { return m_app.state(); }
    SourceMemory& memory() override { return m_app.memory(); }
    void saveMemory() override { m_app.saveMemory(); }
    void setState(const QString& key, JSONValue value) override { m_app.setState(key, std::move(value), true); }
    JSONValue sourceStatus(const QString& key) const override { return m_app.meta().value(key); }
    void noteSource(const QString& key, const QString& status, const std::optional<QString>& error) override
    {
        m_app.noteSource(key, status, error);
    }
    void restoreSource(const QString& key, const JSONValue& entry) override { m_app.restoreSource(key, entry); }
    bool isRunning(const QString& action) const override { return m_app.running().contains(action); }
    void recheckSignIns() override { m_app.recheckSignIns(); }
    bool hasChosenFolder(const QString& key) const override
    {
        const std::shared_ptr<const FileAccess> access = m_app.fileAccess();
        return access && access->folders.contains(key);
    }
    EventLog eventLog() const override
    {
        const QString root = m_app.store() ? m_app.store()->root : StoreFiles::defaultRoot();
        return EventLog(QDir(root).filePath(QStringLiteral("events")));
    }

    QCoro::Task<Sources::Inputs> inputs(QString key, JSONValue source, Origin origin) override
    {
        const RuntimeServices& services = m_app.services();
        Sources::Inputs in(m_app.scope(), m_app.subject(origin));
        if (const auto etag = m_app.memory().etags.constFind(key); etag != m_app.memory().etags.cend())
            in.etag = *etag;
        in.keepBody = Sources::bindsBody(key, m_app.document());
        in.scripts = m_app.scriptsFolder();
        in.session = services.session;
        if (services.system)
            in.system = services.system;
        // The relay client isn't on this desktop yet: a devices source sees no other device.
        in.devices = {};
        if (m_clipboard)
            in.clipboard = m_clipboard->sourceReader(ClipboardRead::ignored(source, m_app.scope()));
        in.activity = ActivityWatch::shared().reader();
        if (m_app.store())
            in.tmp = m_app.store()->tmpFolder(m_app.id());
        if (source.member(QStringLiteral("folder")))
            if (std::shared_ptr<const FileAccess> access = m_app.fileAccess())
                for (auto it = access->folders.cbegin(); it != access->folders.cend(); ++it)
                    in.folders.insert(it.key(), it.value());
        in.last = m_app.state().contains(key) ? std::optional<JSONValue>(m_app.state().value(key)) : std::nullopt;

        // Fetch sources go through the one fetch, with the app's sign-ins and saved keys.
        FetchContext context;
        context.session = services.session;
        context.access = std::make_shared<GrantsAccess>(OAuth::providers(m_app.document(), m_app.settings()));
        context.tokens = services.signInTokens;
        in.services.fetch = [context](JSONValue declaration, Scope scope, GrantSubject app, std::optional<QString> etag,
                                      std::shared_ptr<HTTPSession> session) {
            FetchContext with = context;
            if (session)
                with.session = std::move(session);
            return Fetch::run(std::move(declaration), std::move(scope), std::move(app), std::move(etag), with);
        };
        const QStringList protectedFolders = m_app.store() ? m_app.store()->protectedFolders() : QStringList();
        in.services.clipboard = Sources::clipboardServices(protectedFolders);
        co_return in;
    }

    QCoro::Task<RunningApp::Outcome> runAction(RunningApp::Request request) override
    {
        return m_app.runActionRequest(std::move(request));
    }

private:
    RunningApp& m_app;
    QPointer<ClipboardWatch> m_clipboard;
};

} // namespace

void RunningApp::restoreSource(const QString& key, const JSONValue& entry)
{
    if (entry.isObject())
        m_meta.insert(key, entry);
    else
        m_meta.remove(key);
    announce(Field::Meta);
    saveMemory();
}

std::unique_ptr<AppSources> makeSourceLoop(RunningApp& app, ClipboardWatch* clipboard)
{
    return std::make_unique<SourceLoop>(std::make_unique<RunningAppSourceHost>(app, clipboard),
                                        SourceLoop::Watches::shared(clipboard));
}

} // namespace merrowby
