#pragma once

// The one way a running app's actions are asked to run: the checks before a run, the running
// set, the failure texts the cards show, confirmations, coalesced field changes, links, file
// drops, drags out of cards and the action of a timer end; the action host each run gets, and
// the last system change a run made that the card offers to undo.
//
// Main thread only. An action joining or leaving the running set, and a failure text shown or
// gone, announce each time; the last system change announces only a different change, and
// always when it is taken back. Runs the part starts for itself hold the app through a
// QPointer and do nothing once it is gone.

#include "core/async/BootClock.h"
#include "core/async/Cancellation.h"
#include "core/base/Error.h"
#include "core/grants/GrantRecord.h"
#include "core/grants/Origin.h"
#include "core/json/JSONValue.h"
#include "core/platform/FileInput.h"
#include "core/platform/SystemControls.h"
#include "core/surfaces/Dragging.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>
#include <utility>

namespace merrowby {

struct ActionHost;
class RunningApp;

class RunningActions : public QObject {
    Q_OBJECT

public:
    // The answer of a run request.
    struct Outcome {
        bool ok = false;
        JSONValue value; // ok: the action's result
        QString message; // failed: one sentence

        static Outcome success(JSONValue value) { return {true, std::move(value), {}}; }
        static Outcome failure(QString message) { return {false, {}, std::move(message)}; }
    };

    // One request to run an action, with who asked.
    struct Request {
        QString action;
        JSONObject args;
        // The device origin widens what a run may do (a screen recording from afar), so only a
        // request whose sending device was authenticated as one of the person's own may carry
        // it; what comes from the loopback inbox endpoint or any other unauthenticated input
        // never does.
        Origin via = Origin::user();
        bool replay = false; // answers a send replayed from a stored request
        int hops = 0;        // app-to-app sends that led here
        bool synced = false; // answers synced values from another device
    };

    explicit RunningActions(RunningApp& app) : m_app(app) {}

    const QSet<QString>& running() const { return m_running; }
    const QHash<QString, QString>& errors() const { return m_errors; }
    // Validated, installed, approved, set up and signed in.
    bool canRun() const;
    // A run or a change run of the app is in flight.
    bool isBusy() const { return !m_running.isEmpty() || !m_changing.isEmpty(); }

    // The one way into a run.
    QCoro::Task<Outcome> runRequest(Request request);
    // A card's action: checks, the confirmation, then a run whose failure shows in `errors`.
    // False when it was refused before asking (an app that failed validation, an example preview).
    bool run(const QString& action, const JSONObject& args);
    // The same run, with its task to follow it to its end (a widget's click is answered then);
    // none when it was refused before asking.
    std::optional<QCoro::Task<void>> startRun(const QString& action, const JSONObject& args);
    // A field's change action: quick changes while one runs are coalesced into one more run.
    void change(const QString& action, JSONObject args);
    // The action's plain confirmation; true to go on.
    QCoro::Task<bool> confirm(QString action, JSONObject args);
    // The action of one timer end.
    QCoro::Task<Outcome> runTimerAction(QString action);
    // A link in a card.
    void open(const QUrl& url);
    // Files dropped on a card.
    QCoro::Task<FileInput::FileDropOutcome> handOver(FileInput::FileDrop drop);
    // A drag out of a card: the file paths or text to hand over; none when nothing may go.
    std::optional<QStringList> dragItems(const DragPayload& payload);
    void dragEnded(const DragPayload& payload, bool taken);
    // Shows the text on the card under the action for a while.
    void noteFailure(const QString& text, const QString& action, ErrorCode code = ErrorCode::None);

    // The engine's services for one run, narrowed for runs that answer a replayed send or
    // synced values from another device.
    std::shared_ptr<ActionHost> host(const Origin& via, bool replay, int hops, bool synced);

    const std::optional<SystemControls::Change>& lastSystemChange() const { return m_lastSystemChange; }
    // An action changed a system setting that can be undone.
    void noteSystemChange(const SystemControls::Change& change);
    // The card menu's Undo: puts the last system change back when the app can run.
    void undoLastSystemChange();
    // Puts a system change back for the subject; a failure is shown as "Couldn't undo".
    QCoro::Task<void> undoSystemChange(SystemControls::Change change, GrantSubject subject);

Q_SIGNALS:
    void runningChanged();
    // A run the user started (via "user", on any surface) began, or ended however it ended.
    void userRunStarted(const QString& action);
    void userRunEnded(const QString& action);
    void errorsChanged();
    void lastSystemChangeChanged();

private:
    friend class RunningApp; // ends the runs in flight when it goes

    static QString messageOf(const std::exception& error);
    void endRun(const QString& action);
    QCoro::Task<void> runChanges(QString action, JSONObject args);

    RunningApp& m_app;
    QSet<QString> m_running;
    QSet<QString> m_changing;
    QHash<QString, JSONObject> m_nextChange;
    QHash<QString, QString> m_errors;
    QHash<QString, std::shared_ptr<BootClock::Timer>> m_errorTimers;
    std::optional<SystemControls::Change> m_lastSystemChange;
    // Cancelled when the app goes: runs in flight end instead of resuming into it.
    CancelToken m_runsCancel;
    // Cancelled when the app stops or goes: the questions its runs put are closed unanswered.
    CancelToken m_questionsClose;
};

} // namespace merrowby
