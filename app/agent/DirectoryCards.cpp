/*
 * Runs the conversations behind moving apps between this computer, the user's other devices and
 * the site's Directory. The flows are coroutines that ask through the program's alert or a menu,
 * call the relay through the functions in Services, and end with a log entry and a report. A
 * picked menu item leads from the listing to its bundle, through installContents, and on to sync.
 * Since the library can go and app objects can be replaced during a wait, they are looked up again
 * afterwards. Failures are caught into a Caught first, so that reporting them can itself be
 * awaited. Functions in Services may be unset and are tested before each call.
 */
#include "app/agent/DirectoryCards.h"

#include "app/agent/BundleInstall.h"
#include "app/library/Library.h"
#include "app/program/Program.h"
#include "app/runtime/RunningApp.h"
#include "core/grants/EventLog.h"
#include "core/messaging/RelayProblems.h"
#include "core/platform/DeviceSync.h"
#include "core/store/BundleFiles.h"
#include "core/store/StoreFiles.h"
#include "ui/view/MenuWindow.h"

#include <QCoroSignal>
#include <QCursor>
#include <QDateTime>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

namespace merrowby {

namespace DirectoryCards {

namespace {

// The word the site's failure sentences use for this device.
const QString deviceWord = QStringLiteral("computer");
// What a flow says when it was handed no relay to ask.
const QString notSignedIn = QStringLiteral("Not signed in");

// Falls back to the app's id when the document has no string under "name", so questions and
// reports have something to call it.
QString appName(const RunningApp& app)
{
    return app.document()[QStringLiteral("name")].stringValue().value_or(app.id());
}

// An unset or empty host becomes the word "site", so the failure sentence still names something.
QString problem(const Services& relay, const std::exception& error)
{
    const QString host = relay.host ? relay.host() : QString();
    return merrowby::Relay::problemText(error, host.isEmpty() ? QStringLiteral("site") : host, deviceWord, false);
}

// Built outside the coroutines: GCC 12 can't compile a QStringLiteral inside a coroutine's
// braced initialiser.
QStringList submitButtons()
{
    return {QStringLiteral("Submit"), QStringLiteral("Cancel")};
}

// The order is a contract with answerSubmitRequest, which reads the answer by position: 0 submits,
// 2 declines, and 1 leaves the request open.
QStringList answerButtons()
{
    return {QStringLiteral("Submit"), QStringLiteral("Not Now"), QStringLiteral("Don't Submit")};
}

QString notePlaceholder()
{
    return QStringLiteral("Note to the reviewer (optional)");
}

QStringList okButton()
{
    return {QStringLiteral("OK")};
}

// A report with one button; `informational` for news, else a warning.
QCoro::Task<void> tell(Program& program, QString title, QString text, bool informational)
{
    // Without an alert the report is dropped silently and the caller carries on; with one, the
    // caller resumes only after the alert has answered.
    if (!program.install.alert)
        co_return;
    InstallServices::Alert alert{std::move(title), std::move(text), okButton(), informational, std::nullopt};
    (void)co_await program.install.alert(std::move(alert));
}

// Written with "user" as the last argument, because what is logged here follows from a choice the
// user made. With no library there is no store to write to, and the event is skipped.
void logEvent(Program& program, const QString& type, const QString& app, const std::optional<QString>& name)
{
    if (program.library)
        program.library->store().events().append(type, app, name, JSONValue(), QStringLiteral("user"));
}

// What a caught failure was, taken out of its handler: a coroutine can't wait inside one.
struct Caught {
    // Null means nothing failed. Test the struct as a bool before calling with(), since rethrowing
    // a null exception_ptr is undefined behaviour.
    std::exception_ptr error;
    explicit operator bool() const { return bool(error); }
    // Calls `use` with the failure as the exception it was.
    template <typename Use>
    auto with(Use use) const
    {
        // Rethrowing is the way to get the exception back with its real type, so `use` can still
        // tell one kind of failure from another. Something thrown that isn't a std::exception
        // reaches it as a Bundles::Failure with a general sentence. Both calls of `use` must
        // return the same type, because the return type is deduced.
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& failure) {
            return use(failure);
        } catch (...) {
            return use(Bundles::Failure(QStringLiteral("Something went wrong")));
        }
    }
};

void logFailure(const Services& relay, const Caught& caught)
{
    if (relay.logFailure)
        caught.with([&](const std::exception& error) { relay.logFailure(error); });
}

QString problem(const Services& relay, const Caught& caught)
{
    return caught.with([&](const std::exception& error) { return problem(relay, error); });
}

// Waits for the window's destroyed signal, so the caller resumes once the menu is gone. If no
// window was opened there is nothing to wait for and it returns at once.
QCoro::Task<void> popUpAtPointer(std::vector<view::MenuItem> items)
{
    ui::MenuWindow::Request request;
    request.items = std::move(items);
    // An empty rectangle at the pointer: the menu is anchored to a point, not to a control.
    request.placement.anchor = QRect(QCursor::pos(), QSize(0, 0));
    request.owner = QGuiApplication::focusWindow();
    const QPointer<ui::MenuWindow> menu = ui::MenuWindow::open(std::move(request));
    if (menu)
        co_await qCoro(menu.data(), &QObject::destroyed);
}

// Once a question has closed, the keyboard goes back to the application that had it, unless the
// program activated itself again meanwhile (for the next alert).
void handBack(const Program& program)
{
    if (program.handBack)
        program.handBack();
}

// Whether the app syncs to the user's devices here.
bool syncsHere(const RunningApp& app)
{
    // An app without grants counts as not syncing.
    const std::optional<GrantRecord>& grants = app.approval().grants();
    return grants && grants->sync;
}

} // namespace

std::vector<view::MenuItem> elsewhereMenu(const std::vector<DeviceApps::Listing>& listings,
                                          std::function<void(const DeviceApps::Listing& listing)> pick)
{
    std::vector<view::MenuItem> menu;
    QStringList devices;
    // Collects each device name once, in order of first appearance. Listings from Desk, Laptop,
    // Desk give two sections: Desk with two items, then Laptop with one. Devices are told apart by
    // name alone, so two with the same name share a section.
    for (const DeviceApps::Listing& listing : listings)
        if (!devices.contains(listing.from))
            devices << listing.from;
    for (const QString& device : devices) {
        menu.push_back(view::MenuItem{.label = QStringLiteral("On ") + device, .section = true});
        for (const DeviceApps::Listing& listing : listings) {
            if (listing.from != device)
                continue;
            view::MenuItem item;
            item.label = listing.ready ? listing.name : listing.name + QStringLiteral(" (waiting…)");
            item.disabled = !listing.ready;
            // Holds copies of the listing and of `pick`, because the item is chosen long after
            // this function's arguments are gone.
            item.action = [pick, listing] {
                if (pick)
                    pick(listing);
            };
            menu.push_back(std::move(item));
        }
    }
    return menu;
}

QCoro::Task<void> addFromOtherDevices(Program& program, std::shared_ptr<const Services> relay)
{
    // An unset isConnected is treated like being signed out.
    if (!relay->isConnected || !relay->isConnected()) {
        co_await tell(
            program, QStringLiteral("Not signed in"),
            QStringLiteral("Sign in to the Merrowby site in Settings to see the cards on your other devices."), true);
        co_return;
    }
    // No co_await inside a conditional expression: GCC 12 miscompiles it.
    std::vector<DeviceApps::Listing> listed;
    if (relay->elsewhereApps)
        listed = co_await relay->elsewhereApps();
    // Looked at only after the wait, during which the library may have gone; the installed ids are
    // read from it next.
    if (!program.library)
        co_return;
    const QStringList installed = program.library->store().installedIDs();
    const std::vector<DeviceApps::Listing> toAdd =
        DeviceApps::toAdd(listed, QSet<QString>(installed.begin(), installed.end()));
    std::vector<DeviceApps::Listing> offered;
    // Listings blocked as too big are left out before the emptiness test, so the menu is never
    // opened for them alone.
    for (const DeviceApps::Listing& listing : toAdd)
        if (listing.blocker != DeviceApps::tooBig)
            offered.push_back(listing);
    if (offered.empty()) {
        // The sentence says "computer" where it would name another kind of machine.
        co_await tell(program, QStringLiteral("Nothing new on your other devices"),
                      QStringLiteral("Every card on your other signed-in devices is already on this computer."), true);
        co_return;
    }
    // Menus need the application the program makes on a display.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        co_return;
    // The action runs after this coroutine may have ended, so it takes a pointer to the program,
    // which must outlive that turn, and shares ownership of the relay. The task it starts is
    // dropped on purpose: a QCoro task begins at once and runs on without its handle.
    Program* context = &program;
    std::vector<view::MenuItem> menu = elsewhereMenu(offered, [context, relay](const DeviceApps::Listing& listing) {
        // On the next turn, once the menu has finished closing.
        QTimer::singleShot(0, [context, relay, listing] { addCardFromElsewhere(*context, relay, listing); });
    });
    // Waits for the menu only. The card picked is added by the separate task above, so this flow
    // can finish before the install does.
    if (relay->popUp)
        co_await relay->popUp(std::move(menu));
    else
        co_await popUpAtPointer(std::move(menu));
}

QCoro::Task<void> addCardFromElsewhere(Program& program, std::shared_ptr<const Services> relay,
                                       DeviceApps::Listing listing)
{
    // Optional because it is filled inside the try block; it is dereferenced only after the
    // failure branch has returned.
    std::optional<Bundles::Contents> contents;
    Caught failed;
    try {
        if (!relay->elsewhereBundle)
            throw Bundles::Failure(notSignedIn);
        contents = co_await relay->elsewhereBundle(listing);
    } catch (...) {
        failed.error = std::current_exception();
    }
    if (failed) {
        logFailure(*relay, failed);
        co_await tell(program, QStringLiteral("Couldn't get ") + listing.name + QStringLiteral(" from ") + listing.from,
                      problem(*relay, failed), false);
        co_return;
    }
    // The listing's name serves as the label and its device as the source. installContents reports
    // the result itself, so other outcomes than Installed and Updated end here without a second
    // message.
    const InstallOutcome outcome = co_await installContents(program, std::move(*contents), listing.name, listing.from);
    if (outcome.kind != InstallOutcome::Kind::Installed && outcome.kind != InstallOutcome::Kind::Updated)
        co_return;
    // Logged under the id the app really got, which for a copy differs from the listing's, and
    // before the checks on sync, so a copy is recorded too.
    logEvent(program, QStringLiteral("app.elsewhere.added"), outcome.id, listing.from);

    // Sync follows only the app the listing named, not a copy installed beside it.
    if (outcome.id != listing.appID || !program.library)
        co_return;
    QPointer<RunningApp> app = program.library->app(outcome.id);
    if (!app || !app->store() || !DeviceSync::current()->offers(app->document()))
        co_return;
    // An app that syncs already, such as one just updated, skips this step but still goes on to be
    // marked at the site.
    if (!syncsHere(*app) && relay->turnOnSync)
        co_await relay->turnOnSync(app);
    // Turning sync on replaces the app's object.
    app = program.library ? program.library->app(outcome.id) : nullptr;
    // Sync is read again rather than assumed: if turning it on didn't take, the site isn't told
    // that the card was added here.
    if (!app || !syncsHere(*app) || !relay->markElsewhereAdded)
        co_return;
    try {
        co_await relay->markElsewhereAdded(listing);
    } catch (const std::exception& error) {
        // Only logged: the app is installed and syncs, which is what the user asked for.
        if (relay->logFailure)
            relay->logFailure(error);
    }
}

QCoro::Task<void> submitToDirectory(Program& program, std::shared_ptr<const Services> relay, QString appID)
{
    RunningApp* app = program.library ? program.library->app(appID) : nullptr;
    if (!app || !program.install.alert)
        co_return;
    // The name is copied before the question is shown, since `app` may no longer be valid after
    // the wait and isn't used past this point.
    const QString name = appName(*app);
    const QString host = relay->host ? relay->host() : QString();
    const DirectorySubmit::Question asked = DirectorySubmit::question(name, host);
    // The last field holds the placeholder of the note box; the questions here that pass nullopt
    // ask for no text.
    InstallServices::Alert alert{asked.title, asked.message, submitButtons(), false, notePlaceholder()};
    const InstallServices::AlertAnswer answer = co_await program.install.alert(std::move(alert));
    handBack(program);
    if (answer.button != 0)
        co_return;
    Caught failed;
    try {
        // The library is checked again because the question may have stayed open for long. From
        // here on problems are thrown, including the error strings of the two Results, so that
        // they share one path to the log and the user.
        if (!program.library)
            throw Bundles::Failure(QStringLiteral("The app's files are missing"));
        // Exported after the user agrees, so the bundle holds the app as it is then, not as it was
        // when the question appeared.
        const Result<Bundles::Files> files =
            BundleFiles::exportContents(program.library->store(), appID, QDateTime::currentDateTimeUtc());
        if (!files)
            throw Bundles::Failure(files.error());
        const Result<QByteArray> bundle = Bundles::json(*files);
        if (!bundle)
            throw Bundles::Failure(bundle.error());
        if (!relay->submit)
            throw Bundles::Failure(notSignedIn);
        (void)co_await relay->submit(appID, *bundle, answer.typed);
    } catch (...) {
        failed.error = std::current_exception();
    }
    if (failed) {
        logFailure(*relay, failed);
        co_await tell(program, QStringLiteral("Couldn't submit ") + name, problem(*relay, failed), false);
        co_return;
    }
    // Reached only when the relay's submit returned without throwing.
    logEvent(program, QStringLiteral("app.submitted"), appID, std::nullopt);
    co_await tell(program, QStringLiteral("Submitted ") + name, DirectorySubmit::sent(name), true);
}

QCoro::Task<bool> answerSubmitRequest(Program& program, std::shared_ptr<const Services> relay,
                                      DirectorySubmit::Request request)
{
    if (!program.install.alert)
        co_return false;
    const DirectorySubmit::Question asked = DirectorySubmit::question(request, relay->host ? relay->host() : QString());
    InstallServices::Alert alert{asked.title, asked.message, answerButtons(), false, std::nullopt};
    const InstallServices::AlertAnswer answer = co_await program.install.alert(std::move(alert));
    handBack(program);
    // Closed without an answer counts as "Not Now": nothing is decided for the user.
    if (answer.button != 0 && answer.button != 2)
        co_return false;
    // Only 0 and 2 get this far, so false means "Don't Submit" and is sent to the site as an
    // answer too.
    const bool submit = answer.button == 0;
    Caught failed;
    try {
        if (!relay->answerRequest)
            throw Bundles::Failure(notSignedIn);
        co_await relay->answerRequest(request, submit);
    } catch (...) {
        failed.error = std::current_exception();
    }
    if (failed) {
        std::vector<DirectorySubmit::Request> waiting;
        if (relay->directoryRequests)
            waiting = co_await relay->directoryRequests();
        const bool stillWaiting = std::any_of(
            waiting.begin(), waiting.end(), [&](const DirectorySubmit::Request& one) { return one.id == request.id; });
        // Settled elsewhere meanwhile (another device answered it): nothing to tell.
        if (!stillWaiting)
            co_return true;
        logFailure(*relay, failed);
        co_await tell(program, QStringLiteral("Couldn't answer about ") + request.name, problem(*relay, failed), false);
        co_return false;
    }
    // Both answers are logged, with who asked. A decline is then settled without a further
    // message, while a submission is also confirmed to the user.
    logEvent(program, submit ? QStringLiteral("app.submitted") : QStringLiteral("app.submit_declined"), request.appID,
             request.from);
    if (submit) {
        co_await tell(program, QStringLiteral("Submitted ") + request.name, DirectorySubmit::sent(request.name), true);
        // The connection and the library are checked afresh, as either may have changed while the
        // confirmation was open.
        if (relay->isConnected && relay->isConnected() && program.library && relay->syncSharedApps)
            co_await relay->syncSharedApps();
    }
    co_return true;
}

} // namespace DirectoryCards
} // namespace merrowby
