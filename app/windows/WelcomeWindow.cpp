/*
 * Keeps one window with its view host and model in a function-local static and brings it to the
 * front on request. showWelcome records the showing in the settings file, makes or reuses that
 * object, reloads and sizes it while it is hidden, then draws and flushes before the window
 * appears. Changes in the model, agent activity, theme, installed apps or relay ask one shared
 * NextTurn for a redraw, and each redraw builds a whole new WelcomeView from the current state.
 * The accessors give null before the first showing and again after discard.
 */
#include "app/windows/WelcomeWindow.h"

#include "app/cardsources/CardSourceList.h"
#include "app/library/Library.h"
#include "app/mcp/AgentActivity.h"
#include "app/system/DesktopOpener.h"
#include "app/windows/NextTurn.h"
#include "app/windows/PanelWindow.h"
#include "app/windows/WindowContext.h"
#include "app/windows/WindowFocus.h"
#include "core/agent/Starters.h"
#include "core/shell/ThemeStore.h"
#include "core/shell/WelcomeView.h"
#include "ui/desktop/Appearance.h"
#include "ui/view/ViewHost.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSettings>

#include <memory>

namespace merrowby {

namespace WelcomeWindow {

namespace {

WelcomeModel::Services modelServices(const Services& services)
{
    WelcomeModel::Services made;
    made.builtInFolder = services.builtInFolder;
    made.sandboxed = services.sandboxed;
    // With no card source the function stays empty. The lambda holds the raw pointer, so the list
    // has to outlive every read the model starts.
    if (CardSourceList* list = services.cardSources)
        made.starterFiles = [list](QStringList ids) -> QCoro::Task<Result<WelcomeModel::StarterFiles>> {
            std::optional<CardSourceList::StarterFiles> read;
            QString problem;
            try {
                read = co_await list->starterFiles(std::move(ids));
            } catch (const std::exception& error) {
                // A failed read leaves `read` empty and its wording in `problem`, so the model
                // gets a failed result rather than an exception. Anything not derived from
                // std::exception still passes through.
                problem = CardSourceList::message(error);
            }
            if (!read)
                co_return failed(problem);
            co_return WelcomeModel::StarterFiles{read->sha, read->files};
        };
    made.install = services.install;
    made.installing = services.installing;
    made.copy = [](const QString& text) { QGuiApplication::clipboard()->setText(text); };
    return made;
}

// The window once made, with its model.
class Shown : public QObject {
public:
    Shown(Library& library, const WindowContext& windows, Services services)
        : m_library(&library),
          m_windows(windows),
          m_services(std::move(services)),
          model(library.store(), modelServices(m_services))
    {
        window = PanelWindow::titled(WelcomeView::title);
        window->closing = [this] { hide(); };
        host = new ui::ViewHost(window->contentItem());
        host->setFillHeight(true);
        Appearance::follow(windows.appearance, window.get(), host);
        // Made before the watches below, because `again` dereferences m_redraw and a change could
        // call it as soon as a watch exists.
        m_redraw = std::make_unique<NextTurn>(this, [this] { redraw(); });
        const auto again = [this] { m_redraw->ask(); };
        m_modelWatch = model.observe(again);
        m_agentWatch = AgentActivity::shared().observe(again);
        m_themeWatch = ThemeStore::shared().subscribe(again);
        // The offer leaves out what is installed meanwhile.
        connect(&library, &Library::appsChanged, this, again);
        if (m_services.watchRelay)
            m_services.watchRelay(this, again);
    }

    ~Shown() override
    {
        // The watches end first, so no change can ask for a redraw while the rest is being taken
        // down.
        m_modelWatch.reset();
        m_agentWatch.reset();
        m_themeWatch.reset();
        if (window)
            window.release()->deleteLater();
    }

    // Compares addresses, not contents. m_library is a QPointer, so once its library is destroyed
    // it reads as null and can't match a new library that happens to get the same address.
    bool sameAs(const Library& library, const WindowContext& windows) const
    {
        return m_library == &library && &m_windows == &windows;
    }

    void redraw()
    {
        // showWelcome also calls redraw directly, so the NextTurn is told here, whichever way the
        // call came, that the drawing is happening.
        m_redraw->done();
        WelcomeView view;
        view.model = &model;
        view.agentName = AgentActivity::shared().lastName();
        view.agentAt = AgentActivity::shared().lastAt();
        // An unset function counts as not connected; calling an empty std::function would throw.
        view.relayConnected = m_services.relayConnected && m_services.relayConnected();
        view.bridge = m_services.bridge;
        view.done = [this] { hide(); };
        if (const auto menu = m_services.showInMenu)
            view.showInMenu = menu;
        view.openLink = [](const QUrl& link) { DesktopOpener::open(link, [](bool) {}); };
        view.signIn = m_services.signIn;
        view.openSettings = m_services.openSettings;
        host->setView(Themed{true}.body(view.body()));
    }

    // Sized anew at every showing of a hidden window: its screen's free height, less 60.
    void size()
    {
        // Tries the window's own screen, then the primary one, then the first listed. With none at
        // all, contentHeight gets no free height and the window isn't positioned.
        QScreen* screen = window->screen();
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (!screen && !QGuiApplication::screens().isEmpty())
            screen = QGuiApplication::screens().first();
        const std::optional<double> free =
            screen ? std::optional<double>(screen->availableGeometry().height()) : std::nullopt;
        const int height = int(WelcomeView::contentHeight(free));
        // Minimum and maximum share one width, so only the height can be changed by dragging.
        window->setMinimumSize(QSize(int(WelcomeView::width), int(WelcomeView::minHeight)));
        window->setMaximumSize(QSize(int(WelcomeView::width), int(WelcomeView::maxHeight)));
        window->resize(int(WelcomeView::width), height);
        if (screen) {
            const QRect area = screen->availableGeometry();
            // Uses the size set just above, so it has to follow the resize. For a free area of
            // 1920 by 1040 at the origin the centre is (959, 519), and a window of 620 by 700 goes
            // to (649, 169). An area that starts elsewhere, as on a second screen, shifts the
            // result with it.
            window->setPosition(area.center() - QPoint(window->width() / 2, window->height() / 2));
        }
    }

    void hide() { window->hideHandingBack(); }

    std::unique_ptr<PanelWindow> window;
    ui::ViewHost* host = nullptr;

private:
    QPointer<Library> m_library;
    const WindowContext& m_windows;
    Services m_services;

public:
    // Has to stay declared below m_services: members are initialised in declaration order, and
    // modelServices reads m_services because the constructor's parameter has been moved from by
    // then.
    WelcomeModel model;

private:
    std::unique_ptr<NextTurn> m_redraw;
    Subscription m_modelWatch;
    Subscription m_agentWatch;
    Subscription m_themeWatch;
};

// Returned by reference so that showWelcome and discard can replace or empty the one slot.
std::unique_ptr<Shown>& theWindow()
{
    static std::unique_ptr<Shown> window;
    return window;
}

} // namespace

bool Services::sandboxRun()
{
    return qEnvironmentVariableIsSet("MERROWBY_SANDBOX");
}

bool wasShown(const QString& settingsPath)
{
    // A missing file or key reads as false, that is, not shown yet.
    return QSettings(settingsPath, QSettings::IniFormat).value(Starters::shownKey, false).toBool();
}

QQuickWindow* window()
{
    return theWindow() ? theWindow()->window.get() : nullptr;
}

ui::ViewHost* host()
{
    return theWindow() ? theWindow()->host : nullptr;
}

WelcomeModel* model()
{
    return theWindow() ? &theWindow()->model : nullptr;
}

void discard()
{
    theWindow().reset();
}

} // namespace WelcomeWindow

void showWelcome(Library& library, const WindowContext& windows, const WelcomeWindow::Services& services)
{
    using namespace WelcomeWindow;
    // Comes before the setting is written, so a run without a GUI application doesn't use up the
    // one automatic opening. Any real showing does, also one asked for from a menu.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    QSettings(services.settingsPath, QSettings::IniFormat).setValue(Starters::shownKey, true);
    std::unique_ptr<Shown>& made = theWindow();
    // Made for the program's one library; another library (a test's) gets a window of its own.
    if (made && !made->sameAs(library, windows))
        made.reset();
    // A window that is kept goes on with the services it was made with; from a later call's
    // `services` only settingsPath is used.
    if (!made)
        made = std::make_unique<Shown>(library, windows, services);
    Shown& shown = *made;
    // Read once before show() changes it. A window already on screen keeps its starters, size and
    // place and is merely redrawn and raised.
    const bool visible = shown.window->isVisible();
    if (!visible)
        shown.model.load();
    if (!visible && shown.window->windowState() != Qt::WindowMinimized)
        shown.size();
    // Drawn at once instead of through the NextTurn, and flushed, so the window comes up with
    // current content.
    shown.redraw();
    shown.host->flush();
    // Closes the tray's popovers and counts the program's own activation, so a pending hand-back
    // of the keyboard is dropped.
    if (windows.beforePanelActivates)
        windows.beforePanelActivates();
    shown.window->show();
    shown.window->raise();
    WindowFocus::activate(shown.window.get());
}

void showWelcomeIfNeeded(Library& library, const WindowContext& windows, const WelcomeWindow::Services& services)
{
    if (Starters::opensByItself(WelcomeWindow::wasShown(services.settingsPath),
                                int(library.store().installedIDs().size())))
        showWelcome(library, windows, services);
}

} // namespace merrowby
