#pragma once

// Running an app's sources: one source once (`run`), the `when` switch, the raw-body rule of
// fetch sources, and the pure scheduling rules of timed and watched sources. Nothing here keeps
// state or writes anything; the platform's readers and the services each kind needs are
// handed in, so a kind whose reader or service is absent fails with its own sentence.

#include "core/expr/Scope.h"
#include "core/grants/GrantRecord.h"
#include "core/json/JSONValue.h"
#include "core/network/FetchOutcome.h"
#include "core/services/ClipboardService.h"
#include "core/services/RelayService.h"
#include "core/services/SystemService.h"
#include "core/sources/Activity.h"
#include "core/system/ClipboardRead.h"

#include <QCoroTask>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace merrowby {

class HTTPSession; // the network layer's session that fetches go through
class ProcessSlots;

// The library services the kinds call. Each one is bound by the layer that provides it; an
// empty one makes its kind fail as an absent service does.
struct SourceServices {
    // (declaration, scope, app, entity tag, session): the HTTP request of a fetch source.
    std::function<QCoro::Task<Fetch::Outcome>(JSONValue, Scope, GrantSubject, std::optional<QString>,
                                              std::shared_ptr<HTTPSession>)>
        fetch;
    // (declaration, scope, app, scripts folder): a command-line tool or script, with its grants;
    // empty: Commands::run, the sandboxed runner.
    std::function<QCoro::Task<JSONValue>(JSONValue, Scope, GrantSubject, std::optional<QString>)> command;
    // (declaration, app, system controls): a system reading, with its own word, permission and
    // access checks; empty: SystemControls::runSource.
    std::function<QCoro::Task<JSONValue>(JSONValue, GrantSubject, std::shared_ptr<SystemService>)> system;
    // (folder, previous value, most entries): a folder's listing; throws Fetch::Failure.
    std::function<JSONValue(QString, std::optional<JSONValue>, int)> folderValue;
    // (resolved query, now): calendar events, after the calendar access check.
    std::function<QCoro::Task<JSONValue>(JSONValue, QDateTime)> events;
    // (resolved query): reminders, after the reminders access check.
    std::function<QCoro::Task<JSONValue>(JSONValue)> reminders;

    // What a clipboard source does with one copy.
    struct Clipboard {
        // The member as written to the clipboard kinds asked for.
        std::function<QStringList(JSONValue)> asked;
        // (declaration, scope): the bundle ids whose copies the source ignores.
        std::function<QStringList(JSONValue, Scope)> ignored;
        // (source app's bundle id, ignored ids)
        std::function<bool(std::optional<QString>, QStringList)> isIgnored;
        // (files, most files): the files that may be taken as input (any kind, no size limit,
        // never inside a protected folder).
        std::function<QStringList(QStringList, int)> screen;
        // (copy, temporary folder, now): the source's value; images are written into the folder.
        std::function<JSONValue(ClipboardSnapshot, std::optional<QString>, QDateTime)> value;

        bool complete() const { return asked && ignored && isIgnored && screen && value; }
    } clipboard;
};

namespace Sources {

static constexpr int maxRawBody = 16384;                                // bytes of a raw fetch body kept for bindings
static constexpr int maxClipboardFiles = ClipboardRead::maxCopiedFiles; // files a clipboard copy hands over
static constexpr int maxFolderEntries = 1000;                           // entries of a folder listing

// The library a clipboard source runs with, screening copied files against the protected
// folders.
SourceServices::Clipboard clipboardServices(const QStringList& protectedFolders);

// What only the caller has: the app, its readers and folders, and what it kept from last time.
struct Inputs {
    Inputs(Scope scope, GrantSubject app) : scope(std::move(scope)), app(std::move(app)) {}

    Scope scope;                          // state keys as roots, settings, locale, zone, now
    GrantSubject app;                     // the app as a permission subject
    std::optional<QString> etag;          // kept from this source's last fetch
    bool keepBody = false;                // the document reads the raw body (bindsBody)
    std::optional<QString> scripts;       // the app's scripts folder
    std::shared_ptr<HTTPSession> session; // what fetches go through
    // Reading and changing system controls.
    std::shared_ptr<SystemService> system = std::make_shared<SystemService>();
    std::vector<Relay::Device> devices; // the user's signed-in devices
    // Reads the clipboard for the asked kinds; none where the platform has no clipboard reader.
    std::shared_ptr<ClipboardService> clipboard;
    Activity::Reader activity;      // empty where the platform has no activity reader
    std::optional<QString> tmp;     // the app's temporary folder
    QMap<QString, QString> folders; // folder picked for each folder setting key
    std::optional<JSONValue> last;  // the source's previous value
    SourceServices services;
    ProcessSlots* slots = nullptr; // command slots; none: the shared ones
};

// Runs one source once. Throws Fetch::Failure, GrantDenied, or the failure of the service the
// kind calls, unchanged.
QCoro::Task<Fetch::Outcome> run(JSONValue declaration, Inputs inputs);

// True when the declaration's "when" switch is off.
bool isOff(const JSONValue& declaration, const Scope& scope);
// The folder setting a source's "folder" member names: one whole binding of "settings" with
// one key and no pipes ("$settings.inbox" gives "inbox"); none for anything else.
std::optional<QString> folderSetting(const JSONValue* member);

// A raw fetch value with its "body" kept, cut to maxRawBody bytes, or dropped.
JSONValue trimRaw(const JSONValue& value, bool keepBody);

// True when some text of the document, outside "scripts", reads "$<source>.body".
bool bindsBody(const QString& source, const JSONValue& document);

// ---- scheduling and change watching ----

static constexpr double visibleEvery = 5;  // shortest wait between runs while on screen
static constexpr double hiddenEvery = 300; // shortest wait between runs while hidden
static constexpr double maxBackoff = 900;  // longest wait after failures, before the spread
static constexpr int maxFailureExponent = 20;
static constexpr double spread = 0.1;       // the random spread after failures
static constexpr double napThreshold = 0.5; // a remaining wait this short is not slept

// Seconds to wait before the next run; none when the source has no interval. `jitter` is drawn
// by the caller uniformly between -1 and 1.
std::optional<double> delay(std::optional<double> every, int failures, bool visible, double jitter);
// Seconds of the next nap of a wait, or none when the wait is over.
std::optional<double> nap(double slept, double due, bool visible, double look);
// The action "on_change" names, or none.
std::optional<QString> onChangeAction(const JSONValue& declaration);
// The value whose change runs that action: the "watch" binding's value, else the source's own.
JSONValue watched(const JSONValue& declaration, const QString& key, const Scope& scope);
// True when there is no previous value or the two differ.
bool changed(const JSONValue& value, const std::optional<JSONValue>& previous);

} // namespace Sources
} // namespace merrowby
