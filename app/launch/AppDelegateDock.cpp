// The application delegate's Dock panel: what its bar's presses reach, the registration that
// lets the Dock show itself when something is kept while it is hidden, and the panel shown at
// launch when it was shown at the last quit.

#include "app/launch/AppDelegate.h"

#include "app/files/FileChooser.h"
#include "app/library/Library.h"
#include "app/runtime/RunningApp.h"
#include "app/system/DesktopAppList.h"
#include "app/system/DesktopOpener.h"
#include "app/windows/AppsWindow.h"
#include "app/windows/DockPanel.h"
#include "app/windows/QuestionPanel.h"
#include "core/network/RemotePicture.h"
#include "core/shell/DockSettings.h"
#include "core/store/DesktopApps.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImage>

namespace merrowby {

namespace {

// The pixels a kept application's icon is drawn from.
constexpr int dockIconPixels = 96;

bool isApplicationEntry(const QString& path)
{
    return QFileInfo(path).isFile() && DesktopAppList::shared().prepare(path).ok();
}

std::optional<DockDesktopApp> keptApplication(const QString& path)
{
    if (!QFileInfo::exists(path))
        return std::nullopt;
    DesktopAppList& list = DesktopAppList::shared();
    const Result<DesktopAppList::Start> start = list.prepare(path);
    DockDesktopApp app;
    app.path = path;
    app.name = start ? start->name : QFileInfo(path).completeBaseName();
    app.running = list.isRunning(path);
    // Drawn once per entry for the run, as the list keeps its icons.
    static QHash<QString, std::shared_ptr<const RemoteImages::Picture>> pictures;
    if (const auto found = pictures.constFind(path); found != pictures.constEnd()) {
        app.icon = *found;
    } else {
        const QImage image = list.icon(DesktopApps::App{path, app.name, {}}).pixmap(dockIconPixels).toImage();
        app.icon = image.isNull() ? nullptr : std::make_shared<const RemoteImages::Picture>(image);
        pictures.insert(path, app.icon);
    }
    return app;
}

// "Add Mac App…": the entries chosen that are applications are kept, in the order chosen.
QCoro::Task<void> chooseDesktopApps()
{
    const QStringList accept{QStringLiteral(".desktop")};
    const QString prompt = QStringLiteral("Choose apps to keep in the Merrowby Dock.");
    const std::optional<QStringList> chosen = co_await FileChooser::chooseFilesForInput(accept, true, prompt);
    if (!chosen)
        co_return;
    for (const QString& file : *chosen) {
        const std::optional<QString> path = DesktopApps::pathFromDropped(file);
        if (path && isApplicationEntry(*path))
            DockSettings::shared().addDesktopApp(*path);
    }
}

} // namespace

void AppDelegate::startDock()
{
    if (!m_library || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    DockPanel::Actions actions;
    actions.openDashboard = [this] {
        if (m_shell.openDashboard)
            m_shell.openDashboard();
    };
    actions.toggleApps = [this] {
        if (AppsWindow* window = AppsWindow::made(); window && window->isVisible())
            window->close();
        else
            showApps();
    };
    actions.togglePopOut = [this](RunningApp& app) { setPopOut(app, std::nullopt); };
    actions.openPopOut = [this](RunningApp& app) { openPopOut(app, true); };
    // The app's card in its transient popover; its pop-out where no tray shows one.
    actions.openStatus = [this](RunningApp& app) {
        if (!m_shell.openStatusItemPopover || !m_shell.openStatusItemPopover(app))
            openPopOut(app, true);
    };
    Program* program = &m_program;
    const auto tell = [program](const QString& message, const QString& detail) {
        if (program->askQuestion)
            (void)program->askQuestion(QuestionPanel::notice(message, detail), QStringLiteral("Merrowby"));
    };
    // A kept entry from outside the application folders starts only after the person says yes.
    actions.launchDesktop = [this, tell](const QString& path) {
        Appearance* appearance = m_windows.appearance;
        (void)DesktopAppList::shared().launch(
            path,
            [appearance](QString title, QString text, QString accept) -> QCoro::Task<bool> {
                const JSONValue answer = co_await QuestionPanel::ask(QuestionPanel::confirmation(title, text, accept),
                                                                     QStringLiteral("Merrowby"), appearance);
                co_return answer["button"].stringValue() == QStringLiteral("confirm");
            },
            tell);
    };
    actions.chooseDesktopApps = [] { (void)chooseDesktopApps(); };
    actions.desktopApp = &keptApplication;
    actions.isApplication = &isApplicationEntry;
    actions.showInFolder = [](const QString& path) { DesktopOpener::showItem(path); };
    actions.tell = [tell](const QString& message) { tell(message, QString()); };
    DockSettings& dock = DockSettings::shared();
    dock.setPanel(DockPanel::registration(*m_library, m_windows, actions));
    if (dock.shown())
        DockPanel::show(*m_library, m_windows, actions);
}

} // namespace merrowby
