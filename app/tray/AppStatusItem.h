#pragma once

// One app's own item in the tray: its live status as a coloured pill or in plain form (its
// symbol and the label as the item's text), redrawn whenever the app, its status clock or the
// plain-status choice changes, and a click that opens the app's card in a popover under the
// item, in the chosen theme. Its menu offers the same card and the app's pop-out. Which apps have an item is the
// tray's choice (Tray). Main thread only.

#include "app/tray/MenuBarPopover.h"
#include "app/tray/StatusNotifierItem.h"
#include "app/windows/NextTurn.h"
#include "app/windows/SourceRunWait.h"
#include "core/base/Observers.h"
#include "core/shell/StatusItemLook.h"

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <memory>

namespace merrowby {

class AppCardHost;
class Library;
class RunningApp;
struct WindowContext;

class AppStatusItem : public QObject {
    Q_OBJECT
public:
    // `onPopOut` opens the app's pop-out window; `windows` outlives the item.
    AppStatusItem(std::shared_ptr<RunningApp> app, Library* library, const WindowContext& windows,
                  std::function<void(RunningApp&)> onPopOut);
    ~AppStatusItem() override;

    RunningApp& app() const { return *m_app; }
    StatusNotifierItem& item() { return *m_item; }
    // The item's popover window, made when it first opens (or is asked for here): an item whose
    // popover stays shut keeps no window for it.
    MenuBarPopover& popover();
    const StatusItemLook& look() const { return m_look; }

    // Draws the status now.
    void redraw();
    // Whether the desktop asks for more contrast: the pill gets an outline. A change draws at once.
    void setHighContrast(bool on);
    bool highContrast() const { return m_highContrast; }
    // The click on the item: the popover's click rule with an open at the clicked point.
    void toggle(QPoint at);
    // Shows the card's popover at the point (none: the pointer).
    void openPopover(QPoint at = {});
    // Closes the popover and takes the item out of the tray; the object is not used again.
    void remove();

private:
    void schedule();
    void popOut();

    std::shared_ptr<RunningApp> m_app;
    QPointer<Library> m_library;
    const WindowContext& m_windows;
    std::function<void(RunningApp&)> m_onPopOut;
    std::unique_ptr<StatusNotifierItem> m_item;
    std::unique_ptr<MenuBarPopover> m_popover;
    std::unique_ptr<AppCardHost> m_card;
    StatusItemLook::Memory m_memory;
    StatusItemLook m_look;
    NextTurn m_nextTurn{this, [this] { redraw(); }};
    SourceRunWait m_runWait{[this] { schedule(); }, this};
    bool m_highContrast = false;
    Subscription m_plainWatch;
    Subscription m_themeWatch;
};

} // namespace merrowby
