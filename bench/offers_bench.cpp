// Accepting an app of about 1 MiB that another device offered (target under 500 ms on
// loopback), from the offer handed over to its first card's view tree: the question answered at
// once, the bundle fetched from the fake relay of tests/peers (its packages installed first, as the
// tests install them) and opened, the install flow with its approval answered at
// once, the store's new version, the library loading the app, the answer to the site, and the
// card built from the installed document. A new app id each round, over a real store in a
// temporary folder with the program's own library.

#include "app/agent/BundleInstall.h"
#include "app/library/Library.h"
#include "app/offers/DeviceOffersReceive.h"
#include "app/program/Program.h"
#include "app/relay/RelayClient.h"
#include "app/runtime/RunningApp.h"
#include "bench/BenchCard.h"
#include "bench/Peers.h"
#include "bench/TaskLoop.h"
#include "core/grants/Integrity.h"
#include "core/messaging/AppOffers.h"
#include "core/messaging/DeviceApps.h"
#include "core/network/RedirectGuard.h"
#include "core/shell/ApprovalView.h"
#include "core/store/Bundles.h"
#include "core/store/StoreFiles.h"

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>

namespace merrowby {

namespace {

// Times a device accepting an offered app, from the received offer to the view tree of its first
// card. One object holds both ends: a source store that exports the bundle, and a receiving store
// with its library, program and relay client, joined by a fake relay process. Each round first
// installs a new app in the source store and queues its bundle at the relay, untimed; then the
// clock runs while the offer is received, the app looked up in the library and its card built.
// Approvals and alerts are answered without waiting, and the apps' sources do nothing, so neither
// adds to the time.
class SilentSources : public AppSources {
public:
    void start() override {}
    void stop() override {}
    QCoro::Task<void> runNow(QString) override { co_return; }
    void replanAlarms() override {}
};

// The document of app `id` with its card; two assets of 384 KiB (base64 in the single-JSON
// bundle) bring the bundle to about 1 MiB.
QByteArray document(const QString& id)
{
    // The id replaces %1 without any escaping, so it must be plain text that is valid inside a
    // JSON string, as "bench-1" is.
    return QStringLiteral(R"({"schema": "merrowby/v0", "app": "%1", "name": "Bench", "sync": "never",
        "permissions": [], "state": {"count": {"type": "number", "default": 0}},
        "actions": {"bump": {"steps": [{"increment": {"count": 1}}]}},
        "cards": [{"id": "main", "layout": {"column": [{"text": "Count {$count}"}, {"button": "Add", "on": "bump"}]}}]})")
        .arg(id)
        .toUtf8();
}

// The order of the members matters: the folder is declared before the stores and the library that
// keep files in it, and so is removed after they are gone.
struct Bench {
    QProcess relay;
    int port = 0;
    HTTPSession http;
    QTemporaryDir folder;
    Secrets secrets = Secrets::memory();
    std::unique_ptr<RelayClient> client;
    std::optional<StoreFiles> source;
    std::optional<StoreFiles> store;
    Program program;
    RuntimeServices runtime;
    std::unique_ptr<Library> library;
    QString target;

    // Called once for each store, so the two sides have keys of their own, as two devices would.
    static Integrity keyed()
    {
        Integrity integrity = Integrity::memory();
        (void)integrity.makeKey();
        return integrity;
    }

    Bench()
    {
        TaskLoop::application();
        // The relay's start text is JSON that names its port. Text that can't be parsed or has no
        // port gives 0, which the benchmark takes as a failed start.
        port = int(JSONValue::parse(Peers::start(relay, QStringLiteral("fake-relay.mjs")))
                       .value_or(JSONValue())["port"]
                       .intValue()
                       .value_or(0));
        // Registers the receiving device. Its public id is where offers are addressed, and its
        // token is stored under the relay's host before the client is given the secrets.
        const JSONValue device = control(QStringLiteral("devices"), JSONValue{{"name", "Laptop"}});
        target = device["device"]["public_id"].stringValue().value_or(QString());
        secrets.write(QStringLiteral("127.0.0.1"), device["token"].stringValue().value_or(QString()));
        const QString settings = folder.filePath(QStringLiteral("settings.ini"));
        // The temporary QSettings is destroyed at the end of this statement, which writes the file
        // before the client is given its path.
        QSettings(settings, QSettings::IniFormat)
            .setValue(QString::fromLatin1(RelayClient::siteKey), QStringLiteral("http://127.0.0.1:%1").arg(port));
        RelayClient::Services services;
        services.secrets = secrets;
        services.settingsPath = settings;
        client = std::make_unique<RelayClient>(services);

        source.emplace(folder.filePath(QStringLiteral("desk")), keyed());
        store.emplace(folder.filePath(QStringLiteral("laptop")), keyed());
        runtime.makeSources = [](RunningApp&) { return std::make_unique<SilentSources>(); };
        library = std::make_unique<Library>(*store, runtime, LibraryServices{},
                                            Library::Defaults{folder.filePath(QStringLiteral("laptop.ini")),
                                                              folder.filePath(QStringLiteral("former.conf")),
                                                              folder.filePath(QStringLiteral("former"))});
        library->reload();
        // A plain pointer; the library stays owned by this object, and the destructor clears the
        // pointer before the library goes.
        program.library = library.get();
        // Finishes without suspending, so the install flow never waits for a person here.
        program.install.askApproval = [](ApprovalRequest) -> QCoro::Task<bool> { co_return true; };
        program.install.alert = [](InstallServices::Alert) -> QCoro::Task<InstallServices::AlertAnswer> {
            InstallServices::AlertAnswer answer;
            answer.button = 0;
            co_return answer;
        };
        program.install.showReady = [](RunningApp&, QString, bool) {};
    }
    ~Bench()
    {
        // Taken down from the user to the used: the program lets go of the library, the library
        // and client are destroyed, and the relay they may talk to is stopped last.
        program.library = nullptr;
        library.reset();
        client.reset();
        Peers::stop(relay);
    }

    // Posts JSON to the relay's control path, "offers" becoming /_fake/offers, and blocks until
    // the answer is there. An answer that isn't JSON becomes a default value, so callers read
    // their fields with fallbacks.
    JSONValue control(const QString& path, const JSONValue& body)
    {
        HTTPRequest request;
        request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/_fake/").arg(port) + path);
        request.method = "POST";
        request.timeoutSeconds = 30;
        request.cookies = false;
        request.body = body.encoded();
        request.setHeader("Content-Type", "application/json");
        RedirectGuard guard([](const QUrl&) { return false; });
        return JSONValue::parse(TaskLoop::wait(http.send(request, guard)).body).value_or(JSONValue());
    }

    // The offer of a new app as the site lists it, with its bundle of about 1 MiB waiting there.
    AppOffers::Offer queue(const QString& id, qint64& size)
    {
        AppFiles::FileSet files;
        // Each file is 393,216 bytes of one letter, "a" in the first and "b" in the second. In
        // base64 that is 524,288 characters, so the two make 1,048,576 before the document is
        // added.
        for (int i = 0; i < 2; ++i)
            files.insert(QStringLiteral("assets/part%1.txt").arg(i), QByteArray(384 * 1024, char('a' + i)));
        // Installed first because the export reads the app from the store; the bundle is thus made
        // the way a device makes one.
        source->install(id, document(id), files, false);
        const Result<Bundles::Files> exported = DeviceApps::exportApp(*source, id, QDateTime::currentDateTimeUtc());
        // An export error is carried into the second result, so one test below covers both steps.
        // On failure the bundle is empty and the size is 0.
        const Result<QByteArray> json =
            exported ? Bundles::json(*exported) : Result<QByteArray>(failed(exported.error()));
        const QByteArray bundle = json ? *json : QByteArray();
        size = bundle.size();
        const JSONValue queued = control(QStringLiteral("offers"), JSONValue{{"to", target},
                                                                             {"app_id", id},
                                                                             {"name", "Bench"},
                                                                             {"bundle", QString::fromUtf8(bundle)},
                                                                             {"from", "Desk"},
                                                                             {"from_id", "dev_abcdef"}});
        // Filled in by hand with the values just queued, so the two must be kept the same. Only
        // the id comes from the relay, 0 if its answer has none.
        AppOffers::Offer offer;
        offer.id = queued["id"].intValue().value_or(0);
        offer.appID = id;
        offer.name = QStringLiteral("Bench");
        offer.from = QStringLiteral("Desk");
        offer.fromID = QStringLiteral("dev_abcdef");
        return offer;
    }
};

void OfferAcceptedToFirstCard(benchmark::State& state)
{
    Bench bench;
    if (!bench.port) {
        state.SkipWithError("the fake relay didn't start");
        return;
    }
    int round = 0;
    qint64 size = 0;
    for (auto _ : state) {
        // Queued before the clock is read, so making and uploading the bundle isn't counted. The
        // round number gives ids bench-1, bench-2 and so on, which makes every round a first
        // install and not an update.
        const AppOffers::Offer offer = bench.queue(QStringLiteral("bench-%1").arg(++round), size);
        const auto start = std::chrono::steady_clock::now();
        const DeviceOffers::Received received =
            TaskLoop::wait(DeviceOffers::receiveOffer(bench.program, *bench.client, offer));
        const RunningApp* app = bench.library->app(offer.appID);
        // Both are needed: the offer has to be settled, and the library has to have the app, whose
        // document is read next.
        if (received != DeviceOffers::Received::Settled || !app) {
            state.SkipWithError("the offer wasn't installed");
            return;
        }
        // Read from the installed document, not from the text made above, so the card shows what
        // really arrived. The document has a single card, the first.
        const JSONValue& card = (*app->document()["cards"].arrayValue())[0];
        benchmark::DoNotOptimize(BenchCard::body(app->document(), {}, card["layout"]));
        // Read after the card is built, so its cost is part of the round.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // The size from the last round; ids of different lengths change it by a few bytes at most
    // between rounds.
    state.counters["bundle_bytes"] = double(size);
}
// Manual time counts only what SetIterationTime reports. Each round leaves one more app in both
// stores, so the fixed 20 rounds keep runs comparable.
BENCHMARK(OfferAcceptedToFirstCard)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
} // namespace merrowby
