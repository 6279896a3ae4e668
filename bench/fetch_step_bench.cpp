// A fetch step of a 100 KiB JSON body from a loopback HTTPS server into the app's state, through
// the action engine with the app's real grants, against `curl -s` of the same body (the
// yardstick: under twice curl's time). The server is the network tests' own peer with its
// throw-away authority. In process: a kept session (one app's between fetches) and a fresh one
// (a new connection and TLS handshake each time, as curl makes). For a whole-process timing
// with farm-bench, start the peer yourself and name it:
//   MERROWBY_FETCH_URL=https://127.0.0.1:PORT/file/body.json MERROWBY_FETCH_CA=ca.pem
//   farm-bench --vs 'curl -s --cacert ca.pem URL' -- fetch_step_bench --benchmark_filter=OneStep
// Real time; read the medians.

#include "bench/FetchPeer.h"
#include "bench/TaskLoop.h"
#include "core/actions/ActionHost.h"
#include "core/actions/ActionRunner.h"
#include "core/network/HTTPSession.h"
#include "core/services/NotificationService.h"
#include "core/services/StateService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

namespace merrowby {

namespace {

constexpr int bodyBytes = 100 * 1024;

// The body: a list of records, about 100 KiB of JSON.
QByteArray body()
{
    QByteArray bytes = "[";
    for (int i = 0; bytes.size() < bodyBytes - 64; ++i)
        bytes += (i ? "," : "") + QByteArray(R"({"id":)") + QByteArray::number(i) + R"(,"name":"item )"
                 + QByteArray::number(i) + R"(","price":)" + QByteArray::number(i * 1.25) + "}";
    return bytes + "]";
}

// The body on the peer, or the server the environment names (MERROWBY_FETCH_URL and
// MERROWBY_FETCH_CA) for a timing against another process.
struct Peer {
    Peer()
    {
        const QByteArray given = qgetenv("MERROWBY_FETCH_URL");
        if (!given.isEmpty()) {
            TaskLoop::application();
            url = QString::fromUtf8(given);
            QFile file(QString::fromUtf8(qgetenv("MERROWBY_FETCH_CA")));
            if (file.open(QIODevice::ReadOnly))
                ca = file.readAll();
            caPath = file.fileName();
            return;
        }
        served.emplace();
        QDir(served->dir.path()).mkpath(QStringLiteral("files"));
        QFile file(served->dir.filePath(QStringLiteral("files/body.json")));
        if (!served->origin.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(body()) > 0)
            url = served->origin + QStringLiteral("/file/body.json");
        caPath = served->caPath;
        ca = served->ca;
    }

    std::optional<FetchPeer> served;
    QString url;
    QString caPath;
    QByteArray ca;
};

Peer& peer()
{
    static Peer* shared = new Peer;
    return *shared;
}

class KeptState : public StateService {
public:
    JSONObject values;
    QCoro::Task<void> set(QString key, JSONValue value) override
    {
        values.insert(key, std::move(value));
        co_return;
    }
    QCoro::Task<void> refresh(QString) override { co_return; }
};

class NoNotices : public NotificationService {
public:
    QCoro::Task<void> notify(QString, QString) override { co_return; }
};

std::shared_ptr<HTTPSession> trusting()
{
    auto session = std::make_shared<HTTPSession>();
    session->addCertificateAuthorities(peer().ca);
    return session;
}

// An app that may reach 127.0.0.1, whose one action fetches the body into its state.
ActionHost host(std::shared_ptr<HTTPSession> session, std::shared_ptr<KeptState> state)
{
    const JSONValue document{
        {"app", "prices"},
        {"actions",
         JSONValue{{"load", JSONValue{{"steps", JSONArray{JSONValue{{"fetch", peer().url}, {"as", "answer"}},
                                                          JSONValue{{"set", JSONValue{{"items", "$answer"}}}}}}}}}}};
    GrantSubject grants(QStringLiteral("prices"), {"net:127.0.0.1"}, {"net:127.0.0.1"}, std::nullopt, Origin::user());
    return ActionHost(document, std::move(grants), Scope(), std::move(state), std::make_shared<NoNotices>(),
                      std::move(session), std::nullopt);
}

bool loadOnce(const ActionHost& host, const KeptState& state)
{
    TaskLoop::wait(ActionRunner::run(QStringLiteral("load"), {}, host, false, CancelToken()));
    const JSONArray* items = state.values.value(QStringLiteral("items")).arrayValue();
    return items && items->size() > 100;
}

void BM_FetchStepIntoState_KeptSession(benchmark::State& state)
{
    if (peer().url.isEmpty())
        return state.SkipWithError("the peer didn't start");
    auto kept = std::make_shared<KeptState>();
    const ActionHost app = host(trusting(), kept);
    if (!loadOnce(app, *kept))
        return state.SkipWithError("the body didn't reach the state");
    for (auto _ : state)
        loadOnce(app, *kept);
}
BENCHMARK(BM_FetchStepIntoState_KeptSession)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

void BM_FetchStepIntoState_FreshSession(benchmark::State& state)
{
    if (peer().url.isEmpty())
        return state.SkipWithError("the peer didn't start");
    auto kept = std::make_shared<KeptState>();
    for (auto _ : state) {
        if (!loadOnce(host(trusting(), kept), *kept))
            return state.SkipWithError("the body didn't reach the state");
    }
}
BENCHMARK(BM_FetchStepIntoState_FreshSession)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

void BM_Curl(benchmark::State& state)
{
    if (peer().url.isEmpty())
        return state.SkipWithError("the peer didn't start");
    for (auto _ : state) {
        QProcess curl;
        curl.start(QStringLiteral("curl"),
                   {QStringLiteral("-s"), QStringLiteral("--cacert"), peer().caPath, peer().url});
        curl.waitForFinished(30000);
        if (curl.readAllStandardOutput().size() < bodyBytes / 2)
            return state.SkipWithError("curl got no body");
    }
}
BENCHMARK(BM_Curl)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

// One step in a process of its own, for farm-bench against curl.
void BM_OneStep(benchmark::State& state)
{
    if (peer().url.isEmpty())
        return state.SkipWithError("the peer didn't start");
    auto kept = std::make_shared<KeptState>();
    for (auto _ : state)
        if (!loadOnce(host(trusting(), kept), *kept))
            return state.SkipWithError("the body didn't reach the state");
}
BENCHMARK(BM_OneStep)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace merrowby
