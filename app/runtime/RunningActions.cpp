// Requests to run an app's actions: the checks before a run, the running set, the failure texts
// the cards show, confirmations, coalesced field changes, links, state writes from cards, file
// drops, drags out of cards and the action of a timer end.

#include "app/runtime/RunningApp.h"

#include "app/runtime/Logging.h"
#include "core/actions/ActionHost.h"
#include "core/actions/ActionRunner.h"
#include "core/actions/Jobs.h"
#include "core/async/BootClock.h"
#include "core/cards/LinkOpener.h"
#include "core/expr/Bindings.h"
#include "core/grants/Grants.h"
#include "core/grants/PickedFiles.h"
#include "core/network/OAuth.h"
#include "core/platform/Platforms.h"
#include "core/services/JobService.h"
#include "core/system/FileAccess.h"

#include <QDateTime>

namespace merrowby {

namespace {

const QString setUpFirst()
{
    return QStringLiteral("Set up this app first (⋯ › Settings…).");
}

// Progress of a job run goes to the registry; stopping another job of the app too.
class JobRun final : public JobService {
public:
    JobRun(QString app, QString action) : m_app(std::move(app)), m_action(std::move(action)) {}
    QCoro::Task<void> progress(int done, int total) override
    {
        Jobs::shared().progress(m_app, m_action, done, total);
        co_return;
    }
    QCoro::Task<bool> cancel(QString action) override { co_return Jobs::shared().cancel(m_app, action); }

private:
    QString m_app;
    QString m_action;
};

// The body of a job: the action, stopped by the job's own token or by the app's.
QCoro::Task<JSONValue> runJob(std::shared_ptr<ActionHost> host, QString action, JSONObject args, CancelToken job,
                              CancelToken app)
{
    const CancelToken::Registration stop = app.onCancel([job] { job.cancel(); });
    co_return co_await ActionRunner::run(action, args, *host, true, job);
}

// A card's run: asked first when the action wants it. The app may go while the question waits.
QCoro::Task<void> confirmThenRun(QPointer<RunningApp> self, QString action, JSONObject args)
{
    const bool go = co_await self->confirm(action, args);
    if (!go || !self)
        co_return;
    // Named, not a temporary in the awaited expression: GCC 12 destroys those twice.
    RunningApp::Request request{action, args};
    co_await self->runActionRequest(std::move(request));
}

} // namespace

QString RunningApp::messageOf(const std::exception& error)
{
    if (const auto* known = dynamic_cast<const Error*>(&error))
        return known->message;
    return QString::fromUtf8(error.what());
}

QString RunningApp::signInPrompt() const
{
    QStringList names;
    for (const QString& provider : m_missingSignIns)
        names.append(OAuth::displayName(provider, m_document));
    return QStringLiteral("Sign in with ") + names.join(QStringLiteral(" and "))
           + QStringLiteral(" on its widget first.");
}

bool RunningApp::canRun() const
{
    return m_validation.ok && m_store && m_grants && !needsSetupOrSignIn();
}

void RunningApp::noteFailure(const QString& text, const QString& action)
{
    // The card can then offer to approve the changed script.
    if (text.startsWith(Grants::scriptChanged))
        refreshChanges();
    m_errors.insert(action, text);
    announce(Field::Errors);
    // The text goes after its time unless a newer one replaced it; the newer one brings its own
    // timer, which replaces this one.
    const double seconds = m_services.errorSeconds;
    m_errorTimers[action] = std::make_shared<BootClock::Timer>(seconds, [this, action, text] {
        if (m_errors.value(action) == text && m_errors.contains(action)) {
            m_errors.remove(action);
            announce(Field::Errors);
        }
        // Not destroyed from inside its own callback: the next failure or the app drops it.
    });
}

void RunningApp::endRun(const QString& action)
{
    // What the run changed is handed to the store's writer before anyone hears that it ended:
    // the store reads it from then on, and the file follows a moment later.
    flushState();
    if (m_running.remove(action))
        announce(Field::Running);
}

QCoro::Task<RunningApp::Outcome> RunningApp::runActionRequest(Request request)
{
    const QString action = request.action;
    if (!canRun()) {
        QString text;
        if (!m_grants)
            text = QStringLiteral("This app hasn't been approved yet.");
        else if (needsSetup())
            text = setUpFirst();
        else if (!m_missingSignIns.isEmpty())
            text = signInPrompt();
        else
            text = QStringLiteral("This app can't run.");
        noteFailure(text, action);
        co_return Outcome::failure(text);
    }
    const QMap<QString, QString> unavailable = Platforms::macUnavailableActions(m_document);
    if (auto reason = unavailable.constFind(action); reason != unavailable.constEnd()) {
        noteFailure(*reason, action);
        co_return Outcome::failure(*reason);
    }
    if (m_running.contains(action)) {
        appendEvent(QStringLiteral("action.request"), action, JSONValue{{QStringLiteral("ignored"), "already running"}},
                    request.via);
        co_return Outcome::failure(u'\'' + action + QStringLiteral("' is already running"));
    }

    // Checked and inserted in one stretch: a second request for the action is refused above.
    m_running.insert(action);
    announce(Field::Running);
    if (m_errors.remove(action))
        announce(Field::Errors);
    if (request.via.kind() != Origin::Kind::Source && m_store)
        m_store->touch(m_id, QDateTime::currentDateTimeUtc());

    const QPointer<RunningApp> self(this);
    const CancelToken cancel = m_runsCancel.child();
    std::shared_ptr<ActionHost> host = actionHost(request.via, request.replay, request.hops, request.synced);

    if (Jobs::isJob(m_document, action)) {
        host->jobs = std::make_shared<JobRun>(m_id, action);
        const JSONObject args = request.args;
        // Named values only in the awaited calls (see confirmThenRun).
        Jobs::Body body = [host, action, args, cancel](CancelToken job) {
            return runJob(host, action, args, job, cancel);
        };
        const QString app = m_id;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        Jobs::End end = co_await Jobs::shared().run(app, action, now, std::move(body));
        co_await Jobs::announce(action, end, *host, request.replay);
        if (!self)
            co_return Outcome::failure(QStringLiteral("The app was closed"));
        switch (end.kind) {
        case Jobs::End::Kind::Done:
            endRun(action);
            co_return Outcome::success(end.value);
        case Jobs::End::Kind::Failed:
            noteFailure(end.message, action);
            recheckSignIns();
            endRun(action);
            co_return Outcome::failure(end.message);
        case Jobs::End::Kind::Cancelled:
            endRun(action);
            co_return Outcome::success(JSONValue());
        }
    }

    std::optional<JSONValue> value;
    QString failure;
    try {
        value = co_await ActionRunner::run(action, request.args, *host, false, cancel);
    } catch (const std::exception& error) {
        failure = messageOf(error);
    }
    // An app that went away meanwhile takes nothing more from this run.
    if (!self)
        co_return value ? Outcome::success(*value) : Outcome::failure(failure);
    if (value) {
        endRun(action);
        co_return Outcome::success(std::move(*value));
    }
    noteFailure(failure, action);
    recheckSignIns();
    endRun(action);
    co_return Outcome::failure(failure);
}

bool RunningApp::run(const QString& action, const JSONObject& args)
{
    if (!m_validation.ok) {
        noteFailure(QStringLiteral("This app failed validation, so it can't run actions."), action);
        return false;
    }
    if (!m_store) {
        noteFailure(QStringLiteral("This is an example preview. Install it through MCP (create_app) to run '") + action
                        + QStringLiteral("'."),
                    action);
        return false;
    }
    confirmThenRun(QPointer<RunningApp>(this), action, args);
    return true;
}

QCoro::Task<bool> RunningApp::confirm(QString action, JSONObject args)
{
    const JSONValue* confirmation = m_document["actions"][action].member("confirm");
    // A device-owner check is the engine's to ask, during the run.
    if (ActionConfirm::biometric(confirmation))
        co_return true;
    const std::optional<QString> text = ActionConfirm::text(confirmation);
    if (!text)
        co_return true;
    const QString message =
        Bindings::evaluate(*text, scope().with(JSONObject{{QStringLiteral("args"), JSONValue(args)}})).plainText();
    // Without a way to ask, nothing runs that wanted asking.
    bool answer = false;
    const QPointer<RunningApp> self(this);
    if (m_services.confirm)
        answer = co_await m_services.confirm(message);
    if (!self)
        co_return false;
    appendEvent(QStringLiteral("action.confirm"), action,
                JSONValue{{QStringLiteral("answer"), answer ? "run" : "declined"}}, Origin::user());
    co_return answer;
}

void RunningApp::change(const QString& action, JSONObject args)
{
    const JSONValue* confirmation = m_document["actions"][action].member("confirm");
    const bool asks = !ActionConfirm::biometric(confirmation) && ActionConfirm::text(confirmation);
    if (!m_validation.ok || !m_store || asks) {
        run(action, args);
        return;
    }
    if (m_changing.contains(action)) {
        // Only the newest change waits, carrying the "previous" of the first one that waited.
        if (auto waiting = m_nextChange.constFind(action); waiting != m_nextChange.constEnd())
            if (const JSONValue* previous = waiting->find(QStringLiteral("previous")))
                args.insert(QStringLiteral("previous"), *previous);
        m_nextChange.insert(action, std::move(args));
        return;
    }
    m_changing.insert(action);
    runChanges(action, std::move(args));
}

QCoro::Task<void> RunningApp::runChanges(QString action, JSONObject args)
{
    const QPointer<RunningApp> self(this);
    std::optional<JSONObject> next = std::move(args);
    while (next) {
        Request request{action, std::move(*next)};
        co_await runActionRequest(std::move(request));
        if (!self)
            co_return;
        next.reset();
        if (auto waiting = m_nextChange.find(action); waiting != m_nextChange.end()) {
            next = std::move(*waiting);
            m_nextChange.erase(waiting);
        }
    }
    m_changing.remove(action);
}

void RunningApp::open(const QUrl& url)
{
    const QString action = QStringLiteral("open");
    if (!canRun()) {
        noteFailure(!m_missingSignIns.isEmpty() && !needsSetup() ? signInPrompt() : setUpFirst(), action);
        return;
    }
    // The one opener of an app's links; a refusal shows on the card under "open".
    LinkOpener::forApp(subject(Origin::user()), m_services.openURL,
                       [this, action](const QString& refusal) { noteFailure(refusal, action); })(url);
}

void RunningApp::setStateAt(const QString& key, const QStringList& path, JSONValue value)
{
    // A card writes only the state keys the app declares; roots such as "running" or "meta"
    // are the program's own.
    const JSONValue* declared = m_document.member(QStringLiteral("state"));
    if (!declared || !declared->objectValue() || !declared->objectValue()->contains(key)) {
        qCWarning(lcRuntime) << "A card tried to write the state key" << key << "that the app does not declare";
        return;
    }
    if (path.isEmpty()) {
        setState(key, std::move(value), true);
        return;
    }
    const JSONValue* current = m_state.find(key);
    setState(key, setting(std::move(value), path, current ? *current : JSONValue()), true);
}

QCoro::Task<FileInput::FileDropOutcome> RunningApp::handOver(FileInput::FileDrop drop)
{
    if (!m_validation.ok || !m_store) {
        run(drop.action, JSONObject());
        co_return FileInput::FileDropOutcome{false, 0, std::nullopt};
    }
    std::shared_ptr<PickedFiles> picked = m_services.picked ? m_services.picked : PickedFiles::shared();
    const FileInput::HandOver handed =
        FileInput::handOver(drop, m_id, m_store->protectedFolders(), *picked, QDateTime::currentDateTimeUtc());
    if (!handed.args)
        co_return FileInput::FileDropOutcome{false, 0, handed.skipped};
    const JSONArray* files = handed.args->value(QStringLiteral("files")).arrayValue();
    const int count = files ? int(files->size()) : 0;
    const QPointer<RunningApp> self(this);
    const bool go = co_await confirm(drop.action, *handed.args);
    if (!self || !go)
        co_return FileInput::FileDropOutcome{false, count, handed.skipped};
    Request request{drop.action, *handed.args};
    const Outcome outcome = co_await runActionRequest(std::move(request));
    co_return FileInput::FileDropOutcome{outcome.ok, count, handed.skipped};
}

std::optional<QStringList> RunningApp::dragItems(const DragPayload& payload)
{
    if (!m_validation.ok || !m_store)
        return std::nullopt;
    if (payload.kind == DragPayload::Kind::Text)
        return QStringList{payload.text};
    // Only files the app may read go, and never a folder.
    const std::shared_ptr<const FileAccess> access = fileAccess();
    QStringList paths;
    for (const QString& path : payload.files)
        if (std::optional<QString> readable = access ? access->readable(path) : std::nullopt)
            paths.append(*readable);
    if (paths.size() < payload.files.size())
        appendEvent(QStringLiteral("drag.refused"), std::nullopt,
                    JSONValue{{QStringLiteral("reason"), "not_readable"},
                              {QStringLiteral("count"), int(payload.files.size() - paths.size())}},
                    Origin::user());
    if (paths.isEmpty())
        return std::nullopt;
    return paths;
}

void RunningApp::dragEnded(const DragPayload& payload, bool taken)
{
    appendEvent(QStringLiteral("drag.out"), std::nullopt,
                JSONValue{{QStringLiteral("kind"), payload.kindValue()}, {QStringLiteral("taken"), taken}},
                Origin::user());
}

QCoro::Task<RunningApp::Outcome> RunningApp::runTimerAction(QString action)
{
    Request request{action, JSONObject(), Origin::timer()};
    co_return co_await runActionRequest(std::move(request));
}

} // namespace merrowby
