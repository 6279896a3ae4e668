/*
 * Runs the notch panel as a small state machine with the modes Compact, Expanded and Alert.
 * Pointer moves, presses and posted alerts come in as calls; the panel, the timers and the saved
 * choice are reached through the host's callbacks. Alerts wait in a queue and are shown one at a
 * time, never over an expanded card. The panel is made when there is something to show and dropped
 * when no app, alert or queued alert is left. Code that changes the model calls changed() so that
 * an existing panel hears of it.
 */
#include "core/shell/NotchController.h"

#include "core/shell/Notch.h"

#include <QStringList>

namespace merrowby {

const NotchModel::App* NotchModel::selectedApp() const
{
    if (apps.empty())
        return nullptr;
    if (selected)
        for (const App& app : apps)
            if (app.id == *selected)
                return &app;
    // A saved id that isn't offered now falls back to the first app, and the saved id stays
    // untouched, so it takes effect again once that app returns. The result points into apps and
    // is valid only until refreshApps() replaces the list.
    return &apps.front();
}

NotchController::NotchController(Host host) : m_host(std::move(host)) {}

NotchController::~NotchController()
{
    if (m_watching && m_host.watchPointer)
        m_host.watchPointer(false);
}

void NotchController::start()
{
    m_started = true;
    m_model.selected = m_host.loadSelected ? m_host.loadSelected() : std::nullopt;
    refreshApps();
    refresh();
}

void NotchController::appsChanged()
{
    // Before start() the saved choice hasn't been loaded, so changes are ignored; start() reads
    // the list itself.
    if (!m_started)
        return;
    refreshApps();
    refresh();
}

void NotchController::screensChanged()
{
    layout();
}

void NotchController::refreshApps()
{
    m_model.apps = m_host.offeredApps ? m_host.offeredApps() : std::vector<NotchModel::App>();
    changed();
}

void NotchController::refresh()
{
    // The last app can go while its card is open. The card is closed first, then alerts that
    // waited behind it get their turn, and only then is it decided whether the panel stays.
    if (!m_model.selectedApp() && m_model.mode == NotchModel::Mode::Expanded) {
        setMode(NotchModel::Mode::Compact);
        showNextAlert();
    }
    if (m_model.apps.empty() && !m_model.alert && m_queue.empty()) {
        hide();
        return;
    }
    show();
}

void NotchController::show()
{
    if (m_panel) {
        m_panel->front();
    } else {
        // The host may have no panel to give; then nothing is watched and the next show() tries
        // again.
        m_panel = m_host.makePanel ? m_host.makePanel(*this) : nullptr;
        if (!m_panel)
            return;
        // A new panel needs its frame before it comes to the front. An existing one is placed
        // again only by screensChanged().
        layout();
        m_panel->front();
    }
    if (!m_watching && m_host.watchPointer) {
        m_watching = true;
        m_host.watchPointer(true);
    }
    updatePassThrough(std::nullopt);
}

void NotchController::hide()
{
    if (m_watching && m_host.watchPointer)
        m_host.watchPointer(false);
    m_watching = false;
    m_hoverTask.reset();
    m_alertTask.reset();
    m_model.hovering = false;
    m_panel.reset();
    if (m_model.mode != NotchModel::Mode::Compact) {
        // Set directly, because setMode() would come back into hide() when nothing is left to
        // show.
        m_model.mode = NotchModel::Mode::Compact;
        changed();
    }
}

void NotchController::layout()
{
    if (!m_panel)
        return;
    const std::vector<Screen> screens = m_host.screens ? m_host.screens() : std::vector<Screen>();
    if (screens.empty())
        return;
    const auto notched =
        std::find_if(screens.begin(), screens.end(), [](const Screen& screen) { return screen.topInset > 0; });
    // The first screen with a top inset wins, wherever it stands in the list; without one the
    // first screen is used.
    const Screen& screen = notched != screens.end() ? *notched : screens.front();
    std::optional<Rect> left, right;
    if (screen.topLeftArea && screen.topRightArea && screen.topInset > 0) {
        // Only the widths of the two areas are used, and the rectangles are rebuilt from the
        // frame's top corners. On a frame 1512 by 982 with areas 660 wide and an inset of 32, left
        // spans 0 to 660 and right 852 to 1512, both from y 950 to 982.
        const double top = screen.topInset;
        left = Rect{screen.frame.minX(), screen.frame.maxY() - top, screen.topLeftArea->width, top};
        right = Rect{screen.frame.maxX() - screen.topRightArea->width, screen.frame.maxY() - top,
                     screen.topRightArea->width, top};
    }
    // The strip the visible area leaves free at the top: a frame ending at 982 and a visible area
    // ending at 944 give 38.
    const double menuBar = screen.frame.maxY() - screen.visible.maxY();
    const NotchGeometry::Housing housing = NotchGeometry::notch(screen.frame, left, right, menuBar);
    m_model.notch = {housing.rect.width, housing.rect.height};
    m_model.real = housing.real;
    m_model.notchRect = housing.rect;
    m_panel->setJoinsFullScreen(housing.real);
    m_panel->setFrame(NotchGeometry::window(housing.rect, screen.frame));
    changed();
}

Rect NotchController::hoverZone() const
{
    const Rect& notch = m_model.notchRect;
    const double w = std::max(notch.width, m_model.shapeSize.width);
    const double h = std::max(notch.height, m_model.shapeSize.height);
    // The larger of the housing and the drawn shape, hung from the housing's top. The margin also
    // reaches above that top, which matters because Rect::contains leaves its maximum edge out: a
    // pointer on the topmost edge still counts as inside.
    return {notch.midX() - w / 2 - hoverMargin, notch.maxY() - h - hoverMargin, w + 2 * hoverMargin,
            h + 2 * hoverMargin};
}

void NotchController::updatePassThrough(std::optional<bool> inside)
{
    if (!m_panel)
        return;
    // Callers that don't know where the pointer is pass nothing and it is asked for here; an
    // unknown position counts as outside.
    if (!inside) {
        const std::optional<Point> at = m_host.pointer ? m_host.pointer() : std::nullopt;
        inside = at && hoverZone().contains(*at);
    }
    // In compact mode the panel gets no input area, even with the pointer over it.
    const bool takes = *inside && m_model.mode != NotchModel::Mode::Compact;
    m_panel->setInput(takes ? std::optional<Rect>(hoverZone()) : std::nullopt);
}

void NotchController::pointerMoved()
{
    if (!m_panel)
        return;
    const std::optional<Point> at = m_host.pointer ? m_host.pointer() : std::nullopt;
    const bool inside = at && hoverZone().contains(*at);
    // Done on every move, before the early return, so the input area is kept current even when the
    // hover state stays the same.
    updatePassThrough(inside);
    if (inside == m_model.hovering)
        return;
    m_model.hovering = inside;
    // One timer serves both directions, so a crossing replaces the earlier one. A pointer that
    // leaves 0.05 s after entering drops the 0.12 s opening timer, and the closing call that
    // follows finds the compact mode and changes nothing.
    m_hoverTask.reset();
    if (m_host.after)
        m_hoverTask = m_host.after(inside ? NotchGeometry::openDelay : NotchGeometry::closeDelay,
                                   [this, inside] { hovered(inside); });
}

void NotchController::hovered(bool entered)
{
    m_hoverTask.reset();
    if (entered) {
        // An alert on show isn't replaced by the card when the pointer enters; it stays while
        // hovered and gets a new end time when the pointer leaves.
        if (m_model.mode == NotchModel::Mode::Compact && m_model.selectedApp()) {
            m_alertTask.reset();
            setMode(NotchModel::Mode::Expanded);
        }
        return;
    }
    if (m_model.mode == NotchModel::Mode::Expanded) {
        setMode(NotchModel::Mode::Compact);
        showNextAlert();
    } else if (m_model.mode == NotchModel::Mode::Alert) {
        scheduleAlertEnd(lingerAfterLeaving);
    }
}

void NotchController::pressedElsewhere()
{
    if (m_model.mode == NotchModel::Mode::Expanded) {
        setMode(NotchModel::Mode::Compact);
        showNextAlert();
    }
}

void NotchController::setMode(NotchModel::Mode mode)
{
    if (m_model.mode != mode) {
        m_model.mode = mode;
        changed();
    }
    // Done even when the mode is unchanged, since the drawn shape or the pointer may have moved.
    updatePassThrough(std::nullopt);
    // Only the expanded card may keep the keyboard; any other mode gives it up and lets the host
    // return the focus.
    if (mode != NotchModel::Mode::Expanded && m_panel && m_panel->isKey()) {
        m_panel->resignKey();
        if (m_host.handBackFocus)
            m_host.handBackFocus();
    }
    // Callers must clear the alert before asking for Compact, or this test fails and an empty
    // panel stays up. The panel may be gone when setMode() returns.
    if (mode == NotchModel::Mode::Compact && !m_model.alert && m_queue.empty() && m_model.apps.empty())
        hide();
}

void NotchController::showNextAlert()
{
    // While the card is expanded the queue is left alone; closing the card calls this again.
    if (m_model.mode != NotchModel::Mode::Expanded && !m_queue.empty()) {
        m_model.alert = std::move(m_queue.front());
        m_queue.erase(m_queue.begin());
        changed();
        const NotchAlert alert = m_model.alert->alert;
        setMode(NotchModel::Mode::Alert);
        QStringList said;
        // Empty parts are left out, so an alert without a body is announced as its title alone,
        // with no trailing comma.
        for (const QString& text : {alert.title, alert.body})
            if (!text.isEmpty())
                said.append(text);
        if (m_host.announce)
            m_host.announce(said.join(QStringLiteral(", ")));
        scheduleAlertEnd(alert.seconds);
        return;
    }
    if (m_queue.empty()) {
        if (m_model.alert) {
            m_model.alert.reset();
            changed();
        }
        if (m_model.mode == NotchModel::Mode::Alert)
            setMode(NotchModel::Mode::Compact);
    }
}

void NotchController::scheduleAlertEnd(double seconds)
{
    // There is one end timer, so a new time replaces the old one instead of adding to it.
    m_alertTask.reset();
    if (!m_host.after)
        return;
    m_alertTask = m_host.after(seconds, [this] {
        m_alertTask.reset();
        // An alert under the pointer stays with no timer running; hovered(false) starts the next
        // one.
        if (m_model.hovering)
            return;
        m_model.alert.reset();
        changed();
        if (!m_queue.empty())
            showNextAlert();
        else
            setMode(NotchModel::Mode::Compact);
    });
}

void NotchController::post(const NotchAlert& alert, const NotchModel::App& app)
{
    m_queue.push_back({alert, app});
    // Only the newest maxQueued alerts are kept; one more than that drops the oldest. The alert on
    // show isn't in the queue and doesn't count.
    if (m_queue.size() > size_t(NotchAlert::maxQueued))
        m_queue.erase(m_queue.begin(), m_queue.end() - NotchAlert::maxQueued);
    // The panel must exist before the alert is shown, so that setMode() can reach it.
    show();
    if (m_model.mode == NotchModel::Mode::Compact && !m_model.alert)
        showNextAlert();
}

// Taken by value: the caller may pass the model's own alert, which is cleared before the copy is
// used.
void NotchController::openAlert(NotchModel::Shown shown)
{
    m_alertTask.reset();
    m_model.alert.reset();
    changed();
    // The app is looked up again, since it may have gone since the alert was posted; then the
    // press only moves on to the next alert.
    const std::optional<NotchModel::App> live =
        m_started && m_host.liveApp ? m_host.liveApp(shown.app.id) : std::nullopt;
    const auto nextOrCompact = [this] {
        if (!m_queue.empty())
            showNextAlert();
        else
            setMode(NotchModel::Mode::Compact);
    };
    if (!live) {
        nextOrCompact();
        return;
    }
    if (shown.alert.onClick && m_host.run)
        m_host.run(live->id, *shown.alert.onClick, shown.alert.args);
    // The whole app value is compared, not just its id. A match opens the app's card, and alerts
    // still queued wait until it closes.
    if (std::find(m_model.apps.begin(), m_model.apps.end(), *live) != m_model.apps.end()) {
        select(live->id);
        return;
    }
    nextOrCompact();
}

void NotchController::select(const std::optional<QString>& id)
{
    // Without an id the current choice stays and its card is opened. With one, it is saved even
    // when unchanged.
    if (id) {
        if (m_model.selected != id) {
            m_model.selected = id;
            changed();
        }
        if (m_host.saveSelected)
            m_host.saveSelected(*id);
    }
    if (m_model.selectedApp()) {
        m_alertTask.reset();
        setMode(NotchModel::Mode::Expanded);
    }
}

// Changes and saves the choice but leaves the mode and the alert timer alone, unlike select().
void NotchController::choose(const QString& id)
{
    if (m_model.selected != id) {
        m_model.selected = id;
        changed();
    }
    if (m_host.saveSelected)
        m_host.saveSelected(id);
}

void NotchController::dismissAlert()
{
    m_alertTask.reset();
    // Cleared before the next step, so that setMode() can hide the panel when nothing is left.
    m_model.alert.reset();
    changed();
    if (!m_queue.empty())
        showNextAlert();
    else
        setMode(NotchModel::Mode::Compact);
}

void NotchController::setShapeSize(Size size)
{
    if (m_model.shapeSize == size)
        return;
    m_model.shapeSize = size;
    // The zone that takes clicks follows the shape as drawn.
    updatePassThrough(std::nullopt);
}

void NotchController::changed()
{
    if (m_panel)
        m_panel->changed();
}

} // namespace merrowby
