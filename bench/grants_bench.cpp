// The permission check a step asks before it runs, for an app that declares and was granted a
// realistic list of permissions (the one it needs last), and the checks of a fetch address
// and of a pinned program, which also parse a URL or ask the file system.

#include "core/grants/Binaries.h"
#include "core/grants/Grants.h"

#include <QDir>
#include <benchmark/benchmark.h>

namespace merrowby {

namespace {

GrantSubject subject()
{
    const QStringList permissions{"net:api.example.com", "net:$settings.server",
                                  "files.read:notes",    "files.write:out",
                                  "inbox:hooks",         "send:log",
                                  "clipboard.write",     "open:url",
                                  "cli:git status",      "cli:jq",
                                  "script:sync.sh",      "notify"};
    GrantSubject app(QStringLiteral("notes"), permissions, permissions, std::nullopt, Origin::user());
    app.settings.insert(QStringLiteral("server"), QStringLiteral("https://home.example.net"));
    if (const std::optional<PinnedBinary> pin =
            Binaries::pin(QStringLiteral("git"), Binaries::searchPath(QDir::homePath())))
        app.binaries.insert(QStringLiteral("git"), *pin);
    return app;
}

void CheckStepPermission(benchmark::State& state)
{
    const GrantSubject app = subject();
    const Permission notify(Permission::Kind::Notify);
    for (auto _ : state)
        Grants::check(app, notify);
}
BENCHMARK(CheckStepPermission)->Unit(benchmark::kNanosecond);

void CheckCommandNeed(benchmark::State& state)
{
    const GrantSubject app = subject();
    const PermissionNeed need = PermissionNeed::cli(QStringLiteral("git"), {QStringLiteral("status"), std::nullopt});
    for (auto _ : state)
        Grants::check(app, need);
}
BENCHMARK(CheckCommandNeed)->Unit(benchmark::kNanosecond);

void CheckFetchAddress(benchmark::State& state)
{
    const GrantSubject app = subject();
    const QString url = QStringLiteral("https://home.example.net/feed.json?page=2");
    for (auto _ : state)
        benchmark::DoNotOptimize(Grants::checkFetch(app, url));
}
BENCHMARK(CheckFetchAddress)->Unit(benchmark::kNanosecond);

void CheckPinnedProgram(benchmark::State& state)
{
    const GrantSubject app = subject();
    if (!app.binaries.contains(QStringLiteral("git"))) {
        state.SkipWithError("git isn't installed");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(Grants::checkCLI(app, QStringLiteral("git"), {QStringLiteral("status")}));
}
BENCHMARK(CheckPinnedProgram)->Unit(benchmark::kNanosecond);

} // namespace
} // namespace merrowby
