/*
 * Installs an app from a link, a file or an agent's offer, asking and telling the user by alerts
 * on the way. A link is downloaded into a temporary folder and goes on as a file; a file is read
 * into bundle contents; installContents() then settles whether this is a new app, an update or a
 * copy. It packs the contents as tool arguments and sends them through MCPTools::installApp, the
 * flow the agent tools use, so the approval sheet applies here too. Everything runs as coroutines
 * that may wait long on the user, so the library is read again from the program after a wait.
 */
#include "app/agent/BundleInstall.h"

#include "app/agent/InstallFlow.h"
#include "app/library/Library.h"
#include "app/library/Logging.h"
#include "app/mcp/ClientName.h"
#include "app/program/Program.h"
#include "app/runtime/RunningApp.h"
#include "core/network/HTTPSession.h"
#include "core/network/RedirectGuard.h"
#include "core/store/Bundles.h"
#include "core/store/InstallLink.h"
#include "core/store/Signatures.h"
#include "core/store/StoreFiles.h"
#include "core/store/TempFiles.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QUuid>

namespace merrowby {

namespace {

using Alert = InstallServices::Alert;

// At most this many issue lines go into the report of an invalid document.
constexpr qsizetype maxIssueLines = 5;

const QString updateButton = QStringLiteral("Update");

// Every alert here passes through this function. Without a presenter the text goes to the log and
// the caller gets a default-constructed answer at once, so no coroutine waits on a question nobody
// can see.
QCoro::Task<InstallServices::AlertAnswer> ask(Program& program, Alert alert)
{
    if (!program.install.alert) {
        qCWarning(lcLibrary, "Merrowby: %s: %s", qPrintable(alert.title), qPrintable(alert.text));
        co_return InstallServices::AlertAnswer{};
    }
    co_return co_await program.install.alert(std::move(alert));
}

// Builds an alert outside a coroutine frame (GCC 12 can't braced-initialize one inside).
Alert makeAlert(QString title, QString text, QStringList buttons, bool informational = false,
                std::optional<QString> field = std::nullopt)
{
    return Alert{std::move(title), std::move(text), std::move(buttons), informational, std::move(field)};
}

Alert reportAlert(QString title, QString text, bool informational)
{
    return makeAlert(std::move(title), std::move(text), {QStringLiteral("OK")}, informational);
}

// The order of the buttons is a contract with installContents(): 0 updates, 1 makes a copy, and
// anything else declines. Reordering them here without changing the tests there would swap the
// actions.
Alert installedAlert(const QString& name)
{
    return makeAlert(name + QStringLiteral(" is already installed"),
                     QStringLiteral("Update it with this file (its settings and data stay), or install this file as a "
                                    "separate copy."),
                     {updateButton, QStringLiteral("Install as a Copy"), QStringLiteral("Cancel")});
}

// The last argument gives the alert its text field, whose content comes back as `typed`. Button 0
// is the one that askCopyName() takes as agreement.
Alert copyNameAlert(const QString& name)
{
    return makeAlert(
        QStringLiteral("Name this copy of ") + name,
        QStringLiteral("A short name tells the copies apart, like the website it watches. It becomes part "
                       "of the copy's id, which your other devices and the merrowby command line use too."),
        {QStringLiteral("Install Copy"), QStringLiteral("Cancel")}, false, QStringLiteral("work inbox"));
}

// The count is passed apart from the names because an app that is no longer live has no name to
// list, yet still counts. A count of 1 gives "the copy of Timer", 3 gives "3 copies of Timer".
// Button 0 agrees.
Alert copiesAlert(const QString& name, qsizetype count, const QStringList& names)
{
    const bool one = count == 1;
    return makeAlert(
        one ? QStringLiteral("Also update the copy of ") + name + u'?'
            : QStringLiteral("Also update ") + QString::number(count) + QStringLiteral(" copies of ") + name + u'?',
        names.join(QStringLiteral(", "))
            + QStringLiteral(". Each keeps its own name, settings and data, and asks first if it can do more "
                             "than before."),
        {one ? QStringLiteral("Update Copy") : QStringLiteral("Update Copies"), QStringLiteral("Not Now")});
}

// The answer is dropped, as OK is the only button; the wait still matters, since the caller goes
// on only after the alert is done.
QCoro::Task<void> report(Program& program, QString title, QString text, bool informational = false)
{
    (void)co_await ask(program, reportAlert(std::move(title), std::move(text), informational));
}

// None when the member isn't text, so callers choose their own fallback.
std::optional<QString> textMember(const JSONValue& document, const char* key)
{
    return document[key].stringValue();
}

QString nameOr(const JSONValue& document, const QString& fallback)
{
    return textMember(document, "name").value_or(fallback);
}

// Reads the ids from the store, not from the live apps. An id can therefore be in this set while
// Library::app() gives null for it, which is why callers check that pointer.
QSet<QString> installedIDs(const Library& library)
{
    const QStringList ids = library.store().installedIDs();
    return QSet<QString>(ids.begin(), ids.end());
}

// The same text names the client of an offer and is compared with the `via` of the app's grants in
// installContents(). If the form changed, grants saved earlier would no longer match and the
// agent's next update would ask again. Agent id "a1" gives "agent:a1"; without an id the sender's
// name takes its place.
QString offerVia(const BundleOffer& offer)
{
    return QStringLiteral("agent:") + offer.agentID.value_or(offer.from);
}

// Says who the install flow sees as the asker. An offer comes first and carries the agent's
// identity; otherwise it is a file, with the line from sourceLine() as its display text. The
// signature's host is passed along only when the signature is verified, so an unverified bundle
// can't claim one.
std::shared_ptr<ClientName> installClient(const Bundles::Contents& contents, const QString& label,
                                          const std::optional<QString>& device, const std::optional<BundleOffer>& offer)
{
    if (offer)
        return std::make_shared<ClientName>(ClientName::Fixed{offerVia(*offer), offer->madeBy});
    const bool verified = contents.signature.state == Signatures::Status::State::Verified;
    return std::make_shared<ClientName>(
        ClientName::Fixed{QStringLiteral("file"), BundleInstall::sourceLine(contents.signature, label, device)},
        verified ? std::optional<QString>(contents.signature.host) : std::nullopt);
}

// The install flow's answer, waiting on the sheet however long the user takes: a wait that runs
// out while the sheet is still open joins it again.
QCoro::Task<JSONValue> installWaiting(Program& program, JSONValue arguments, std::shared_ptr<ClientName> client,
                                      std::optional<QString> id)
{
    for (;;) {
        const MCPTools::ToolAnswer answer = co_await MCPTools::installApp(program, arguments, client, true, {}, {});
        // Read after the wait, because the sheet may have closed while installApp ran. Both
        // conditions are needed to go round again: a pending answer whose sheet is gone, or a
        // document without an id to look up, is returned as it stands instead of looping.
        const bool stillOpen = id && program.approvals.contains(*id);
        if (answer.result["status"].stringValue() != QStringLiteral("pending_approval") || !stillOpen)
            co_return answer.result;
    }
}

QString issueLines(const JSONArray& issues)
{
    QStringList lines;
    for (const JSONValue& issue : issues) {
        // Keeps the alert readable: of eight issues the first five are shown. issuesOf() has no
        // such limit.
        if (lines.size() == maxIssueLines)
            break;
        lines.append(issue["path"].plainText() + QStringLiteral(": ") + issue["message"].plainText());
    }
    return lines.join(u'\n');
}

// Turns the answer's issues back into typed ones for the sender of an offer, all of them. An issue
// without a code gets "invalid".
std::vector<Issue> issuesOf(const JSONArray& issues)
{
    std::vector<Issue> out;
    for (const JSONValue& issue : issues) {
        const JSONValue code = issue["code"];
        out.emplace_back(issue["path"].plainText(), code.isNull() ? QStringLiteral("invalid") : code.plainText(),
                         issue["message"].plainText());
    }
    return out;
}

} // namespace

namespace BundleInstall {

// Makes a readable name from the address. /apps/timer/download gives "timer.quillet", since the
// last part says nothing about the app; /files/timer.zip gives "timer.zip"; a path without parts
// gives an empty name.
QString downloadName(const QUrl& target)
{
    const QStringList parts = target.path().split(u'/', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QString();
    if (parts.last() == QStringLiteral("download"))
        return (parts.size() > 1 ? parts[parts.size() - 2] : QString()) + QStringLiteral(".quillet");
    return parts.last();
}

bool isJSONDownload(const QUrl& target, const QByteArray& contentType)
{
    // Either sign is enough. The path excludes the query, so "?f=a.json" doesn't count, and the
    // suffix is matched in lower case only while the content type is matched in any case.
    return target.path().endsWith(QStringLiteral(".json")) || contentType.toLower().contains("json");
}

// Packs a bundle in the shape create_app takes. The document is a parameter of its own because it
// may be a renamed copy that differs from contents.app.
JSONValue arguments(const JSONValue& document, const Bundles::Contents& contents)
{
    JSONObject files;
    for (auto file = contents.files.cbegin(); file != contents.files.cend(); ++file) {
        // A fresh decoder for each file keeps one file's error from marking the next. Stateless
        // makes a sequence cut off at the end an error as well, instead of a remainder waiting for
        // more input.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The type must stay QString: the decoder's call returns a lazy value that decodes on
        // conversion, so with `auto` the hasError() below would be asked before anything was
        // decoded.
        const QString text = utf8(file.value());
        // JSON text can't hold arbitrary bytes, so a file that isn't valid UTF-8, such as an
        // image, goes as {"base64": ...} and the others as plain strings.
        if (utf8.hasError())
            files.insert(file.key(),
                         JSONValue({{QStringLiteral("base64"), QString::fromLatin1(file.value().toBase64())}}));
        else
            files.insert(file.key(), text);
    }
    JSONObject out{{QStringLiteral("app"), document}, {QStringLiteral("wait"), true}};
    out.insert(QStringLiteral("files"), JSONValue(std::move(files)));
    if (contents.icon)
        out.insert(QStringLiteral("icon_image"),
                   JSONValue({{QStringLiteral("png_base64"), QString::fromLatin1(contents.icon->toBase64())}}));
    return JSONValue(std::move(out));
}

QString sourceLine(const Signatures::Status& signature, const QString& label, const std::optional<QString>& device)
{
    // A verified signature outranks the device the file came from, so a Directory app passed on by
    // another device is still named as one.
    if (signature.state == Signatures::Status::State::Verified)
        return QStringLiteral("the Merrowby Directory (") + signature.host
               + QStringLiteral(") · Verified Directory app");
    if (device)
        return *device + QStringLiteral(", one of your devices · not from the Directory");
    return QStringLiteral("the file ") + label + QStringLiteral(" · not from the Directory");
}

QCoro::Task<std::optional<QString>> askCopyName(Program& program, QString name)
{
    const InstallServices::AlertAnswer answer = co_await ask(program, copyNameAlert(name));
    // Cancel gives none, which the caller treats as declining the whole install rather than as a
    // copy without a name.
    if (answer.button != 0)
        co_return std::nullopt;
    co_return answer.typed;
}

// Offers the document just installed to the copies of the app, with one question for all of them.
// It runs after the original is in place, and a copy that fails or is declined doesn't undo
// anything.
QCoro::Task<void> updateCopies(Program& program, QString id, QString name, JSONValue arguments,
                               std::shared_ptr<ClientName> client)
{
    Library* library = program.library;
    const JSONValue* fresh = arguments.member(QStringLiteral("app"));
    if (!library || !fresh)
        co_return;
    const JSONValue document = *fresh;
    // A snapshot taken before the question. The loop that installs the copies builds on these
    // documents, so it doesn't depend on live apps that may go away while the user decides.
    QMap<QString, JSONValue> installed;
    for (RunningApp* app : library->installedApps())
        installed.insert(app->id(), app->document());
    QStringList kept;
    for (const QString& copyID : Bundles::copies(id, installed)) {
        const auto entry = installed.constFind(copyID);
        const JSONValue current = entry != installed.constEnd() ? entry.value() : JSONValue();
        // Builds what the copy would become and compares it with what it is. A copy that would
        // come out the same is left out, so installing an unchanged version again asks nothing.
        if (entry == installed.constEnd() || current != Bundles::asCopy(document, current))
            kept.append(copyID);
    }
    if (kept.isEmpty())
        co_return;
    QStringList names;
    for (const QString& copyID : kept)
        if (RunningApp* app = library->app(copyID))
            names.append(nameOr(app->document(), copyID));
    const InstallServices::AlertAnswer answer = co_await ask(program, copiesAlert(name, kept.size(), names));
    if (answer.button != 0)
        co_return;
    for (const QString& copyID : kept) {
        const auto entry = installed.constFind(copyID);
        if (entry == installed.constEnd())
            continue;
        // The dereference holds because "app" was found in `arguments` above, so it is an object.
        // Only that member is replaced; files and icon go to each copy unchanged.
        JSONObject copyArguments = *arguments.objectValue();
        copyArguments.insert(QStringLiteral("app"), Bundles::asCopy(document, entry.value()));
        // One copy at a time: the next install starts after this one's sheet is settled. The
        // copy's own id is passed, as that is the id its sheet is waiting under.
        const JSONValue result = co_await installWaiting(program, JSONValue(std::move(copyArguments)), client, copyID);
        // Only an invalid document is reported here, since the user can't know of it. When the
        // user declined, there is nothing to tell them.
        if (result["status"].stringValue() == QStringLiteral("rejected")
            && result["reason"].stringValue() == QStringLiteral("invalid")) {
            RunningApp* app = program.library ? program.library->app(copyID) : nullptr;
            // Named first: GCC 12 destroys a conditional's temporaries twice inside a co_await.
            const QString name = app ? nameOr(app->document(), app->id()) : copyID;
            co_await report(program, name + QStringLiteral(" wasn't updated"),
                            QStringLiteral("This version isn't valid as a copy."));
        }
    }
}

QCoro::Task<void> reportProblem(Program& program, QString title, QString text)
{
    co_await report(program, std::move(title), std::move(text));
}

} // namespace BundleInstall

// Settles new, update or copy first, then sends one install and turns its answer into an outcome.
// With an offer the outcome also tells the sender what happened; without one, the alerts carry the
// news and the outcome is a summary.
QCoro::Task<InstallOutcome> installContents(Program& program, Bundles::Contents contents, QString label,
                                            std::optional<QString> device, std::optional<BundleOffer> offer)
{
    using Kind = InstallOutcome::Kind;
    JSONValue document = contents.app;
    const std::optional<QString> id = textMember(document, "app");
    bool update = false;
    const bool installed = id && program.library && installedIDs(*program.library).contains(*id);

    // The agent that installed the app sends a new version of it: no question.
    bool sameAgent = false;
    if (offer && installed) {
        const std::optional<GrantRecord> grants = program.library->store().grants(*id);
        // Compares the agent recorded in the app's grants with the sender. Without a grants record
        // this is false, so the user is asked as for any other source.
        sameAgent = grants && grants->via == offerVia(*offer);
        update = sameAgent;
    }
    if (installed && !sameAgent) {
        // May be null although the id is installed, because `installed` comes from the store; the
        // id then stands in for the name.
        const RunningApp* app = program.library->app(*id);
        const QString name = app ? nameOr(app->document(), app->id()) : *id;
        const InstallServices::AlertAnswer answer = co_await ask(program, installedAlert(name));
        if (answer.button == 0) {
            update = true;
        } else if (answer.button == 1) {
            const std::optional<QString> copyLabel = co_await BundleInstall::askCopyName(program, name);
            if (!copyLabel)
                co_return InstallOutcome{Kind::Declined, {}, {}};
            // The library may have gone while the user typed; the copy then takes any free id.
            document =
                Bundles::copy(document, copyLabel, program.library ? installedIDs(*program.library) : QSet<QString>{});
        } else {
            co_return InstallOutcome{Kind::Declined, {}, {}};
        }
    }

    // Built after the question, since choosing a copy replaces `document`, and with it the app's
    // id.
    const JSONValue arguments = BundleInstall::arguments(document, contents);
    // Must come before installWaiting(): an invalid signature ends the install here, with no sheet
    // shown. Bundles in other states go on and are described by their source line.
    if (contents.signature.state == Signatures::Status::State::Invalid) {
        co_await report(program, label + QStringLiteral(" can't be installed"),
                        contents.signature.reason + QStringLiteral(". Get the app again from where you found it."));
        co_return InstallOutcome{Kind::Failed, {}, {}};
    }
    const std::shared_ptr<ClientName> client = installClient(contents, label, device, offer);
    // Read again from `document`, because a copy has a different id from the `id` above. Waiting
    // on the original's id would miss the copy's sheet.
    const std::optional<QString> installID = textMember(document, "app");
    const JSONValue answer = co_await installWaiting(program, arguments, client, installID);
    const std::optional<QString> status = answer["status"].stringValue();
    const std::optional<QString> reason = answer["reason"].stringValue();

    if (status == QStringLiteral("installed")) {
        const QString name = nameOr(document, label);
        const QString done = installID.value_or(answer["app_id"].plainText());
        // Only an original leads on to its copies. Without the test on "copy_of", installing a
        // copy would start a search for copies of a copy.
        if (installID && !document.member(QStringLiteral("copy_of")))
            co_await BundleInstall::updateCopies(program, *installID, name, arguments, client);
        if (update) {
            // An update that came by an offer ends without this alert; its outcome goes back to
            // the caller all the same.
            if (!offer)
                co_await report(program, name + QStringLiteral(" is updated"),
                                QStringLiteral("Its settings and data are kept."), true);
            co_return InstallOutcome{Kind::Updated, done, {}};
        }
        // Looked up after the waits above, during which the library or the app may have gone. Null
        // leads to the plain alert further down.
        RunningApp* app = installID && program.library ? program.library->app(*installID) : nullptr;
        if (app && program.install.showReady) {
            // When setup is already open for this app, the ready panel is skipped so that the two
            // don't compete; the outcome is Installed in both cases.
            if (!(program.install.setupOpen && program.install.setupOpen(*installID))) {
                QString source = label;
                if (device)
                    source = *device;
                else if (contents.signature.state == Signatures::Status::State::Verified)
                    source = QStringLiteral("the Merrowby Directory (") + contents.signature.host + u')';
                // The relay client would list the other devices here; without one there are none.
                program.install.showReady(*app, source, !device);
            }
            co_return InstallOutcome{Kind::Installed, done, {}};
        }
        co_await report(program, name + QStringLiteral(" is installed"), QStringLiteral("Find it in Merrowby' menu."),
                        true);
        co_return InstallOutcome{Kind::Installed, done, {}};
    }
    // The user sees the first issue lines. With an offer, the outcome is Invalid and carries the
    // whole list for the agent; without one nobody is there to read it, so it is a plain Failed.
    if (status == QStringLiteral("rejected") && reason == QStringLiteral("invalid")) {
        const JSONArray* issues = answer["issues"].arrayValue();
        const JSONArray none;
        QString text = issueLines(issues ? *issues : none);
        if (offer)
            text += QStringLiteral("\n\n") + offer->from + QStringLiteral(" is told why, so it can fix it.");
        co_await report(program, label + QStringLiteral(" isn't a valid app for this Merrowby"), text);
        if (offer)
            co_return InstallOutcome{Kind::Invalid, {}, issuesOf(issues ? *issues : none)};
        co_return InstallOutcome{Kind::Failed, {}, {}};
    }
    // The user said no on the sheet, so no alert repeats it.
    if (status == QStringLiteral("rejected") && reason == QStringLiteral("user"))
        co_return InstallOutcome{Kind::Declined, {}, {}};
    // Any other refusal (no screen, too many sheets waiting, a failed save): the answer's own
    // sentence, so the user isn't left without a word.
    if (const std::optional<QString> message = answer["message"].stringValue())
        co_await report(program, QStringLiteral("Couldn't install ") + label, *message);
    co_return InstallOutcome{Kind::Failed, {}, {}};
}

// The name is for display only and replaces the file's own in every message. installFromLink()
// needs this because its temporary file is named by a UUID. The outcome is dropped, as
// installContents() has already told the user.
QCoro::Task<void> installFromFile(Program& program, QString path, std::optional<QString> name)
{
    const QString label = name.value_or(QFileInfo(path).fileName());
    Result<Bundles::Contents> contents = Bundles::readPath(path);
    if (!contents) {
        co_await report(program, QStringLiteral("Couldn't open ") + label, contents.error());
        co_return;
    }
    (void)co_await installContents(program, std::move(contents).value(), label);
}

namespace {

const QString linkTitle = QStringLiteral("Can't install from this link");

// The download of a checked address: its bytes and whether they are the JSON form, or the
// sentence that says why there are none.
struct Downloaded {
    QByteArray bytes;
    bool json = false;
};

// Takes its parameters by value, so they live in the coroutine's frame for the whole transfer.
// Failures come back as a sentence ready to show, never as an exception of type Error.
QCoro::Task<Result<Downloaded>> download(std::shared_ptr<HTTPSession> session, QUrl target, QSet<QString> hosts)
{
    HTTPRequest request;
    request.url = target;
    request.setHeader("Accept", "application/zip, application/json");
    request.timeoutSeconds = 30;
    request.maxBody = InstallLink::maxBytes;
    request.cookies = false;
    // Each redirect is put to the same host list as the link itself, so an allowed host can't lead
    // the download elsewhere. The guard is a local because it is asked afterwards what it refused.
    RedirectGuard guard([hosts](const QUrl& next) { return InstallLink::allowsRedirect(next, hosts); });
    HTTPAnswer answer;
    try {
        answer = co_await session->send(std::move(request), guard);
    } catch (const Error& failure) {
        co_return failed(failure.message);
    }
    // Tested before the status, so the user reads which host was refused and not just an HTTP
    // number.
    if (const std::optional<QUrl> refused = guard.refused()) {
        const QString from = target.host().isEmpty() ? QStringLiteral("The site") : target.host();
        const QString to = refused->host().isEmpty() ? refused->toString() : refused->host();
        co_return failed(from + QStringLiteral(" redirected to ") + to
                         + QStringLiteral(", which isn't an allowed install host"));
    }
    if (answer.status != 200)
        co_return failed(QStringLiteral("The server answered HTTP ") + QString::number(answer.status));
    // Checks the session's own flag for a body past maxBody and also the size that arrived, so the
    // limit holds even if the flag isn't set.
    if (answer.over || answer.body.size() > InstallLink::maxBytes)
        co_return failed(QStringLiteral("The app is over 5 MB"));
    // The form is judged by the address asked for and the answer's content type; the address a
    // redirect led to plays no part.
    co_return Downloaded{std::move(answer.body),
                         BundleInstall::isJSONDownload(target, answer.header("Content-Type").value_or(QByteArray()))};
}

} // namespace

QCoro::Task<void> installFromLink(Program& program, QString link, LinkDownload options)
{
    // The allowed hosts are the caller's plus the host of each trusted signing key. The same set
    // checks the link here and the redirects in download().
    QSet<QString> hosts(options.installHosts.begin(), options.installHosts.end());
    for (const Signatures::Key& key : Signatures::trusted())
        hosts.insert(key.host);
    const Result<QUrl> target = InstallLink::target(QUrl(link), hosts);
    if (!target) {
        co_await report(program, linkTitle, target.error());
        co_return;
    }
    std::shared_ptr<HTTPSession> session = options.session ? options.session : std::make_shared<HTTPSession>();
    const Result<Downloaded> got = co_await download(session, *target, hosts);
    if (!got) {
        co_await report(program, linkTitle, got.error());
        co_return;
    }
    // A folder only the user can enter (mkdtemp's 0700), removed with all it holds at the end.
    const QString root = options.temporaryRoot.isEmpty() ? QDir::tempPath() : options.temporaryRoot;
    // The folder lives in this coroutine's frame, so it stays until installFromFile() below has
    // finished, however long the user takes, and is removed on the early returns as well.
    QTemporaryDir folder(root + QStringLiteral("/merrowby-install-XXXXXX"));
    if (!folder.isValid()) {
        co_await report(program, linkTitle, folder.errorString());
        co_return;
    }
    // A random name keeps anything from the link out of the path on disk. The suffix carries over
    // which of the two forms was downloaded.
    const QString fileName = QUuid::createUuid().toString(QUuid::WithoutBraces)
                             + (got->json ? QStringLiteral(".quillet.json") : QStringLiteral(".quillet"));
    const Result<QString> written = TempFiles::writePrivate(folder.path(), fileName, got->bytes);
    if (!written) {
        co_await report(program, linkTitle, written.error());
        co_return;
    }
    // Must be awaited rather than started and left, or the folder would be removed while the
    // bundle is still to be read. The name from the address is what the user sees.
    co_await installFromFile(program, *written, BundleInstall::downloadName(*target));
}

} // namespace merrowby
