#pragma once

// Installing an app that arrives as a read bundle (a file, a link, another device, an agent's
// offer): whether it updates the installed app, goes in beside it as a copy or is new, a broken
// signature refused, then the same install flow as create_app (MCPTools::installApp) under a
// client that names where it came from, and the user told how it went: a report, or the ready
// panel for a new app. After an app that has copies changes, the copies are offered the update.
//
// Main thread only, like the install flow it goes through.
//
//   const InstallOutcome outcome = co_await installContents(program, contents, QStringLiteral("tea.quillet"));

#include "core/catalogue/Issue.h"
#include "core/json/JSONValue.h"
#include "core/store/Bundles.h"
#include "core/store/Signatures.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

namespace merrowby {

class ClientName;
struct Program;

// An agent's offer of an app: who sent it, the sending agent's id and the made-by line.
struct BundleOffer {
    QString from;
    std::optional<QString> agentID;
    QString madeBy;
};

// How an install from a bundle ended. `issues` only for Invalid (only with an offer).
struct InstallOutcome {
    enum class Kind { Installed, Updated, Invalid, Declined, Failed };
    Kind kind = Kind::Failed;
    QString id;
    std::vector<Issue> issues;
};

// Installs the contents; `label` names where they came from (a file's name), `device` the user's
// other device they came from. An installed id asks first (Update, Install as a Copy with a
// name, Cancel); a broken signature is refused before any sheet, and the sheet is waited on
// however long the user takes. The user hears: updated or installed (the ready panel for a new
// app whose setup sheet isn't up), up to five issue lines of an invalid document, or for any
// other refusal the flow's message after "Couldn't install " and the label. Never throws; every
// failure the user should hear of is reported here or by the install flow.
QCoro::Task<InstallOutcome> installContents(Program& program, Bundles::Contents contents, QString label,
                                            std::optional<QString> device = std::nullopt,
                                            std::optional<BundleOffer> offer = std::nullopt);

class HTTPSession;

// Installs the bundle file at `path` (a ".quillet" zip or a ".quillet.json" document) under
// `name`, else the file's name; a file that doesn't read is reported as "Couldn't open " and the
// name.
QCoro::Task<void> installFromFile(Program& program, QString path, std::optional<QString> name = std::nullopt);

// Where an install link's download goes and which hosts it may come from.
struct LinkDownload {
    // The session the download goes through (without cookies); a fresh one when none.
    std::shared_ptr<HTTPSession> session;
    // The user's own install hosts, besides the trusted signing keys' hosts; lower case.
    QStringList installHosts;
    // The folder the download's private temporary folder is made in; the system's when empty.
    QString temporaryRoot;
};

// Installs from a "merrowby://install?url=" link: the address checked against the allowed hosts,
// downloaded (at most 5 MiB, redirects only to allowed hosts) into a temporary folder only the
// user can enter, installed from there under the address's file name, and the folder removed.
// Every failure is reported as "Can't install from this link" with the reason.
QCoro::Task<void> installFromLink(Program& program, QString link, LinkDownload download = {});

namespace BundleInstall {

// The name a download installs under: the address's last path component, or for one ending in
// "download" the component before it followed by ".quillet".
QString downloadName(const QUrl& target);
// Whether a download is the single-JSON form: its path ends in ".json", or its Content-Type
// names json in any case.
bool isJSONDownload(const QUrl& target, const QByteArray& contentType);

// The create_app arguments of a bundle: the document, wait true, the carried files (UTF-8 text as
// is, other bytes as {"base64"}) and the icon as {"png_base64"}.
JSONValue arguments(const JSONValue& document, const Bundles::Contents& contents);

// The approval sheet's line of where the app comes from.
QString sourceLine(const Signatures::Status& signature, const QString& label, const std::optional<QString>& device);

// The question asked before installing a copy, and the name typed; none when cancelled.
QCoro::Task<std::optional<QString>> askCopyName(Program& program, QString name);

// Offers the apps that are copies of `id` the new document in `arguments`, each keeping its own
// id, name and copy_of, and installs it into those the user lets it.
QCoro::Task<void> updateCopies(Program& program, QString id, QString name, JSONValue arguments,
                               std::shared_ptr<ClientName> client);

// A warning in the install flow's own alert (logged where the program has none), with OK.
QCoro::Task<void> reportProblem(Program& program, QString title, QString text);

} // namespace BundleInstall
} // namespace merrowby
