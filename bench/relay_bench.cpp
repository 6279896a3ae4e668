// The relay client against the fake relay of tests/peers (its packages installed first, as the
// tests install them): an event queued at the relay to its delivery at the inbox
// door, through the realtime socket's notice and the catch-up it starts (target under 5 ms);
// and a catch-up of 1,000 waiting events (target under 1 s), with the writes of the settings
// file that keeps the cursor counted (one small write per delivered event). Then the same event
// through the program's inbox door into an installed app (the launch's wiring of the client to
// the library), timed to the app's state holding it.

#include "app/inbox/InboxEndpoint.h"
#include "app/library/Library.h"
#include "app/relay/RelayClient.h"
#include "app/runtime/RunningApp.h"
#include "bench/Peers.h"
#include "core/grants/GrantRecord.h"
#include "core/grants/Integrity.h"
#include "core/network/RedirectGuard.h"
#include "core/store/StoreFiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>

namespace merrowby {

namespace {

QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "relay_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

// Spins the event loop until the condition holds or ten seconds pass; whether it held.
bool spinUntil(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 10000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

template <typename T>
T wait(QCoro::Task<T> task)
{
    std::optional<T> result;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<void> {
        result.emplace(co_await std::move(task));
        done = true;
    };
    auto running = runner();
    spinUntil([&] { return done; });
    return std::move(*result);
}

void waitVoid(QCoro::Task<void> task)
{
    bool done = false;
    auto runner = [&]() -> QCoro::Task<void> {
        co_await std::move(task);
        done = true;
    };
    auto running = runner();
    spinUntil([&] { return done; });
}

// The fake relay, a device signed in at it, and a client of that device.
struct Bench {
    QProcess relay;
    int port = 0;
    HTTPSession http;
    QTemporaryDir folder;
    Secrets secrets = Secrets::memory();
    std::unique_ptr<RelayClient> client;
    std::int64_t deliveries = 0;
    // When set, the writes of the settings folder seen so far: the cursor's journal lines and
    // the settings file's replacements, read as each delivery comes.
    int watcher = -1;
    std::int64_t journalWrites = 0;
    std::int64_t settingsWrites = 0;

    void countWrites()
    {
        char events[65536];
        ssize_t size = 0;
        while (watcher >= 0 && (size = read(watcher, events, sizeof events)) > 0)
            for (char* at = events; at < events + size;) {
                auto* event = reinterpret_cast<inotify_event*>(at);
                const QByteArray name = event->len ? QByteArray(event->name) : QByteArray();
                if ((event->mask & IN_MODIFY) && name.startsWith("relay-delivered."))
                    ++journalWrites;
                if ((event->mask & IN_MOVED_TO) && name == "settings.ini")
                    ++settingsWrites;
                at += sizeof(inotify_event) + event->len;
            }
    }

    Bench()
    {
        app();
        port = int(JSONValue::parse(Peers::start(relay, QStringLiteral("fake-relay.mjs")))
                       .value_or(JSONValue())["port"]
                       .intValue()
                       .value_or(0));
        const JSONValue device = control("devices", JSONValue{{"name", "Bench"}});
        secrets.write(QStringLiteral("127.0.0.1"), device["token"].stringValue().value_or(QString()));
        const QString settings = folder.filePath(QStringLiteral("settings.ini"));
        QSettings(settings, QSettings::IniFormat)
            .setValue(QString::fromLatin1(RelayClient::siteKey), QStringLiteral("http://127.0.0.1:%1").arg(port));
        RelayClient::Services services;
        services.secrets = secrets;
        services.settingsPath = settings;
        client = std::make_unique<RelayClient>(services);
        client->deliverEvent = [this](const InboxDelivery&) -> std::optional<Refusal> {
            ++deliveries;
            countWrites();
            return std::nullopt;
        };
    }
    ~Bench()
    {
        client.reset();
        Peers::stop(relay);
    }

    JSONValue control(const QString& path, const JSONValue& body)
    {
        HTTPRequest request;
        request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/_fake/").arg(port) + path);
        request.method = "POST";
        request.timeoutSeconds = 10;
        request.cookies = false;
        request.body = body.encoded();
        request.setHeader("Content-Type", "application/json");
        RedirectGuard guard([](const QUrl&) { return false; });
        return JSONValue::parse(wait(http.send(request, guard)).body).value_or(JSONValue());
    }
    void inject(int n, const QString& from = {})
    {
        JSONObject event{{"app_id", "bench"}, {"inbox", "in"}, {"payload", QStringLiteral(R"({"n":%1})").arg(n)}};
        if (!from.isEmpty())
            event.insert(QStringLiteral("from"), from);
        control(QStringLiteral("events"), JSONValue{{"event", JSONValue(event)}});
    }
};

void RelaySocketEventToInbox(benchmark::State& state)
{
    Bench bench;
    bench.client->startLoop();
    if (!spinUntil([&] { return bench.client->realtime() && !bench.client->catchingUp; })) {
        state.SkipWithError("the socket didn't subscribe");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        const std::int64_t before = bench.deliveries;
        const auto start = std::chrono::steady_clock::now();
        bench.inject(++n);
        spinUntil([&] { return bench.deliveries > before; });
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(RelaySocketEventToInbox)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// The bench's own share of the figure above: the control request that queues an event.
void RelayFakeInjectAlone(benchmark::State& state)
{
    Bench bench;
    int n = 0;
    for (auto _ : state)
        bench.inject(++n);
}
BENCHMARK(RelayFakeInjectAlone)->Unit(benchmark::kMillisecond)->Iterations(200);

// An app whose inbox "in" keeps the last event that arrived as its state, synced to the user's
// devices.
const char* const inboxApp = R"({"schema": "merrowby/v0", "app": "bench", "name": "Bench",
    "permissions": ["inbox:in"], "state": {"in": {"type": "object"}},
    "sources": {"in": {"inbox": "in"}},
    "cards": [{"id": "main", "layout": {"column": [{"text": "Last: {$in.n}"}]}}]})";

void RelaySocketEventToAppInbox(benchmark::State& state)
{
    Bench bench;
    Integrity integrity = Integrity::memory();
    integrity.makeKey();
    StoreFiles store(bench.folder.filePath(QStringLiteral("Merrowby")), integrity);
    store.install(QStringLiteral("bench"), inboxApp, {}, false);
    store.saveGrants(QStringLiteral("bench"),
                     GrantRecord({QStringLiteral("inbox:in")}, double(QDateTime::currentSecsSinceEpoch()),
                                 QStringLiteral("user"), {}, {}, {}, true, std::nullopt));
    Library library(store, RuntimeServices(), LibraryServices(),
                    Library::Defaults{bench.folder.filePath(QStringLiteral("Merrowby.conf")),
                                      bench.folder.filePath(QStringLiteral("Pellinor.conf")),
                                      bench.folder.filePath(QStringLiteral("Pellinor"))});
    library.reload();
    RunningApp* app = library.app(QStringLiteral("bench"));
    if (!app || !app->actions().canRun()) {
        state.SkipWithError("the app doesn't run");
        return;
    }
    // The launch's door: every event the client takes goes to its inbox.
    bench.client->deliverEvent = [&library](const InboxDelivery& delivery) {
        return deliverToInbox(library, delivery);
    };
    double arrived = -1;
    QObject::connect(&app->state(), &RunningState::changed, &library, [&] {
        arrived = app->state().values().value(QStringLiteral("in"))["n"].numberValue().value_or(-1);
    });
    bench.client->startLoop();
    if (!spinUntil([&] { return bench.client->realtime() && !bench.client->catchingUp; })) {
        state.SkipWithError("the socket didn't subscribe");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // From one of the user's devices, as a sync between them is: the relay paces those.
        bench.inject(++n, QStringLiteral("Phone"));
        if (!spinUntil([&] { return arrived == n; })) {
            state.SkipWithError("the event didn't reach the app");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    bench.client->deliverEvent = {};
}
BENCHMARK(RelaySocketEventToAppInbox)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

void RelayCatchUp1000(benchmark::State& state)
{
    Bench bench;
    for (int i = 0; i < 1000; ++i)
        bench.inject(i);
    const QString host = QStringLiteral("127.0.0.1");
    bench.watcher = inotify_init1(IN_NONBLOCK);
    inotify_add_watch(bench.watcher, bench.folder.path().toLocal8Bit().constData(), IN_MODIFY | IN_MOVED_TO);
    for (auto _ : state) {
        state.PauseTiming();
        bench.client->saveCursor(host, 0, {});
        bench.deliveries = 0;
        bench.countWrites();
        bench.journalWrites = 0;
        bench.settingsWrites = 0;
        state.ResumeTiming();
        waitVoid(bench.client->requestCatchUp());
        state.PauseTiming();
        bench.countWrites();
        state.ResumeTiming();
    }
    close(bench.watcher);
    // Of the last pass: one journal line per delivered event, the settings file once at the end.
    state.counters["delivered"] = double(bench.deliveries);
    state.counters["journal_writes"] = double(bench.journalWrites);
    state.counters["settings_writes"] = double(bench.settingsWrites);
}
BENCHMARK(RelayCatchUp1000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
} // namespace merrowby
