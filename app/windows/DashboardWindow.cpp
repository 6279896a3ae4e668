/*
 * Shows the home workspace's apps as a grid of tiles in one frameless window, and turns mouse and
 * key events into moves of those tiles. Changes in the library, the card stacks, the followed apps
 * or the drag ask one NextTurn for a redraw; draw() reads the apps again when they are stale and
 * otherwise reuses its tile list. handleEvent() sees the window's events first: a press arms
 * mover.move, pointer moves drag the lifted tile, and the release stores the new arrangement
 * through the library's choices. open() and close() also keep the stored flag that
 * reopensAtLaunch() reads.
 */
#include "app/windows/DashboardWindow.h"

#include "app/library/Library.h"
#include "app/library/LibraryChoices.h"
#include "app/runtime/RunningApp.h"
#include "app/windows/AppCardHost.h"
#include "app/windows/EventForward.h"
#include "app/windows/FloatingPanel.h"
#include "app/windows/NextTurn.h"
#include "app/windows/PanelWindow.h"
#include "app/windows/WindowContext.h"
#include "app/windows/WindowFocus.h"
#include "core/async/BootClock.h"
#include "core/platform/Platforms.h"
#include "core/shell/CardStacks.h"
#include "core/shell/DashboardGrid.h"
#include "core/shell/DashboardView.h"
#include "core/shell/PopOut.h"
#include "core/shell/StatusColours.h"
#include "core/shell/TileMover.h"
#include "ui/desktop/Appearance.h"
#include "ui/view/ViewHost.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickItem>
#include <QScreen>
#include <QSettings>
#include <QTimer>

#include <algorithm>

namespace merrowby {

namespace {

// Seconds of boot time the Dashboard stays open before it counts as open at the next launch.
constexpr double reopenSeconds = 10;
const QString openKey = QStringLiteral("dashboardOpen");
// Far outside every view: the release that ends a press the drag took over.
const QPointF nowhere(-10000, -10000);

std::unique_ptr<DashboardWindow>& theWindow()
{
    static std::unique_ptr<DashboardWindow> window;
    return window;
}

// Kept beside the window rather than inside it, because showing() and close() also work while no
// window has been made.
struct Shared {
    bool showing = false;
    // open() begins a generation and close() cancels it, so a reopen timer holding an older token
    // writes nothing.
    ReopenGuard generation;
    std::unique_ptr<BootClock::Timer> reopen;
    DashboardWindow::Hooks hooks; // the last open's, for a close before any window
};

Shared& shared()
{
    static Shared state;
    return state;
}

void writeOpen(const QString& settingsPath, bool open)
{
    // Without a settings path the open state is simply not stored.
    if (settingsPath.isEmpty())
        return;
    QSettings settings(settingsPath, QSettings::IniFormat);
    settings.setValue(openKey, open);
}

} // namespace

struct DashboardWindow::Impl {
    Impl(Library& lib, const WindowContext& win, Hooks h) : library(lib), alive(&lib), windows(win), hooks(std::move(h))
    {}

    Library& library;
    // Turns null when the library is destroyed, while `library` above would dangle. draw(), a
    // mouse press and commitMove() test it before they touch the library.
    QPointer<Library> alive;
    const WindowContext& windows;
    Hooks hooks;
    std::unique_ptr<PanelWindow> window;
    ui::ViewHost* host = nullptr;
    TileMover mover;
    Subscription moverWatch;
    std::unique_ptr<NextTurn> redraw;
    FollowedApps following;
    // The tiles as the library last showed them: a drag frame redraws from these without
    // reading every app again; a change of the library or of an app marks them stale.
    std::vector<DashboardView::App> installed;
    std::vector<DashboardView::Tile> tiles;
    bool stale = true;
    Subscription stacksWatch, plainWatch;
    // False from the start of a showing until the settle timer fires; draw() passes it on to the
    // view.
    bool settled = false;
    std::unique_ptr<BootClock::Timer> settle;
    std::shared_ptr<TileGrid::Cache> cache = std::make_shared<TileGrid::Cache>();
    // In scene coordinates. Kept between events because the auto-scroll timer drags the tile on
    // while the pointer stands still.
    QPointF lastPointer;
    // Set when a lifted tile is put back while the left button is still down. The views have
    // already been sent a release by then, so the real one that follows is swallowed.
    bool ignoreNextRelease = false;
    // True from open() until the zero timer runs showCards(), so a second open() in the same turn
    // queues no second call.
    bool cardsPending = false;
    bool passing = false; // an event handed on past the window's own handling
    // While a tile is lifted, the grid scrolls under a pointer near its top or bottom edge.
    QTimer autoScrollTimer;
    TileAutoScroll autoScroll;
    // Found by scroller() and reused; it empties itself when the item is destroyed.
    QPointer<QQuickItem> foundScroller;

    void draw(DashboardWindow* self);
    void raiseMoving(const QStringList& ids);
    void place();
    void showCards(bool activate);
    void cancelMove();
    void releaseNowhere();
    std::optional<QPointF> gridPoint(QPointF scene) const;
    bool inScroll(QPointF scene) const;
    bool hitsGrid(QPointF scene);
    bool dragToPointer();
    QQuickItem* scroller();
    void startAutoScroll();
    void autoScrollTick();
    void commitMove();
    TilePlacements placements() const;
};

DashboardWindow::DashboardWindow(Library& library, const WindowContext& windows, Hooks hooks)
    : m_impl(std::make_unique<Impl>(library, windows, std::move(hooks)))
{
    Impl& d = *m_impl;
    auto window = std::make_unique<PanelWindow>();
    window->setTitle(QStringLiteral("Dashboard"));
    // No title bar and no buttons: it cannot be moved, and closing only hides it.
    window->setFlags(Qt::Window | Qt::FramelessWindowHint);
    window->closing = [] { DashboardWindow::close(); };
    d.host = new ui::ViewHost(window->contentItem());
    d.host->setFillHeight(true);
    Appearance::follow(windows.appearance, window.get(), d.host);
    // Returning true from handleEvent() keeps an event from the window and its views; false lets
    // it go on to them.
    window->installEventFilter(new EventForward(this, [this](QEvent* event) { return handleEvent(event); }));
    // Leaving the window puts a lifted tile back.
    connect(window.get(), &QWindow::activeChanged, this, [this] {
        if (m_impl->window && !m_impl->window->isActive())
            m_impl->cancelMove();
    });
    connect(window.get(), &QWindow::widthChanged, this, [this] { m_impl->redraw->ask(); });
    d.window = std::move(window);
    d.redraw = std::make_unique<NextTurn>(this, [this] { m_impl->draw(this); });
    d.autoScrollTimer.setInterval(TileAutoScroll::tickMilliseconds);
    d.autoScrollTimer.setTimerType(Qt::PreciseTimer);
    connect(&d.autoScrollTimer, &QTimer::timeout, this, [this] { m_impl->autoScrollTick(); });
    // A drag changes the mover but not what the tiles show, so this watch leaves stale alone and
    // the tile list is reused. The watches below set stale as well.
    d.moverWatch = d.mover.subscribe([this] { m_impl->redraw->ask(); });
    const auto restale = [this] {
        m_impl->stale = true;
        m_impl->redraw->ask();
    };
    d.stacksWatch = CardStacks::shared().subscribe(restale);
    d.plainWatch = PlainStatus::shared().subscribe(restale);
    const auto stale = [this] {
        m_impl->stale = true;
        m_impl->redraw->ask();
    };
    for (auto signal : {&Library::appsChanged, &Library::disabledChanged})
        connect(&library, signal, this, stale);
    connect(&library.choices(), &LibraryChoices::workspacesChanged, this, stale);
    // A change of screens can move the free area or take away the screen the window is on. A
    // hidden window is left alone, as open() places it anyway.
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this] {
        if (isVisible())
            m_impl->place();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this] {
        if (isVisible())
            m_impl->place();
    });
}

DashboardWindow::~DashboardWindow()
{
    if (m_impl->window)
        m_impl->window.release()->deleteLater();
}

// May be called while the window already shows: it is placed, drawn and raised again and the
// reopen wait starts over, but cards that are already shown are left as they are.
DashboardWindow* DashboardWindow::open(Library& library, const WindowContext& windows, Hooks hooks, bool activate)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    // Comes before draw(), which reads the home workspace from these same choices.
    library.choices().reconcileWorkspaces();
    std::unique_ptr<DashboardWindow>& window = theWindow();
    // Made once for the program's one library; another library (a test's) gets a window of its own.
    if (window && (!window->m_impl->alive || window->m_impl->alive != &library || &window->m_impl->windows != &windows))
        window.reset();
    if (!window) {
        shared().hooks = hooks;
        window.reset(new DashboardWindow(library, windows, std::move(hooks)));
    }
    Impl& d = *window->m_impl;
    Shared& state = shared();
    state.showing = true;
    if (d.hooks.hideDock)
        d.hooks.hideDock();
    // Placed, drawn and flushed before show(), so a hidden window comes up with its size and
    // content already set.
    d.place();
    d.draw(window.get());
    d.host->flush();
    // Without `activate` the window is shown and raised too, but beforePanelActivates is not run
    // and the keyboard is not asked for.
    if (activate) {
        if (windows.beforePanelActivates)
            windows.beforePanelActivates();
        d.window->show();
        d.window->raise();
        WindowFocus::activate(d.window.get());
    } else {
        d.window->show();
        d.window->raise();
    }
    if (!d.mover.windowShown() && !d.cardsPending) {
        // The frame and toolbar first; the cards one turn later.
        d.cardsPending = true;
        QPointer<DashboardWindow> self(window.get());
        QTimer::singleShot(0, window.get(), [self, activate] {
            if (self)
                self->m_impl->showCards(activate);
        });
    }
    // The flag stays false for the first reopenSeconds. A run that breaks off 4 seconds after
    // opening leaves false behind; one that breaks off after 12 seconds leaves true.
    writeOpen(d.hooks.settingsPath, false);
    const qint64 token = state.generation.begin();
    const QString path = d.hooks.settingsPath;
    // Captures a copy of the path and looks the window up again when it fires, so it holds no
    // pointer to a window that open() may have replaced meanwhile.
    state.reopen = std::make_unique<BootClock::Timer>(reopenSeconds, [token, path] {
        DashboardWindow* shown = made();
        if (shared().generation.isLatest(token) && shown && shown->isVisible())
            writeOpen(path, true);
    });
    return window.get();
}

void DashboardWindow::close()
{
    Shared& state = shared();
    DashboardWindow* window = made();
    // Has to be read before hide(), after which the window is no longer active and the keyboard
    // would not be handed back below.
    const bool hadFocus = window && window->m_impl->window->isActive();
    if (window) {
        // Comes before hide(): putting a lifted tile back sends the window a release, which its
        // views should get while they are still showing.
        window->m_impl->cancelMove();
        window->m_impl->window->hide();
    }
    state.showing = false;
    const Hooks& hooks = window ? window->m_impl->hooks : state.hooks;
    if (hooks.showDock)
        hooks.showDock();
    if (window) {
        Impl& d = *window->m_impl;
        // open() tests this flag, so clearing it lets the next showing bring the cards in again
        // through showCards().
        d.mover.setWindowShown(false);
        d.settled = false;
        d.settle.reset();
        // A new showing lays the grid out afresh, from the saved placement.
        d.cache = std::make_shared<TileGrid::Cache>();
        d.redraw->ask();
    }
    // With the token cancelled and the timer destroyed, no late callback turns the false written
    // next back into true.
    state.generation.cancel();
    state.reopen.reset();
    writeOpen(hooks.settingsPath, false);
    if (hadFocus)
        WindowFocus::handBack();
}

DashboardWindow* DashboardWindow::made()
{
    return theWindow().get();
}

// Follows the calls of open() and close() rather than the window itself: it is true as soon as
// open() starts placing the window, before isVisible() is.
bool DashboardWindow::showing()
{
    return shared().showing;
}

bool DashboardWindow::reopensAtLaunch(const QString& settingsPath)
{
    QSettings settings(settingsPath, QSettings::IniFormat);
    // A settings file without the key reads as closed.
    return settings.value(openKey, false).toBool();
}

void DashboardWindow::rememberAtQuit()
{
    // A window visible at this call counts as open at once, without the ten-second wait: one
    // opened 3 seconds ago is stored as open too. A hidden window writes nothing, as close() has
    // already stored false.
    if (DashboardWindow* window = made(); window && window->isVisible())
        writeOpen(window->m_impl->hooks.settingsPath, true);
}

bool DashboardWindow::isVisible() const
{
    return m_impl->window && m_impl->window->isVisible();
}

QQuickWindow* DashboardWindow::window() const
{
    return m_impl->window.get();
}

ui::ViewHost* DashboardWindow::host() const
{
    return m_impl->host;
}

TileMover& DashboardWindow::mover()
{
    return m_impl->mover;
}

void DashboardWindow::Impl::place()
{
    // The window goes to the screen the pointer is on. screenAt() gives null for a point outside
    // all screens, so the primary screen steps in; with no screen at all the geometry stays as it
    // was.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The grid's frame rule counts upward from the free area's bottom; Qt counts down.
    const QRect free = screen->availableGeometry();
    const Rect frame = DashboardGrid::windowFrame(Rect{0, 0, double(free.width()), double(free.height())});
    window->setScreen(screen);
    // The frame was worked out for an area starting at 0,0, so the free area's corner is added
    // back and y is turned over. With a free area at y 30 and 1000 high, a frame at y 100 and 800
    // high gets its top at 30 + 1000 - 100 - 800 = 130.
    window->setGeometry(QRect(free.x() + int(frame.x), free.y() + int(free.height() - frame.y - frame.height),
                              int(frame.width), int(frame.height)));
}

void DashboardWindow::Impl::showCards(bool activate)
{
    // Cleared before the early return, so that a window closed before this turn came can queue its
    // cards again at the next open().
    cardsPending = false;
    if (!window->isVisible() || mover.windowShown())
        return;
    settled = false;
    mover.setWindowShown(true);
    // The tiles' heights settle while their cards load; then their columns are handed out once more.
    settle = std::make_unique<BootClock::Timer>(DashboardView::settleSeconds, [this] {
        settled = true;
        redraw->ask();
    });
    redraw->ask();
    if (activate)
        host->flush();
}

// Gives a pair of functions that read and write the placement in the settings file. Both hold
// their own copy of the path and open the file anew on each call, so they depend on nothing in
// this Impl. Without a path the pair is empty, which the layout reset tests through store.write.
TilePlacements DashboardWindow::Impl::placements() const
{
    const QString path = hooks.settingsPath;
    if (path.isEmpty())
        return {};
    return {[path] { return QSettings(path, QSettings::IniFormat).value(TilePlacements::settingsKey); },
            [path](const QVariant& value) {
                QSettings(path, QSettings::IniFormat).setValue(TilePlacements::settingsKey, value);
            }};
}

// Works in two steps: when stale, it reads the apps and builds the tiles with their faces and
// handlers; then, on each draw, it puts a DashboardView together from those tiles and the current
// state of the mover. If the library is gone, the last view stays up.
void DashboardWindow::Impl::draw(DashboardWindow* self)
{
    redraw->done();
    if (!alive)
        return;
    Library* lib = &library;
    const Hooks* h = &hooks;
    if (stale) {
        // Cleared before the apps are read, so a change reported during the reading marks the
        // tiles stale again instead of being lost.
        stale = false;
        installed.clear();
        tiles.clear();
        for (const RunningApp* app : library.installedApps())
            installed.push_back({app->id(), app->document()[QStringLiteral("name")].stringValue(),
                                 library.disabled().contains(app->id())});
        std::vector<RunningApp*> shownApps;
        for (const Workspace::Tile& tile :
             DashboardView::shownTiles(library.choices().workspaces().home(), installed)) {
            RunningApp* app = library.app(tile.app);
            if (!app)
                continue;
            DashboardView::Tile shown;
            shown.tile = tile;
            shown.face = AppCards::faceOf(*app, windows.cards);
            shown.handlers = AppCards::handlersFor(*app, lib, windows.cards);
            shown.library = AppCards::libraryFaceOf(*app, lib, windows.cards);
            shown.cardID = Platforms::viewCard(PopOut::floatingEntry(app->document()));
            const QString id = tile.app;
            // Holds the app's id rather than a pointer: the app is looked up when the button is
            // used, and one removed by then does nothing.
            shown.onPopOut = [lib, h, id] {
                if (RunningApp* target = lib->app(id); target && h->openPopOut)
                    h->openPopOut(*target);
            };
            shown.onTurnOff = [lib, id] {
                if (RunningApp* target = lib->app(id))
                    lib->turn(*target, false);
            };
            tiles.push_back(std::move(shown));
            shownApps.push_back(app);
        }
        // Follows the apps that got a tile in this pass. The list is handed over anew on each
        // rebuild, so it keeps in step with the tiles.
        following.follow(shownApps, self, [this] {
            stale = true;
            redraw->ask();
        });
    }

    DashboardView content;
    content.installed = installed;
    content.home = library.choices().workspaces().home();
    content.showsWorkspaceName = library.choices().workspaces().showsWorkspaceName();
    content.shown = tiles;
    // The shown apps in tile order. The mover is told to keep only these, the move action below
    // captures them, and raiseMoving() finds the tiles by them.
    QStringList ids;
    for (const DashboardView::Tile& tile : tiles)
        ids.append(tile.tile.app);
    mover.keepOnly(ids);
    content.mover = &mover;
    content.settled = settled;
    content.cache = cache;
    content.placements = placements();
    TileMover* moving = &mover;
    const auto now = [] { return QDateTime::currentDateTimeUtc(); };
    content.actions.close = [] { DashboardWindow::close(); };
    content.actions.showApps = [this] {
        cancelMove();
        if (hooks.showApps)
            hooks.showApps();
    };
    content.actions.add = [lib](const QString& id) { lib->choices().addToWorkspace(id); };
    content.actions.resetLayout = [lib, this, now] {
        // An empty write function means there is no settings file. The saved placement is removed
        // before the workspace is edited, so a redraw caused by the edit finds none in the file.
        if (const TilePlacements store = placements(); store.write)
            QSettings(hooks.settingsPath, QSettings::IniFormat).remove(TilePlacements::settingsKey);
        QStringList all;
        // Takes in all installed apps, the turned-off ones too, not just those that have a tile
        // now.
        for (const RunningApp* app : lib->installedApps())
            all.append(app->id());
        lib->choices().editWorkspace(
            [&](const Workspace& home) { return Workspaces::reset(home, all, LibraryChoices::deviceName(), now()); });
    };
    // The actions that edit the workspace ask for no redraw themselves: they count on
    // workspacesChanged, which marks the tiles stale and asks for one.
    content.actions.setSize = [lib, now](const QString& id, const QString& size) {
        lib->choices().editWorkspace([&](const Workspace& home) { return Workspaces::setSize(home, id, size, now()); });
    };
    // The column count is worked out when the action runs, from the grid's width at that moment,
    // while `ids` is the order of the draw that made the action.
    content.actions.move = [lib, moving, ids, now](const QString& id, int by) {
        const int columns = DashboardGrid::columnCount(moving->gridWidth);
        lib->choices().editWorkspace(
            [&](const Workspace& home) { return Workspaces::moving(home, id, by, ids, columns, now()); });
    };
    content.actions.remove = [lib, now](const QString& id) {
        lib->choices().editWorkspace([&](const Workspace& home) { return Workspaces::removing(home, id, now()); });
    };
    content.actions.widthChanged = [this] { redraw->ask(); };
    host->setView(content.body());
    raiseMoving(ids);
}

void DashboardWindow::Impl::raiseMoving(const QStringList& ids)
{
    // The lifted tile and the one just put down are drawn above the others.
    QQuickItem* grid = host->itemFor(QStringLiteral("tiles"));
    if (!grid)
        return;
    // Brings the items up to date with the view just set, so the lookups below find the tiles of
    // this draw.
    host->flush();
    for (const QString& id : ids) {
        QQuickItem* tile = host->itemFor(QStringLiteral("tile.") + id);
        // z orders siblings only, so the walk climbs from the tile's item to the ancestor that
        // sits directly in the grid. If it meets no such ancestor it ends at null and nothing is
        // raised.
        while (tile && tile->parentItem() != grid)
            tile = tile->parentItem();
        // The other tiles are set back to 0, so one raised in an earlier draw sinks again.
        if (tile)
            tile->setZ(id == mover.app() || id == mover.landing() ? 1 : 0);
    }
}

// Gives the point in the grid's own coordinates, so scrolling is already counted in: when the
// grid's top lies at scene y -300, a point at scene y 100 becomes y 400. Empty while the host has
// no grid item.
std::optional<QPointF> DashboardWindow::Impl::gridPoint(QPointF scene) const
{
    QQuickItem* tiles = host->itemFor(QStringLiteral("tiles"));
    if (!tiles)
        return std::nullopt;
    return tiles->mapFromScene(scene);
}

bool DashboardWindow::Impl::inScroll(QPointF scene) const
{
    QQuickItem* scroll = host->itemFor(QStringLiteral("scroll"));
    return scroll && scroll->contains(scroll->mapFromScene(scene));
}

namespace {

// A view that takes the press for itself: a button, a text field or a slider (or the editor
// inside a field).
bool isControl(const QQuickItem* item)
{
    // inherits() compares class names as text, namespace included. Renaming one of these classes
    // breaks no build, but a press on such a control would then start a drag.
    for (const char* kind : {"merrowby::ui::ButtonItem", "merrowby::ui::TextFieldItem", "merrowby::ui::SliderItem",
                             "QQuickTextInput", "QQuickTextEdit"})
        if (item->inherits(kind))
            return true;
    return false;
}

// The deepest item under a scene point that draws or takes the pointer, the topmost where
// siblings overlap; a clipping item hides what lies outside it.
QQuickItem* itemAt(QQuickItem* item, QPointF scene)
{
    if (!item->isVisible() || item->opacity() == 0)
        return nullptr;
    // Being outside ends the search only for a clipping item; children of any other item may reach
    // beyond its bounds, so they are still tried.
    const bool inside = item->contains(item->mapFromScene(scene));
    if (item->clip() && !inside)
        return nullptr;
    QList<QQuickItem*> children = item->childItems();
    // Equal z keeps the child order, and the walk below runs backwards, so what is painted last is
    // tried first. Children A, B and C with z 0, 1 and 0 sort to A, C, B and are tried as B, C, A.
    std::stable_sort(children.begin(), children.end(),
                     [](const QQuickItem* a, const QQuickItem* b) { return a->z() < b->z(); });
    for (auto child = children.rbegin(); child != children.rend(); ++child)
        if (QQuickItem* found = itemAt(*child, scene))
            return found;
    // A bare container that neither paints nor takes the pointer is no hit, so the search goes on
    // to what lies beneath it.
    const bool hit = (item->flags() & QQuickItem::ItemHasContents) || item->acceptedMouseButtons() != Qt::NoButton
                     || item->acceptHoverEvents();
    return inside && hit ? item : nullptr;
}

} // namespace

bool DashboardWindow::Impl::hitsGrid(QPointF scene)
{
    // A press on a control inside the grid (a header's buttons, a card's field) is the
    // control's: it starts no drag.
    // Whatever lies over the grid (a menu's popover) keeps the press too.
    QQuickItem* scroll = scroller();
    if (!scroll || !scroll->contains(scroll->mapFromScene(scene)))
        return false;
    // Only what the host draws is looked at, its overlays over its tree: the window holds items
    // of the renderer's own too (a clear one over everything, which the software scene graph
    // repaints the frame by), which take no press.
    QQuickItem* under = host->overlayItem() ? itemAt(host->overlayItem(), scene) : nullptr;
    if (!under && host->rootItem())
        under = itemAt(host->rootItem(), scene);
    // Climbs from the item that was hit. Meeting the scroll view first means the press is on the
    // grid's own surface; meeting a control first, or running out of parents as in an overlay,
    // means it is not.
    for (QQuickItem* item = under; item; item = item->parentItem()) {
        if (item == scroll)
            return true;
        if (isControl(item))
            return false;
    }
    return false;
}

// Moves the drag to lastPointer and tells whether a tile is lifted. On false, handleEvent() lets
// the pointer move go on to the views.
bool DashboardWindow::Impl::dragToPointer()
{
    const std::optional<QPointF> point = gridPoint(lastPointer);
    if (!point)
        return false;
    const bool lifted = mover.move.drag(Point{point->x(), point->y()}, inScroll(lastPointer));
    // Each change to mover.move in this code is followed by sync(); a new one needs it too.
    mover.sync();
    return lifted;
}

QQuickItem* DashboardWindow::Impl::scroller()
{
    // The window is compared as well, because an item taken out of the scene can still exist, and
    // its old scroll position must not be used.
    if (foundScroller && foundScroller->window() == window.get())
        return foundScroller;
    QQuickItem* item = host->itemFor(QStringLiteral("scroll"));
    // The scroll view itself, or the first one inside what carries its id.
    std::vector<QQuickItem*> pending{item};
    while (!pending.empty()) {
        QQuickItem* next = pending.back();
        pending.pop_back();
        if (!next)
            continue;
        if (next->inherits("QQuickFlickable")) {
            foundScroller = next;
            return next;
        }
        const QList<QQuickItem*> children = next->childItems();
        // Pushed in reverse, so the first child is popped first: children A and B go in as B, A,
        // and A with all it contains is searched before B. A null start item is skipped by the
        // test above.
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return nullptr;
}

void DashboardWindow::Impl::startAutoScroll()
{
    // Called on each pointer move of a drag, but just the first one starts the timer. That one
    // also begins with a fresh TileAutoScroll and ticks at once rather than an interval later.
    if (autoScrollTimer.isActive())
        return;
    autoScroll = TileAutoScroll();
    autoScrollTick();
    autoScrollTimer.start();
}

void DashboardWindow::Impl::autoScrollTick()
{
    // This is where the timer stops: neither commitMove() nor cancelMove() touches it, so the
    // first tick after the tile is let go ends it.
    if (!mover.move.app()) {
        autoScrollTimer.stop();
        return;
    }
    QQuickItem* scroll = scroller();
    std::optional<TileAutoScroll::View> view;
    // The pointer's y is measured in the visible part of the scroll view, not in its content; the
    // scroll offset is passed separately. With no scroll view, tick() still runs, on an empty
    // view.
    if (scroll)
        view =
            TileAutoScroll::View{scroll->mapFromScene(lastPointer).y(), scroll->height(),
                                 scroll->property("contentY").toDouble(), scroll->property("contentHeight").toDouble()};
    if (const std::optional<double> target = autoScroll.tick(view); target && scroll) {
        scroll->setProperty("contentY", *target);
        // The grid moved under the pointer: the lifted tile and the preview follow.
        dragToPointer();
    }
}

void DashboardWindow::Impl::commitMove()
{
    // With no final arrangement, or with the library gone, nothing is stored and the move is just
    // cleared.
    if (const std::optional<TileArrangement> final = mover.move.finalArrangement(); final && alive) {
        // Read from the move before it is reset below; it goes with the arrangement into the edit.
        const int columns = mover.move.columnCount();
        library.choices().editWorkspace([&](const Workspace& home) {
            return Workspaces::arranging(home, *final, columns, QDateTime::currentDateTimeUtc());
        });
    }
    mover.move = TileMove();
    mover.sync();
}

void DashboardWindow::Impl::releaseNowhere()
{
    // The view that saw the press sees the button let go far outside itself: no click.
    QMouseEvent release(QEvent::MouseButtonRelease, nowhere, nowhere, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // sendEvent() runs the event through handleEvent() before it returns. The flag makes that call
    // let it pass; otherwise this release would be handled as the person's own.
    passing = true;
    QCoreApplication::sendEvent(window.get(), &release);
    passing = false;
}

void DashboardWindow::Impl::cancelMove()
{
    // Read before the move is replaced, which forgets the lifted app. When nothing was lifted, the
    // views still get the real release, so none is made up for them.
    const bool wasLifted = mover.move.app().has_value();
    mover.move = TileMove();
    mover.sync();
    if (wasLifted) {
        releaseNowhere();
        ignoreNextRelease = (QGuiApplication::mouseButtons() & Qt::LeftButton) != 0;
    }
}

// Takes part in the mouse and key events ahead of the views. A press is noted but passed on, so
// buttons and cards work as usual; once a tile is lifted, moves and the left release are kept from
// the views.
bool DashboardWindow::handleEvent(QEvent* event)
{
    Impl& d = *m_impl;
    if (d.passing)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        // A new press means the release being waited for has already gone elsewhere; without this
        // the new press would lose its own release.
        d.ignoreNextRelease = false;
        const std::optional<QPointF> point =
            d.hitsGrid(mouse->scenePosition()) ? d.gridPoint(mouse->scenePosition()) : std::nullopt;
        if (point && d.alive) {
            // The home workspace's tiles in their stored order, less those the mover has no frame
            // for, such as apps that are not shown.
            std::vector<std::pair<QString, QString>> tiles;
            if (const std::optional<Workspace> home = d.library.choices().workspaces().home())
                for (const Workspace::Tile& tile : home->tiles)
                    if (d.mover.frames.contains(tile.app))
                        tiles.emplace_back(tile.app, tile.size);
            d.mover.move.press(Point{point->x(), point->y()}, d.mover.frames, d.mover.headers, tiles,
                               d.mover.gridWidth);
        } else {
            // A press outside the grid or on a control drops whatever an earlier press had armed,
            // so the moves after it lift nothing.
            d.mover.move = TileMove();
        }
        d.mover.sync();
        return false; // the views under the pointer still see the press
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!(mouse->buttons() & Qt::LeftButton))
            return false;
        d.lastPointer = mouse->scenePosition();
        // Until a tile lifts, the views keep getting the moves; from then on they are held back
        // and the grid may scroll.
        if (!d.dragToPointer())
            return false;
        d.startAutoScroll();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        if (d.ignoreNextRelease) {
            d.ignoreNextRelease = false;
            return true;
        }
        if (d.mover.move.app()) {
            // One last drag step to the point of release, so the tile lands there and not where
            // the last move event left it.
            d.lastPointer = mouse->scenePosition();
            d.dragToPointer();
            d.commitMove();
            // The views saw the press but not the moves, so they are sent a release far away in
            // place of the real one, which is kept from them. Dropping a tile thus clicks nothing
            // on it.
            d.releaseNowhere();
            return true;
        }
        // A press that lifted nothing was a plain click: the armed move is dropped and the release
        // goes on to the views.
        d.mover.move = TileMove();
        d.mover.sync();
        return false;
    }
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // The mask leaves out flags such as the keypad's, so Ctrl+0 matches from the numeric pad
        // too.
        const Qt::KeyboardModifiers held =
            key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        // X11's lock bit: Caps Lock counts as a held modifier.
        const bool capsLock = (key->nativeModifiers() & 0x2) != 0;
        // Escape undoes one thing at a time: it puts a lifted tile back, else leaves the text
        // field being typed in, else closes the window.
        if (key->key() == Qt::Key_Escape && held == Qt::NoModifier && !capsLock) {
            if (d.mover.move.app()) {
                d.cancelMove();
                return true;
            }
            // A key that reaches the window has passed the input method: nothing is composing.
            if (QQuickItem* focus = d.window->activeFocusItem();
                focus && (focus->inherits("QQuickTextInput") || focus->inherits("QQuickTextEdit"))) {
                // The focus goes to the window's content, so the next Escape finds no text field
                // and closes the window.
                focus->setFocus(false);
                d.window->contentItem()->forceActiveFocus();
                return true;
            }
            close();
            return true;
        }
        // Control has to be the one modifier held: Ctrl+Shift+W is not taken here and goes on to
        // the views.
        if (held == Qt::ControlModifier && !capsLock) {
            if (key->key() == Qt::Key_W) {
                close();
                return true;
            }
            if (key->key() == Qt::Key_0) {
                d.cancelMove();
                if (d.hooks.showApps)
                    d.hooks.showApps();
                return true;
            }
        }
        return false;
    }
    default:
        return false;
    }
}

} // namespace merrowby
