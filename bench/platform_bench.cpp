// The reports an agent gets for a valid app, on an app document at the size limit: the
// platform report, the surfaces report, the build's availability findings and its summary.

#include "bench/DenseDocument.h"
#include "core/agent/SurfaceReport.h"
#include "core/json/JSONValue.h"
#include "core/platform/Availability.h"
#include "core/platform/Platforms.h"

#include <benchmark/benchmark.h>

namespace merrowby {

namespace {

// Parsed on the first call and kept for the whole run, so the benchmarks that read it share one
// value by reference and none may change it.
const JSONValue& document()
{
    // Text that doesn't parse leaves a default value here instead of stopping the run.
    static const JSONValue value = JSONValue::parse(DenseDocument::bytes(256 * 1024)).value_or(JSONValue());
    return value;
}

void PlatformReport(benchmark::State& state)
{
    // Fetched ahead of the loop, so that a first call's parse of 256 * 1024 = 262,144 requested
    // bytes stays out of the timing.
    const JSONValue& doc = document();
    for (auto _ : state)
        benchmark::DoNotOptimize(Platforms::report(doc));
    // Read once after the loop, untimed, to set the time beside the number of actions.
    state.counters["actions"] = double(doc["actions"].objectValue()->size());
}
BENCHMARK(PlatformReport)->Unit(benchmark::kMillisecond);

void PlatformTargetReport(benchmark::State& state)
{
    const JSONValue& doc = document();
    const QStringList targets{"macos", "ios"};
    for (auto _ : state)
        benchmark::DoNotOptimize(Platforms::targetReport(doc, targets));
}
BENCHMARK(PlatformTargetReport)->Unit(benchmark::kMillisecond);

void SurfaceReportOfADocument(benchmark::State& state)
{
    const JSONValue& doc = document();
    for (auto _ : state)
        benchmark::DoNotOptimize(SurfaceReport::report(doc));
}
BENCHMARK(SurfaceReportOfADocument)->Unit(benchmark::kMillisecond);

void AvailabilityIssues(benchmark::State& state)
{
    const JSONValue& doc = document();
    // Outlives each pass's list, so the counter can report the last pass's count.
    size_t found = 0;
    for (auto _ : state) {
        // The list is also freed within the timed pass.
        const std::vector<Issue> issues = Availability::issues(doc);
        found = issues.size();
        benchmark::DoNotOptimize(issues);
    }
    state.counters["issues"] = double(found);
}
BENCHMARK(AvailabilityIssues)->Unit(benchmark::kMillisecond);

// Takes no document, so its time is apart from the parsed value the others share.
void AvailabilitySummary(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Availability::summary());
}
BENCHMARK(AvailabilitySummary)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace merrowby
