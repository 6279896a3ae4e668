#pragma once

// The exposed actions of the installed apps as the desktop's automation sees them: one entity
// per action an app offers ("<app>/<action>", its title), the query that lists and finds them,
// the one generic "Run a Card Action" run with its failures, and the list of parameters whose
// change the system is told of. On Linux the runs come from a card launcher's actions, the
// program's org.freedesktop.Application ActivateAction and `merrowby --run <app>/<action>`
// (app/launch's SingleInstance); the desktop reads the offered actions from the launchers
// themselves, so no service is told of a change.
//
// Main thread only; nothing about the entities is kept between calls but the last parameter list.

#include "core/base/Error.h"
#include "core/json/JSONValue.h"

#include <QCoroTask>
#include <QLatin1StringView>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace merrowby {

class Library;
class RunningApp;

// One exposed action: its id is the app id and the action's name joined by "/".
struct CardActionEntity {
    QString id;
    QString title;

    static constexpr QLatin1StringView typeDisplayName{"Card action"};

    friend bool operator==(const CardActionEntity&, const CardActionEntity&) = default;
};

// A run that can't be made or failed; its message is shown as it is.
class CardIntentFailure : public Error {
public:
    using Error::Error;
};

namespace CardActionQuery {

// Whether the app offers its exposed actions now: it is turned on and ready to run one
// (installed, valid, approved, set up for this platform, connected and signed in).
bool offers(const Library& library, const RunningApp& app);
// Every entity of the apps that offer them, in library order; none without a library.
std::vector<CardActionEntity> allEntities(const Library* library);
// The entities of the given ids, in the order asked; ids without one are left out.
std::vector<CardActionEntity> entities(const Library* library, const QStringList& ids);
// What the chooser of an action offers: every entity.
std::vector<CardActionEntity> suggestedEntities(const Library* library);

} // namespace CardActionQuery

namespace RunCardAction {

inline constexpr QLatin1StringView title{"Run a Card Action"};
inline constexpr QLatin1StringView parameterTitle{"Action"};

// The parameter summary for an action: "Run " and the action.
QString summary(const CardActionEntity& action);

// Runs the entity's action (only its id is read) with no arguments, as a run from outside the
// app (origin "intent"), and gives its result, null when it gave none. Throws CardIntentFailure with the sentence
// to show. Right after a start it first waits for the grants to be verified
// (`LibraryGrants::verified`).
QCoro::Task<JSONValue> result(Library* library, CardActionEntity action);
// The text shown and spoken for a result: "Done" for null, else the value's plain text cut to
// maxResult characters.
QString resultText(const JSONValue& value);
// `result`, as its text.
QCoro::Task<QString> perform(Library* library, CardActionEntity action);
// What a notice about a run of the id is headed with: the exposed action's title when its app
// offers it, else the app's name, else "Merrowby".
QString noticeTitle(const Library* library, const QString& id);

inline constexpr int maxResult = 1000;

} // namespace RunCardAction

namespace MerrowbyShortcuts {

inline constexpr QLatin1StringView shortTitle{"Run a Card Action"};
inline constexpr QLatin1StringView systemImage{"rectangle.stack"};

// The spoken phrases of the action, for the application's name.
QStringList phrases(const QString& action, const QString& applicationName);

// Where a change of the parameter list is told; empty: no service takes it here.
using Update = std::function<void()>;

// Works out the parameter list (each entity's id, a line feed, its title) and, when it differs
// from the last one, remembers it and tells `update`. Gives whether the list changed.
bool refreshParameters(const Library* library, const Update& update = {});
// The last list remembered (empty at start).
const QStringList& lastParameters();
// Forgets the last list, as a new process starts with none.
void resetParameters();

} // namespace MerrowbyShortcuts

} // namespace merrowby
