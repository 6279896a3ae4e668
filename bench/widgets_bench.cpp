// The widget host's redraw after the reload signal: a snapshot rewritten as the program writes
// it, the signal sent on the session bus, and the time until the widget's window has drawn its
// new frame. Run under a session bus of its own (dbus-run-session); the figure to hold is under
// 100 ms. bench/widgets-idle.sh measures the idle host's memory and processor time.

#include "bench/OffscreenApplication.h"
#include "core/surfaces/WidgetSnapshots.h"
#include "widgets/host/WidgetHost.h"
#include "widgets/host/WidgetWindow.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace merrowby {

namespace {

// The layout binds $count in a text and a stat, so each new count changes what there is to draw.
// The parse result is dereferenced without a check, so the literal must stay valid JSON when it is
// edited.
WidgetSnapshot counterAt(int count)
{
    WidgetSnapshot snapshot;
    snapshot.app = QStringLiteral("counter");
    snapshot.name = QStringLiteral("Counter");
    snapshot.layout = *JSONValue::parse(QByteArrayLiteral(
        R"({"column": [{"text": "Count: {$count}", "size": "l"}, {"row": [{"stat": "$count", "label": "Now"},
            {"stat": "$goal", "label": "Goal"}]}, {"text": "Two more before lunch keeps you on track."}]})"));
    // These roots supply the names the layout binds: counterAt(3) fills $count with 3, beside a
    // fixed $goal of 8.
    snapshot.roots = JSONObject{{QStringLiteral("count"), count},
                                {QStringLiteral("goal"), 8},
                                {QStringLiteral("settings"), JSONObject()},
                                {QStringLiteral("meta"), JSONObject()}};
    return snapshot;
}

void BM_ReloadSignalToRedrawnWidget(benchmark::State& state)
{
    OffscreenApplication::get();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        state.SkipWithError("no session bus: run it under dbus-run-session");
        return;
    }
    // Declared before the host, so the folder is removed only after the host is destroyed.
    QTemporaryDir temp;
    const QString folder = temp.filePath(QStringLiteral("group/widgets"));
    (void)WidgetSnapshots::writeIndex({{QStringLiteral("counter"), QStringLiteral("Counter")}}, folder);
    (void)WidgetSnapshots::write(counterAt(0), folder);
    const QString config = temp.filePath(QStringLiteral("widgets.json"));
    widgets::WidgetConfig widget;
    widget.intent.card = widgets::WidgetCardEntity{QStringLiteral("counter"), QStringLiteral("Counter")};
    (void)widgets::writeConfig(config, {widget});

    widgets::WidgetHost host(config);
    host.files = {folder, {}};
    host.start();
    // front() needs at least one window; the config written above lists exactly one widget.
    QQuickWindow* window = host.windows().front()->window();
    bool swapped = false;
    QObject::connect(window, &QQuickWindow::frameSwapped, [&swapped] { swapped = true; });
    // Runs the event loop until a frame is swapped or 5 s pass. It never clears the flag itself,
    // so the caller must do so before the change it wants to see drawn.
    const auto waitForFrame = [&] {
        QDeadlineTimer deadline(5000);
        while (!swapped && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        return swapped;
    };
    // The first draw happens before the loop, so its cost stays out of the figures.
    waitForFrame();

    int count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        (void)WidgetSnapshots::write(counterAt(++count), folder);
        // Cleared after the write and before the signal: a flag left true by the previous frame
        // would end the wait at once. Both steps sit in the paused part, so writing the snapshot
        // isn't timed.
        swapped = false;
        state.ResumeTiming();
        QDBusMessage signal = QDBusMessage::createSignal(WidgetSnapshots::signalPath, WidgetSnapshots::signalInterface,
                                                         WidgetSnapshots::reloadSignal);
        signal << QString(WidgetSnapshots::kind);
        bus.send(signal);
        if (!waitForFrame()) {
            state.SkipWithError("the widget drew no new frame within 5 s");
            return;
        }
    }
}
// Wall time is what counts here, since processor time would leave out the waits for the bus and
// the frame.
BENCHMARK(BM_ReloadSignalToRedrawnWidget)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace merrowby
