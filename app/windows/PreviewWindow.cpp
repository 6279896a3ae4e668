/*
 * Runs a window that draws the preview harness and keeps its frame in the settings file. Changes
 * in the harness, theme, library or followed apps don't draw by themselves: they ask m_redraw,
 * which leads to redraw(), and that builds a new view through content() and gives it to the host.
 * Moves and resizes take a like path through m_frameSave to saveFrame(). The menu preview is built
 * from the library whenever the view asks for it.
 */
#include "app/windows/PreviewWindow.h"

#include "app/files/FileChooser.h"
#include "app/library/Library.h"
#include "app/library/LibraryChoices.h"
#include "app/runtime/RunningApp.h"
#include "app/windows/AppCardHost.h"
#include "app/windows/PanelWindow.h"
#include "app/windows/PopOutPanel.h"
#include "app/windows/WindowContext.h"
#include "app/windows/WindowFocus.h"
#include "core/messaging/BuildStamp.h"
#include "core/shell/DevPaths.h"
#include "core/shell/ThemeStore.h"
#include "core/shell/WindowGeometry.h"
#include "ui/desktop/Appearance.h"
#include "ui/view/ViewHost.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>

#include <algorithm>

namespace merrowby {

PreviewWindow::PreviewWindow(Library& library, const WindowContext& windows, QString settingsPath)
    : m_library(&library),
      m_windows(windows),
      m_settingsPath(std::move(settingsPath)),
      m_harness(DevPaths::exampleFiles())
{
    m_menuModel.maxHeight = AppsMenuModel::defaultMaxHeight;
    m_window = std::make_unique<PanelWindow>();
    m_window->setTitle(title);
    m_window->setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint
                       | Qt::WindowMaximizeButtonHint | Qt::CustomizeWindowHint);
    m_window->setMinimumSize(QSize(int(PreviewHarnessView::minWidth), int(PreviewHarnessView::minHeight)));
    m_window->resize(int(PreviewHarnessView::width), int(PreviewHarnessView::height));
    // Closing only hides it: the list, selection and count stay for the next show.
    m_window->closing = [this] {
        // Read before hide(), as a hidden window is no longer the active one. Focus is handed back
        // just when this window held it, so closing it from the background leaves the keyboard
        // where it is.
        const bool hadFocus = m_window->isActive();
        m_window->hide();
        if (hadFocus)
            WindowFocus::handBack();
    };
    m_host = new ui::ViewHost(m_window->contentItem());
    m_host->setFillHeight(true);
    Appearance::follow(windows.appearance, m_window.get(), m_host);
    // Comes before the geometry signals are connected, so putting the window at its first place
    // doesn't ask for a save.
    restoreFrame();
    for (auto signal : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
        connect(m_window.get(), signal, this, [this] { m_frameSave.ask(); });

    m_harnessWatch = m_harness.observe([this] { m_redraw.ask(); });
    // A document of many cards gets more of its sections drawn after each frame until all show.
    connect(m_window.get(), &QQuickWindow::frameSwapped, this, [this] { m_harness.showMore(); });
    m_themeWatch = ThemeStore::shared().subscribe([this] { m_redraw.ask(); });
    // The menu preview is the installed apps' menu: it follows them as the status menu does.
    for (auto signal :
         {&Library::appsChanged, &Library::disabledChanged, &Library::newAppsChanged, &Library::agentUpdatesChanged})
        connect(&library, signal, this, [this] { m_redraw.ask(); });
    connect(&library.choices(), &LibraryChoices::pickedStatusesChanged, this, [this] { m_redraw.ask(); });
}

PreviewWindow::~PreviewWindow()
{
    // The watchers' callbacks use this object, so they end before anything else is taken down.
    m_harnessWatch.reset();
    m_themeWatch.reset();
    // Left to the event loop to delete, since this destructor may run while the window is still
    // delivering one of its own events.
    if (m_window)
        m_window.release()->deleteLater();
}

void PreviewWindow::show()
{
    // The harness settles its selection and the content is drawn before the window is shown, so it
    // comes up with the current picture.
    m_harness.appear();
    redraw();
    // Closes the tray's popovers and counts the program's own activation.
    if (m_windows.beforePanelActivates)
        m_windows.beforePanelActivates();
    m_window->show();
    m_window->raise();
    WindowFocus::activate(m_window.get());
}

QCoro::Task<void> PreviewWindow::openFiles(QDBusConnection bus)
{
    // The window can be destroyed while the chooser is open. After the co_await members are
    // therefore reached through this pointer, which is null by then if the window has gone.
    const QPointer<PreviewWindow> self(this);
    FileChooser::Request request;
    request.title = FileChooser::message(true);
    request.acceptLabel = QStringLiteral("Open");
    request.multiple = true;
    request.globs = {QStringLiteral("*.json")};
    request.parent = m_window.get();
    const std::optional<QStringList> chosen = co_await FileChooser::choose(request, bus);
    if (self)
        self->m_harness.opened(chosen);
}

void PreviewWindow::reload()
{
    m_harness.reload(DevPaths::exampleFiles());
}

MenuPreview PreviewWindow::menuPreview()
{
    MenuPreview preview;
    AppsMenuView& menu = preview.menu;
    // No application delegate behind it: its Apps and Dashboard buttons and the commands that
    // act through the delegate are left out, and a tile's pop-out does nothing.
    menu.hasDelegate = false;
    menu.maxHeight = m_menuModel.maxHeight;
    menu.buildLabel = BuildStamp::runningLabel();
    // With the library gone the menu is still returned, just without rows.
    if (!m_library)
        return preview;
    // Given the current apps at each build, so an app turned on since the last one is followed too
    // and its changes bring a redraw.
    m_followed.follow(m_library->turnedOnApps(), this, [this] { m_redraw.ask(); });
    // Counts installed apps, not those turned on: with three installed and all turned off this is
    // true, which tells that case from an empty library.
    menu.anyInstalled = !m_library->installedApps().empty();
    const QPointer<PreviewWindow> self(this);
    menu.rows = AppCards::menuRows(*m_library, m_windows.cards, this, m_menuModel,
                                   [self] {
                                       if (self)
                                           self->m_redraw.ask();
                                   },
                                   {});
    return preview;
}

view::View PreviewWindow::content()
{
    // The host keeps these callbacks along with the view, and its window is deleted later than
    // this object, so they hold it weakly.
    const QPointer<PreviewWindow> self(this);
    PreviewHarnessView view;
    view.harness = &m_harness;
    view.menu = [self] { return self ? self->menuPreview() : MenuPreview{}; };
    // The returned task is dropped on purpose: a QCoro task starts when called and runs to its end
    // without being awaited.
    view.open = [self] {
        if (self)
            self->openFiles();
    };
    view.reload = [self] {
        if (self)
            self->reload();
    };
    return Themed{true}.body(view.body());
}

void PreviewWindow::redraw()
{
    m_redraw.done();
    m_host->setView(content());
    m_host->flush();
}

void PreviewWindow::restoreFrame()
{
    const QVariantList saved = QSettings(m_settingsPath, QSettings::IniFormat).value(frameKey).toList();
    // An ini file gives the numbers back as texts, so each one is parsed. A list of another
    // length, or one entry that isn't a number, rejects the whole frame.
    bool ok = saved.size() == 4;
    std::vector<double> values;
    for (const QVariant& value : saved) {
        bool number = false;
        values.push_back(value.toDouble(&number));
        ok = ok && number;
    }
    // The check of ok comes first, as it guarantees the four values indexed here. A saved frame
    // below the minimum size is passed over for the centred default.
    if (ok && values[2] >= PreviewHarnessView::minWidth && values[3] >= PreviewHarnessView::minHeight) {
        const Rect frame =
            WindowGeometry::onScreen(Rect{values[0], values[1], values[2], values[3]}, PopOutPanel::visibleFrames());
        m_window->setGeometry(PopOutPanel::toQt(frame));
        return;
    }
    // None saved: centred on the main screen, and no larger than the part of it windows may use
    // (a window wider than a small screen would start with its sidebar off the screen's edge).
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect free = screen->availableGeometry();
        // The minimum is applied last and wins. With 1024 × 728 free, 1240 × 820 becomes 1024 ×
        // 728; with 800 × 540 free it is cut to that, then raised to 900 × 560.
        const QSize size = m_window->size().boundedTo(free.size()).expandedTo(m_window->minimumSize());
        m_window->setGeometry(QRect(free.center() - QPoint(size.width() / 2, size.height() / 2), size));
    }
}

void PreviewWindow::saveFrame()
{
    m_frameSave.done();
    // The save runs after the change that asked for it, and the window may have been hidden in
    // between; the frame stored earlier then stays.
    if (!m_window->isVisible())
        return;
    // Stored with y upward from the main screen's bottom: on a main screen 1080 high, a window 820
    // tall with its top at 100 gets y = 1080 - 100 - 820 = 160. restoreFrame() converts it back
    // with toQt().
    const Rect frame = PopOutPanel::fromQt(m_window->geometry());
    QSettings(m_settingsPath, QSettings::IniFormat)
        .setValue(frameKey, QVariantList{frame.x, frame.y, frame.width, frame.height});
}

} // namespace merrowby
