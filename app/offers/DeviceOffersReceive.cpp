#include "app/offers/DeviceOffersReceive.h"

#include "app/agent/BundleInstall.h"
#include "app/library/Library.h"
#include "app/library/LibraryInstalls.h"
#include "app/library/LibrarySync.h"
#include "app/library/Logging.h"
#include "app/program/Program.h"
#include "app/relay/RelayClient.h"
#include "app/runtime/RunningApp.h"
#include "core/agent/AgentCards.h"
#include "core/grants/EventLog.h"
#include "core/platform/DeviceSync.h"
#include "core/review/AppDiff.h"

#include <QPointer>

#include <cmath>

namespace merrowby {

namespace DeviceOffers {

namespace {

using Alert = InstallServices::Alert;
using Kind = InstallOutcome::Kind;

// Builds an alert outside a coroutine frame (GCC 12 can't braced-initialize one inside).
Alert makeAlert(QString title, QString text, QStringList buttons, bool informational)
{
    return Alert{std::move(title), std::move(text), std::move(buttons), informational, std::nullopt};
}

QCoro::Task<InstallServices::AlertAnswer> ask(Program& program, Alert alert)
{
    if (!program.install.alert) {
        qCWarning(lcLibrary, "Merrowby: %s: %s", qPrintable(alert.title), qPrintable(alert.text));
        co_return InstallServices::AlertAnswer{};
    }
    co_return co_await program.install.alert(std::move(alert));
}

Alert report(QString title, QString text, bool informational)
{
    return makeAlert(std::move(title), std::move(text), {QStringLiteral("OK")}, informational);
}

QCoro::Task<void> warn(Program& program, QString title, QString text)
{
    (void)co_await ask(program, report(std::move(title), std::move(text), false));
}

QCoro::Task<void> inform(Program& program, QString title, QString text)
{
    (void)co_await ask(program, report(std::move(title), std::move(text), true));
}

// The sender is told; a failure leaves the offer pending on the relay, handed over again at the
// next check.
QCoro::Task<void> answer(RelayClient& relay, AppOffers::Offer offer, AppOffers::Answer added,
                         std::vector<Issue> issues = {})
{
    try {
        co_await relay.answerOffer(std::move(offer), added, std::move(issues));
    } catch (const std::exception& error) {
        qCWarning(lcLibrary, "Merrowby: the answer to an offer didn't reach the site: %s", error.what());
    }
}

void logEvent(Program& program, const QString& type, const QString& app, const QString& name, const QString& via)
{
    if (program.library)
        program.library->store().events().append(type, app, name, JSONValue(), via, clock());
}

std::optional<JSONValue> storedDocument(const StoreFiles& store, const QString& id)
{
    const std::optional<QByteArray> bytes = store.document(id);
    return bytes ? JSONValue::parse(*bytes) : std::nullopt;
}

QString displayName(const JSONValue& document, const QString& id)
{
    return document["name"].stringValue().value_or(id);
}

void reloadAgentUpdates(Library& library)
{
    library.setAgentUpdates(agentUpdates(library.store(), clock()));
}

BundleOffer bundleOffer(const AppOffers::Offer& offer)
{
    return BundleOffer{offer.from, offer.agentID, AppOffers::madeBy(offer)};
}

// The behaviour an approval pins, or the installed document's when it pins none.
std::optional<QString> pinned(const std::optional<GrantRecord>& grants, const std::optional<JSONValue>& installed)
{
    if (grants && grants->behaviour)
        return grants->behaviour;
    if (installed)
        return AppDiff::fingerprint(*installed);
    return std::nullopt;
}

// These sentences say "this computer" where a Mac would be named: on Linux that would be false.
std::vector<Issue> idTaken(const AppOffers::Offer& offer)
{
    return {Issue(QStringLiteral("app"), QStringLiteral("id_taken"),
                  QStringLiteral("A card with this id that ") + offer.from
                      + QStringLiteral(" didn't make is already on this computer"))};
}

// The user said no: the sender is told and the activity log keeps it.
QCoro::Task<Received> decline(Program& program, RelayClient& relay, AppOffers::Offer offer)
{
    co_await answer(relay, offer, AppOffers::Answer::Declined);
    logEvent(program, QStringLiteral("app.offer.declined"), offer.appID, offer.from, QStringLiteral("user"));
    co_return Received::Settled;
}

// An install that added nothing: a bundle that isn't valid and the user's no settle the offer; a
// failure leaves it for the next check.
QCoro::Task<Received> notAdded(Program& program, RelayClient& relay, AppOffers::Offer offer, InstallOutcome outcome)
{
    if (outcome.kind == Kind::Invalid) {
        co_await answer(relay, std::move(offer), AppOffers::Answer::Invalid, std::move(outcome.issues));
        co_return Received::Settled;
    }
    if (outcome.kind == Kind::Declined)
        co_return co_await decline(program, relay, std::move(offer));
    co_return Received::Later;
}

// After an add from another device: sync on when the app offers it, the already-here notice,
// and the event.
QCoro::Task<Received> afterAdd(Program& program, AppOffers::Offer offer, QString id, bool alreadyHere)
{
    if (!offer.fromAgent() && id == offer.appID && program.library) {
        RunningApp* app = program.library->app(id);
        const QPointer<RunningApp> guard(app);
        if (app && app->store() && DeviceSync::current()->offers(app->document())) {
            const std::optional<GrantRecord> grants = app->approval().grants();
            if (!grants || !grants->sync)
                co_await program.library->sync().setSync(*app, true, true, !alreadyHere);
        }
    }
    if (alreadyHere) {
        const RunningApp* app = program.library ? program.library->app(id) : nullptr;
        const bool syncing = app && app->approval().grants() && app->approval().grants()->sync;
        // Built before the wait: GCC 12 mishandles the temporaries of a conditional inside a
        // co_await expression, and the heap was corrupted once the keeps-in-sync text was shown.
        const QString text = syncing ? QStringLiteral("It keeps in sync with ") + offer.from + QStringLiteral(" now.")
                                     : QStringLiteral("Nothing was changed.");
        co_await inform(program, offer.name + QStringLiteral(" is already on this computer"), text);
    }
    logEvent(program, QStringLiteral("app.offer.added"), id, offer.from, QStringLiteral("user"));
    co_return Received::Settled;
}

} // namespace

QMap<QString, JSONValue> agentUpdates(const StoreFiles& store, const QDateTime& now)
{
    QMap<QString, JSONValue> records;
    const QMap<QString, AgentCards::Update> updates = AgentCards::updates(store, now);
    for (auto it = updates.cbegin(); it != updates.cend(); ++it)
        records.insert(it.key(), JSONValue{{QStringLiteral("app"), it->app},
                                           {QStringLiteral("by"), it->by},
                                           {QStringLiteral("at"), it->at},
                                           {QStringLiteral("previous"), static_cast<long long>(it->previous)},
                                           {QStringLiteral("installed"), static_cast<long long>(it->installed)}});
    return records;
}

QCoro::Task<Received> receiveOffer(Program& program, RelayClient& relay, AppOffers::Offer offer)
{
    if (offer.fromAgent()) {
        const Received agent = co_await receiveAgentUpdate(program, relay, offer);
        if (agent != Received::NotHandled)
            co_return agent;
    }
    const AppOffers::Texts texts = AppOffers::received(offer, relay.encrypted());
    const InstallServices::AlertAnswer chosen =
        co_await ask(program, makeAlert(texts.title, texts.message, offerButtons, false));
    if (program.handBack)
        program.handBack();
    if (chosen.button == 2)
        co_return co_await decline(program, relay, offer);
    if (chosen.button != 0)
        co_return Received::Later;

    Bundles::Contents contents;
    std::optional<QString> failure;
    try {
        contents = co_await relay.fetchOffer(offer);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (failure) {
        co_await warn(program, QStringLiteral("Couldn't get ") + offer.name + QStringLiteral(" from ") + offer.from,
                      *failure);
        co_return Received::Later;
    }
    if (!program.library)
        co_return Received::Later;

    const StoreFiles store = program.library->store();
    const std::optional<JSONValue> installed = storedDocument(store, offer.appID);
    bool withOffer = false;
    if (installed && *installed == contents.app) {
        co_await answer(relay, offer, AppOffers::Answer::Installed);
        co_return co_await afterAdd(program, offer, offer.appID, true);
    }
    if (offer.fromAgent()) {
        withOffer = true;
        if (installed) {
            const std::optional<JSONValue> newest = store.installedVersion(offer.appID);
            const AgentCards::Arrival arrival =
                AgentCards::arrival(offer, contents.app, newest ? newest : installed, store.grants(offer.appID));
            if (arrival == AgentCards::Arrival::NotTheirs) {
                const RunningApp* app = program.library->app(offer.appID);
                const QString name = app ? displayName(app->document(), app->id()) : offer.name;
                co_await inform(program, name + QStringLiteral(" is already on this computer"),
                                offer.from
                                    + QStringLiteral(" didn't make it, so it can't change it. Nothing was changed."));
                co_await answer(relay, offer, AppOffers::Answer::Declined, idTaken(offer));
                co_return Received::Settled;
            }
        }
    }

    // Outside the co_await, for the same reason as the notice above.
    std::optional<BundleOffer> asOffered;
    if (withOffer)
        asOffered = bundleOffer(offer);
    const InstallOutcome outcome =
        co_await installContents(program, std::move(contents), offer.name, offer.from, std::move(asOffered));
    switch (outcome.kind) {
    case Kind::Installed:
        co_await answer(relay, offer, AppOffers::Answer::Installed);
        co_return co_await afterAdd(program, offer, outcome.id, false);
    case Kind::Updated:
        if (program.library) {
            AgentCards::save(program.library->store(), outcome.id, std::nullopt, clock());
            reloadAgentUpdates(*program.library);
        }
        co_await answer(relay, offer, AppOffers::Answer::Updated);
        co_return co_await afterAdd(program, offer, outcome.id, false);
    case Kind::Invalid:
    case Kind::Declined:
    case Kind::Failed:
        break;
    }
    co_return co_await notAdded(program, relay, offer, outcome);
}

QCoro::Task<Received> receiveAgentUpdate(Program& program, RelayClient& relay, AppOffers::Offer offer)
{
    if (!program.library)
        co_return Received::NotHandled;
    const std::optional<GrantRecord> grants = program.library->store().grants(offer.appID);
    if (!grants || grants->via != AgentCards::via(offer))
        co_return Received::NotHandled;
    Bundles::Contents contents;
    try {
        contents = co_await relay.fetchOffer(offer);
    } catch (const std::exception&) {
        // The user is asked as for any offer, and sees the failure then.
        co_return Received::NotHandled;
    }
    if (!program.library)
        co_return Received::NotHandled;
    const StoreFiles store = program.library->store();
    std::optional<JSONValue> installed = store.installedVersion(offer.appID);
    if (!installed)
        if (const RunningApp* app = program.library->app(offer.appID))
            installed = app->document();

    switch (AgentCards::arrival(offer, contents.app, installed, grants)) {
    case AgentCards::Arrival::Same:
        co_await answer(relay, offer, AppOffers::Answer::Installed);
        co_return Received::Settled;
    case AgentCards::Arrival::LookOnly:
        break;
    case AgentCards::Arrival::New:
    case AgentCards::Arrival::Review:
    case AgentCards::Arrival::NotTheirs:
        co_return Received::NotHandled;
    }

    const std::vector<std::int64_t> before = store.versionNumbers(offer.appID);
    const std::optional<QString> pinnedBefore = pinned(grants, installed);
    const InstallOutcome outcome =
        co_await installContents(program, std::move(contents), offer.name, offer.from, bundleOffer(offer));
    switch (outcome.kind) {
    case Kind::Installed:
    case Kind::Updated: {
        if (!program.library)
            co_return Received::Settled;
        Library& library = *program.library;
        const std::vector<std::int64_t> now = library.store().versionNumbers(outcome.id);
        const std::optional<GrantRecord> grantsNow = library.store().grants(outcome.id);
        const std::optional<QString> pinnedNow =
            grantsNow && grantsNow->behaviour
                ? grantsNow->behaviour
                : (installed ? std::optional(AppDiff::fingerprint(*installed)) : std::nullopt);
        const bool recorded = !before.empty() && !now.empty() && pinnedNow == pinnedBefore;
        if (recorded)
            AgentCards::save(library.store(), outcome.id,
                             AgentCards::Update(outcome.id, offer.from, std::floor(double(clock().toSecsSinceEpoch())),
                                                before.back(), now.back()),
                             clock());
        reloadAgentUpdates(library);
        co_await answer(relay, offer, AppOffers::Answer::Updated);
        logEvent(program, QStringLiteral("app.offer.added"), outcome.id, offer.from, AgentCards::via(offer));
        // The agent's id is the site's word alone: every update applied without a question is
        // told, so the user can undo what they didn't expect.
        if (notify) {
            const RunningApp* app = library.app(outcome.id);
            const QString name = app ? displayName(app->document(), app->id()) : offer.name;
            notify(outcome.id, offer.from + QStringLiteral(" updated ") + name,
                   recorded
                       ? QStringLiteral("Only how it looks changed. You can undo it from the card's menu for a day.")
                       : QStringLiteral("Only how it looks changed."));
        }
        co_return Received::Settled;
    }
    case Kind::Invalid:
    case Kind::Declined:
    case Kind::Failed:
        break;
    }
    co_return co_await notAdded(program, relay, offer, outcome);
}

QCoro::Task<void> undoAgentUpdate(Program& program, RunningApp& app)
{
    if (!program.library)
        co_return;
    Library& library = *program.library;
    const QString id = app.id();
    const StoreFiles store = library.store();
    const QDateTime now = clock();
    const QMap<QString, AgentCards::Update> updates = AgentCards::updates(store, now);
    const std::optional<GrantRecord> grants = store.grants(id);
    std::optional<QByteArray> earlier;
    std::optional<JSONValue> document;
    if (updates.contains(id) && grants) {
        earlier = AgentCards::undoData(store, updates[id], grants, now);
        document = earlier ? JSONValue::parse(*earlier) : std::nullopt;
    }
    if (!document) {
        reloadAgentUpdates(library);
        co_await warn(program, QStringLiteral("Couldn't undo"),
                      QStringLiteral("This update can't be undone any more."));
        co_return;
    }
    const AgentCards::Update update = updates[id];
    std::optional<QString> failure;
    try {
        library.installs().install(*earlier, id, *grants, QStringLiteral("user"), false,
                                   store.keptFiles(id, *document));
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (failure) {
        // The record stays: the user may try again.
        co_await warn(program, QStringLiteral("Couldn't undo"), *failure);
        co_return;
    }
    AgentCards::save(store, id, std::nullopt, now);
    reloadAgentUpdates(library);
    store.events().append(QStringLiteral("app.update_undone"), id, update.by, JSONValue(), QStringLiteral("user"), now);
}

} // namespace DeviceOffers
} // namespace merrowby
