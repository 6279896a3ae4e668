/*
 * Joins one running app to one tray item and to the card behind it. Signals from the app's state,
 * setup, actions and status clock ask m_nextTurn for a redraw, and redraw() works out a single
 * look and hands its title, tooltip, icon, label and menu to the item. A click goes through the
 * popover, which decides whether to call back into openPopover(). After remove() the item is gone
 * while this object may still get callbacks, so late calls check m_item.
 */
#include "app/tray/AppStatusItem.h"

#include "app/library/Library.h"
#include "app/runtime/RunningApp.h"
#include "app/tray/TrayIcons.h"
#include "app/windows/AppCardHost.h"
#include "app/windows/WindowContext.h"
#include "core/cards/Design.h"
#include "core/shell/RecordingIndicator.h"
#include "core/shell/ThemeStore.h"
#include "ui/view/ViewHost.h"

namespace merrowby {

namespace {

// What the item reads of the app: no more than its status needs, so a ticking label stays cheap.
AppFace statusFace(const RunningApp& app)
{
    AppFace face;
    face.id = app.id();
    face.document = app.document();
    face.scope = app.environment().scope();
    face.valid = app.validation().ok;
    return face;
}

} // namespace

// The item's name is read from m_app because the parameter has been moved from by then; this
// relies on m_app being declared before m_item.
AppStatusItem::AppStatusItem(std::shared_ptr<RunningApp> app, Library* library, const WindowContext& windows,
                             std::function<void(RunningApp&)> onPopOut)
    : m_app(std::move(app)),
      m_library(library),
      m_windows(windows),
      m_onPopOut(std::move(onPopOut)),
      m_item(std::make_unique<StatusNotifierItem>(QStringLiteral("merrowby-") + m_app->id()))
{
    const QPointer<AppStatusItem> self(this);
    connect(m_item.get(), &StatusNotifierItem::activated, this, [self](QPoint at) {
        if (self)
            self->toggle(at);
    });
    // The item shows the status, which reads the app's scope and ticks with a countdown.
    connect(&m_app->state(), &RunningState::changed, this, &AppStatusItem::schedule);
    connect(&m_app->setup(), &RunningSetup::settingsChanged, this, &AppStatusItem::schedule);
    // A run drawn "running" only once it lasts, as on its card.
    m_runWait.follow(m_app.get());
    // Source changes reach schedule() through m_runWait, whose callback it is, not directly.
    connect(&m_app->sources(), &RunningSources::metaChanged, &m_runWait, &SourceRunWait::statusesChanged);
    connect(&m_app->actions(), &RunningActions::runningChanged, this, &AppStatusItem::schedule);
    connect(&m_app->look(), &RunningLook::statusTicked, this, &AppStatusItem::schedule);
    m_plainWatch = PlainStatus::shared().subscribe([self] {
        if (self)
            self->schedule();
    });
    // A theme change redraws only the card, and only once one has been made.
    m_themeWatch = ThemeStore::shared().subscribe([self] {
        if (self && self->m_card)
            self->m_card->schedule();
    });
    redraw();
}

AppStatusItem::~AppStatusItem()
{
    m_card.reset();
}

MenuBarPopover& AppStatusItem::popover()
{
    if (!m_popover) {
        m_popover = std::make_unique<MenuBarPopover>(m_windows.appearance);
        // The same Narrow width is given to the card in openPopover(); change both together.
        m_popover->setContentWidth(CardWidth(CardWidth::Narrow).points());
        // The tray draws no tooltip over the open card.
        connect(m_popover.get(), &MenuBarPopover::opened, this, [this] {
            if (m_item)
                m_item->setToolTipShown(false);
        });
        connect(m_popover.get(), &MenuBarPopover::closed, this, [this] {
            if (m_item)
                m_item->setToolTipShown(true);
        });
    }
    return *m_popover;
}

void AppStatusItem::schedule()
{
    m_nextTurn.ask();
}

void AppStatusItem::redraw()
{
    // The constructor and setHighContrast() call redraw() directly, so the turn is marked done
    // here and not in the m_nextTurn callback.
    m_nextTurn.done();
    if (!m_item)
        return;
    m_look = StatusItemLook::of(statusFace(*m_app), PlainStatus::shared(), m_memory, TrayIcons::measure());
    m_item->setTitle(m_look.accessibleLabel);
    m_item->setToolTip(m_look.toolTipTitle(), m_look.toolTipBody());
    if (m_look.pill) {
        m_item->setIcon(QString(), TrayIcons::pill(m_look, view::ColorScheme::Light, m_highContrast));
        // Clears the text a plain look may have left, since the item is reused from one draw to
        // the next.
        m_item->setLabel(QString(), QString());
    } else {
        m_item->setIcon(QString(), TrayIcons::symbol(m_look.symbol, TrayIcons::plainColour()));
        m_item->setLabel(m_look.plainText, StatusItemLook::shapeOf(m_look.plainText));
    }
    const QPointer<AppStatusItem> self(this);
    // The menu is built anew on each draw, but DBusMenu tells the host only when its layout
    // differs, so a ticking status doesn't make the host read it again.
    std::vector<TrayMenuEntry> menu(2);
    menu[0].label = QStringLiteral("Open ") + m_look.name;
    menu[0].action = [self] {
        if (self)
            self->openPopover();
    };
    menu[1].label = QStringLiteral("Pop Out");
    menu[1].action = [self] {
        if (self)
            self->popOut();
    };
    m_item->menu().setEntries(std::move(menu));
}

void AppStatusItem::setHighContrast(bool on)
{
    if (on == m_highContrast)
        return;
    m_highContrast = on;
    redraw();
}

void AppStatusItem::toggle(QPoint at)
{
    const QPointer<AppStatusItem> self(this);
    // The open is passed as a callback because the popover may run it at once, after a close has
    // ended, or not at all.
    popover().toggle([self, at] {
        if (self)
            self->openPopover(at);
    });
}

void AppStatusItem::openPopover(QPoint at)
{
    // The card is made at the first opening and kept for later ones. Its draw function copies
    // `window` but refers to m_windows.cards, which is why the window context has to outlive the
    // item.
    if (!m_card) {
        AppCardView window;
        window.cardID = m_app->look().floatingCard();
        window.width = CardWidth::Narrow;
        const QPointer<AppStatusItem> self(this);
        window.onPopOut = [self] {
            if (self)
                self->popOut();
        };
        // The card in the chosen theme, its texts in the scaled body font unless they say otherwise.
        m_card = std::make_unique<AppCardHost>(
            popover().host(), *m_app, m_library.data(), m_windows,
            AppCardHost::Draw([window, &services = m_windows.cards](RunningApp& app, Library* library) {
                return Themed{true}.body(
                    AppCards::cardView(app, library, services, window).font(Design::scaled(view::TextStyle::Body)));
            }));
    }
    // Drawn before opening, because open() measures the content to size and place the window.
    m_card->redraw();
    popover().open(at);
}

void AppStatusItem::popOut()
{
    if (m_popover)
        m_popover->dismiss();
    if (m_onPopOut)
        m_onPopOut(*m_app);
}

void AppStatusItem::remove()
{
    // The order matters: dismiss() emits `closed` at once, whose handler still uses m_item, and
    // the card draws in the popover's host, so it goes while that exists.
    if (m_popover)
        m_popover->dismiss();
    m_card.reset();
    m_item.reset();
}

} // namespace merrowby
