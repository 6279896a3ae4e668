#include "app/runtime/RunningActions.h"

#include "app/runtime/RunningApp.h"
#include "core/actions/ActionHost.h"
#include "core/actions/ActionRunner.h"
#include "core/actions/Jobs.h"
#include "core/async/BootClock.h"
#include "core/cards/LinkOpener.h"
#include "core/expr/Bindings.h"
#include "core/grants/PickedFiles.h"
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
    const bool go = co_await self->actions().confirm(action, args);
    if (!go || !self)
        co_return;
    // Named, not a temporary in the awaited expression: GCC 12 destroys those twice.
    RunningActions::Request request{action, args};
    co_await self->actions().runRequest(std::move(request));
}

} // namespace

QString RunningActions::messageOf(const std::exception& error)
{
    if (const auto* known = dynamic_cast<const Error*>(&error))
        return known->message;
    return QString::fromUtf8(error.what());
}

bool RunningActions::canRun() const
{
    // A file changed outside the program and not reviewed yet runs nothing, whatever it says.
    return m_app.validation().ok && m_app.store() && m_app.approval().grants()
           && m_app.approval().changedOutside().isEmpty() && !m_app.setup().needsSetupOrSignIn();
}

void RunningActions::noteFailure(const QString& text, const QString& action, ErrorCode code)
{
    // The card can then offer to approve the changed script.
    if (code == ErrorCode::ScriptChanged)
        m_app.approval().refreshChanges();
    m_errors.insert(action, text);
    Q_EMIT errorsChanged();
    // The text goes after its time unless a newer one replaced it; the newer one brings its own
    // timer, which replaces this one.
    const double seconds = m_app.services().errorSeconds;
    m_errorTimers[action] = std::make_shared<BootClock::Timer>(seconds, [this, action, text] {
        if (m_errors.value(action) == text && m_errors.contains(action)) {
            m_errors.remove(action);
            Q_EMIT errorsChanged();
        }
        // Not destroyed from inside its own callback: the next failure or the app drops it.
    });
}

void RunningActions::endRun(const QString& action)
{
    // What the run changed is handed to the store's writer before anyone hears that it ended:
    // the store reads it from then on, and the file follows a moment later.
    m_app.state().flush();
    if (m_running.remove(action))
        Q_EMIT runningChanged();
}

QCoro::Task<RunningActions::Outcome> RunningActions::runRequest(Request request)
{
    const QString action = request.action;
    const RunningSetup& setup = m_app.setup();
    if (!canRun()) {
        QString text;
        // Over a keyring that hasn't given its key yet the approval can't be read: the app is
        // approved, and starts once the keyring answers.
        const std::optional<StoreFiles>& store = m_app.store();
        const bool keyringWaits =
            store && store->integrity.asksInBackground() && !store->integrity.cachedKey().has_value();
        if (!m_app.approval().grants() && keyringWaits)
            text = QStringLiteral("This app starts once the keyring is unlocked, which Merrowby waits for to read "
                                  "its approval.");
        else if (!m_app.approval().grants())
            text = QStringLiteral("This app hasn't been approved yet.");
        else if (setup.needsSetup())
            text = setUpFirst();
        else if (!setup.missingSignIns().isEmpty())
            text = setup.signInPrompt();
        else
            text = QStringLiteral("This app can't run.");
        noteFailure(text, action);
        co_return Outcome::failure(text);
    }
    const QMap<QString, QString> unavailable = Platforms::macUnavailableActions(m_app.document());
    if (auto reason = unavailable.constFind(action); reason != unavailable.constEnd()) {
        noteFailure(*reason, action);
        co_return Outcome::failure(*reason);
    }
    if (m_running.contains(action)) {
        m_app.environment().appendEvent(QStringLiteral("action.request"), action,
                                        JSONValue{{QStringLiteral("ignored"), "already running"}}, request.via);
        co_return Outcome::failure(u'\'' + action + QStringLiteral("' is already running"));
    }

    // Checked and inserted in one stretch: a second request for the action is refused above.
    m_running.insert(action);
    Q_EMIT runningChanged();
    if (m_errors.remove(action))
        Q_EMIT errorsChanged();
    if (request.via.kind() != Origin::Kind::Source && m_app.store())
        m_app.store()->touch(m_app.id(), QDateTime::currentDateTimeUtc());

    const QPointer<RunningApp> self(&m_app);
    // Heard at every end of the run, while the app is there to say it.
    struct UserRun {
        QPointer<RunningApp> app;
        QString action;
        ~UserRun()
        {
            if (app)
                Q_EMIT app->actions().userRunEnded(action);
        }
    };
    std::optional<UserRun> userRun;
    if (request.via.kind() == Origin::Kind::User) {
        Q_EMIT userRunStarted(action);
        // Built in place: a moved-from copy would say the run ended.
        userRun.emplace();
        userRun->app = self;
        userRun->action = action;
    }
    const CancelToken cancel = m_runsCancel.child();
    std::shared_ptr<ActionHost> host = this->host(request.via, request.replay, request.hops, request.synced);

    if (Jobs::isJob(m_app.document(), action)) {
        host->jobs = std::make_shared<JobRun>(m_app.id(), action);
        const JSONObject args = request.args;
        // Named values only in the awaited calls (see confirmThenRun).
        Jobs::Body body = [host, action, args, cancel](CancelToken job) {
            return runJob(host, action, args, job, cancel);
        };
        const QString app = m_app.id();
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
            noteFailure(end.message, action, end.code);
            m_app.setup().recheckSignIns();
            endRun(action);
            co_return Outcome::failure(end.message);
        case Jobs::End::Kind::Cancelled:
            endRun(action);
            co_return Outcome::success(JSONValue());
        }
    }

    std::optional<JSONValue> value;
    QString failure;
    ErrorCode code = ErrorCode::None;
    try {
        value = co_await ActionRunner::run(action, request.args, *host, false, cancel);
    } catch (const std::exception& error) {
        failure = messageOf(error);
        code = errorCode(error);
    }
    // An app that went away meanwhile takes nothing more from this run.
    if (!self)
        co_return value ? Outcome::success(*value) : Outcome::failure(failure);
    if (value) {
        endRun(action);
        co_return Outcome::success(std::move(*value));
    }
    noteFailure(failure, action, code);
    m_app.setup().recheckSignIns();
    endRun(action);
    co_return Outcome::failure(failure);
}

bool RunningActions::run(const QString& action, const JSONObject& args)
{
    return startRun(action, args).has_value();
}

std::optional<QCoro::Task<void>> RunningActions::startRun(const QString& action, const JSONObject& args)
{
    if (!m_app.validation().ok) {
        noteFailure(QStringLiteral("This app failed validation, so it can't run actions."), action);
        return std::nullopt;
    }
    if (!m_app.store()) {
        noteFailure(QStringLiteral("This is an example preview. Install it through MCP (create_app) to run '") + action
                        + QStringLiteral("'."),
                    action);
        return std::nullopt;
    }
    return confirmThenRun(QPointer<RunningApp>(&m_app), action, args);
}

QCoro::Task<bool> RunningActions::confirm(QString action, JSONObject args)
{
    const JSONValue* confirmation = m_app.document()["actions"][action].member("confirm");
    // A device-owner check is the engine's to ask, during the run.
    if (ActionConfirm::biometric(confirmation))
        co_return true;
    const std::optional<QString> text = ActionConfirm::text(confirmation);
    if (!text)
        co_return true;
    const QString message =
        Bindings::evaluate(*text,
                           m_app.environment().scope().with(JSONObject{{QStringLiteral("args"), JSONValue(args)}}))
            .plainText();
    // Without a way to ask, nothing runs that wanted asking.
    bool answer = false;
    const QPointer<RunningApp> self(&m_app);
    if (m_app.services().confirm)
        answer = co_await m_app.services().confirm(message);
    if (!self)
        co_return false;
    m_app.environment().appendEvent(QStringLiteral("action.confirm"), action,
                                    JSONValue{{QStringLiteral("answer"), answer ? "run" : "declined"}}, Origin::user());
    co_return answer;
}

void RunningActions::change(const QString& action, JSONObject args)
{
    const JSONValue* confirmation = m_app.document()["actions"][action].member("confirm");
    const bool asks = !ActionConfirm::biometric(confirmation) && ActionConfirm::text(confirmation);
    if (!m_app.validation().ok || !m_app.store() || asks) {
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

QCoro::Task<void> RunningActions::runChanges(QString action, JSONObject args)
{
    const QPointer<RunningApp> self(&m_app);
    std::optional<JSONObject> next = std::move(args);
    while (next) {
        Request request{action, std::move(*next)};
        co_await runRequest(std::move(request));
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

void RunningActions::open(const QUrl& url)
{
    const QString action = QStringLiteral("open");
    const RunningSetup& setup = m_app.setup();
    if (!canRun()) {
        noteFailure(!setup.missingSignIns().isEmpty() && !setup.needsSetup() ? setup.signInPrompt() : setUpFirst(),
                    action);
        return;
    }
    // The one opener of an app's links; a refusal shows on the card under "open".
    const auto& openURL = m_app.services().openURL;
    LinkOpener::forApp(
        m_app.environment().subject(Origin::user()),
        [openURL](const QUrl& passed) {
            if (openURL)
                openURL(passed, {});
        },
        [this, action](const QString& refusal) { noteFailure(refusal, action); })(url);
}

QCoro::Task<FileInput::FileDropOutcome> RunningActions::handOver(FileInput::FileDrop drop)
{
    if (!m_app.validation().ok || !m_app.store()) {
        run(drop.action, JSONObject());
        co_return FileInput::FileDropOutcome{false, 0, std::nullopt};
    }
    const std::shared_ptr<PickedFiles>& given = m_app.services().picked;
    std::shared_ptr<PickedFiles> picked = given ? given : PickedFiles::shared();
    const FileInput::HandOver handed = FileInput::handOver(drop, m_app.id(), m_app.store()->protectedFolders(), *picked,
                                                           QDateTime::currentDateTimeUtc());
    if (!handed.args)
        co_return FileInput::FileDropOutcome{false, 0, handed.skipped};
    const JSONArray* files = handed.args->value(QStringLiteral("files")).arrayValue();
    const int count = files ? int(files->size()) : 0;
    const QPointer<RunningApp> self(&m_app);
    const bool go = co_await confirm(drop.action, *handed.args);
    if (!self || !go)
        co_return FileInput::FileDropOutcome{false, count, handed.skipped};
    Request request{drop.action, *handed.args};
    const Outcome outcome = co_await runRequest(std::move(request));
    co_return FileInput::FileDropOutcome{outcome.ok, count, handed.skipped};
}

std::optional<QStringList> RunningActions::dragItems(const DragPayload& payload)
{
    if (!m_app.validation().ok || !m_app.store())
        return std::nullopt;
    if (payload.kind == DragPayload::Kind::Text)
        return QStringList{payload.text};
    // Only files the app may read go, and never a folder.
    const std::shared_ptr<const FileAccess> access = m_app.environment().fileAccess();
    QStringList paths;
    for (const QString& path : payload.files)
        if (std::optional<QString> readable = access ? access->readable(path) : std::nullopt)
            paths.append(*readable);
    if (paths.size() < payload.files.size())
        m_app.environment().appendEvent(QStringLiteral("drag.refused"), std::nullopt,
                                        JSONValue{{QStringLiteral("reason"), "not_readable"},
                                                  {QStringLiteral("count"), int(payload.files.size() - paths.size())}},
                                        Origin::user());
    if (paths.isEmpty())
        return std::nullopt;
    return paths;
}

void RunningActions::dragEnded(const DragPayload& payload, bool taken)
{
    m_app.environment().appendEvent(
        QStringLiteral("drag.out"), std::nullopt,
        JSONValue{{QStringLiteral("kind"), payload.kindValue()}, {QStringLiteral("taken"), taken}}, Origin::user());
}

QCoro::Task<RunningActions::Outcome> RunningActions::runTimerAction(QString action)
{
    Request request{action, JSONObject(), Origin::timer()};
    co_return co_await runRequest(std::move(request));
}

} // namespace merrowby
