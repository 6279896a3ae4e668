/*
 * Runs the program's tray item and the popover that opens from it. Changes in the library, toasts,
 * card stacks, theme and Alt key end in schedule(), which asks for a later redraw(); that rebuilds
 * the tray's own menu and, while the popover shows or is opening, its view. A click goes through
 * toggle() to open(), which marks the library's menu as open, draws, and then shows the popover.
 * Closing runs the popover's onClose, which takes that mark back. Callbacks that can outlive the
 * menu or the library hold them by guarded pointers.
 */
#include "app/tray/StatusMenu.h"

#include "app/library/Library.h"
#include "app/library/LibraryArchive.h"
#include "app/library/LibraryChoices.h"
#include "app/runtime/RunningApp.h"
#include "app/tray/Logging.h"
#include "app/tray/TrayIcons.h"
#include "app/windows/AppCardHost.h"
#include "app/windows/QuestionPanel.h"
#include "app/windows/WindowContext.h"
#include "app/windows/WindowFocus.h"
#include "core/cards/Design.h"
#include "core/cards/Toasts.h"
#include "core/shell/CardStacks.h"
#include "core/shell/StatusColours.h"
#include "core/shell/ThemeStore.h"
#include "ui/view/ViewHost.h"

#include <QCursor>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

#include <algorithm>

namespace merrowby {

namespace {

const QString programIcon = QStringLiteral("merrowby");
const QString programSymbol = QStringLiteral("square.stack");
const QString askingSymbol = QStringLiteral("questionmark.bubble.fill");

// The ⋯ menu's entries as the tray's own menu carries them.
std::vector<TrayMenuEntry> trayEntries(const std::vector<AppMenuItem>& items)
{
    std::vector<TrayMenuEntry> entries;
    // Dividers become separators and toggles become checkmarks; other kinds stay plain entries. An
    // item's own items are converted by the same function, so submenus keep their full depth.
    for (const AppMenuItem& item : items) {
        if (item.kind == AppMenuItem::Kind::Divider) {
            entries.push_back(TrayMenuEntry::separator());
            continue;
        }
        TrayMenuEntry entry;
        entry.label = item.title;
        entry.enabled = !item.disabled;
        entry.action = item.action;
        if (item.kind == AppMenuItem::Kind::Toggle) {
            entry.kind = TrayMenuEntry::Kind::Checkmark;
            entry.checked = item.on;
        }
        entry.children = trayEntries(item.items);
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace

StatusMenu::StatusMenu(Library& library, StatusMenuServices services, const WindowContext& windows, bool hasDelegate)
    : m_library(&library),
      m_services(std::move(services)),
      m_windows(windows),
      m_hasDelegate(hasDelegate),
      m_item(std::make_unique<StatusNotifierItem>(QStringLiteral("merrowby")))
{
    m_item->setTitle(QStringLiteral("Merrowby"));
    m_item->setToolTip(QStringLiteral("Merrowby"), QString());
    setAsking(false);
    m_model.maxHeight = AppsMenuModel::defaultMaxHeight;
    const QPointer<StatusMenu> self(this);
    connect(m_item.get(), &StatusNotifierItem::activated, this, [self](QPoint at) {
        if (self)
            self->toggle(at);
    });
    // This is connected before schedule() is connected to the same signals. Qt runs slots in the
    // order of connection, so m_comebacks is already rebuilt when the redraw is asked for.
    for (auto signal : {&Library::appsChanged, &Library::disabledChanged})
        connect(&library, signal, this, &StatusMenu::refreshComebacks);
    refreshComebacks();
    for (auto signal :
         {&Library::appsChanged, &Library::disabledChanged, &Library::newAppsChanged, &Library::agentUpdatesChanged})
        connect(&library, signal, this, &StatusMenu::schedule);
    connect(&library.choices(), &LibraryChoices::pickedStatusesChanged, this, &StatusMenu::schedule);
    m_plainWatch = PlainStatus::shared().subscribe([self] {
        if (self)
            self->schedule();
    });
    m_stacksWatch = CardStacks::shared().subscribe([self] {
        if (self)
            self->schedule();
    });
    // An open tile draws its app's toast over its card, so it follows the toasts too.
    m_toastsWatch = Toasts::shared().subscribe([self] {
        if (self)
            self->schedule();
    });
    // A theme chosen while the menu shows takes effect at once.
    m_themeWatch = ThemeStore::shared().subscribe([self] {
        if (self)
            self->schedule();
    });
    QuestionPanel::setOnOpenChange([self](bool anyOpen) {
        if (self)
            self->setAsking(anyOpen);
    });
    m_item->menu().setEntries(trayMenu());
}

StatusMenu::~StatusMenu()
{
    // The hook is static and outlives this menu, so it is emptied here.
    QuestionPanel::setOnOpenChange({});
}

void StatusMenu::setAsking(bool asking)
{
    m_asking = asking;
    if (asking) {
        // Hosts that draw the attention picture for "NeedsAttention" get the question mark too.
        std::vector<QImage> question = TrayIcons::symbol(askingSymbol, TrayIcons::plainColour());
        // The attention icon is set first because the next call moves the pictures out of
        // `question`.
        m_item->setAttentionIcon(question);
        m_item->setIcon(QString(), std::move(question));
        m_item->setTitle(QStringLiteral("Merrowby: an agent is asking you something"));
        m_item->setStatus(QStringLiteral("NeedsAttention"));
    } else {
        m_item->setIcon(programIcon, TrayIcons::symbol(programSymbol, TrayIcons::plainColour()));
        m_item->setTitle(QStringLiteral("Merrowby"));
        m_item->setStatus(QStringLiteral("Active"));
    }
}

MenuBarPopover& StatusMenu::popover()
{
    // The popover is made at the first call and kept, so the hooks below are connected once. Code
    // that only wants to know whether it is open uses shown(), which doesn't make it.
    if (m_popover)
        return *m_popover;
    m_popover = std::make_unique<MenuBarPopover>(m_windows.appearance);
    // Every close: the library no longer counts its apps as shown, and new apps stop being new.
    const QPointer<Library> lib(m_library);
    m_popover->onClose = [lib] {
        if (!lib)
            return;
        lib->setMenuIsOpen(false);
        lib->setNewApps({});
    };
    // The ⋯ menu shows its alternatives while Alt is held, so it follows the key.
    connect(m_popover.get(), &MenuBarPopover::altChanged, this, &StatusMenu::schedule);
    // The tray draws no tooltip over the open menu's header.
    connect(m_popover.get(), &MenuBarPopover::opened, this, [this] { m_item->setToolTipShown(false); });
    connect(m_popover.get(), &MenuBarPopover::closed, this, [this] { m_item->setToolTipShown(true); });
    // A dialog or popover drawn over the list needs the window to reach below it.
    const QPointer<StatusMenu> self(this);
    if (QQuickItem* overlay = m_popover->host().overlayItem())
        connect(overlay, &QQuickItem::childrenRectChanged, this, [self](const QRectF& rect) {
            // An empty overlay gives 0, which lets the window follow its content again. A dialog
            // 200 high asks for 200 plus the header's height plus 4.
            if (self)
                self->m_popover->setMinimumHeight(rect.isEmpty() ? 0 : rect.height() + AppsMenuModel::headerHeight + 4);
        });
    return *m_popover;
}

bool StatusMenu::shown() const
{
    return m_popover && m_popover->isShown();
}

void StatusMenu::toggle(QPoint at)
{
    const std::vector<std::shared_ptr<QuestionPanel>>& panels = QuestionPanel::openPanels();
    if (!panels.empty()) {
        // The agent's question comes first: its panels come forward and the menu stays shut.
        for (const std::shared_ptr<QuestionPanel>& panel : panels)
            if (QQuickWindow* window = panel->window())
                window->raise();
        if (QQuickWindow* last = panels.back()->window()) {
            // The order matters: a closing popover sends the keyboard back where it came from
            // unless the program has activated itself since the close began, so the panel is
            // activated after the close. Of several panels, the last in the list gets the
            // keyboard.
            MenuBarPopover::closeAll();
            WindowFocus::activate(last);
        }
        return;
    }
    const QPointer<StatusMenu> self(this);
    // The popover may run this after a close in progress has ended, so the point is captured by
    // value and the menu is checked again.
    popover().toggle([self, at] {
        if (self)
            self->open(std::nullopt, at);
    });
}

void StatusMenu::open(const std::optional<QString>& appID, QPoint at)
{
    if (!m_library)
        return;
    // A null point keeps the one from the last open. If there has been none, the screen under the
    // pointer is used here, and the popover takes (0, 0) to mean the pointer too.
    if (!at.isNull())
        m_clicked = at;
    // screenAt() gives null for a point outside every screen; the primary screen then sets the
    // height limit, and with no screen at all the model gets none.
    QScreen* screen = QGuiApplication::screenAt(m_clicked.isNull() ? QCursor::pos() : m_clicked);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    m_model.maxHeight = AppsMenuModel::maxHeightFor(screen ? std::optional<double>(screen->availableGeometry().height())
                                                           : std::nullopt);
    // This must come before redraw(), which draws the list only when the popover shows or the
    // library's menu counts as open; at this point the popover may not show yet.
    m_library->setMenuIsOpen(true);
    // Read once for each open; the redraws while the menu shows reuse this answer.
    m_dashboardKeys = m_services.dashboardKeys ? m_services.dashboardKeys() : std::nullopt;
    popover();
    // The popover's window follows the size of its content, so the content is drawn before the
    // window is placed.
    redraw();
    m_popover->open(m_clicked);
    m_model.scrollTarget = appID;
    if (const std::optional<QString> target = m_model.takeScrollTarget()) {
        redraw();
        scrollTo(*target);
    }
}

void StatusMenu::close()
{
    if (m_popover)
        m_popover->dismiss();
}

void StatusMenu::schedule()
{
    m_nextTurn.ask();
}

void StatusMenu::follow()
{
    // Every redraw asks; each tile shows all of its app.
    m_followed.follow(m_library ? m_library->turnedOnApps() : std::vector<RunningApp*>(), this, [this] { schedule(); });
}

// Builds the popover's content afresh from the current state. Services that are optional functions
// are tested before the call, so an unset one leaves its part empty or off. Once the library is
// gone the view comes back without rows.
AppsMenuView StatusMenu::menuView()
{
    AppsMenuView v;
    const QPointer<StatusMenu> self(this);
    v.commands = m_services.commands;
    v.commands.close = [self] {
        if (self)
            self->close();
    };
    v.hasDelegate = m_hasDelegate;
    v.maxHeight = m_model.maxHeight;
    v.relay = m_services.relay ? m_services.relay() : std::nullopt;
    v.dashboardKeys = m_dashboardKeys;
    v.dockShown = m_services.dockShown && m_services.dockShown();
    if (m_services.buildLabel)
        v.buildLabel = m_services.buildLabel();
    // Asks for the keys held at this moment, not those of the last event Qt handled, which can be
    // out of date when Alt changed while another program had the keyboard.
    v.alternatesHeld = [] { return bool(QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier); };
    if (!m_library)
        return v;
    Library& library = *m_library;
    v.anyInstalled = !library.installedApps().empty();
    v.rows = AppCards::menuRows(
        library, m_windows.cards, this, m_model,
        [self] {
            if (self)
                self->schedule();
        },
        [self](RunningApp& app) {
            if (!self)
                return;
            // The menu closes before the pop-out opens, so that a window activated by the opening
            // comes after the close began and keeps the keyboard.
            self->close();
            if (self->m_services.openPopOut)
                self->m_services.openPopOut(app);
        });
    return v;
}

void StatusMenu::redraw()
{
    // Marks the request made by schedule() as met, also when open() calls this directly.
    m_nextTurn.done();
    // The tray's own menu is renewed even while the popover is shut, since it can be opened
    // without it.
    m_item->menu().setEntries(trayMenu());
    // The list is drawn while the menu shows (or is about to).
    if (!m_library || !(shown() || m_library->menuIsOpen()))
        return;
    follow();
    popover().host().setView(Themed{true}.body(menuView().body().font(Design::scaled(view::TextStyle::Body))));
    popover().host().flush();
}

void StatusMenu::scrollTo(const QString& id)
{
    QQuickItem* row = popover().host().itemFor(QStringLiteral("tile.") + id);
    if (!row)
        return; // an app that isn't in the list: nothing to scroll to
    // Climbs to the nearest ancestor that scrolls, recognised by its contentY and contentHeight
    // properties, and puts the row at its top as far as the content allows.
    for (QQuickItem* up = row->parentItem(); up; up = up->parentItem()) {
        if (up->property("contentY").isValid() && up->property("contentHeight").isValid()) {
            QQuickItem* content = qvariant_cast<QQuickItem*>(up->property("contentItem"));
            const double y = content ? row->mapToItem(content, QPointF(0, 0)).y() : 0;
            // With content 900 high in a view of 400 the furthest scroll is 500, so a row at 620
            // scrolls to 500 and one at 300 to 300. Content shorter than the view would give a
            // negative limit, below the lower bound, which std::clamp doesn't allow; hence the 0.
            const double most = std::max(0.0, up->property("contentHeight").toDouble() - up->height());
            up->setProperty("contentY", std::clamp(y, 0.0, most));
            return;
        }
    }
}

std::vector<TrayMenuEntry> StatusMenu::trayMenu()
{
    const QPointer<StatusMenu> self(this);
    std::vector<TrayMenuEntry> entries(1);
    entries[0].label = QStringLiteral("Open Merrowby");
    entries[0].action = [self] {
        if (self)
            self->open(std::nullopt);
    };
    entries.insert(entries.end(), m_comebacks.begin(), m_comebacks.end());
    entries.push_back(TrayMenuEntry::separator());
    // This view is never drawn; it is filled to get the entries of its ⋯ menu.
    AppsMenuView v;
    v.commands = m_services.commands;
    v.dockShown = m_services.dockShown && m_services.dockShown();
    if (m_services.buildLabel)
        v.buildLabel = m_services.buildLabel();
    for (TrayMenuEntry& entry : trayEntries(v.moreMenu())) {
        // No separator after another one, nor at the end.
        if (entry.kind == TrayMenuEntry::Kind::Separator && entries.back().kind == TrayMenuEntry::Kind::Separator)
            continue;
        entries.push_back(std::move(entry));
    }
    // The loop lets no two separators meet, so removing one is enough. It is the one pushed above
    // when the ⋯ menu adds nothing.
    if (entries.back().kind == TrayMenuEntry::Kind::Separator)
        entries.pop_back();
    return entries;
}

// Rebuilds the Turned Off and Archived submenus, leaving out an empty one. They are kept in
// m_comebacks because trayMenu() runs at every redraw and would otherwise read the archive each
// time.
void StatusMenu::refreshComebacks()
{
    // Until the Apps window lists them, turned-off apps are turned on and archived apps
    // restored from here, as what they were.
    m_comebacks.clear();
    if (!m_library)
        return;
    const QPointer<Library> lib(m_library);
    TrayMenuEntry off;
    off.label = QStringLiteral("Turned Off");
    for (RunningApp* app : m_library->installedApps()) {
        if (!m_library->disabled().contains(app->id()))
            continue;
        TrayMenuEntry entry;
        entry.label = QStringLiteral("Turn On ") + app->document()["name"].stringValue().value_or(app->id());
        // Holds the id and looks the app up when chosen, since the RunningApp may be gone by then;
        // an app no longer found is left alone.
        entry.action = [lib, id = app->id()] {
            if (RunningApp* found = lib ? lib->app(id) : nullptr)
                lib->turn(*found, true);
        };
        off.children.push_back(std::move(entry));
    }
    if (!off.children.empty())
        m_comebacks.push_back(std::move(off));
    TrayMenuEntry archived;
    archived.label = QStringLiteral("Archived");
    for (const StoreFiles::ArchivedApp& app : m_library->store().archivedApps()) {
        TrayMenuEntry entry;
        entry.label =
            QStringLiteral("Restore ") + app.name + (app.kind == u"scratch" ? QStringLiteral(" (Scratch)") : QString());
        // The archive record is captured by value, because the list it comes from ends with this
        // loop while the entry stays in the menu.
        entry.action = [lib, app] {
            if (!lib)
                return;
            try {
                lib->archiving().restore(app, app.kind == u"scratch");
            } catch (const std::exception& error) {
                // The person chose it from the menu, so the refusal is theirs to see.
                const QString title = QStringLiteral("Couldn't restore ") + app.name;
                const QString text = QString::fromUtf8(error.what());
                if (lib->runtime().alert)
                    lib->runtime().alert(title, text);
                else
                    qCWarning(lcTray, "Merrowby: %s: %s", qUtf8Printable(title), qUtf8Printable(text));
            }
        };
        archived.children.push_back(std::move(entry));
    }
    if (!archived.children.empty())
        m_comebacks.push_back(std::move(archived));
    if (m_item)
        m_item->menu().setEntries(trayMenu());
}

} // namespace merrowby
