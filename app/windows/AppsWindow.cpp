/*
 * Runs the program's single Apps window, a panel listing the library's apps, the desktop's
 * applications and the cards that a catalog and the card sources offer for install. show() finds
 * or makes the window, then present() stores the caller's Actions, renews the watches on them,
 * scans, draws and places the window. Later changes in the model, the library or those watched
 * objects ask m_redraw for a turn, and redraw() rebuilds the whole view from a new snapshot of the
 * library. The view's closures lead back to methods such as open(), remove() and
 * addFolderSource(), which act on the library or on m_actions. Opening something else closes this
 * window first, so that the keyboard is handed back before the next window takes it.
 */
#include "app/windows/AppsWindow.h"

#include "app/cardsources/CardSourceList.h"
#include "app/cardsources/GalleryCatalog.h"
#include "app/library/CardDesktopApps.h"
#include "app/library/Library.h"
#include "app/library/LibraryArchive.h"
#include "app/library/LibraryChoices.h"
#include "app/runtime/RunningApp.h"
#include "app/windows/AppCardHost.h"
#include "app/windows/FloatingPanel.h"
#include "app/windows/NextTurn.h"
#include "app/windows/PanelWindow.h"
#include "app/windows/PopOuts.h"
#include "app/windows/WindowContext.h"
#include "app/windows/WindowFocus.h"
#include "app/windows/WindowLeft.h"
#include "core/shell/AppsWindowView.h"
#include "core/shell/DockSettings.h"
#include "core/shell/Gallery.h"
#include "core/shell/GalleryMenus.h"
#include "core/shell/RemoveCards.h"
#include "core/surfaces/MenubarStatus.h"
#include "core/text/DrawableText.h"
#include "ui/desktop/Appearance.h"
#include "ui/view/MenuWindow.h"
#include "ui/view/ViewHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QScreen>

namespace merrowby {

namespace {

// Between the window and the edges of the screen's free area.
constexpr double screenGap = 8;
// X11's lock modifier in a key event's native state: Caps Lock counts as a held modifier.
constexpr quint32 capsLockMask = 0x2;

// Handing out a reference to the owning pointer lets show() replace or fill the slot in place,
// while made() just reads it.
std::unique_ptr<AppsWindow>& theWindow()
{
    static std::unique_ptr<AppsWindow> window;
    return window;
}

// The modifiers an Esc or a Ctrl command is read with; the keypad's flag isn't one.
Qt::KeyboardModifiers heldModifiers(const QKeyEvent& key)
{
    return key.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

// A menu of the program's is up: it holds the keyboard while it is open.
bool ownMenuOpen()
{
    return ui::MenuWindow::current() != nullptr;
}

// Qt::KeyboardModifiers has no flag for Caps Lock, so the native state is tested instead. With
// Ctrl (0x4) and Caps Lock (0x2) on, the state is 0x6 and 0x6 & 0x2 is not zero, so the answer is
// true.
bool capsLockOn(const QKeyEvent& key)
{
    return (key.nativeModifiers() & capsLockMask) != 0;
}

// The app ids of the cards the program's own starter repository offers: the Directory doesn't
// list them a second time.
QSet<QString> starterAppIDs(const CardSourceList& list)
{
    // list.cards() is keyed by a source's text. A source with no entry there adds nothing, so its
    // cards can't be held back from the Directory until they are listed.
    QSet<QString> ids;
    for (const CardSources::Source& source : list.sources()) {
        if (!CardSources::isOfficial(source))
            continue;
        const auto found = list.cards().constFind(source.text());
        if (found != list.cards().constEnd())
            for (const CardSources::Card& card : *found)
                ids.insert(card.appID);
    }
    return ids;
}

// A source's card as the gallery's tile shows it; never marked verified.
Gallery::Listing listing(const CardSources::Card& card)
{
    // The card's location goes into the tile's last field, which installCard in cardListings()
    // reads back as tile.json to find the card again. Putting something else there would leave
    // Install without a match.
    return Gallery::Listing{card.appID, card.name, card.description, card.symbol, false, card.location};
}

// The search field over the library as this redraw shows it.
GallerySearchField searchField(GalleryModel* model, const std::shared_ptr<const GalleryLibrary>& library,
                               const GalleryOpeners& openers)
{
    // The closures that need the library copy the shared pointer, so the snapshot they search
    // stays alive as long as they do. The model is a plain pointer into the AppsWindow, so the
    // closures mustn't run after that window is gone.
    GallerySearchField search;
    search.model = model;
    search.appCount = int(library->apps.size());
    search.edit = [model](const QString& query) { GallerySearch::edit(*model, query); };
    search.submit = [model, library, openers] { GallerySearch::submit(*model, *library, openers); };
    search.arrow = [model, library](Gallery::Key key) { return GallerySearch::arrow(*model, *library, key); };
    search.space = [model, library] { return GallerySearch::space(*model, *library); };
    return search;
}

// The apps with a tile on the Dashboard's home workspace.
QSet<QString> dashboardIDs(const WorkspacesFile& workspaces)
{
    // Without a home workspace the set is empty and each menu reads its app as not on the
    // Dashboard. An app with several tiles counts once.
    QSet<QString> onDashboard;
    if (const std::optional<Workspace> home = workspaces.home())
        for (const Workspace::Tile& tile : home->tiles)
            onDashboard.insert(tile.app);
    return onDashboard;
}

// A tile menu's Dock rows: keep the app in the Dock panel, show its status there.
void dockRows(GalleryMenu& menu, DockSettings* dock, const QString& id)
{
    // The two facts are read when the menu is built, while the actions reach the settings when
    // pressed. Switching the status on passes the Auto mode, and switching it off passes no mode
    // at all.
    menu.facts.pinned = dock->apps().contains(id);
    menu.facts.statusShown = dock->statuses().contains(id);
    menu.actions.toggleDock = [dock, id] { dock->toggle(id); };
    menu.actions.setDockStatus = [dock, id](bool showStatus) {
        dock->setStatus(id, showStatus ? std::optional(Dock::StatusMode::Auto) : std::nullopt);
    };
}

// A tile menu's rows that act on the app in the library: the Dashboard, refreshing its
// sources, its folder, turning it on or off.
void libraryRows(GalleryMenu& menu, Library* lib, const std::function<void(const QString& path)>& showItem,
                 const QString& id)
{
    // The actions keep the app's id and look the app up at the press, because the library may have
    // replaced or dropped the RunningApp since the menu was built. Adding needs the id alone;
    // removing needs the object, so it does nothing for an app that has gone.
    menu.actions.setOnDashboard = [lib, id](bool add) {
        if (add)
            lib->choices().addToWorkspace(id);
        else if (RunningApp* target = lib->app(id))
            lib->choices().removeFromWorkspace(*target);
    };
    menu.actions.refresh = [lib, id] {
        if (RunningApp* target = lib->app(id))
            target->sources().refresh();
    };
    // The row is left unset when the caller gave no way to show a folder. With one, an app that is
    // gone or has no folder makes the press do nothing.
    if (showItem)
        menu.actions.showInFolder = [lib, showItem, id] {
            const RunningApp* target = lib->app(id);
            if (const std::optional<QString> folder = target ? target->environment().appFolder() : std::nullopt)
                showItem(*folder);
        };
    menu.actions.turn = [lib, id](bool on) {
        if (RunningApp* target = lib->app(id))
            lib->turn(*target, on);
    };
}

// A tile menu's rows that open another window on the app, once the Apps window has closed.
void windowRows(GalleryMenu& menu, const QPointer<AppsWindow>& self, Library* lib, const WindowContext* windows,
                const QString& id)
{
    // The row exists only when the card host can show the setup sheet. Closing comes before the
    // lookup and the opening, so the hand-back of the keyboard can't take it from the new sheet; a
    // missing AppsWindow skips just the closing.
    if (windows->cards.showSetup)
        menu.actions.showSetup = [self, lib, windows, id] {
            if (self)
                self->close();
            if (RunningApp* target = lib->app(id))
                windows->cards.showSetup(*target);
        };
    if (windows->cards.showSource)
        menu.actions.showSource = [self, lib, windows, id] {
            if (self)
                self->close();
            if (RunningApp* target = lib->app(id))
                windows->cards.showSource(*target);
        };
}

// A tile menu's launcher rows: make the card a desktop application, show it, trash it.
void launcherRows(GalleryMenu& menu, const QPointer<CardDesktopApps>& launchers, Library* lib, const QString& id)
{
    // The facts read through launchers without a test, so the caller must pass a live object, as
    // tileMenu() does. The actions do test it, since the object may be destroyed between building
    // the menu and the press.
    menu.facts.sandboxed = !launchers->outsideSandboxMode();
    menu.facts.desktopApp = launchers->ids().contains(id);
    menu.actions.addDesktopApp = [launchers, lib, id] {
        RunningApp* target = lib->app(id);
        if (launchers && target)
            launchers->add(*lib, *target);
    };
    menu.actions.revealDesktopApp = [launchers, id] {
        if (launchers)
            launchers->reveal(id);
    };
    menu.actions.removeDesktopApp = [launchers, id] {
        if (launchers)
            launchers->moveToTrash(id, true);
    };
}

// The event filter that hands the window's keys to it before any view sees them.
class KeyFilter : public QObject {
public:
    // The filter is a child of the AppsWindow and not of the panel it watches, so it goes with the
    // object that m_owner points to. A true from handleKey() stops the event there, and the views
    // never see that key.
    explicit KeyFilter(AppsWindow* owner) : QObject(owner), m_owner(owner) {}
    bool eventFilter(QObject*, QEvent* event) override { return m_owner->handleKey(event); }

private:
    AppsWindow* m_owner;
};

} // namespace

// Finds or makes the one window and brings it up with these actions, also when it is already open:
// present() then runs again with the new set. The pointer returned stays owned by the static slot
// and is void once a later call replaces the window.
AppsWindow* AppsWindow::show(Library& library, const WindowContext& windows, Actions actions)
{
    // Under a plain QCoreApplication there are no windows or screens, so callers have to expect
    // null.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    std::unique_ptr<AppsWindow>& window = theWindow();
    // Made once for the program's one library; another library (a test's) gets a window of its own.
    if (window && (!window->m_libraryAlive || window->m_libraryAlive != &library || &window->m_windows != &windows))
        window.reset();
    if (!window)
        window.reset(new AppsWindow(library, windows));
    window->present(std::move(actions));
    return window.get();
}

// Null until show() has made a window. This never makes one, and a closed window is still
// returned, since closing only hides it.
AppsWindow* AppsWindow::made()
{
    return theWindow().get();
}

// Builds the hidden panel and connects the watches that last as long as the window. Nothing is
// drawn here: the first view is set by present(), because the content depends on the Actions of
// that showing.
AppsWindow::AppsWindow(Library& library, const WindowContext& windows)
    : m_library(library),
      m_libraryAlive(&library),
      m_windows(windows)
{
    auto window = std::make_unique<PanelWindow>();
    FloatingPanel::prepare(window.get());
    window->setTitle(QStringLiteral("Apps"));
    window->setColor(Qt::transparent);
    m_host = new ui::ViewHost(window->contentItem());
    Appearance::follow(windows.appearance, window.get(), m_host);
    m_host->setWidth(AppsWindowView::width);
    window->installEventFilter(new KeyFilter(this));
    // Clicking elsewhere, or another window taking the keyboard, closes it; a menu it opened (a
    // tile's, the Sources menu, the cards on other devices) takes the keyboard without closing it.
    new WindowLeft(
        window.get(), [this] { return m_window && m_window->isVisible() && !ownMenuOpen(); }, [this] { close(); },
        this);
    // m_window is filled after the watchers above are made, which is why their test starts with
    // m_window: until this line they see no window and ask for no close.
    m_window = std::move(window);
    m_redraw = std::make_unique<NextTurn>(this, [this] { redraw(); });
    // Model changes ask for a redraw rather than calling redraw() themselves. A closure of the
    // view often changes the model, and redrawing on the spot would replace the view while its own
    // closure is still running.
    m_modelWatch = m_model.observe([this] { m_redraw->ask(); });
    // The tile menus read the Dashboard, the menu bar's statuses and the open pop-outs too.
    for (auto signal :
         {&Library::appsChanged, &Library::disabledChanged, &Library::newAppsChanged, &Library::agentUpdatesChanged})
        connect(&library, signal, this, [this] { m_redraw->ask(); });
    for (auto signal : {&LibraryChoices::workspacesChanged, &LibraryChoices::pickedStatusesChanged})
        connect(&library.choices(), signal, this, [this] { m_redraw->ask(); });
    if (windows.popOuts)
        connect(windows.popOuts, &PopOuts::idsChanged, this, [this] { m_redraw->ask(); });
}

// The panel is released to deleteLater() instead of being deleted by its pointer. This destructor
// can run inside one of the panel's own events, for example when a press leads to show() replacing
// the window, and the panel must outlast that event.
AppsWindow::~AppsWindow()
{
    if (m_window)
        m_window.release()->deleteLater();
}

QQuickWindow* AppsWindow::window() const
{
    return m_window.get();
}

bool AppsWindow::isVisible() const
{
    return m_window && m_window->isVisible();
}

// Starts the model over, with a list of desktop applications that depends on rescan. With false
// the current list is carried across; with true it is read through m_actions.desktopApps, or
// becomes empty when the caller gave no reader. m_actions must therefore be set before a rescan.
void AppsWindow::resetModel(bool rescan)
{
    m_model.reset(!rescan                 ? m_model.desktopApps()
                  : m_actions.desktopApps ? m_actions.desktopApps()
                                          : std::vector<DesktopApps::App>());
    // The window's width is fixed, so the grid's columns are known before it is drawn.
    m_model.setColumns(GalleryGrid::columnsFor(AppsWindowView::width - 2 * AppsWindowView::gridPadding));
}

// Prepares and shows the window for one showing. The actions are taken by value, so
// addFolderSource() and addGitHubSource() can pass m_actions itself: the copy is complete before
// the member is assigned.
void AppsWindow::present(Actions actions)
{
    m_actions = std::move(actions);
    // The connection of the last showing goes first. Otherwise each show would add one more, and a
    // launcher object no longer in the actions would go on asking for redraws. On the first show
    // the handle is empty and this does nothing.
    disconnect(m_launchersWatch);
    if (m_actions.cardLaunchers)
        m_launchersWatch = connect(m_actions.cardLaunchers, &CardDesktopApps::idsChanged, this, [this] { refresh(); });
    // The three watches are dropped even when the new actions lack the object they were on, so
    // none stays tied to what an earlier showing used.
    m_catalogWatch.reset();
    m_sourcesWatch.reset();
    m_dockWatch.reset();
    if (m_actions.dock)
        m_dockWatch = m_actions.dock->subscribe([this] { m_redraw->ask(); });
    if (m_actions.catalog)
        m_catalogWatch = m_actions.catalog->observe([this] { m_redraw->ask(); });
    if (m_actions.cardSources)
        m_sourcesWatch = m_actions.cardSources->subscribe([this] { m_redraw->ask(); });
    // This has to follow the assignment of m_actions, whose reader it calls, and come before
    // redraw(), which draws the list it leaves in the model.
    resetModel(true);
    // What the Directory and the card sources list is brought up to date without waiting: each
    // skips what it read in the last five minutes; the cards made launchers are read again.
    if (m_actions.catalog)
        m_actions.catalog->refresh();
    if (m_actions.cardLaunchers)
        m_actions.cardLaunchers->refreshIDs();
    if (m_actions.cardSources)
        m_actions.cardSources->refresh(false);
    // Drawn directly and flushed, not asked for through m_redraw, so that the host holds this
    // showing's content before the window appears. What the refreshes above bring in later arrives
    // through the watches.
    redraw();
    m_host->flush();

    // Beside the Dock, on the screen it stands on; else where a floating panel opens.
    QScreen* screen = nullptr;
    // Stays empty when the Dock's rectangle meets no screen, and the window is then placed without
    // an anchor. When the rectangle crosses two screens, the first in Qt's list is taken.
    std::optional<QRect> dockFrame;
    if (m_actions.besideDock)
        for (QScreen* each : QGuiApplication::screens())
            if (each->geometry().intersects(*m_actions.besideDock)) {
                screen = each;
                dockFrame = m_actions.besideDock;
                break;
            }
    if (!screen)
        screen = FloatingPanel::screenForPanel();
    if (screen) {
        // The gallery's frame rule counts upward from the free area's bottom; Qt counts down.
        const QRect free = screen->availableGeometry();
        // The free area is described with its own corner as the origin, so the rule below works
        // the same on a screen that doesn't start at 0,0. The screen's offset is added back in
        // setGeometry().
        const Rect visible{0, 0, double(free.width()), double(free.height())};
        std::optional<Rect> anchor;
        // The Dock's rectangle is turned into the same upward coordinates. With a free area from y
        // 30 and 1000 high, its bottom is at 1030; a Dock at y 1010 and 70 high ends at 1080, so
        // its y becomes 1030 - 1080 = -50. A negative value means that it reaches below the free
        // area, as a Dock with reserved space does.
        if (dockFrame)
            anchor = Rect{double(dockFrame->x() - free.x()),
                          double(free.y() + free.height() - (dockFrame->y() + dockFrame->height())),
                          double(dockFrame->width()), double(dockFrame->height())};
        // Bottom also serves when there are no Dock settings to ask.
        Gallery::DockEdge edge = Gallery::DockEdge::Bottom;
        if (m_actions.dock && m_actions.dock->edge() == Dock::Edge::Left)
            edge = Gallery::DockEdge::Left;
        else if (m_actions.dock && m_actions.dock->edge() == Dock::Edge::Right)
            edge = Gallery::DockEdge::Right;
        const Rect frame =
            Gallery::windowFrame(Size{AppsWindowView::width, AppsWindowView::height}, visible, anchor, edge, screenGap);
        m_window->setScreen(screen);
        // Turns the upward frame back into Qt's downward one. With a free area from y 30 and 1000
        // high, a frame 600 high at y 8 gives 30 + (1000 - 8 - 600) = 422 as its top, so its
        // bottom is at 1022, 8 above the area's end at 1030.
        m_window->setGeometry(QRect(free.x() + int(frame.x), free.y() + int(free.height() - frame.y - frame.height),
                                    int(frame.width), int(frame.height)));
    } else {
        // With no screen there is nothing to place the window against, so just its size is set.
        m_window->resize(int(AppsWindowView::width), int(AppsWindowView::height));
    }
    // The hook must run before show() and activate(), because those move the keyboard to this
    // window.
    if (m_windows.beforePanelActivates)
        m_windows.beforePanelActivates();
    m_window->show();
    FloatingPanel::stickToEveryDesktop(m_window.get());
    m_window->raise();
    WindowFocus::activate(m_window.get());
    m_model.requestFocus();
}

// Asks for a redraw and nothing more: neither the desktop's applications nor the card sources are
// read again.
void AppsWindow::refresh()
{
    m_redraw->ask();
}

// Hides the window and resets the model, keeping both for the next show. Calling it on a hidden
// window does nothing, so other methods can call it first without asking whether the window is
// open.
void AppsWindow::close()
{
    if (!isVisible() || m_closing)
        return;
    // Hiding can take the keyboard away and so lead the WindowLeft watcher back into close(). The
    // flag ends that second call at the test above.
    m_closing = true;
    // Read before hide(), since a hidden window is no longer active. The keyboard is handed back
    // only if this window had it: after a click in another window, that window keeps it.
    const bool wasKey = m_window->isActive();
    m_window->hide();
    // The desktop's applications are read again at the next show, not now.
    resetModel(false);
    if (wasKey)
        WindowFocus::handBack();
    m_closing = false;
}

// Copies the faces and the turned-off set into a value that later library changes don't touch, so
// the grid, the search and the selection bar of one redraw agree on what is listed.
GalleryLibrary AppsWindow::galleryLibrary() const
{
    GalleryLibrary shown;
    for (const RunningApp* app : m_library.installedApps())
        shown.apps.push_back(AppCards::faceOf(*app, m_windows.cards));
    shown.disabled = m_library.disabled();
    return shown;
}

void AppsWindow::redraw()
{
    // Comes before the early return, so the pending request is settled even when the library is
    // gone and nothing is drawn.
    m_redraw->done();
    if (!m_libraryAlive)
        return;
    auto library = std::make_shared<const GalleryLibrary>(galleryLibrary());
    // The grid, the selection bar, the remove question and the peek get the snapshot as a plain
    // pointer. This member keeps it alive for them until the next redraw puts a new one in its
    // place.
    m_shownLibrary = library;
    // The tiles' status texts and their menus' rows follow each app while the window shows.
    m_followed.follow(m_library.installedApps(), this, [this] {
        // A hidden window ignores its apps' changes. Nothing is lost, because present() draws from
        // the current state before showing.
        if (isVisible())
            m_redraw->ask();
    });
    const GalleryOpeners openers = galleryOpeners();
    AppsWindowView content;
    content.search = searchField(&m_model, library, openers);
    galleryGrid(content.grid, library, openers);
    removing(content, library);
    // Sign-in is asked at each redraw and isn't watched here, so a change in it shows with the
    // next redraw that something else causes, or when the caller uses refresh().
    if (m_actions.fromOtherDevices && m_actions.signedIn && m_actions.signedIn())
        content.fromOtherDevices = m_actions.fromOtherDevices;
    peekedCard(content, library, openers);
    commands(content);
    m_host->setView(content.body());
}

// The openers are copied into the search field, the grid and the peek, and a view may still hold
// them when the window is replaced, so they reach it through a QPointer.
GalleryOpeners AppsWindow::galleryOpeners()
{
    const QPointer<AppsWindow> self(this);
    GalleryOpeners openers;
    openers.open = [self](const AppFace& app) {
        if (self)
            self->open(app.id);
    };
    openers.openDesktop = [self](const DesktopApps::App& app) {
        if (self)
            self->openDesktop(app);
    };
    return openers;
}

void AppsWindow::galleryGrid(GalleryGrid& grid, const std::shared_ptr<const GalleryLibrary>& library,
                             const GalleryOpeners& openers)
{
    GalleryModel* model = &m_model;
    grid.model = model;
    grid.library = library.get();
    grid.openers = openers;
    // The entry as this show scanned it: no tile reads the application folders again.
    if (const auto icon = m_actions.desktopIcon)
        grid.desktopIcon = [model, icon](const QString& path) -> std::shared_ptr<const RemoteImages::Picture> {
            // Looks the path up in the model's current list when the tile asks for its picture. A
            // path that has left the list gives null.
            for (const DesktopApps::App& app : model->desktopApps())
                if (app.path == path)
                    return icon(app);
            return nullptr;
        };
    grid.select = [model](const QString& id) { model->setSelected(id); };
    // The tiles' menu-bar pins and the running applications' dots; the menus read the same
    // sets, worked out once for every tile.
    for (const RunningApp* shown : m_library.choices().statusApps())
        grid.inMenuBar.insert(shown->id());
    const QSet<QString> onDashboard = dashboardIDs(m_library.choices().workspaces());
    grid.isRunning = m_actions.desktopAppRunning;
    cardListings(grid);
    // tileMenu() copies grid.inMenuBar, so the loop above must have filled it first. Called
    // earlier, it would build menus that show no app as pinned and the menu bar as having room.
    tileMenu(grid, onDashboard);
    desktopTileMenu(grid);
    grid.peek = [model](const QString& id) { model->setPeeking(id); };
    grid.togglePick = [model](const QString& id) { model->togglePick(id); };
}

// Sets a closure that builds one tile's menu when asked. What it needs is copied into locals
// first, so the closure doesn't hold this. The pinned and Dashboard sets are those of the redraw,
// while the turned-off, popped-out and Dock facts are read as the menu is built.
void AppsWindow::tileMenu(GalleryGrid& grid, const QSet<QString>& onDashboard)
{
    const QPointer<AppsWindow> self(this);
    GalleryModel* model = &m_model;
    Library* lib = &m_library;
    const WindowContext* windows = &m_windows;
    const QPointer<CardDesktopApps> launchers = m_actions.cardLaunchers;
    DockSettings* dock = m_actions.dock;
    const auto showWidget = m_actions.showWidget;
    const auto showItem = m_actions.showItem;
    const QSet<QString> inMenuBar = grid.inMenuBar;
    // At the limit, an app already in the menu bar keeps its toggle, so that it can be taken out,
    // while the others can't be added. Testing with >= also covers a set that is already larger
    // than the limit.
    const bool menuBarFull = inMenuBar.size() >= StatusItems::limit;
    grid.appMenu = [self, lib, windows, model, launchers, dock, showWidget, showItem, inMenuBar, menuBarFull,
                    onDashboard](const AppFace& app) {
        const QString id = app.id;
        GalleryMenu menu;
        menu.app = app;
        menu.facts.off = lib->disabled().contains(id);
        menu.facts.poppedOut = windows->cards.isPoppedOut && windows->cards.isPoppedOut(id);
        menu.facts.onDashboard = onDashboard.contains(id);
        // The toggle shows only for an app with a label, so the limit is all it needs besides.
        menu.facts.menuBar = {inMenuBar.contains(id), inMenuBar.contains(id) || !menuBarFull};
        menu.actions.open = [self, id] {
            if (self)
                self->open(id);
        };
        menu.actions.peek = [model, id] { model->setPeeking(id); };
        if (showWidget)
            menu.actions.showWidget = [self, showWidget, id] {
                if (self)
                    self->close();
                showWidget(id);
            };
        menu.actions.toggleMenuBar = [lib, id] {
            if (RunningApp* target = lib->app(id))
                lib->choices().toggleMenuBarStatus(*target);
        };
        if (dock)
            dockRows(menu, dock, id);
        libraryRows(menu, lib, showItem, id);
        windowRows(menu, self, lib, windows, id);
        // This row removes nothing itself. It puts a list of one id up for confirmation, the same
        // state that picking several cards leads to, and the question's own button then calls
        // remove().
        menu.actions.remove = [model, id] { model->setConfirmingRemove(QStringList{id}); };
        if (launchers)
            launcherRows(menu, launchers, lib, id);
        return menu.items();
    };
}

// The desktop counterpart of tileMenu(). These applications are known by the path of their entry,
// so the Dock settings, the running test and the folder row take the path where the other menu
// uses an app id.
void AppsWindow::desktopTileMenu(GalleryGrid& grid)
{
    const QPointer<AppsWindow> self(this);
    DockSettings* dock = m_actions.dock;
    const auto showItem = m_actions.showItem;
    const auto running = m_actions.desktopAppRunning;
    grid.desktopMenu = [self, dock, showItem, running](const DesktopApps::App& app) {
        const QString path = app.path;
        DesktopAppMenu menu;
        menu.path = path;
        menu.running = running && running(path);
        menu.pinned = dock && dock->desktopApps().contains(path);
        menu.open = [self, app] {
            if (self)
                self->openDesktop(app);
        };
        if (dock)
            menu.toggleDock = [dock, path] { dock->toggle(path); };
        if (showItem)
            menu.showInFolder = [showItem, path] { showItem(path); };
        return menu.items();
    };
}

// Wires removal as steps through the model: selecting starts, tiles are picked, the bar asks about
// the picked ones, and the question's answer calls remove(). Until that last step only the model
// changes, so cancelling has nothing in the library to undo.
void AppsWindow::removing(AppsWindowView& content, const std::shared_ptr<const GalleryLibrary>& library)
{
    const QPointer<AppsWindow> self(this);
    GalleryModel* model = &m_model;
    content.startSelecting = [model] { RemoveCards::startSelecting(*model); };
    content.selectionBar.model = model;
    content.selectionBar.library = library.get();
    content.selectionBar.togglePickAll = [model, library] { model->togglePickAll(*library); };
    content.selectionBar.cancel = [model] { RemoveCards::cancelSelecting(*model); };
    content.selectionBar.remove = [model] { RemoveCards::askForPicked(*model); };
    content.question.model = model;
    content.question.library = library.get();
    content.question.cancel = [model] { model->setConfirmingRemove(std::nullopt); };
    content.question.remove = [self](const QStringList& ids) {
        if (self)
            self->remove(ids);
    };
    // Clears the peek and the question together, so the caller needn't know which of them is
    // showing.
    content.dismiss = [model] {
        model->setPeeking(std::nullopt);
        model->setConfirmingRemove(std::nullopt);
    };
}

void AppsWindow::peekedCard(AppsWindowView& content, const std::shared_ptr<const GalleryLibrary>& library,
                            const GalleryOpeners& openers)
{
    const std::optional<QString>& peeked = m_model.peeking();
    if (!peeked)
        return;
    GalleryPeek::settle(m_model, *library);
    // An id that the library doesn't know leaves content.peek unset, so no card is drawn over the
    // grid.
    if (RunningApp* app = m_library.app(*peeked)) {
        GalleryPeek peek;
        peek.model = &m_model;
        peek.library = library.get();
        peek.handlers = AppCards::handlersFor(*app, &m_library, m_windows.cards);
        peek.libraryFace = AppCards::libraryFaceOf(*app, &m_library, m_windows.cards);
        peek.open = openers.open;
        content.peek = peek;
    }
}

// Fills in the window's commands. Those whose actions the caller didn't supply stay unset, except
// installing from a folder, which is always set and tests its action when it runs.
void AppsWindow::commands(AppsWindowView& content)
{
    const QPointer<AppsWindow> self(this);
    content.installFromFolder = [self] {
        if (self)
            self->installFromFolder();
    };
    if (m_actions.cardSources && m_actions.chooseFolder)
        content.addFolderSource = [self] {
            // The task is dropped on purpose: a QCoro task starts at once and runs to its end
            // without its handle. The same holds for the GitHub command below.
            if (self)
                (void)self->addFolderSource();
        };
    if (m_actions.cardSources && m_actions.ask)
        content.addGitHubSource = [self] {
            if (self)
                (void)self->addGitHubSource();
        };
    if (m_actions.openSettings)
        content.manageSources = [self] {
            if (!self)
                return;
            // The window closes first; Settings then takes the keyboard.
            const std::function<void()> open = self->m_actions.openSettings;
            // The action was copied out above, so the call after closing no longer reads anything
            // through self.
            self->close();
            open();
        };
}

// Fills the grid with the Directory's listings and the source groups, and with what their Install
// buttons do. The const_cast is there because the closures close the window later, which a const
// pointer wouldn't allow.
void AppsWindow::cardListings(GalleryGrid& grid) const
{
    const QPointer<AppsWindow> self(const_cast<AppsWindow*>(this));
    // Stays unset without a catalog, which groups() can tell apart from a Directory that was read
    // and has no verified entries.
    std::optional<QSet<QString>> verified;
    if (GalleryCatalog* catalog = m_actions.catalog) {
        grid.catalog = catalog->apps();
        verified = Gallery::verifiedDirectory(grid.catalog);
        grid.installListing = [self, catalog](const Gallery::Listing& listing) {
            if (self)
                self->close();
            catalog->install(listing);
        };
    }
    CardSourceList* list = m_actions.cardSources;
    if (!list)
        return;
    QSet<QString> installed;
    for (const std::shared_ptr<RunningApp>& app : m_library.apps())
        installed.insert(app->id());
    // The groups as drawn: a tile's Install finds its card and source here.
    auto groups =
        std::make_shared<const std::vector<CardSourceList::Group>>(list->groups(installed, verified, m_model.query()));
    for (const CardSourceList::Group& group : *groups) {
        // The source's text travels with the drawn group and is the key by which installCard finds
        // the source again; the title is for display.
        GallerySourceGroup shown{group.source.title(), group.source.text(), {}};
        for (const CardSources::Card& card : group.cards)
            shown.cards.push_back(listing(card));
        grid.groups.push_back(std::move(shown));
    }
    grid.starterAppIDs = starterAppIDs(*list);
    // Matches the source first and the location second, so a card offered by two sources is
    // installed from the one whose tile was pressed. The captured groups are those drawn, so a
    // refresh of the list in between can't shift the match. If nothing matches, the press does
    // nothing and the window stays open.
    grid.installCard = [self, list, groups](const Gallery::Listing& tile, const GallerySourceGroup& from) {
        for (const CardSourceList::Group& group : *groups) {
            if (group.source.text() != from.text)
                continue;
            for (const CardSources::Card& card : group.cards)
                if (card.location == tile.json) {
                    if (self)
                        self->close();
                    list->install(card, group.source);
                    return;
                }
        }
    };
}

QString AppsWindow::folderMessage()
{
    return QStringLiteral(
        "Choose a folder of cards (.json or .quillet files). The Apps window lists them with Install.");
}

InstallServices::Alert AppsWindow::repoQuestion()
{
    InstallServices::Alert alert;
    alert.title = QStringLiteral("Add a GitHub repo of cards");
    alert.text = QStringLiteral("A public repo, or a folder in one. Merrowby lists the cards in it (.json and .quillet "
                                "files, one level down) with Install, read from one commit. Each card still shows "
                                "what it can do before it's installed.");
    // The order counts: askForRepoLink() takes button 0 as the yes, so Add has to stay first.
    alert.buttons = {QStringLiteral("Add"), QStringLiteral("Cancel")};
    alert.field = QStringLiteral("https://") + CardSources::webHost + QStringLiteral("/owner/repo/tree/main/cards");
    return alert;
}

QString AppsWindow::notARepoTitle()
{
    return QStringLiteral("That isn't a GitHub repo link");
}

QString AppsWindow::notARepoText()
{
    const QString example = QStringLiteral("https://") + CardSources::webHost + QStringLiteral("/owner/repo");
    return QStringLiteral("Use a link like ") + example + QStringLiteral(", or ") + example
           + QStringLiteral("/tree/main/cards for a folder in it.");
}

// Asks for a folder and hands it to the list. The result is true once a source was passed to
// add(), and false when the chooser was cancelled, gave no path or gave one that names no source.
// The chooser and the texts are taken by value so that they live in the coroutine while it waits;
// the list is a reference and must outlive the wait.
QCoro::Task<bool> addChosenCardFolder(FolderChooser choose, CardSourceList& list, QString message, QString home)
{
    FileChooser::Request request;
    request.title = std::move(message);
    request.acceptLabel = QStringLiteral("Add Source");
    request.directory = true;
    // The chooser is the program's own: counted, so a window's hand-back leaves it the keyboard.
    WindowFocus::countOwnActivation();
    const std::optional<QStringList> chosen = co_await choose(std::move(request));
    // A path that names no source is dropped without a word.
    if (!chosen || chosen->isEmpty())
        co_return false;
    const std::optional<CardSources::Source> source = CardSources::parse(chosen->front(), home);
    if (!source)
        co_return false;
    list.add(*source);
    co_return true;
}

// Closes the window, waits for the chooser and shows the window again if a source was added; after
// a cancel it stays closed. The list and the chooser are copied before the wait, because the
// window may be replaced meanwhile, and afterwards it is reached only through self.
QCoro::Task<void> AppsWindow::addFolderSource()
{
    const QPointer<AppsWindow> self(this);
    close();
    CardSourceList* list = m_actions.cardSources;
    FolderChooser choose = m_actions.chooseFolder;
    if (!list || !choose)
        co_return;
    const bool added = co_await addChosenCardFolder(std::move(choose), *list, folderMessage(), QDir::homePath());
    if (added && self)
        self->present(self->m_actions);
}

// Gives the trimmed link, or nothing when there is no way to ask, when a button other than the
// first was pressed, or when the text is blank. After the wait it uses locals alone, so it can
// finish even if the window has gone; the caller then tests for that.
QCoro::Task<std::optional<QString>> AppsWindow::askForRepoLink()
{
    const auto ask = m_actions.ask;
    if (!ask)
        co_return std::nullopt;
    InstallServices::Alert question = repoQuestion();
    const InstallServices::AlertAnswer answer = co_await ask(std::move(question));
    if (answer.button != 0)
        co_return std::nullopt;
    const QString typed = answer.typed.trimmed();
    if (typed.isEmpty())
        co_return std::nullopt;
    co_return typed;
}

QCoro::Task<void> AppsWindow::addGitHubSource()
{
    const QPointer<AppsWindow> self(this);
    close();
    CardSourceList* list = m_actions.cardSources;
    if (!list)
        co_return;
    const std::optional<QString> typed = co_await askForRepoLink();
    // self has to be tested before m_actions is touched again, since the question may have
    // outlasted the window. No text means that the person cancelled, so no warning follows.
    if (!self || !typed)
        co_return;
    const std::optional<CardSources::Source> source = CardSources::parse(*typed, QDir::homePath());
    // parse() also accepts sources that aren't on GitHub, such as a folder path, so a parsed
    // source alone isn't enough here.
    if (source && source->github()) {
        list->add(*source);
        self->present(self->m_actions);
        co_return;
    }
    // A folder path typed here, or a text that names nothing: the window stays closed.
    if (self->m_actions.warn)
        self->m_actions.warn(notARepoTitle(), notARepoText());
}

// Gets the window's events ahead of its views and returns true for a key it has used up. Anything
// but a key press, and keys with no meaning here, return false and go on to the views, so typing
// still reaches the search field.
bool AppsWindow::handleKey(QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers held = heldModifiers(*key);
    if (key->key() == Qt::Key_Escape) {
        // A key that reaches the window has passed the input method: nothing is being composed.
        const AppsWindowKeys::Escape step =
            AppsWindowKeys::escape(m_model, held != Qt::NoModifier || capsLockOn(*key), false);
        // The escape rule decides on one step per press and may change the model to do it.
        // PassedOn lets the views have the key, CloseWindow closes here, and for other results the
        // key is used up with nothing more to do.
        if (step == AppsWindowKeys::Escape::PassedOn)
            return false;
        if (step == AppsWindowKeys::Escape::CloseWindow)
            close();
        return true;
    }
    const bool controlOnly = held == Qt::ControlModifier && !capsLockOn(*key);
    QString letter;
    // The letter is worked out from the key code, because with Ctrl held the event's text is a
    // control character. Key_W is 0x57 and Key_A is 0x41, so the offset 22 from 'a' gives 'w'.
    // Other keys leave the text empty.
    if (key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z)
        letter = QChar(u'a' + (key->key() - Qt::Key_A));
    switch (AppsWindowKeys::command(letter, controlOnly)) {
    case AppsWindowKeys::Command::Close:
        close();
        return true;
    case AppsWindowKeys::Command::InstallFromFolder:
        installFromFolder();
        return true;
    case AppsWindowKeys::Command::None:
        break;
    }
    return false;
}

// Opens an app from its tile, the search or the menu. A turned-off app is turned on first, and one
// that still needs setup gets the setup sheet in place of its pop-out. If the caller gave no way
// to show that sheet, nothing opens; the pop-out isn't used instead.
void AppsWindow::open(const QString& id)
{
    close();
    QPointer<RunningApp> app(m_library.app(id));
    if (!app)
        return;
    if (m_library.disabled().contains(id))
        m_library.turn(*app, true);
    // Turning it on may have replaced the object.
    app = m_library.app(id);
    if (!app)
        return;
    if (app->setup().needsSetup()) {
        if (m_actions.showSetup)
            m_actions.showSetup(*app);
    } else if (m_actions.openPopOut) {
        m_actions.openPopOut(*app);
    }
}

// Runs after the question was answered yes. The ids come from a single tile's menu or from the
// picked cards, and both go through the same steps.
void AppsWindow::remove(const QStringList& ids)
{
    const QStringList failures = archiveApps(ids, m_library, m_actions.forgetPopOut);
    // Ends the removal in the model whether or not some apps failed, and before the warning goes
    // up. Failed apps are still in the library and so remain listed.
    RemoveCards::finish(m_model);
    if (!failures.isEmpty() && m_actions.warn)
        m_actions.warn(QStringLiteral("Some cards weren't removed"), failures.join(u'\n'));
}

// Archives the apps one by one and returns a line for each that failed, so one failure doesn't
// keep the rest from being archived. An empty list means that nothing failed, not that each id was
// archived: unknown ids and apps without a store are passed over silently.
QStringList archiveApps(const QStringList& ids, Library& library,
                        const std::function<void(const QString& id)>& forgetPopOut)
{
    QStringList failures;
    for (const QString& id : ids) {
        RunningApp* app = library.app(id);
        if (!app || !app->store())
            continue;
        // Worked out before archiving, because the app's object may not be usable afterwards and
        // the failure line needs the name. A document without a text name falls back to the id.
        const QString name =
            Unicode::drawable(app->document()[QStringLiteral("name")].stringValue().value_or(id), false);
        try {
            library.archiving().archive(*app, QStringLiteral("user"));
        } catch (const std::exception& error) {
            failures << name + QStringLiteral(": ") + QString::fromUtf8(error.what());
            continue;
        }
        // Reached only after a successful archive, since the catch block continues with the next
        // id. An app that couldn't be archived keeps its pop-out.
        if (forgetPopOut)
            forgetPopOut(id);
    }
    return failures;
}

void AppsWindow::openDesktop(const DesktopApps::App& app)
{
    close();
    if (m_actions.launchDesktop)
        m_actions.launchDesktop(app);
}

void AppsWindow::installFromFolder()
{
    close();
    // The chooser is the program's own: counted, the closing's hand-back leaves the keyboard to it.
    WindowFocus::countOwnActivation();
    if (m_actions.installFromFolder)
        m_actions.installFromFolder();
}

} // namespace merrowby
