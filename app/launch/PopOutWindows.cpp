/*
 * Keeps one panel per app id in m_panels and decides whether a request reuses, replaces, shows or
 * closes it. Panels are made only in open() and openQuick(); openApp(), setShown() and restore()
 * end up in one of these. Two records go with the map: m_hidden, the ids toggleAll() put away for
 * now, and the stored open list in m_popOuts, which restore() reads at launch and remember() fills
 * at quit. The library's change signal leads to followLibrary(), so panels move to new app objects
 * without being reopened.
 */
#include "app/launch/PopOutWindows.h"

#include "app/launch/ShellOperations.h"
#include "app/library/Library.h"
#include "app/runtime/RunningApp.h"
#include "app/windows/AppCardHost.h"
#include "app/windows/PopOutPanel.h"
#include "app/windows/PopOuts.h"
#include "app/windows/WindowContext.h"
#include "app/windows/WindowFocus.h"
#include "core/shell/CardStacks.h"
#include "core/shell/PopOut.h"
#include "core/shell/WindowGeometry.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <vector>

namespace merrowby {

namespace {

// Pop-outs are windows: only where Qt draws on a display.
bool drawsPopOuts()
{
    // Without a QGuiApplication the cast gives null and platformName() is not asked.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
           && QGuiApplication::platformName() != QStringLiteral("minimal");
}

// The document's name, or the app id when the name is missing or not a string.
QString displayName(const RunningApp& app)
{
    return app.document()["name"].stringValue().value_or(app.id());
}

} // namespace

PopOutWindows::PopOutWindows(Library& library, WindowContext& windows, PopOuts& popOuts, ShellOperations& shell)
    : m_library(library),
      m_windows(windows),
      m_popOuts(popOuts),
      m_shell(shell)
{
    // A reload (the keyring's key arriving, "Reload Apps"), an update or a removal changes the
    // objects the pop-outs show.
    QObject::connect(&m_library, &Library::appsChanged, &m_library, [this] { followLibrary(); });
}

// Defined here, where PopOutPanel is a complete type, because the map's unique_ptrs must be able
// to delete their panels.
PopOutWindows::~PopOutWindows() = default;

void PopOutWindows::open(RunningApp& app, bool activate)
{
    if (!drawsPopOuts())
        return;
    const QString id = app.id();
    auto found = m_panels.find(id);
    // Read before the panel may be replaced below, so it tells of the one that was there when the
    // call came.
    const bool wasVisible = found != m_panels.end() && found->second->isVisible();
    // Objects are compared by address, not id: after a reload a new object can carry the same id,
    // and a panel on the old one is not reused. A quick panel is replaced by a regular one too.
    if (found == m_panels.end() || &found->second->app() != &app || found->second->model().quick) {
        if (found != m_panels.end())
            found->second->closeWindow();
        // The caller has only a reference; the panel needs a shared handle. It must lead to the
        // very object passed in, or the panel would show a different app from the one asked for.
        std::shared_ptr<RunningApp> handle = m_library.appHandle(id);
        if (!handle || handle.get() != &app)
            return; // an app the library doesn't hold (an example preview) has no pop-out
        // With the library, its ⋯ menu has the library's entries too ("Settings…" among them).
        m_panels[id] = std::make_unique<PopOutPanel>(std::move(handle), false, m_windows, &m_library);
        // Looked up again, since the iterator was end() if the id had no panel before.
        found = m_panels.find(id);
    }
    // An id left in m_hidden would count as open in remember() even after the user closed the
    // panel.
    m_hidden.remove(id);
    // No Dock panel places it: a hidden panel goes back to the frame the user gave it.
    if (!wasVisible)
        found->second->restoreSavedFrame();
    found->second->present(activate);
}

void PopOutWindows::openQuick(RunningApp& app, const QString& at)
{
    if (!drawsPopOuts())
        return;
    const QString id = app.id();
    // Only a panel on this same app object can be fronted or closed by the shortcut; one on an
    // older object falls through and is replaced.
    if (auto found = m_panels.find(id); found != m_panels.end() && &found->second->app() == &app) {
        PopOutPanel& panel = *found->second;
        // A regular panel that was closed, not hidden by toggleAll(), fails this test and gives
        // way to a quick one.
        if (!panel.model().quick && (panel.isVisible() || m_hidden.contains(id))) {
            m_hidden.remove(id);
            panel.present(true);
            return;
        }
        // The second press of the shortcut: the first opened the quick panel, this one closes it.
        if (panel.model().quick && panel.isVisible()) {
            panel.closePopOut();
            return;
        }
    }
    if (auto found = m_panels.find(id); found != m_panels.end())
        found->second->closeWindow();
    std::shared_ptr<RunningApp> handle = m_library.appHandle(id);
    if (!handle || handle.get() != &app)
        return;
    auto panel = std::make_unique<PopOutPanel>(std::move(handle), true, m_windows, &m_library);
    // The reference stays valid after the move, which hands over ownership but leaves the panel
    // where it is.
    PopOutPanel& shown = *panel;
    m_panels[id] = std::move(panel);
    m_hidden.remove(id);
    // Placed before it is presented, so it first appears in its final spot. Any value but
    // "pointer" passes false.
    shown.placeOnMouseScreen(at == u"pointer");
    shown.present(true);
}

// The first match wins: an app with both an open shortcut's "at" and a floating view opens as a
// quick pop-out.
void PopOutWindows::openApp(RunningApp& app)
{
    const JSONValue& document = app.document();
    if (const std::optional<QString> at = document["shortcuts"]["open"]["at"].stringValue()) {
        openQuick(app, *at);
        return;
    }
    if (PopOut::floatingEntry(document)) {
        open(app, true);
        return;
    }
    // A hook that answers false has shown nothing, so the status menu gets its turn; either hook
    // may be unset.
    if (m_shell.openStatusItemPopover && m_shell.openStatusItemPopover(app))
        return;
    if (m_shell.openStatusMenu)
        m_shell.openStatusMenu(app.id());
}

void PopOutWindows::setShown(RunningApp& app, std::optional<bool> shown)
{
    const auto found = m_panels.find(app.id());
    if (found == m_panels.end()) {
        // An empty optional also differs from false, so both "show" and "toggle" open a panel
        // here; only an explicit false does nothing.
        if (shown != false)
            open(app, false);
        return;
    }
    PopOutPanel& panel = *found->second;
    if (!shown) {
        if (panel.isVisible())
            panel.closePopOut();
        else
            open(app, false);
    } else if (!*shown) {
        if (panel.isVisible())
            panel.closePopOut();
    } else if (!(panel.isVisible() && &panel.app() == &app)) {
        // Reached when the panel is not visible or shows another object for this id; one already
        // showing this app is left alone, not fronted.
        open(app, false);
    }
}

// The id is still used after the erase, so it must not be a reference to the key inside m_panels.
void PopOutWindows::forget(const QString& id)
{
    if (const auto found = m_panels.find(id); found != m_panels.end()) {
        found->second->closePopOut();
        m_panels.erase(found);
    } else {
        // An app can be on the stored list without having had a panel in this run; its entry goes
        // as well.
        m_popOuts.set(id, false);
    }
    m_hidden.remove(id);
}

void PopOutWindows::followLibrary()
{
    // Collected first, because forget() erases from m_panels and would invalidate the running
    // loop. The copied ids also outlive the erased keys.
    QStringList gone;
    for (const auto& [id, panel] : m_panels) {
        if (std::shared_ptr<RunningApp> current = m_library.appHandle(id))
            panel->follow(std::move(current));
        else
            gone.append(id);
    }
    for (const QString& id : gone)
        forget(id);
}

// The flag keeps a second restore() from connecting everything twice, which would run
// keepOnScreen() several times per change.
void PopOutWindows::watchScreens()
{
    if (m_watchingScreens)
        return;
    m_watchingScreens = true;
    const auto watch = [this](QScreen* screen) {
        QObject::connect(screen, &QScreen::availableGeometryChanged, &m_library, [this] { keepOnScreen(); });
    };
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    QObject::connect(qGuiApp, &QGuiApplication::screenAdded, &m_library, [this, watch](QScreen* screen) {
        watch(screen);
        keepOnScreen();
    });
    // Once the screen has gone from the list.
    QObject::connect(
        qGuiApp, &QGuiApplication::screenRemoved, &m_library, [this] { keepOnScreen(); }, Qt::QueuedConnection);
}

void PopOutWindows::restore()
{
    // Without a display no pop-out can open: the list waits for a launch that has one.
    if (!drawsPopOuts())
        return;
    // A screen that comes, goes or changes its free area takes the pop-outs back onto a screen.
    watchScreens();
    // A copy of its own, since the loop changes the stored list as it goes.
    const QStringList ids = m_popOuts.ids();
    for (const QString& id : ids) {
        // An app that is gone, has no store or is turned off leaves the list, so turning it on
        // later does not bring its pop-out back at the next launch.
        RunningApp* app = m_library.app(id);
        if (app && app->store() && !m_library.disabled().contains(id))
            open(*app, false);
        else
            m_popOuts.set(id, false);
    }
}

// Only adds entries. toggleAll() takes the ids it hides off the list, so this is what lets them
// return at the next launch.
void PopOutWindows::remember()
{
    for (const auto& [id, panel] : m_panels)
        if (!panel->model().quick && (panel->isVisible() || m_hidden.contains(id)))
            m_popOuts.set(id, true);
}

void PopOutWindows::keepOnScreen()
{
    for (const auto& [id, panel] : m_panels)
        panel->keepOnScreen();
}

// One visible panel is enough to make this a hide. With A hidden earlier and B opened since, a
// press hides B and m_hidden holds both; the next press finds nothing visible and shows A and B.
void PopOutWindows::toggleAll()
{
    std::vector<PopOutPanel*> visible;
    for (const auto& [id, panel] : m_panels)
        if (panel->isVisible())
            visible.push_back(panel.get());
    if (visible.empty()) {
        for (const QString& id : std::as_const(m_hidden)) {
            const auto found = m_panels.find(id);
            if (found == m_panels.end())
                continue;
            PopOutPanel& panel = *found->second;
            // The screens may have changed while it was hidden, so its place is checked before it
            // shows.
            panel.keepOnScreen();
            panel.present(false);
            // A camera bubble is a view of the moment, never reopened at the next launch.
            if (!(panel.model().bare && panel.isCameraBubble()))
                m_popOuts.set(id, true);
        }
        m_hidden.clear();
        return;
    }
    for (PopOutPanel* panel : visible) {
        const QString id = panel->app().id();
        // Quick panels never enter m_hidden, so the next press does not bring them back.
        if (panel->model().quick) {
            panel->closePopOut();
            continue;
        }
        m_hidden.insert(id);
        panel->closeWindow();
        m_popOuts.set(id, false);
    }
    WindowFocus::returnFocusToPreviousApp(WindowFocus::ownActivationCount());
}

void PopOutWindows::arrangeAtEdge()
{
    const std::vector<Rect> screens = PopOutPanel::visibleFrames();
    if (screens.empty())
        return;
    std::vector<PopOutPanel*> visible;
    for (const auto& [id, panel] : m_panels)
        if (panel->isVisible())
            visible.push_back(panel.get());
    // Equal names keep the map's order by id, so repeated arranging does not swap them.
    std::stable_sort(visible.begin(), visible.end(), [](const PopOutPanel* a, const PopOutPanel* b) {
        return QString::localeAwareCompare(displayName(a->app()), displayName(b->app())) < 0;
    });
    // Sizes, frames and panels share one index: frames[i] is meant for visible[i], so none may be
    // reordered after this.
    std::vector<Size> sizes;
    for (const PopOutPanel* panel : visible)
        sizes.push_back({panel->frame().width, panel->frame().height});
    const std::vector<Rect> frames = WindowGeometry::arranged(sizes, screens.front());
    // A quick pop-out moves too; its frame is never stored (moveFrame stores regular ones only).
    for (std::size_t i = 0; i < visible.size() && i < frames.size(); ++i)
        visible[i]->moveFrame(frames[i]);
}

// The panels go before the library reloads, so followLibrary() finds none to carry over to the new
// objects.
void PopOutWindows::reloadApps()
{
    for (auto& [id, panel] : m_panels)
        panel->closeWindow();
    m_panels.clear();
    m_hidden.clear();
    m_library.reload();
}

// Goes by id, so a second object for the same app counts as shown; a panel hidden by toggleAll()
// does not.
bool PopOutWindows::isShownElsewhere(const RunningApp& app) const
{
    if (AppCardHost::isShowing(app.id()))
        return true;
    const auto found = m_panels.find(app.id());
    return found != m_panels.end() && found->second->isVisible();
}

} // namespace merrowby
