// The program's entry.
//
//   merrowby                 runs Merrowby: opens the store, serves agents on the loopback
//                            endpoint of config.json, and keeps running until it is ended
//   merrowby <app.json>      reads an app document and prints the roots its bindings read
//                            before anything has run: the starting state, settings, source
//                            records and running flags
//   merrowby --help | --version

#include "app/launch/AppDelegate.h"

#include "core/expr/AppScope.h"
#include "core/json/JSONValue.h"
#include "core/platform/AppSettings.h"

#include "ui/view/Fonts.h"
#include "ui/view/Offscreen.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QSet>

#include <cstdio>
#include <memory>

using namespace merrowby;

namespace {

const char usage[] =
    "Usage: merrowby             run Merrowby: serve agents on the loopback endpoint that config.json\n"
    "                            names (127.0.0.1, port 47311 unless it says otherwise) until ended\n"
    "       merrowby APP.json    print the values an app's bindings start from\n"
    "       merrowby --help | --version\n"
    "\n"
    "The store, config.json with the endpoint's port and token among it, is in\n"
    "$XDG_DATA_HOME/Merrowby (~/.local/share/Merrowby). Agents connect with merrowby-mcp.\n";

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

// With a display the program draws its windows and reads the clipboard; without one it still
// serves agents and runs every app's sources, actions and inboxes.
std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv)
{
    // Only the running program shows windows; the commands that print and exit never do.
    if (argc != 1 || !hasDisplay())
        return std::make_unique<QCoreApplication>(argc, argv);
    // Window placement, global shortcuts and the window in front need X11: a Wayland session
    // runs the program under XWayland.
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    // The panels are small: the software scene graph draws them on any display, GPU or not.
    ui::useSoftwareRendering();
    auto application = std::make_unique<QGuiApplication>(argc, argv);
    // The program serves agents whether or not a window is open.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    ui::installFonts();
    return application;
}

} // namespace

int main(int argc, char** argv)
{
    const std::unique_ptr<QCoreApplication> running = makeApplication(argc, argv);
    QCoreApplication& application = *running;
    QCoreApplication::setApplicationVersion(QStringLiteral(MERROWBY_VERSION));
    const QStringList args = application.arguments().mid(1);
    if (args.size() == 1 && !args.front().startsWith(u'-'))
        return printRoots(args.front());
    if (args == QStringList{QStringLiteral("--help")} || args == QStringList{QStringLiteral("-h")}) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (args == QStringList{QStringLiteral("--version")}) {
        std::fputs("merrowby " MERROWBY_VERSION "\n", stdout);
        return 0;
    }
    if (!args.isEmpty())
        return fail(64, QStringLiteral("usage: merrowby [<path to app.json>] (see merrowby --help)"));

    AppDelegate delegate(AppDelegate::defaultStore());
    delegate.applicationDidFinishLaunching();
    return application.exec();
}
