// The application delegate's pop-out windows: at most one panel per app id, reused, replaced,
// placed, shown or closed as each way of opening an app asks.

#include "app/launch/AppDelegate.h"
#include "app/runtime/RunningApp.h"
#include "app/windows/AppCardHost.h"
#include "app/windows/PopOutPanel.h"
#include "app/windows/PopOuts.h"
#include "core/shell/CardStacks.h"
#include "core/shell/PopOut.h"

#include <QGuiApplication>
#include <QScreen>

namespace merrowby {

namespace {

// Pop-outs are windows: only where Qt draws on a display.
bool drawsPopOuts()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
           && QGuiApplication::platformName() != QStringLiteral("minimal");
}

} // namespace

void AppDelegate::openPopOut(RunningApp& app, bool activate)
{
    if (!drawsPopOuts())
        return;
    const QString id = app.id();
    auto found = m_panels.find(id);
    const bool wasVisible = found != m_panels.end() && found->second->isVisible();
    if (found == m_panels.end() || &found->second->app() != &app || found->second->model().quick) {
        if (found != m_panels.end())
            found->second->closeWindow();
        std::shared_ptr<RunningApp> handle = m_library->appHandle(id);
        if (!handle || handle.get() != &app)
            return; // an app the library doesn't hold (an example preview) has no pop-out
        // With the library, its ⋯ menu has the library's entries too ("Settings…" among them).
        m_panels[id] = std::make_unique<PopOutPanel>(std::move(handle), false, m_windows, m_library.get());
        found = m_panels.find(id);
    }
    m_hiddenPopOuts.remove(id);
    // No Dock panel places it: a hidden panel goes back to the frame the user gave it.
    if (!wasVisible)
        found->second->restoreSavedFrame();
    found->second->present(activate);
}

void AppDelegate::openQuickPopOut(RunningApp& app, const QString& at)
{
    if (!drawsPopOuts())
        return;
    const QString id = app.id();
    if (auto found = m_panels.find(id); found != m_panels.end() && &found->second->app() == &app) {
        PopOutPanel& panel = *found->second;
        if (!panel.model().quick && (panel.isVisible() || m_hiddenPopOuts.contains(id))) {
            m_hiddenPopOuts.remove(id);
            panel.present(true);
            return;
        }
        if (panel.model().quick && panel.isVisible()) {
            panel.closePopOut();
            return;
        }
    }
    if (auto found = m_panels.find(id); found != m_panels.end())
        found->second->closeWindow();
    std::shared_ptr<RunningApp> handle = m_library->appHandle(id);
    if (!handle || handle.get() != &app)
        return;
    auto panel = std::make_unique<PopOutPanel>(std::move(handle), true, m_windows, m_library.get());
    PopOutPanel& shown = *panel;
    m_panels[id] = std::move(panel);
    m_hiddenPopOuts.remove(id);
    shown.placeOnMouseScreen(at == u"pointer");
    shown.present(true);
}

void AppDelegate::openApp(RunningApp& app)
{
    const JSONValue& document = app.document();
    if (const std::optional<QString> at = document["shortcuts"]["open"]["at"].stringValue()) {
        openQuickPopOut(app, *at);
        return;
    }
    if (PopOut::floatingEntry(document)) {
        openPopOut(app, true);
        return;
    }
    if (m_shell.openStatusItemPopover && m_shell.openStatusItemPopover(app))
        return;
    if (m_shell.openStatusMenu)
        m_shell.openStatusMenu(app.id());
}

void AppDelegate::setPopOut(RunningApp& app, std::optional<bool> shown)
{
    const auto found = m_panels.find(app.id());
    if (found == m_panels.end()) {
        if (shown != false)
            openPopOut(app, false);
        return;
    }
    PopOutPanel& panel = *found->second;
    if (!shown) {
        if (panel.isVisible())
            panel.closePopOut();
        else
            openPopOut(app, false);
    } else if (!*shown) {
        if (panel.isVisible())
            panel.closePopOut();
    } else if (!(panel.isVisible() && &panel.app() == &app)) {
        openPopOut(app, false);
    }
}

void AppDelegate::forgetPopOut(const QString& id)
{
    if (const auto found = m_panels.find(id); found != m_panels.end()) {
        found->second->closePopOut();
        m_panels.erase(found);
    } else {
        m_popOuts.set(id, false);
    }
    m_hiddenPopOuts.remove(id);
}

void AppDelegate::followLibrary()
{
    QStringList gone;
    for (const auto& [id, panel] : m_panels) {
        if (std::shared_ptr<RunningApp> current = m_library->appHandle(id))
            panel->follow(std::move(current));
        else
            gone.append(id);
    }
    for (const QString& id : gone)
        forgetPopOut(id);
}

void AppDelegate::watchScreens()
{
    if (m_watchingScreens)
        return;
    m_watchingScreens = true;
    const auto watch = [this](QScreen* screen) {
        QObject::connect(screen, &QScreen::availableGeometryChanged, m_library.get(),
                         [this] { keepPopOutsOnScreen(); });
    };
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    QObject::connect(qGuiApp, &QGuiApplication::screenAdded, m_library.get(), [this, watch](QScreen* screen) {
        watch(screen);
        keepPopOutsOnScreen();
    });
    // Once the screen has gone from the list.
    QObject::connect(
        qGuiApp, &QGuiApplication::screenRemoved, m_library.get(), [this] { keepPopOutsOnScreen(); },
        Qt::QueuedConnection);
}

void AppDelegate::restorePopOuts()
{
    // Without a display no pop-out can open: the list waits for a launch that has one.
    if (!drawsPopOuts())
        return;
    // A screen that comes, goes or changes its free area takes the pop-outs back onto a screen.
    watchScreens();
    const QStringList ids = m_popOuts.ids();
    for (const QString& id : ids) {
        RunningApp* app = m_library->app(id);
        if (app && app->store() && !m_library->disabled().contains(id))
            openPopOut(*app, false);
        else
            m_popOuts.set(id, false);
    }
}

void AppDelegate::rememberPopOuts()
{
    for (const auto& [id, panel] : m_panels)
        if (!panel->model().quick && (panel->isVisible() || m_hiddenPopOuts.contains(id)))
            m_popOuts.set(id, true);
}

void AppDelegate::keepPopOutsOnScreen()
{
    for (const auto& [id, panel] : m_panels)
        panel->keepOnScreen();
}

bool AppDelegate::isShownElsewhere(const RunningApp& app) const
{
    if (AppCardHost::isShowing(app.id()))
        return true;
    const auto found = m_panels.find(app.id());
    return found != m_panels.end() && found->second->isVisible();
}

} // namespace merrowby
