/*
 * Keeps one frameless panel of app faces at an edge of the primary screen, drawn from the Dock
 * settings and the library's installed apps. Changes in settings, theme, library or a followed app
 * ask `redraw` for a redrawNow, which builds a whole new DockView and hands it to the view host.
 * The host's content size comes back through sizeChanged and leads to place, so drawing decides
 * the size and the size decides the frame. hideForDashboard and showAfterDashboard act only on a
 * panel already made.
 */
#include "app/windows/DockPanel.h"

#include "app/library/Library.h"
#include "app/runtime/RunningApp.h"
#include "app/windows/AppCardHost.h"
#include "app/windows/FloatingPanel.h"
#include "app/windows/NextTurn.h"
#include "app/windows/WindowContext.h"
#include "core/shell/StatusColours.h"
#include "core/shell/ThemeStore.h"
#include "ui/desktop/Appearance.h"
#include "ui/view/ViewHost.h"
#include "ui/window/X11Window.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>

#include <cmath>

namespace merrowby {

namespace {

// Qt's request for an X11 window type, read when the window is mapped: the dock type.
const char* const windowTypeProperty = "_q_xcb_wm_window_type";
constexpr int dockWindowType = 0x000004;

std::unique_ptr<DockPanel>& thePanel()
{
    static std::unique_ptr<DockPanel> panel;
    return panel;
}

// On every desktop, above normal windows, out of the task bar and the pager: the window manager
// reads these when it takes the window on.
void prepareForX11(QWindow* window)
{
    xcb_connection_t* c = ui::x11Connection();
    if (!c)
        return;
    // Makes the native window without showing it, so it has an id and can carry the properties
    // before it is mapped.
    window->create();
    const auto id = xcb_window_t(window->winId());
    const xcb_atom_t state = ui::x11Atom(c, "_NET_WM_STATE");
    const xcb_atom_t desktop = ui::x11Atom(c, "_NET_WM_DESKTOP");
    const std::array<xcb_atom_t, 4> states{
        ui::x11Atom(c, "_NET_WM_STATE_ABOVE"), ui::x11Atom(c, "_NET_WM_STATE_STICKY"),
        ui::x11Atom(c, "_NET_WM_STATE_SKIP_TASKBAR"), ui::x11Atom(c, "_NET_WM_STATE_SKIP_PAGER")};
    // All bits set is the window manager standard's value for every desktop, not a desktop number.
    const uint32_t everyDesktop = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, uint32_t(states.size()), states.data());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &everyDesktop);
    xcb_flush(c);
}

} // namespace

struct DockPanel::Impl {
    Impl(Library& library, const WindowContext& windows) : library(library), alive(&library), windows(windows) {}

    Library& library;
    // Guards the reference above: `library` may be used only after a test of this pointer.
    QPointer<Library> alive;
    const WindowContext& windows;
    Actions actions;
    std::unique_ptr<QQuickWindow> window;
    ui::ViewHost* host = nullptr;
    std::unique_ptr<NextTurn> redraw;
    DockStatusTimes times;
    QElapsedTimer clock; // monotonic: only the order of tone changes counts
    Subscription settingsWatch;
    Subscription plainWatch;
    Subscription themeWatch;
    FollowedApps followed;
};

DockPanel* DockPanel::show(Library& library, const WindowContext& windows, Actions actions)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    std::unique_ptr<DockPanel>& panel = thePanel();
    // Made once for the program's one library; another library (a test's) gets a panel of its own.
    if (panel && (!panel->m_impl->alive || panel->m_impl->alive != &library || &panel->m_impl->windows != &windows))
        panel.reset();
    if (!panel)
        panel.reset(new DockPanel(library, windows));
    // Each call replaces the actions, and the redraw after it puts them into the drawn view; a
    // panel kept from an earlier call would otherwise go on with the old ones.
    panel->m_impl->actions = std::move(actions);
    panel->redrawNow();
    panel->place();
    // A missing dashboardShowing counts as no Dashboard. While one shows, the panel is drawn and
    // placed but not brought forward; showAfterDashboard does that later.
    const Actions& held = panel->m_impl->actions;
    if (!held.dashboardShowing || !held.dashboardShowing())
        panel->front();
    return panel.get();
}

DockPanel* DockPanel::made()
{
    return thePanel().get();
}

// The callbacks look the panel up at each call instead of holding it, since show can replace it.
// The library is guarded, but the context is a plain pointer and must outlive the returned
// registration.
DockSettings::Panel DockPanel::registration(Library& library, const WindowContext& windows, Actions actions)
{
    DockSettings::Panel panel;
    QPointer<Library> alive(&library);
    const WindowContext* context = &windows;
    panel.available = [alive] { return !alive.isNull(); };
    panel.show = [alive, context, actions] {
        if (alive)
            DockPanel::show(*alive, *context, actions);
    };
    panel.hide = [] {
        if (DockPanel* made = DockPanel::made())
            made->hide();
    };
    panel.place = [] {
        if (DockPanel* made = DockPanel::made(); made && made->isVisible())
            made->place();
    };
    return panel;
}

void DockPanel::hideForDashboard()
{
    if (DockPanel* panel = made(); panel && DockSettings::shared().shown())
        panel->hide();
}

void DockPanel::showAfterDashboard()
{
    if (DockPanel* panel = made(); panel && DockSettings::shared().shown()) {
        // The primary screen or the edge may have changed while the panel was hidden, and the
        // handlers for both skip a hidden panel, so it is placed before it shows.
        panel->place();
        panel->front();
    }
}

DockPanel::DockPanel(Library& library, const WindowContext& windows) : m_impl(std::make_unique<Impl>(library, windows))
{
    m_impl->clock.start();
    auto window = std::make_unique<QQuickWindow>();
    // Accepting no focus lets the panel be clicked while the keyboard stays with the window in
    // use.
    window->setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    window->setProperty(windowTypeProperty, dockWindowType);
    window->setTitle(title);
    window->setColor(Qt::transparent);
    window->resize(int(initialSize.width), int(initialSize.height));
    m_impl->host = new ui::ViewHost(window->contentItem());
    m_impl->host->setWidth(std::nullopt);
    Appearance::follow(windows.appearance, window.get(), m_impl->host);
    prepareForX11(window.get());
    m_impl->window = std::move(window);
    // Has to exist before the subscriptions below, as their callback goes straight to it.
    m_impl->redraw = std::make_unique<NextTurn>(this, [this] { redrawNow(); });
    const QPointer<DockPanel> self(this);
    const auto ask = [self] {
        if (self)
            self->m_impl->redraw->ask();
    };
    m_impl->settingsWatch = DockSettings::shared().subscribe(ask);
    m_impl->plainWatch = PlainStatus::shared().subscribe(ask);
    m_impl->themeWatch = ThemeStore::shared().subscribe(ask);
    for (auto signal : {&Library::appsChanged, &Library::disabledChanged})
        connect(&library, signal, this, ask);
    connect(m_impl->host, &ui::ViewHost::contentSizeChanged, this, [this] {
        const QSizeF size = m_impl->host->contentSize();
        sizeChanged(Size{size.width(), size.height()});
    });
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, [this] {
        if (isVisible())
            place();
    });
}

DockPanel::~DockPanel()
{
    // Deletion is left to the event loop, so a panel replaced from within one of its window's
    // events doesn't destroy that window under the running handler.
    if (m_impl->window)
        m_impl->window.release()->deleteLater();
}

QQuickWindow* DockPanel::window() const
{
    return m_impl->window.get();
}

ui::ViewHost* DockPanel::host() const
{
    return m_impl->host;
}

bool DockPanel::isVisible() const
{
    return m_impl->window && m_impl->window->isVisible();
}

void DockPanel::hide()
{
    if (isVisible())
        m_impl->window->hide();
}

void DockPanel::front()
{
    m_impl->window->show();
    // Qt writes its own states at mapping; the window manager is asked again once it manages it.
    FloatingPanel::stickToEveryDesktop(m_impl->window.get());
    m_impl->window->raise();
}

void DockPanel::place()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !m_impl->window)
        return;
    // The frame rule counts upward from the free area's bottom; Qt counts down.
    const QRect free = screen->availableGeometry();
    // The rule works from a corner at 0,0, so the free area's own offset is added back below. With
    // a free area at y 30 and 1050 high, a frame 60 high at y 8 lands at 30 + (1050 - 8 - 60) =
    // 1012; its lower edge is 1072, 8 above the area's end at 1080.
    const Rect visible{0, 0, double(free.width()), double(free.height())};
    const Rect frame = Dock::frame(m_contentSize, visible, DockSettings::shared().edge(), Dock::margin);
    m_impl->window->setScreen(screen);
    m_impl->window->setGeometry(QRect(free.x() + int(frame.x), free.y() + int(free.height() - frame.y - frame.height),
                                      int(frame.width), int(frame.height)));
}

void DockPanel::sizeChanged(Size size)
{
    // An empty size would leave nothing to place, so the last usable one is kept. An equal size
    // stops here, which also ends the round if placing makes the host report again.
    if (size.width <= 0 || size.height <= 0 || size == m_contentSize)
        return;
    m_contentSize = size;
    // After the layout pass that reported it.
    const QPointer<DockPanel> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->place();
    });
}

void DockPanel::follow(const std::vector<RunningApp*>& apps)
{
    const QPointer<DockPanel> self(this);
    m_impl->followed.follow(apps, this, [self] {
        if (self)
            self->m_impl->redraw->ask();
    });
}

void DockPanel::redrawNow()
{
    m_impl->redraw->done();
    if (!m_impl->alive)
        return;
    Library& library = m_impl->library;
    DockSettings& settings = DockSettings::shared();
    std::vector<AppFace> faces;
    std::vector<RunningApp*> kept;
    // Only apps chosen for the Dock are drawn and followed, in the library's order. The list to
    // follow is handed over again at each drawing, so it keeps up with the choice.
    for (RunningApp* app : library.installedApps()) {
        if (!settings.apps().contains(app->id()))
            continue;
        faces.push_back(AppCards::faceOf(*app, m_impl->windows.cards));
        kept.push_back(app);
    }
    follow(kept);
    const Actions& actions = m_impl->actions;
    DockView view;
    view.settings = &settings;
    view.items = DockItems::of(settings, faces, library.disabled(), actions.desktopApp);
    QHash<QString, QString> tones;
    for (const AppFace& face : view.items.statusApps) {
        // An app with no status or no tone is entered with an empty string, not left out.
        const std::optional<MenubarStatus> status = face.menubarStatus();
        tones.insert(face.id, status && status->tone ? *status->tone : QString());
    }
    // Milliseconds to seconds: 2500 becomes 2.5.
    m_impl->times.record(tones, double(m_impl->clock.elapsed()) / 1000);
    view.statusTimes = m_impl->times.times();
    for (const AppFace& face : faces)
        if (face.poppedOut)
            view.poppedOut.insert(face.id);
    // The length along the Dock's edge: with a free area of 1920 by 1050, a vertical Dock gets
    // 1050 and a horizontal one 1920. Without a screen the view's default stays.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        view.screenLength = Dock::isVertical(settings.edge()) ? screen->availableGeometry().height()
                                                              : screen->availableGeometry().width();
    view.isApplication = actions.isApplication;
    view.plain = &PlainStatus::shared();

    const QPointer<Library> alive = m_impl->alive;
    // Each press finds its app again: a reload or removal since the drawing must not reach a
    // freed app.
    const auto onApp = [alive](std::function<void(RunningApp&)> act) {
        // The wrapped action can be called even when `act` is empty, and then does nothing,
        // whereas the actions assigned directly below reach the view empty if they came empty. An
        // id the library no longer knows is ignored.
        return [alive, act](const QString& id) {
            if (!alive || !act)
                return;
            if (RunningApp* app = alive->app(id))
                act(*app);
        };
    };
    view.actions.openDashboard = actions.openDashboard;
    view.actions.toggleApps = actions.toggleApps;
    view.actions.togglePopOut = onApp(actions.togglePopOut);
    view.actions.openPopOut = onApp(actions.openPopOut);
    view.actions.openStatus = onApp(actions.openStatus);
    view.actions.openInWindow = onApp(actions.openInWindow);
    view.actions.launchDesktop = actions.launchDesktop;
    view.actions.chooseDesktopApps = actions.chooseDesktopApps;
    view.actions.showInFolder = actions.showInFolder;
    view.actions.tell = actions.tell;
    view.actions.confirm = actions.confirm;
    // Goes to the library itself and not through one of the caller's actions, so it works whatever
    // `actions` holds.
    view.actions.turn = [alive](const QString& id, bool on) {
        if (!alive)
            return;
        if (RunningApp* app = alive->app(id))
            alive->turn(*app, on);
    };
    m_impl->host->setView(Themed{}.body(view.body()));
}

} // namespace merrowby
