// A fetch of a 1 MiB JSON body from a loopback HTTPS server and its parse, against `curl -s` of
// the same address in the same run (the yardstick: within 1.5 times curl's time). The server is
// the network tests' own peer with its throw-away authority, trusted only here. Fresh session:
// a new connection and TLS handshake each time, as curl makes; kept session: the connection
// reused, as one app's session does between fetches. Real time; read the medians.

#include "bench/FetchPeer.h"
#include "core/expr/Scope.h"
#include "core/fetch/Fetch.h"
#include "core/grants/GrantRecord.h"
#include "core/network/HTTPSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace merrowby {

namespace {

// The peer's large answer.
struct Peer : FetchPeer {
    Peer() : url(origin.isEmpty() ? QString() : origin + QStringLiteral("/big")) {}
    QString url;
};

Peer& peer()
{
    static Peer* shared = new Peer;
    return *shared;
}

class LoopbackOnly : public FetchAccess {
public:
    QUrl checkFetch(const GrantSubject&, const QString& address) const override { return QUrl(address); }
    OAuth::Provider checkOAuth(const GrantSubject&, const QString&, const QUrl&) const override { return {}; }
    ConnectionKey checkAuth(const GrantSubject&, const QString&, const QUrl&, bool) const override { return {}; }
    GrantDenied deny(const GrantSubject&, const QString& permission, const QString& reason) const override
    {
        return GrantDenied(permission, reason);
    }
};

// `parse` "text" keeps the body as text: the transfer alone, without the JSON reader.
Fetch::Outcome fetchOnce(const std::shared_ptr<HTTPSession>& session, const char* parse = "json")
{
    static const auto access = std::make_shared<LoopbackOnly>();
    const GrantSubject app(QStringLiteral("bench"), {}, {}, std::nullopt, std::nullopt);
    const JSONValue declaration{{QStringLiteral("fetch"), peer().url}, {QStringLiteral("parse"), parse}};
    QEventLoop loop;
    std::optional<Fetch::Outcome> result;
    auto runner = [&]() -> QCoro::Task<void> {
        QCoro::Task<Fetch::Outcome> task =
            Fetch::run(declaration, Scope(), app, std::nullopt, FetchContext{session, access, std::nullopt, {}});
        result = co_await std::move(task);
        loop.quit();
    };
    QCoro::Task<void> running = runner();
    if (!result)
        loop.exec();
    return std::move(*result);
}

std::shared_ptr<HTTPSession> trusting()
{
    auto session = std::make_shared<HTTPSession>();
    session->addCertificateAuthorities(peer().ca);
    return session;
}

void BM_FetchAndParse_FreshSession(benchmark::State& state)
{
    if (peer().url.isEmpty())
        return state.SkipWithError("the peer didn't start");
    for (auto _ : state) {
        const Fetch::Outcome outcome = fetchOnce(trusting());
        if (!outcome.value.isArray())
            return state.SkipWithError("the answer wasn't parsed");
        benchmark::DoNotOptimize(outcome);
    }
}
BENCHMARK(BM_FetchAndParse_FreshSession)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

void BM_FetchAndParse_KeptSession(benchmark::State& state)
{
    if (peer().url.isEmpty())
        return state.SkipWithError("the peer didn't start");
    const std::shared_ptr<HTTPSession> session = trusting();
    fetchOnce(session);
    for (auto _ : state)
        benchmark::DoNotOptimize(fetchOnce(session));
}
BENCHMARK(BM_FetchAndParse_KeptSession)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

void BM_FetchAsText_KeptSession(benchmark::State& state)
{
    if (peer().url.isEmpty())
        return state.SkipWithError("the peer didn't start");
    const std::shared_ptr<HTTPSession> session = trusting();
    fetchOnce(session, "text");
    for (auto _ : state)
        benchmark::DoNotOptimize(fetchOnce(session, "text"));
}
BENCHMARK(BM_FetchAsText_KeptSession)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

void BM_Curl(benchmark::State& state)
{
    if (peer().url.isEmpty())
        return state.SkipWithError("the peer didn't start");
    const QString ca = peer().caPath;
    for (auto _ : state) {
        QProcess curl;
        curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("--cacert"), ca, peer().url});
        curl.waitForFinished(30000);
        const QByteArray body = curl.readAllStandardOutput();
        if (body.size() < 1048576)
            return state.SkipWithError("curl got no body");
        benchmark::DoNotOptimize(body);
    }
}
BENCHMARK(BM_Curl)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

} // namespace
} // namespace merrowby
