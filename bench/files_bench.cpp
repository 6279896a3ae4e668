// The files.list step over a chosen folder of 10,000 files: the whole step, from its grant check
// to the listing of the first 1,000 as file values (target: under 50 ms).

#include "bench/TaskLoop.h"
#include "core/actions/ActionHost.h"
#include "core/actions/ActionRunner.h"
#include "core/services/NotificationService.h"
#include "core/services/StateService.h"
#include "core/system/FileAccess.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace merrowby {

namespace {

using TaskLoop::wait;

class NoState : public StateService {
public:
    QCoro::Task<void> set(QString, JSONValue) override { co_return; }
    QCoro::Task<void> refresh(QString) override { co_return; }
};

class NoNotifications : public NotificationService {
public:
    QCoro::Task<void> notify(QString, QString) override { co_return; }
};

void ListAFolderOf10000Files(benchmark::State& state)
{
    QTemporaryDir dir;
    // Names of mixed case with numbers in them, as downloads and scans are named.
    for (int i = 0; i < 10000; ++i) {
        QFile file(dir.filePath(QStringLiteral("%1 Scan %2.pdf").arg(i % 2 ? "receipt" : "Invoice").arg(i)));
        if (!file.open(QIODevice::WriteOnly))
            state.SkipWithError("couldn't make the folder");
        file.write("x");
    }
    auto files = std::make_shared<FileAccess>();
    files->folders.insert(QStringLiteral("inbox"), dir.path());
    ActionHost host(JSONValue(JSONObject()),
                    GrantSubject(QStringLiteral("bench-app"), {QStringLiteral("files.read:inbox")},
                                 {QStringLiteral("files.read:inbox")}, std::nullopt, Origin::user()),
                    Scope({}, QLocale::c(), QTimeZone::utc(), QDateTime::currentDateTimeUtc()),
                    std::make_shared<NoState>(), std::make_shared<NoNotifications>(), nullptr, std::nullopt);
    host.files = files;
    const JSONValue step{{QStringLiteral("files.list"), QStringLiteral("$settings.inbox")}};
    qsizetype listed = 0;
    for (auto _ : state) {
        Scope scope = host.scope;
        const std::optional<JSONValue> result = wait(ActionRunner::runStep(step, scope, host, CancelToken()));
        listed = result && result->arrayValue() ? qsizetype(result->arrayValue()->size()) : 0;
    }
    state.counters["listed"] = double(listed);
}
BENCHMARK(ListAFolderOf10000Files)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace merrowby
