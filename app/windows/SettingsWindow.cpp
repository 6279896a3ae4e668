#include "app/windows/SettingsWindow.h"

#include "app/library/Library.h"
#include "app/library/LibraryChoices.h"
#include "app/windows/NextTurn.h"
#include "app/windows/PanelWindow.h"
#include "app/windows/WindowContext.h"
#include "app/windows/WindowFocus.h"
#include "core/shell/ConnectionsView.h"
#include "core/shell/ThemeStore.h"
#include "ui/desktop/Appearance.h"
#include "ui/view/ViewHost.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <memory>
#include <vector>

namespace merrowby {

namespace SettingsWindow {

namespace {

// Never narrower than the Connections tab's list beside its narrowest detail.
constexpr double minimumWidth =
    std::max(SettingsView::minWidth, SettingsView::sidebarWidth + 1 + ConnectionsView::minWidth);

// The window once made, and the pane it shows.
class Shown : public QObject {
public:
    Shown(Library& library, const WindowContext& windows, Services services)
        : m_library(&library),
          m_windows(windows),
          m_services(std::move(services))
    {
        window = PanelWindow::titled(windowTitle);
        window->resize(int(SettingsView::width), int(SettingsView::height));
        window->setMinimumSize(QSize(int(minimumWidth), int(SettingsView::minHeight)));
        window->closing = [this] { hide(); };
        host = new ui::ViewHost(window->contentItem());
        host->setFillHeight(true);
        Appearance::follow(windows.appearance, window.get(), host);
        m_redraw = std::make_unique<NextTurn>(this, [this] { redraw(); });
        m_modelWatch = Model::shared().observe([this] {
            choosePane();
            m_redraw->ask();
        });
        m_themeWatch = ThemeStore::shared().subscribe([this] { m_redraw->ask(); });
        // The panes are views over the library: its apps, choices and shortcuts.
        for (auto signal : {&Library::appsChanged, &Library::disabledChanged})
            connect(&library, signal, this, [this] { m_redraw->ask(); });
        connect(&library.choices(), &LibraryChoices::shortcutChoicesChanged, this, [this] { m_redraw->ask(); });
        // Centred only when first made; later opens keep where the person put it.
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect free = screen->availableGeometry();
            window->setPosition(free.center() - QPoint(window->width() / 2, window->height() / 2));
        }
    }

    ~Shown() override
    {
        m_modelWatch.reset();
        m_themeWatch.reset();
        pane.reset();
        m_retired.clear();
        if (window)
            window.release()->deleteLater();
    }

    bool sameAs(const Library& library, const WindowContext& windows) const
    {
        return m_library == &library && &m_windows == &windows;
    }

    // A fresh pane for the model's tab when the tab changed (or nothing shows yet).
    void choosePane()
    {
        const Tab tab = Model::shared().tab();
        if (pane && paneTab == tab)
            return;
        // What the screen still shows may point into the old pane until the next redraw has
        // replaced it: kept until then.
        if (pane)
            m_retired.push_back(std::move(pane));
        paneTab = tab;
        if (!m_library)
            return;
        if (const MakePane make = paneMaker(tab)) {
            PaneContext context{*m_library, m_windows, m_services, [this] { m_redraw->ask(); }};
            pane = make(context);
        }
    }

    void redraw()
    {
        m_redraw->done();
        const Tab tab = Model::shared().tab();
        // The pane's identity is its tab, so a tab shown again starts from its first look.
        const view::View shown =
            (pane ? pane->body() : view::notBuilt(QStringLiteral("settings.") + info(tab).rawValue))
                .id(QStringLiteral("settings.pane.") + info(tab).rawValue);
        host->setView(Themed{true}.body(SettingsView{&Model::shared(), shown}.body()));
        if (!m_retired.empty()) {
            host->flush();
            m_retired.clear();
        }
    }

    // The pane starts afresh when the window shows again.
    void renew()
    {
        if (pane)
            m_retired.push_back(std::move(pane));
        choosePane();
    }

    void hide() { window->hideHandingBack(); }

    std::unique_ptr<PanelWindow> window;
    ui::ViewHost* host = nullptr;
    std::unique_ptr<Pane> pane;
    Tab paneTab = Tab::General;

private:
    QPointer<Library> m_library;
    const WindowContext& m_windows;
    Services m_services;
    std::vector<std::unique_ptr<Pane>> m_retired;
    std::unique_ptr<NextTurn> m_redraw;
    Subscription m_modelWatch;
    Subscription m_themeWatch;
};

std::unique_ptr<Shown>& theWindow()
{
    static std::unique_ptr<Shown> window;
    return window;
}

} // namespace

QQuickWindow* window()
{
    return theWindow() ? theWindow()->window.get() : nullptr;
}

ui::ViewHost* host()
{
    return theWindow() ? theWindow()->host : nullptr;
}

Pane* pane()
{
    return theWindow() ? theWindow()->pane.get() : nullptr;
}

void discard()
{
    theWindow().reset();
}

} // namespace SettingsWindow

void openSettings(Library& library, SettingsWindow::Tab tab, const WindowContext& windows,
                  const SettingsWindow::Services& services)
{
    using namespace SettingsWindow;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    Model::shared().setTab(tab);
    std::unique_ptr<Shown>& made = theWindow();
    // Made for the program's one library; another library (a test's) gets a window of its own.
    if (made && !made->sameAs(library, windows))
        made.reset();
    if (!made)
        made = std::make_unique<Shown>(library, windows, services);
    Shown& shown = *made;
    if (shown.window->isVisible())
        shown.choosePane();
    else
        shown.renew();
    shown.redraw();
    shown.host->flush();
    // Closes the tray's popovers and counts the program's own activation.
    if (windows.beforePanelActivates)
        windows.beforePanelActivates();
    shown.window->show();
    shown.window->raise();
    WindowFocus::activate(shown.window.get());
}

} // namespace merrowby
