#include "app/launch/DockControls.h"

#include "app/files/FileChooser.h"
#include "app/launch/LaunchDisplay_p.h"
#include "app/launch/PopOutWindows.h"
#include "app/launch/ProgramWindows.h"
#include "app/launch/ShellOperations.h"
#include "app/library/Library.h"
#include "app/runtime/RunningApp.h"
#include "app/system/DesktopAppList.h"
#include "app/system/DesktopOpener.h"
#include "app/system/DesktopPanel.h"
#include "app/tray/MenuBarPopover.h"
#include "app/windows/AppCardHost.h"
#include "app/windows/AppsWindow.h"
#include "app/windows/DashboardWindow.h"
#include "app/windows/DockPanel.h"
#include "app/windows/PopOutPanel.h"
#include "app/windows/QuestionPanel.h"
#include "app/windows/WindowContext.h"
#include "core/cards/Design.h"
#include "core/network/RemotePicture.h"
#include "core/shell/AppCardView.h"
#include "core/shell/DockSettings.h"
#include "core/shell/StatusMenu.h"
#include "core/shell/ThemeStore.h"
#include "core/store/DesktopApps.h"
#include "ui/view/ViewHost.h"

#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QScreen>

#include <cmath>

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

// A pop-out opened from the Dock stands in the room beside the bar, centred along it on the
// pointer that clicked (which lies on the icon). Its stored frame is left as the user gave it.
void placeBesideDock(PopOutPanel& panel)
{
    DockPanel* dock = DockPanel::made();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!dock || !dock->isVisible() || !screen || !panel.isVisible())
        return;
    const Rect bar = PopOutPanel::fromQt(dock->window()->geometry());
    const Rect visible = PopOutPanel::fromQt(screen->availableGeometry());
    const Rect pointer = PopOutPanel::fromQt(QRect(QCursor::pos(), QSize(0, 0)));
    const Rect frame = panel.frame();
    panel.setFrame(Dock::popOutFrame({frame.width, frame.height}, bar, {pointer.x, pointer.y}, visible,
                                     DockSettings::shared().edge(), Dock::gap));
}

// The status buttons' popovers, one per app, each with the app's card; made on the first click
// and kept while the app object and its status entry stay. Children of the application, so
// they go before it does.
class StatusPopovers : public QObject {
public:
    using QObject::QObject;

    struct Entry {
        QPointer<RunningApp> app;
        std::unique_ptr<MenuBarPopover> popover;
        std::unique_ptr<AppCardHost> card;
    };

    static StatusPopovers& shared()
    {
        static QPointer<StatusPopovers> popovers;
        if (!popovers)
            popovers = new StatusPopovers(QCoreApplication::instance());
        return *popovers;
    }

    // The click on an app's status button: the others close, this one opens at the pointer or
    // closes by the click rule of tray popovers.
    void click(RunningApp& app, Library& library, const WindowContext& windows,
               const std::function<void(RunningApp&)>& popOut)
    {
        prune(library);
        for (auto& [id, entry] : m_entries)
            if (id != app.id() && entry.popover->isShown())
                entry.popover->performClose();
        Entry& entry = entryFor(app, library, windows, popOut);
        MenuBarPopover* popover = entry.popover.get();
        AppCardHost* card = entry.card.get();
        popover->toggle([popover, card] {
            card->redraw();
            popover->host().flush();
            popover->open(anchor(popover->host().contentSize()));
        });
    }

    // Every status card closes at once; the entries stay for the next click.
    void closeAll()
    {
        for (auto& [id, entry] : m_entries)
            if (entry.popover->isShown())
                entry.popover->dismiss();
    }

private:
    // The point the popover is opened from, so that it stands beside the bar on the side away
    // from the Dock's edge, `Dock::gap` from it, lined up with the pointer (which lies on the
    // button): a popover centres on the point's x and hangs `TrayPopover::gap` below its y.
    static QPoint anchor(QSizeF size)
    {
        const QPoint at = QCursor::pos();
        DockPanel* dock = DockPanel::made();
        if (!dock || !dock->isVisible())
            return at;
        const QRect bar = dock->window()->geometry();
        const int gap = int(Dock::gap);
        const int below = int(TrayPopover::gap);
        const int halfWidth = int(std::ceil(size.width() / 2));
        const int rise = int(std::ceil(size.height() / 2)) + below;
        switch (DockSettings::shared().edge()) {
        case Dock::Edge::Bottom:
            return {at.x(), bar.top() - gap - int(std::ceil(size.height())) - below};
        case Dock::Edge::Left:
            return {bar.right() + 1 + gap + halfWidth, at.y() - rise};
        case Dock::Edge::Right:
            return {bar.left() - gap - halfWidth, at.y() - rise};
        }
        return at;
    }

    // An entry stays only for the library's very app object with a status entry still kept.
    void prune(Library& library)
    {
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            RunningApp* current = library.app(it->first);
            if (it->second.app && current == it->second.app.data()
                && DockSettings::shared().statuses().contains(it->first)) {
                ++it;
                continue;
            }
            it->second.popover->dismiss();
            it = m_entries.erase(it);
        }
    }

    Entry& entryFor(RunningApp& app, Library& library, const WindowContext& windows,
                    const std::function<void(RunningApp&)>& popOut)
    {
        const auto found = m_entries.find(app.id());
        if (found != m_entries.end())
            return found->second;
        Entry entry;
        entry.app = &app;
        entry.popover = std::make_unique<MenuBarPopover>(windows.appearance);
        entry.popover->setContentWidth(CardWidth(CardWidth::Narrow).points());
        AppCardView view;
        view.cardID = app.look().floatingCard();
        view.width = CardWidth::Narrow;
        MenuBarPopover* popover = entry.popover.get();
        const QPointer<RunningApp> held(&app);
        view.onPopOut = [popover, held, popOut] {
            popover->dismiss();
            if (held && popOut)
                popOut(*held);
        };
        entry.card = std::make_unique<AppCardHost>(
            popover->host(), app, &library, windows,
            AppCardHost::Draw([view, &services = windows.cards](RunningApp& shown, Library* from) {
                return Themed{true}.body(
                    AppCards::cardView(shown, from, services, view).font(Design::scaled(view::TextStyle::Body)));
            }));
        return m_entries.emplace(app.id(), std::move(entry)).first->second;
    }

    std::map<QString, Entry> m_entries;
};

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

DockControls::DockControls(Library& library, WindowContext& windows, ShellOperations& shell, PopOutWindows& popOuts,
                           ProgramWindows& programWindows)
    : m_library(library),
      m_windows(windows),
      m_shell(shell),
      m_popOuts(popOuts),
      m_programWindows(programWindows)
{}

void DockControls::start()
{
    if (!LaunchDisplay::drawsWindows())
        return;
    Library& library = m_library;
    WindowContext& windows = m_windows;
    ShellOperations& shell = m_shell;
    PopOutWindows& popOuts = m_popOuts;
    ProgramWindows& programWindows = m_programWindows;
    DockPanel::Actions actions;
    actions.openDashboard = [&shell] {
        if (shell.openDashboard)
            shell.openDashboard();
    };
    // While the Dashboard shows, a Dock asked to show is placed but kept out of sight.
    actions.dashboardShowing = [] { return DashboardWindow::showing(); };
    actions.toggleApps = [&programWindows] {
        if (AppsWindow* window = AppsWindow::made(); window && window->isVisible())
            window->close();
        else
            programWindows.showApps(true);
    };
    const auto openBesideDock = [&popOuts](RunningApp& app) {
        const QString id = app.id();
        popOuts.open(app, true);
        if (const auto found = popOuts.panels().find(id); found != popOuts.panels().end())
            placeBesideDock(*found->second);
    };
    actions.togglePopOut = [&popOuts, openBesideDock](RunningApp& app) {
        const auto found = popOuts.panels().find(app.id());
        if (found != popOuts.panels().end() && &found->second->app() == &app && found->second->isVisible())
            popOuts.setShown(app, false);
        else
            openBesideDock(app);
    };
    actions.openPopOut = openBesideDock;
    // The app's card in a transient popover at the button; its pop-out button opens the pop-out.
    actions.openStatus = [&library, &windows, &popOuts](RunningApp& app) {
        StatusPopovers::shared().click(app, library, windows,
                                       [&popOuts](RunningApp& shown) { popOuts.open(shown, true); });
    };
    // The status menu's "Open in Window": a turned-off app is turned on first, and an app that
    // misses settings opens its setup sheet instead of a pop-out.
    actions.openInWindow = [&library, &shell, &popOuts](RunningApp& app) {
        StatusPopovers::shared().closeAll();
        const QString id = app.id();
        if (library.disabled().contains(id))
            library.turn(app, true);
        RunningApp* current = library.app(id);
        if (!current)
            return;
        if (current->setup().needsSetup()) {
            if (shell.showSetup)
                shell.showSetup(*current, true);
            return;
        }
        popOuts.open(*current, true);
    };
    // A notice from the Dock's own buttons and menu takes the keyboard, so Return answers it.
    const auto tell = [&windows](const QString& message, const QString& detail) {
        (void)QuestionPanel::ask(QuestionPanel::notice(message, detail), QStringLiteral("Merrowby"), windows.appearance,
                                 {}, windows.beforePanelActivates);
    };
    // A kept entry from outside the application folders starts only after the person says yes.
    actions.launchDesktop = [&windows, tell](const QString& path) {
        Appearance* appearance = windows.appearance;
        std::function<void()> activating = windows.beforePanelActivates;
        (void)DesktopAppList::shared().launch(
            path,
            // The person's own click asked: the question takes the keyboard.
            [appearance, activating](QString title, QString text, QString accept) -> QCoro::Task<bool> {
                const JSONValue answer =
                    co_await QuestionPanel::ask(QuestionPanel::confirmation(title, text, accept),
                                                QStringLiteral("Merrowby"), appearance, {}, activating);
                co_return answer["button"].stringValue() == QStringLiteral("confirm");
            },
            tell);
    };
    actions.chooseDesktopApps = [] { (void)chooseDesktopApps(); };
    actions.desktopApp = &keptApplication;
    actions.isApplication = &isApplicationEntry;
    actions.showInFolder = [](const QString& path) { DesktopOpener::showItem(path); };
    actions.tell = [tell](const QString& message) { tell(message, QString()); };
    // Asked from the Dock's own menu: the question takes the keyboard, so Return answers it.
    actions.confirm = [&windows](const QString& title, const QString& text, const QString& accept,
                                 std::function<void()> yes) {
        Appearance* appearance = windows.appearance;
        std::function<void()> activating = windows.beforePanelActivates;
        (void)[](JSONValue panel, Appearance * appearance, std::function<void()> activating, std::function<void()> yes)
            ->QCoro::Task<void>
        {
            const JSONValue answer =
                co_await QuestionPanel::ask(panel, QStringLiteral("Merrowby"), appearance, {}, std::move(activating));
            if (answer["button"].stringValue() == QStringLiteral("confirm"))
                yes();
        }
        (QuestionPanel::confirmation(title, text, accept), appearance, activating, std::move(yes));
    };
    DockSettings& dock = DockSettings::shared();
    dock.setPanel(DockPanel::registration(library, windows, actions));
    if (std::optional<DockSettings::PanelHiding> panels = DesktopPanel::live())
        dock.setPanelHiding(std::move(*panels));
    if (dock.shown())
        DockPanel::show(library, windows, actions);
    // The desktop's panels follow the Dock panel from the start; a restore owed since a crash
    // happens here.
    dock.followPanel();
}

} // namespace merrowby
