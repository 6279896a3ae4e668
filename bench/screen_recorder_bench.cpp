// The processor time a screen recording costs: the program's recorder taking a whole 1600x1000
// display for some seconds at its frame rate, against gst-launch-1.0 running the plain pipeline
// (ximagesrc ! videoconvert ! x264enc ! mp4mux) at the same rate for as long, once with x264's
// default preset and once with the preset the recorder uses. An animated window (ico) keeps the
// frames changing. The counters give each side's processor seconds and the ratios. Needs a
// display of that size:
//   MERROWBY_TEST_SCREEN=1600x1000 tests/scripts/watch-session.sh --windows build/bench/screen_recorder_bench

#include "app/capture/ScreenRecorder.h"
#include "bench/TaskLoop.h"
#include "core/async/BootClock.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace merrowby {

namespace {

constexpr int seconds = 10;

QGuiApplication& guiApplication()
{
    static int argc = 1;
    static char name[] = "screen_recorder_bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return app;
}

void spin(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

double processSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The recorder in this process, from its start to its finished file.
double recorderSeconds(const QString& folder)
{
    ScreenRecorder recorder;
    ScreenRecordRequest request;
    request.target = QStringLiteral("display");
    request.cursor = false;
    const double before = processSeconds();
    if (!TaskLoop::wait(recorder.start(QStringLiteral("bench"), request, folder)))
        return -1;
    spin(seconds * 1000);
    if (!TaskLoop::wait(recorder.stopAndCollect(QStringLiteral("bench"), folder)))
        return -1;
    return processSeconds() - before;
}

// gst-launch-1.0 run for as long, ended with an interrupt so that mp4mux finishes its file; its
// processor time read from the finished child's usage.
double peerSeconds(const QSize& size, const QString& file, bool recorderPreset)
{
    const QString pipeline =
        QStringLiteral("ximagesrc use-damage=false show-pointer=false startx=0 starty=0 endx=%1 endy=%2"
                       " ! video/x-raw,framerate=30/1 ! videoconvert ! x264enc%3 ! mp4mux ! filesink location=%4")
            .arg(size.width() - 1)
            .arg(size.height() - 1)
            .arg(recorderPreset ? QStringLiteral(" speed-preset=veryfast") : QString())
            .arg(file);
    std::vector<QByteArray> words{"gst-launch-1.0", "-q", "-e"};
    for (const QString& word : pipeline.split(u' '))
        words.push_back(word.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, "gst-launch-1.0", nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    spin(seconds * 1000);
    kill(child, SIGINT);
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child)
        return -1;
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void RecordingADisplay(benchmark::State& state)
{
    if (!qEnvironmentVariableIsSet("MERROWBY_DESKTOP_TEST")) {
        state.SkipWithError("run inside tests/scripts/watch-session.sh --windows");
        return;
    }
    guiApplication();
    const QSize size = QGuiApplication::primaryScreen()->geometry().size();
    QProcess ico;
    ico.start(QStringLiteral("ico"), {QStringLiteral("-geometry"), QStringLiteral("800x600+400+200")});
    ico.waitForStarted();
    spin(1000);
    QTemporaryDir dir;
    double ours = 0, plain = 0, preset = 0;
    for (auto _ : state) {
        ours = recorderSeconds(dir.filePath(QStringLiteral("recordings")));
        plain = peerSeconds(size, dir.filePath(QStringLiteral("plain.mp4")), false);
        preset = peerSeconds(size, dir.filePath(QStringLiteral("preset.mp4")), true);
    }
    ico.kill();
    ico.waitForFinished();
    if (ours < 0 || plain <= 0 || preset <= 0) {
        state.SkipWithError("a recording failed");
        return;
    }
    state.counters["width"] = size.width();
    state.counters["height"] = size.height();
    state.counters["recorder_cpu_s"] = ours;
    state.counters["plain_cpu_s"] = plain;
    state.counters["same_preset_cpu_s"] = preset;
    state.counters["ratio_to_plain"] = ours / plain;
    state.counters["ratio_to_same_preset"] = ours / preset;
}
BENCHMARK(RecordingADisplay)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
} // namespace merrowby
