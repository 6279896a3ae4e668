// A global shortcut's press to its action's start: the key event as the X connection's reader
// hands it on (key code and modifier state) through the registry's lookup and the app
// shortcut's key-down to the running app's run beginning, for an installed app among 20 whose
// shortcuts are all registered and grabbed. Needs an X display (run under xvfb-run); the
// server's own delivery of the key is outside the figure.

#include "app/library/Library.h"
#include "app/runtime/RunningApp.h"
#include "app/shortcuts/GlobalShortcuts.h"
#include "bench/TaskLoop.h"
#include "core/grants/Integrity.h"
#include "core/review/AppDiff.h"
#include "core/store/StoreFiles.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>

namespace merrowby {

namespace {

using TaskLoop::application;

constexpr int appCount = 20;

// An app with a counter and a global shortcut on Super+Alt and its own letter.
JSONValue document(int index)
{
    const QString id = QStringLiteral("bench-keys-%1").arg(index);
    const QString keys = QStringLiteral("ctrl+opt+") + QChar(u'a' + index);
    return JSONValue{{"schema", "merrowby/v0"},
                     {"app", id},
                     {"name", QStringLiteral("Keys %1").arg(index)},
                     {"permissions", JSONValue(JSONArray())},
                     {"state", JSONValue{{"n", JSONValue{{"type", "number"}}}}},
                     {"cards", JSONValue(JSONArray{JSONValue{{"id", "main"}, {"layout", JSONValue{{"text", "$n"}}}}})},
                     {"actions", JSONValue{{"bump", JSONValue{{"steps", JSONValue(JSONArray{JSONValue{
                                                                            {"increment", JSONValue{{"n", 1}}}}})}}}}},
                     {"shortcuts", JSONValue{{"actions", JSONValue{{"bump", JSONValue{{"keys", keys}}}}}}}};
}

void ShortcutPressToActionStart(benchmark::State& state)
{
    application();
    GlobalKeys keys;
    if (!keys.connected()) {
        state.SkipWithError("needs an X display (xvfb-run)");
        return;
    }
    QTemporaryDir folder;
    Integrity integrity = Integrity::memory();
    integrity.makeKey();
    StoreFiles store(folder.filePath(QStringLiteral("Merrowby")), integrity);
    for (int i = 0; i < appCount; ++i) {
        const JSONValue app = document(i);
        const QString id = *app["app"].stringValue();
        store.install(id, app.encoded(), {}, false);
        store.saveGrants(id, GrantRecord({}, 1, QStringLiteral("user"), {}, {}, {}, false, AppDiff::fingerprint(app)));
        Shortcuts::setShortcut(store, id + QStringLiteral("/actions.bump"),
                               Shortcuts::Choice::use(*app["shortcuts"]["actions"]["bump"]["keys"].stringValue()));
    }
    Library library(store, RuntimeServices(), LibraryServices(),
                    Library::Defaults{folder.filePath(QStringLiteral("Merrowby.conf")),
                                      folder.filePath(QStringLiteral("Former.conf")), folder.filePath("Former")});
    library.reload();
    GlobalShortcuts::registerGlobalShortcuts(library, {}, {}, keys);
    // The last app's shortcut: the lookup passes every other one first.
    const QString last = QStringLiteral("bench-keys-%1").arg(appCount - 1);
    RunningApp* app = library.app(last);
    const QString name = GlobalShortcuts::registryName(last + QStringLiteral("/actions.bump"));
    if (!app || keys.grab(name) != GlobalKeys::Grab::Grabbed) {
        state.SkipWithError("the shortcut isn't grabbed (another program holds Super+Alt+T?)");
        return;
    }
    const std::uint8_t keycode = keys.keycodes(keys.keys(name)->keysym).front();
    const std::uint16_t modifiers = keys.keys(name)->modifiers;

    std::chrono::steady_clock::time_point started;
    bool began = false;
    QObject::connect(&app->actions(), &RunningActions::userRunStarted, &app->actions(), [&](const QString&) {
        started = std::chrono::steady_clock::now();
        began = true;
    });
    for (auto _ : state) {
        began = false;
        const auto pressed = std::chrono::steady_clock::now();
        keys.dispatch(true, keycode, modifiers);
        QElapsedTimer cap;
        cap.start();
        while (!began && cap.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (!began) {
            state.SkipWithError("the action didn't start");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(started - pressed).count());
        keys.dispatch(false, keycode, modifiers);
        // The run ends before the next press, which would otherwise be dropped.
        cap.restart();
        while (app->actions().isBusy() && cap.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
}
BENCHMARK(ShortcutPressToActionStart)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace merrowby
