/*
 * Builds and runs a small window for one app: `show` closes the panel before, constructs a new one
 * and files it in a static list that owns the panels. The constructor does nearly all the work: it
 * makes the window, gives the card host a function that rebuilds the view from the library's
 * present state, connects the changes that must redraw it, then measures and shows it. The buttons
 * in the view end in `done`, which closes the window first and only then acts on the app. However
 * the window closes, `windowClosing` takes the parts down in order and queues the removal from the
 * list.
 */
#include "app/windows/ReadyPanel.h"

#include "app/library/Library.h"
#include "app/library/LibraryChoices.h"
#include "app/runtime/RunningApp.h"
#include "app/windows/AppCardHost.h"
#include "app/windows/FloatingPanel.h"
#include "app/windows/PanelWindow.h"
#include "app/windows/WindowContext.h"
#include "core/shell/DockSettings.h"
#include "core/shell/ReadyView.h"
#include "core/surfaces/MenubarStatus.h"
#include "ui/desktop/Appearance.h"
#include "ui/view/ViewHost.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickWindow>

namespace merrowby {

namespace {

// The one panel on screen; cleared when its window closes.
QPointer<ReadyPanel>& shownPanel()
{
    // A guarded pointer, so it also reads null should the panel be destroyed without
    // `windowClosing` having cleared it.
    static QPointer<ReadyPanel> panel;
    return panel;
}

// The panels alive: the shown one, and closed ones until their window has gone.
std::vector<std::unique_ptr<ReadyPanel>>& livePanels()
{
    // This list is the owner; `shownPanel` and the pointer `show` returns only refer to its
    // entries. A caller that keeps the pointer must expect it to go one event loop turn after the
    // window closes.
    static std::vector<std::unique_ptr<ReadyPanel>> list;
    return list;
}

} // namespace

ReadyPanel* ReadyPanel::show(RunningApp& app, Library& library, const WindowContext& windows, QString source,
                             Actions actions)
{
    // The cast of a null instance is null too, so this also covers a call before any application
    // object exists.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    if (ReadyPanel* before = shownPanel())
        before->close();
    // The constructor is private, so `std::make_unique` can't reach it. It already shows the
    // window, which means the list and `shown()` learn of the panel only once the window is up.
    std::unique_ptr<ReadyPanel> made(new ReadyPanel(app, library, windows, std::move(source), std::move(actions)));
    ReadyPanel* panel = made.get();
    livePanels().push_back(std::move(made));
    shownPanel() = panel;
    return panel;
}

ReadyPanel* ReadyPanel::shown()
{
    return shownPanel();
}

ReadyPanel::ReadyPanel(RunningApp& app, Library& library, const WindowContext& windows, QString source, Actions actions)
    : m_id(app.id()),
      m_given(&app),
      m_library(library),
      m_windows(windows),
      m_source(std::move(source)),
      m_actions(std::move(actions))
{
    auto window = std::make_unique<PanelWindow>();
    const QPointer<ReadyPanel> self(this);
    // The window is deleted later than the panel lets go of it, so its callback holds a guarded
    // pointer and does nothing once the panel is gone.
    window->closing = [self] {
        if (self)
            self->windowClosing();
    };
    FloatingPanel::prepare(window.get());
    window->setTitle(ReadyView::displayName(app.document(), app.id()) + QStringLiteral(" is ready"));
    m_host = new ui::ViewHost(window->contentItem());
    Appearance::follow(windows.appearance, window.get(), m_host);
    m_host->setWidth(ReadyView::width);
    m_window = std::move(window);

    const DeviceOffersRelay& relay = m_actions.relay;
    // The relay's functions may be empty, so each is tested before it is called. The check runs
    // once, here: a device that turns up later doesn't add the row to an open panel.
    if (m_actions.asksOtherDevices && app.store() && relay.isConnected && relay.isConnected() && relay.otherDeviceNames
        && !relay.otherDeviceNames().isEmpty())
        m_otherDevices = std::make_unique<OtherDevicesRow>(app, library, relay, windows);
    OtherDevicesRow* row = m_otherDevices.get();
    Library* lib = &library;
    const WindowContext* context = &windows;
    const QString shownSource = m_source;
    DockSettings* dock = m_actions.dock;
    // This function runs again for each redraw, so it reads the switches' state afresh instead of
    // keeping it. It holds `lib`, `context`, `row` and `dock` as plain pointers, which therefore
    // have to outlive the card.
    m_card = std::make_unique<AppCardHost>(
        *m_host, app, lib, windows,
        [self, lib, context, shownSource, row, dock](RunningApp& drawn, Library*) -> view::View {
            // The library may hold a newer object under the same id than the one handed in; that
            // one is drawn. `drawn` is used only when the library has none.
            RunningApp& shownApp = lib->app(drawn.id()) ? *lib->app(drawn.id()) : drawn;
            const QString id = shownApp.id();
            ReadyView::Where where;
            where.isOn = !lib->disabled().contains(id);
            where.onDashboard = lib->choices().isOnDashboard(id);
            // All three must hold: the document validated, it has a menubar view, and that view
            // has a label.
            const std::optional<JSONValue> menubar = MenubarStatus::menubarView(shownApp.document());
            where.hasMenuBarLabel = shownApp.validation().ok && menubar && menubar->member(QStringLiteral("label"));
            where.shownInMenuBar = lib->choices().isShownInMenuBar(shownApp);
            where.canShowInMenuBar = lib->choices().canShowInMenuBar(shownApp);
            // A desktop application's entry path is kept in the Dock's own list.
            const bool desktopApp = id.startsWith(u'/');
            if (dock) {
                where.dockShown = dock->shown();
                where.pinnedInDock = (desktopApp ? dock->desktopApps() : dock->apps()).contains(id);
                where.hasDockStatus = dock->statuses().contains(id);
            }
            ReadyView::Toggles toggles;
            // The switches keep the id and look the app up when pressed, since the object drawn
            // may have been replaced by then. If the library no longer has it, the press does
            // nothing.
            toggles.turn = [lib, id](bool on) {
                if (RunningApp* target = lib->app(id))
                    lib->turn(*target, on);
            };
            toggles.flipDashboard = [lib, id] {
                if (lib->choices().isOnDashboard(id)) {
                    if (RunningApp* target = lib->app(id))
                        lib->choices().removeFromWorkspace(*target);
                } else {
                    lib->choices().addToWorkspace(id);
                }
            };
            // `toggle` both adds and removes, so "on" calls it only when the id is in neither
            // list; otherwise it would take out an icon already there. An app in the Dock as a
            // status has its mode cleared instead. A hidden Dock is shown as well, or the new icon
            // would not be seen.
            toggles.dockIcon = [dock, id, desktopApp](bool on) {
                if (!dock)
                    return;
                if (!on) {
                    dock->toggle(id);
                    return;
                }
                if (dock->statuses().contains(id))
                    dock->setStatus(id, std::nullopt);
                else if (!(desktopApp ? dock->desktopApps() : dock->apps()).contains(id))
                    dock->toggle(id);
                if (!dock->shown())
                    dock->setShown(true);
            };
            toggles.dockStatus = [dock, id](bool on) {
                if (!dock)
                    return;
                if (on)
                    dock->setStatus(id, Dock::StatusMode::Auto);
                else
                    dock->toggle(id);
            };
            toggles.flipMenuBar = [lib, id] {
                if (RunningApp* target = lib->app(id))
                    lib->choices().toggleMenuBarStatus(*target);
            };
            ReadyView content;
            // The face must be set before the card, because the card's content reads
            // `content.app.floatingCard`.
            content.app = AppCards::faceOf(shownApp, context->cards);
            content.source = shownSource;
            content.card =
                AppCards::content(shownApp, lib, context->cards, content.app.floatingCard, CardWidth::Narrow, 0);
            content.where = ReadyView::rows(where, toggles);
            if (row)
                content.otherDevices = row->view();
            content.done = [self](bool open) {
                if (self)
                    self->done(open);
            };
            const view::Color edge = view::Color::separator();
            return content.body().overlay(view::rectangle().strokeBorder(edge, 1));
        });
    // The card host follows the app and the library's lists; the switches read two more.
    AppCardHost* card = m_card.get();
    // The card is the context object of these connections, so they end when `m_card` is reset and
    // can't call into a destroyed card.
    connect(&library, &Library::disabledChanged, card, [card] { card->schedule(); });
    connect(&library.choices(), &LibraryChoices::workspacesChanged, card, [card] { card->schedule(); });
    if (row)
        connect(row, &OtherDevicesRow::changed, card, [card] { card->schedule(); });
    // This subscription has no context object, yet captures the card. That is why `m_dockWatch` is
    // reset before `m_card` wherever the two are taken down.
    if (dock)
        m_dockWatch = dock->subscribe([card] { card->schedule(); });
    // Drawing and flushing come before measuring, so that the size is that of the real content.
    // Fractions are rounded up: a content 412.3 high gets a window 413 high, and its last row
    // isn't cut.
    m_card->redraw();
    m_host->flush();
    const QSizeF size = m_host->contentSize();
    // The panel keeps its first size: later changes of the content don't move its buttons.
    FloatingPanel::show(m_window.get(), QSize(int(std::ceil(size.width())), int(std::ceil(size.height()))),
                        FloatingPanel::Keyboard::Activate, windows.beforePanelActivates);
}

ReadyPanel::~ReadyPanel()
{
    // After a normal close these are all empty already and nothing happens. Otherwise the order
    // matters: the watch calls the card, and the card draws into the host inside the window.
    m_dockWatch.reset();
    m_card.reset();
    if (m_window)
        m_window.release()->deleteLater();
}

QQuickWindow* ReadyPanel::window() const
{
    return m_window.get();
}

RunningApp* ReadyPanel::current() const
{
    // Looked up on every call, as the library's object can change; null when the library has none
    // and the given one is destroyed.
    if (RunningApp* app = m_library.app(m_id))
        return app;
    return m_given.data();
}

void ReadyPanel::close()
{
    if (m_window)
        m_window->close();
}

void ReadyPanel::done(bool open)
{
    // Everything needed later is copied to locals before the close. The app is held by a guarded
    // pointer because turning it on may replace the object.
    QPointer<RunningApp> app(current());
    const Actions actions = m_actions;
    Library& library = m_library;
    const QString id = m_id;
    close(); // this panel may go on the next turn; nothing below reads it
    if (!app)
        return;
    const bool isOn = !library.disabled().contains(id);
    if (open) {
        if (!isOn)
            library.turn(*app, true);
        if (!app)
            return;
        // Missing settings win over the pop-out: with setup needed, the pop-out stays closed even
        // if `showSetup` is empty.
        if (app->setup().needsSetup()) {
            if (actions.showSetup)
                actions.showSetup(*app);
        } else if (actions.openPopOut) {
            actions.openPopOut(*app);
        }
    } else if (isOn && actions.openStatusMenu) {
        actions.openStatusMenu(id);
    }
}

void ReadyPanel::windowClosing()
{
    // Compared first, so a panel that closes late can't clear the pointer to its successor.
    if (shownPanel() == this)
        shownPanel() = nullptr;
    m_dockWatch.reset();
    m_card.reset();
    m_host = nullptr; // goes with the window
    if (m_window)
        m_window.release()->deleteLater();
    // The panel itself goes on the next turn: its window is still delivering the close.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self = QPointer<ReadyPanel>(this)] {
            // The panel is searched for by address when the call runs, as the list may have
            // changed meanwhile. If it is already gone, `self` is null and matches no entry.
            // Erasing destroys the panel, and the loop must stop there because the iterator is no
            // longer valid.
            std::vector<std::unique_ptr<ReadyPanel>>& list = livePanels();
            for (auto it = list.begin(); it != list.end(); ++it)
                if (it->get() == self.data()) {
                    list.erase(it);
                    break;
                }
        },
        Qt::QueuedConnection);
}

} // namespace merrowby
