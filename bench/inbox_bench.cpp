// How many 1 KiB JSON events an inbox path can take in: the body read and turned into the
// source's new value (kept newest first in a full list of 50), with and without the size cap
// and the rate limiter in front, the limiter kept per inbox across many inboxes. The target is
// that the rate limit (ten a second per inbox) is the only limit: parsing well above 5,000
// events a second.

#include "core/messaging/Inbox.h"

#include <QDateTime>
#include <benchmark/benchmark.h>

#include <vector>

namespace merrowby {

namespace {

// A hook event of about 1 KiB, as an agent's hook posts it.
QByteArray event()
{
    QByteArray body = R"({"hook_event_name":"Notification","session_id":"0f5c2a9e-7d1b-4c3e-9a8f-2b6d4e1c7a90",)"
                      R"("cwd":"/home/user/projects/merrowby","transcript_path":"/home/user/.agent/t.jsonl",)"
                      R"("tool":{"name":"Bash","input":{"command":"cmake --build build --parallel 3"}},)"
                      R"("message":")";
    while (body.size() < 1000)
        body += "Build finished with no warnings; ";
    body += R"(","count":42,"ok":true})";
    return body;
}

const JSONValue source{
    {QStringLiteral("inbox"), "agent"}, {QStringLiteral("mode"), "push"}, {QStringLiteral("select"), "message"}};

void InboxReceive1KiB(benchmark::State& state)
{
    const QByteArray body = event();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    JSONValue current(JSONArray(Inbox::defaultMax, JSONValue("earlier")));
    for (auto _ : state) {
        current = Inbox::receive(body, source, current, now);
        benchmark::DoNotOptimize(current);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(InboxReceive1KiB);

// The whole acceptance of one event: the size cap, the inbox's limiter (events spread over
// 1,000 inboxes, 1 ms apart, so none is past its limit) and the new value.
void InboxAccept1KiB(benchmark::State& state)
{
    const QByteArray body = event();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::vector<Inbox::RateLimit> limits(1000);
    std::vector<JSONValue> values(limits.size(), JSONValue(JSONArray(Inbox::defaultMax, JSONValue("earlier"))));
    double at = 0;
    std::size_t next = 0;
    std::int64_t refused = 0;
    for (auto _ : state) {
        at += 0.001;
        if (body.size() > Inbox::maxPayload || !limits[next].allow(at)) {
            ++refused;
        } else {
            values[next] = Inbox::receive(body, source, values[next], now);
            benchmark::DoNotOptimize(values[next]);
        }
        next = (next + 1) % limits.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["refused"] = double(refused);
}
BENCHMARK(InboxAccept1KiB);

// The limiter alone under a flood on one inbox: nearly every event is refused.
void InboxRateLimitFlood(benchmark::State& state)
{
    Inbox::RateLimit limit;
    double at = 0;
    for (auto _ : state) {
        at += 0.00001;
        benchmark::DoNotOptimize(limit.allow(at));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(InboxRateLimitFlood);

} // namespace
} // namespace merrowby
