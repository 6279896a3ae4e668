#pragma once

// The one place that decides whether an app may do a thing. Every check takes the app's
// GrantSubject and either returns (sometimes with what the caller needs to go on) or throws
// GrantDenied, whose reason is one sentence for the person or the agent. Refusals go through
// `deny`, which records them in the subject's event log. Besides the checks: the approval
// sheet's words and symbols, what a stored approval doesn't cover yet, and taking single
// permissions back out of a record. All pure apart from the log line of a refusal and the
// keyring, file and file-attribute look-ups the network and program checks make.

#include "core/base/Error.h"
#include "core/grants/GrantRecord.h"
#include "core/grants/SystemAccess.h"
#include "core/network/Connections.h"
#include "core/network/S3Target.h"
#include "core/permissions/Permission.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <utility>
#include <vector>

namespace merrowby {

class JSONValue;
class PickedFiles;

// A refused permission; its message is the reason, the sentence shown to the user.
class GrantDenied : public Error {
public:
    GrantDenied(QString permission, QString reason) : Error(std::move(reason)), permission(std::move(permission)) {}

    QString permission; // what was refused: a permission text or a special word ("net:?", "sync_off", ...)

    const QString& reason() const { return message; }
};

namespace Grants {

// ---- Refusing and the core check ------------------------------------------------------------

// The refusal to throw. When the subject has a log, first appends "permission.denied" with the
// permission as name and {"reason": reason}. Known secrets are masked in the reason, in the
// log and in the error alike.
GrantDenied deny(const GrantSubject& app, const QString& permission, const QString& reason);

// Passes when a declared permission covers the need and a granted one does too. A need that
// isn't declared is refused even when a grant would cover it.
void check(const GrantSubject& app, const PermissionNeed& need);
inline void check(const GrantSubject& app, const Permission& permission)
{
    check(app, PermissionNeed::exact(permission));
}

// ---- Who started the run --------------------------------------------------------------------

// Only the user origin is the person.
bool isFromThePerson(const GrantSubject& app);
// A source, an inbox event, a port listener, another app, or the user's other devices.
bool ranByItself(const std::optional<Origin>& via);

// Steps that need someone to answer, and pickers, run only from the person's own click.
void checkPresent(const GrantSubject& app, const QString& step);
void checkPick(const GrantSubject& app, const QString& step, const QString& what);
void checkCamera(const GrantSubject& app);
void checkLocation(const GrantSubject& app);
void checkShare(const GrantSubject& app);
void checkClipboardRead(const GrantSubject& app);
// From the person any target; from another of the user's devices only a display or window id,
// and only with "screen.record.remote" declared and granted.
void checkScreenRecord(const GrantSubject& app, const QString& target);
// The system's privacy access, through the subject's `systemAllows`.
void checkSystem(const GrantSubject& app, SystemAccess access);

// ---- Sends, devices, folders and files ------------------------------------------------------

// A send to the app's own copies on the user's other devices. True: skip the send quietly
// (sync is off and nobody is waiting for the answer).
bool checkSend(const GrantSubject& app, const QString& inbox);
// A send to another app's inbox; `leaves` when the message goes out of this computer.
bool checkSendApp(const GrantSubject& app, const QString& target, const QString& inbox, bool leaves);
// Listing devices needs a declared send to them that the user allowed.
void checkDevices(const GrantSubject& app);
// Reading (write false) passes on a declared and granted write of that setting, else needs the
// read permission; writing needs the write permission.
void checkFolder(const GrantSubject& app, const QString& setting, bool write);
// Files handed to an action must be a list of paths (texts or {"path": text}), each picked or
// dropped for this app recently; an empty list passes.
void checkPicked(const GrantSubject& app, const JSONValue& files, const PickedFiles& picked);

// ---- Approval words and grant edits ---------------------------------------------------------

// The approval sheet's sentence for a permission text on a platform ("macos" or "ios"); a text
// that is no permission is its own words.
QString plainWords(const QString& permission, const QString& platform);
// The same sentence for a Markdown reader: what it takes from the permission text (a host, a
// command, a name, or a text that is no permission) is escaped, so it reads as written and can
// never become a link or markup.
QString markdownWords(const QString& permission, const QString& platform);
// The symbol shown beside it (a name of the system's symbol set).
QString symbol(const QString& permission);
// The approval line of a connection.
QString connectionWords(const QString& name);
// The declared texts not granted yet, in declared order (exact text, no coverage rules).
QStringList newPermissions(const QStringList& declared, const QStringList& granted);

struct Missing {
    QStringList permissions; // declared, not granted
    QStringList connections; // used by the document, not in the record
};
// What a stored approval (none: nothing approved) doesn't cover of a document.
Missing missing(const JSONValue& document, const std::optional<GrantRecord>& record);
// The record without the permission, or without the connection for "connection:<name>"; a
// cli pin goes with the last granted cli permission of its binary.
GrantRecord revoking(const GrantRecord& record, const QString& permission);

// ---- Links, fetches, sign-ins, connections, uploads, programs and scripts -------------------

// The schemes a link may have: https, http, mailto.
const QStringList& openSchemes();

// The URL to open.
QUrl checkOpen(const GrantSubject& app, const QString& url);
// The URL to fetch: http(s), a plain host, covered by a declared and granted "net:" permission
// (by host, or by the origin of a url setting).
QUrl checkFetch(const GrantSubject& app, const QString& url);
// The sign-in provider whose token may go to the URL.
SignInProvider checkOAuth(const GrantSubject& app, const QString& provider, const QUrl& url);
// The key of a connection the document names, when the user approved it.
QString checkConnection(const GrantSubject& app, const QString& name);
// The key of a connection the person picked in a setting (picking it is the approval).
QString checkPickedConnection(const GrantSubject& app, const QString& name);

struct Auth {
    QMap<QString, QString> headers;
    std::optional<std::pair<QString, QString>> query; // name, value
    QString secret;
};
// What a request to the URL carries for a connection. The key goes only over https, or over
// plain http to a local host, and only to the host its record names.
Auth checkAuth(const GrantSubject& app, const QString& name, const QUrl& url, bool picked);
// The signing keys of a bucket upload to the URL.
SigV4::Credentials checkUpload(const GrantSubject& app, const QString& setting, const S3Target& target,
                               const QUrl& url);
// The file URL of the approved program, when it still lies where it was approved with the
// same owner.
QUrl checkCLI(const GrantSubject& app, const QString& binary, const std::vector<std::optional<QString>>& args);
// Passes when the script file is the version the user approved.
void checkScriptFile(const GrantSubject& app, const QString& name, const QString& file);

} // namespace Grants
} // namespace merrowby
