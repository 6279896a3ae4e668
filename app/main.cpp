// The program's entry.
//
//   merrowby                 runs Merrowby: opens the store, serves agents on the loopback
//                            endpoint of config.json, and keeps running until it is ended
//   merrowby --open LINK|FILE…   hands `merrowby://` links and app files to the running
//                            Merrowby, or runs Merrowby with them when none runs (the desktop
//                            entry starts this; one `merrowby:` or `file:` link works alone too)
//   merrowby --run APP/ACTION    runs an app's exposed action in the running Merrowby and
//                            prints what it gave; starts Merrowby first when none runs
//   merrowby <app.json>      reads an app document and prints the roots its bindings read
//                            before anything has run: the starting state, settings, source
//                            records and running flags
//   merrowby --help | --version
//   merrowby -systemAccess   runs Merrowby and opens the System Access window; a relaunch also
//                            passes "-waitFor PID" so the new instance waits for the old one
//   merrowby --preview       runs Merrowby and opens the Preview Harness window (also -preview)
//   merrowby -welcome        runs Merrowby and opens the welcome window

#include "app/launch/AppDelegate.h"
#include "app/launch/Greeter.h"
#include "app/launch/LinkDispatch.h"
#include "app/launch/OpenLinks.h"
#include "app/launch/ProgramWindows.h"
#include "app/launch/SingleInstance.h"
#include "app/notify/Notifier.h"
#include "app/windows/SystemAccessWindow.h"
#include "core/expr/AppScope.h"
#include "core/json/JSONValue.h"
#include "core/messaging/AppLaunch.h"
#include "core/messaging/BuildStamp.h"
#include "core/platform/AppSettings.h"
#include "core/shell/SystemAccessRelaunch.h"
#include "ui/view/Fonts.h"
#include "ui/view/Offscreen.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCoroTask>
#include <QDBusConnection>
#include <QFile>
#include <QGuiApplication>
#include <QSet>
#include <QSocketNotifier>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>

#ifdef MERROWBY_MIMALLOC
#include <mimalloc.h>
#endif

using namespace merrowby;

namespace {

const char usage[] =
    "Usage: merrowby             run Merrowby: serve agents on the loopback endpoint that config.json\n"
    "                            names (127.0.0.1, port 47311 unless it says otherwise) until ended\n"
    "       merrowby --open LINK|FILE...\n"
    "                            open merrowby:// links and app files (.quillet, .json) in the\n"
    "                            running Merrowby, or run Merrowby with them\n"
    "       merrowby --run APP/ACTION\n"
    "                            run an action an app exposes (\"expose\": true) in Merrowby, as its\n"
    "                            desktop launcher's menu does, and print what it gave; Merrowby is\n"
    "                            started first when it isn't running\n"
    "       merrowby APP.json    print the values an app's bindings start from\n"
    "       merrowby --help | --version\n"
    "       merrowby -systemAccess [-waitFor PID]\n"
    "                            run Merrowby and open the System Access window, after waiting\n"
    "                            (at most about 10 s) for the process PID to end\n"
    "       merrowby --preview | -preview\n"
    "                            run Merrowby and open the Preview Harness: the example apps and\n"
    "                            any JSON files opened there, drawn without installing or running them\n"
    "       merrowby -welcome    run Merrowby and open the welcome window: starter cards and agent setup\n"
    "\n"
    "The store, config.json with the endpoint's port and token among it, is in\n"
    "$XDG_DATA_HOME/Merrowby (~/.local/share/Merrowby). Agents connect with merrowby-mcp.\n"
    "\n"
    "--run exits with 0 when the action ran, 1 when it failed (the reason on standard error, and\n"
    "as a notification), 64 for a malformed APP/ACTION and 69 when no Merrowby runs and none could\n"
    "be started to run it.\n";

int fail(int code, const QString& sentence)
{
    std::fprintf(stderr, "merrowby: %s\n", qPrintable(sentence));
    return code;
}

int printRoots(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(2, QStringLiteral("Can't read '%1': %2.").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();

    JSONParseError error;
    const std::optional<JSONValue> app = JSONValue::parse(bytes, &error);
    if (!app)
        return fail(1, QStringLiteral("'%1' is not JSON: %2").arg(path, error.message));
    if (!app->isObject())
        return fail(
            1, QStringLiteral("'%1' holds a JSON %2, not an app document (an object).").arg(path, app->typeName()));

    const JSONObject roots = AppScope::roots(*app, AppScope::defaults(*app), AppSettings::initial(*app, JSONObject()),
                                             JSONObject(), QSet<QString>(), std::nullopt);
    const QByteArray out = JSONValue(roots).encoded(true);
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    std::fputc('\n', stdout);
    return 0;
}

// Whether there is a display to draw the program's windows on (or a platform chosen outright).
bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
           || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

// The links to open when the arguments ask for it: "--open" and what follows it, or one
// argument that is a merrowby: or file: link; none when the arguments ask for something else.
std::optional<QStringList> opens(const QStringList& args)
{
    if (!args.isEmpty() && args.front() == QStringLiteral("--open")) {
        QStringList links;
        for (const QString& argument : args.mid(1))
            links.append(OpenLinks::fromArgument(argument));
        return links;
    }
    if (args.size() == 1
        && (args.front().startsWith(QStringLiteral("merrowby:")) || args.front().startsWith(QStringLiteral("file:"))))
        return args;
    return std::nullopt;
}

// A failure of a run that no running program could show: as the run's own failures, a
// notification too, since a launcher's menu that started the run shows no output.
QCoro::Task<void> showNotice(QString sentence)
{
    Notifier notifier(QDBusConnection::sessionBus(), std::nullopt, std::nullopt);
    // Named, not temporaries in the awaited expression: GCC 12 destroys those twice.
    QString app = QStringLiteral("merrowby");
    QString title = QStringLiteral("Merrowby");
    try {
        co_await notifier.schedule(std::move(app), std::nullopt, std::move(title), std::move(sentence), std::nullopt);
    } catch (const std::exception&) {
        // A desktop that refuses the notice has notices turned off.
    }
}

int failWithNotice(int code, const QString& sentence)
{
    QCoro::waitFor(showNotice(sentence));
    return fail(code, sentence);
}

// How long a run waits for the Merrowby it started to be there.
constexpr double startWaitSeconds = 30;

// Runs the exposed action `id` in the running program, started first the way the agent bridge
// starts it when none runs, and says what came of it, as the exit status: 0 ran, 1 failed, 69
// nothing runs it. The running program shows its failure, and its result, as a notification.
int runExposedAction(const QString& id)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    SingleInstance::RunAnswer answer = SingleInstance::run(bus, id);
    if (answer.outcome == SingleInstance::RunAnswer::Outcome::NotRunning) {
        if (const Result<> launched = AppLaunch::launchAppIfNeeded(); !launched)
            return failWithNotice(69, launched.error());
        if (SingleInstance::waitUntilRunning(bus, startWaitSeconds))
            answer = SingleInstance::run(bus, id);
    }
    switch (answer.outcome) {
    case SingleInstance::RunAnswer::Outcome::Done:
        std::fputs((answer.text + u'\n').toUtf8().constData(), stdout);
        return 0;
    case SingleInstance::RunAnswer::Outcome::Failed:
        return fail(1, answer.text);
    case SingleInstance::RunAnswer::Outcome::NotRunning:
        return failWithNotice(69, QStringLiteral("Merrowby didn't start, so %1 didn't run.").arg(id));
    case SingleInstance::RunAnswer::Outcome::NoBus:
        return fail(69,
                    QStringLiteral("There's no session bus, so no running Merrowby can be reached to run %1.").arg(id));
    }
    return 1;
}

// An exposed action's id as `--run` takes it: "<app>/<action>", neither piece empty.
bool isActionID(const QString& text)
{
    const qsizetype slash = text.indexOf(u'/');
    return slash > 0 && slash < text.size() - 1;
}

// Takes out the flag that opens the Preview Harness at launch, which takes no value: "-preview",
// as the launch arguments are named, or "--preview"; whether it was there.
bool takePreviewFlag(QStringList& args)
{
    return args.removeAll(QStringLiteral("-preview")) + args.removeAll(QStringLiteral("--preview")) > 0;
}
// The flag that opens the welcome window at launch, whether or not it was shown before.
const QString welcomeArgument = QStringLiteral("-welcome");

// The arguments after the program's name.
QStringList givenArguments(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        if (QString::fromLocal8Bit(argv[i]) != welcomeArgument)
            args.append(QString::fromLocal8Bit(argv[i]));
    return args;
}

// SIGTERM, SIGINT and SIGHUP end the program the way its own quit does: the handler only writes a
// byte that the event loop reads. It also wakes a watch thread, so that a quit the event loop
// can't finish in time (it may be busy in a call that doesn't return, or still be waiting for a
// recording to be saved) ends the process all the same.
constexpr int signalQuitMilliseconds = 1500;

int quitPipe[2] = {-1, -1};
int watchPipe[2] = {-1, -1};
AppDelegate* quitTarget = nullptr;

void onQuitSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t toLoop = ::write(quitPipe[1], &byte, 1);
    [[maybe_unused]] const ssize_t toWatch = ::write(watchPipe[1], &byte, 1);
    errno = saved;
}

void quitOnSignals()
{
    if (::pipe2(quitPipe, O_CLOEXEC | O_NONBLOCK) != 0 || ::pipe2(watchPipe, O_CLOEXEC) != 0)
        return;
    // Only the handler's end never blocks; the watch thread waits on its own.
    ::fcntl(watchPipe[1], F_SETFL, ::fcntl(watchPipe[1], F_GETFL) | O_NONBLOCK);
    auto* notifier = new QSocketNotifier(quitPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte;
        while (::read(quitPipe[0], &byte, 1) > 0) {
        }
        if (quitTarget)
            quitTarget->quit();
        else
            QCoreApplication::quit();
    });
    std::thread([] {
        char byte;
        while (::read(watchPipe[0], &byte, 1) < 0 && errno == EINTR) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(signalQuitMilliseconds));
        // The quit didn't end the process in time: end it now, as asked.
        ::_exit(0);
    }).detach();
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

// With a display the program draws its windows and reads the clipboard; without one it still
// serves agents and runs every app's sources, actions and inboxes.
std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv)
{
    // Only the running program shows windows; the commands that print and exit never do. A
    // relaunch's hand-over runs the program.
    QStringList given = Relaunch::withoutHandOver(givenArguments(argc, argv));
    takePreviewFlag(given);
    if ((!given.isEmpty() && !opens(given)) || !hasDisplay())
        return std::make_unique<QCoreApplication>(argc, argv);
    // Window placement, global shortcuts and the window in front need X11: a Wayland session
    // runs the program under XWayland.
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    // The panels are small: the software scene graph draws them on any display, GPU or not.
    ui::useSoftwareRendering();
    // A widget application, for Qt's tray icon on a desktop whose tray has no
    // StatusNotifierWatcher; every window is still Qt Quick.
    auto application = std::make_unique<QApplication>(argc, argv);
    // The program serves agents whether or not a window is open.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // The fonts are loaded once this start is the running program (main): a start that only
    // hands its links over ends sooner without them.
    return application;
}

} // namespace

int main(int argc, char** argv)
{
#ifdef MERROWBY_MIMALLOC
    // Memory a freed span leaves goes back to the system at once, not at the segment's next use,
    // which a program that has closed its windows and sits idle may never make.
    mi_option_set(mi_option_decommit_delay, 0);
#endif
    // A relaunch's new instance waits for the old one before anything else: the old one still
    // holds the single-instance name until it has gone.
    const QStringList handOver = givenArguments(argc, argv);
    bool welcome = false;
    for (int i = 1; i < argc; ++i)
        welcome = welcome || QString::fromLocal8Bit(argv[i]) == welcomeArgument;
    SystemAccessWindow::waitForPreviousInstance(handOver);
    const std::unique_ptr<QCoreApplication> running = makeApplication(argc, argv);
    QCoreApplication& application = *running;
    QCoreApplication::setApplicationVersion(QStringLiteral(MERROWBY_VERSION));
    QStringList args = Relaunch::withoutHandOver(application.arguments().mid(1));
    const bool preview = takePreviewFlag(args);
    args.removeAll(welcomeArgument);
    const std::optional<QStringList> links = opens(args);
    // The flag takes no value: anything else beside it but links is a mistake.
    if (preview && !args.isEmpty() && !links)
        return fail(64, QStringLiteral("usage: merrowby --preview [--open LINK|FILE...] (see merrowby --help)"));
    if (!links && args.size() == 1 && !args.front().startsWith(u'-'))
        return printRoots(args.front());
    if (args == QStringList{QStringLiteral("--help")} || args == QStringList{QStringLiteral("-h")}) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (!args.isEmpty() && args.front() == QStringLiteral("--run")) {
        if (preview || args.size() != 2 || !isActionID(args[1]))
            return fail(64, QStringLiteral("usage: merrowby --run APP/ACTION (see merrowby --help)"));
        return runExposedAction(args[1]);
    }
    if (args == QStringList{QStringLiteral("--version")}) {
        std::fputs("merrowby " MERROWBY_VERSION "\n", stdout);
        std::fputs((BuildStamp::runningLabel() + u'\n').toUtf8().constData(), stdout);
        return 0;
    }
    if (!args.isEmpty() && !links)
        return fail(64,
                    QStringLiteral("usage: merrowby [--open LINK|FILE... | <path to app.json>] (see merrowby --help)"));

    // From here on a signal to quit is heard at any moment, also while the launch is busy.
    quitOnSignals();
    // One Merrowby per user: a later start hands its links to the running one and ends.
    SingleInstance::Claim claim = SingleInstance::claim(QDBusConnection::sessionBus(), links.value_or(QStringList()));
    switch (claim.outcome) {
    case SingleInstance::Outcome::HandedOver:
        // Someone starting a second copy from a terminal learns why nothing else happens.
        if (!links)
            std::fputs("merrowby: Merrowby is already running\n", stderr);
        return 0;
    case SingleInstance::Outcome::Busy:
        return fail(75, QStringLiteral("Another Merrowby is still running and didn't take the links; try again."));
    case SingleInstance::Outcome::NoBus:
        std::fputs("merrowby: no session bus: running without handing links over\n", stderr);
        break;
    case SingleInstance::Outcome::Running:
        break;
    }

    if (qobject_cast<QGuiApplication*>(&application))
        ui::installFonts();
    AppDelegate delegate(AppDelegate::defaultStore());
    if (claim.instance) {
        claim.instance->onOpen = [&delegate](const QStringList& handed) { delegate.links().open(handed); };
        // The desktop's runs of exposed actions: a launcher's actions, ActivateAction, --run.
        claim.instance->onRun = [&delegate](QString id) { return delegate.runExposedAction(std::move(id)); };
        delegate.setInstance(claim.instance.get());
    }
    quitTarget = &delegate;
    // Links this start was given wait for the launch like any that arrive early.
    if (links)
        delegate.links().open(*links);
    delegate.launch();
    // Asked for at launch (a relaunch asks for it): once the launch's services are in place.
    if (Relaunch::opensSystemAccess(handOver))
        delegate.programWindows().showSystemAccess(std::nullopt);
    if (preview) {
        if (qobject_cast<QGuiApplication*>(&application))
            delegate.programWindows().showPreview();
        else
            std::fputs("merrowby: the Preview Harness needs a display; running without it\n", stderr);
    }
    // The welcome window when asked for, else on the first run.
    delegate.greeter().greet(welcome);
    return application.exec();
}
