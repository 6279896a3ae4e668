// merrowby-widgets: Merrowby's desktop widgets.
//
//   merrowby-widgets [--config FILE]   shows the widgets of the configuration until ended
//   merrowby-widgets --help | --version

#include "core/network/Secrets.h"
#include "core/surfaces/WidgetActions.h"
#include "ui/desktop/Appearance.h"
#include "ui/view/Fonts.h"
#include "ui/view/Offscreen.h"
#include "widgets/buttons/CardButtons.h"
#include "widgets/host/WidgetHost.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QGuiApplication>

#include <cstring>
#include <memory>

using namespace merrowby;

namespace {

void describe(QCommandLineParser& parser)
{
    parser.setApplicationDescription(
        QStringLiteral("Shows Merrowby's cards as desktop widgets, drawn from the snapshots Merrowby leaves in "
                       "$XDG_DATA_HOME/Merrowby/group/widgets."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({QStringLiteral("config"),
                      QStringLiteral("The widgets to show (JSON); $XDG_CONFIG_HOME/Merrowby/widgets.json by default."),
                      QStringLiteral("file")});
}

// --help and --version answer without a display.
bool onlyAsks(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        for (const char* option : {"-h", "--help", "-?", "--help-all", "-v", "--version"})
            if (std::strcmp(argv[i], option) == 0)
                return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    std::unique_ptr<QCoreApplication> app;
    if (onlyAsks(argc, argv)) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        ui::useSoftwareRendering();
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("merrowby-widgets"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MERROWBY_VERSION));
    QCommandLineParser parser;
    describe(parser);
    parser.process(*app);

    ui::installFonts();
    // The desktop's look: a dark desktop has dark widgets.
    Appearance look(QDBusConnection::sessionBus());
    widgets::WidgetHost host(parser.value(QStringLiteral("config")));
    host.appearance = &look;
    // A button's click goes to the program, which runs the action and answers; then the widgets
    // read their files again, where the program left the card as the run changed it.
    host.widgetButton = [&host](const QString& app) {
        return widgets::buttonBuilder(app, &widgets::ClickRoute::system, [&host] { host.reloadAll(); });
    };
    // A card clicked a moment ago is read again sooner.
    if (const std::optional<QString> clicks = WidgetActions::folder(QString(Secrets::widgetGroup)))
        host.files.clickedRecently = [folder = *clicks](const QString& app, const QDateTime& now) {
            return WidgetActions::clickedRecently(app, folder, now);
        };
    host.start();
    return app->exec();
}
