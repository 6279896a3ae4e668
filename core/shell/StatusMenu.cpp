/*
 * Turns the current state of the app, the relay and the command callbacks into the tray's menu,
 * and computes where its popover goes. AppsMenuView::body stacks a fixed-height header, a
 * scrolling list and a footer; the list starts from a placeholder height and takes its real one
 * once the scroll view reports its content. A command left empty drops its entry, and most
 * commands are wrapped so that the menu closes before they run. RelayStatus derives its dot,
 * title, tooltip and click from one RelayFace, so they agree with each other. The height rules and
 * the popover placement are plain arithmetic without view state.
 */
#include "core/shell/StatusMenu.h"

#include "core/cards/Design.h"
#include "core/cards/Shortcuts.h"
#include "core/shell/AppHeader.h"

#include <QUrl>

#include <algorithm>

namespace merrowby {

using view::Color;
using view::Font;
using view::HAlign;
using view::VAlign;
using view::View;
namespace Weight = view::Weight;

// A usable height of 900 gives 840, and no screen gives 700. The result can drop below zero on a
// screen shorter than the margin; listHeight copes with that through its floor.
double AppsMenuModel::maxHeightFor(std::optional<double> visibleHeight)
{
    return visibleHeight ? *visibleHeight - screenMargin : defaultMaxHeight;
}

double AppsMenuModel::listHeight(double maxHeight, double contentHeight)
{
    // The floor is applied to the room, not to the result, so short content still gets a short
    // list. With maxHeight 700 the room is 700 - 40 - 32 = 628: content of 900 is cut to 628 and
    // content of 80 stays 80. With maxHeight 150 the room would be 78 and is raised to 120, so
    // there the header, list and footer together exceed maxHeight.
    const double room = std::max(maxHeight - headerHeight - footerHeight, minListHeight);
    return std::max(0.0, std::min(room, contentHeight));
}

std::optional<QString> AppsMenuModel::takeScrollTarget()
{
    // Reading and clearing happen in one step, so a second call returns nothing until a new target
    // is set. An app that is already expanded stays so, since the set ignores duplicates.
    std::optional<QString> target = std::exchange(scrollTarget, std::nullopt);
    if (target)
        expanded.insert(*target);
    return target;
}

// ---- the relay's state --------------------------------------------------------------------

QString RelayStatus::siteName() const
{
    // An address without a scheme parses as a path and has an empty host, so it takes the fallback
    // text just like an empty address.
    const QString host = QUrl(relay.site).host();
    return host.isEmpty() ? QStringLiteral("the Merrowby site") : host;
}

RelayStatus::Look RelayStatus::look() const
{
    // The order of the tests matters: a problem hides the realtime state, which in turn hides the
    // plain connected one. A problem held while disconnected is not shown, because the first test
    // needs both.
    if (relay.isConnected && relay.problem)
        return {Color::hue(view::Hue::Orange), QStringLiteral("Reconnecting…"), *relay.problem};
    if (relay.isConnected && relay.realtime)
        return {Color::hue(view::Hue::Green), QStringLiteral("Live"), QStringLiteral("Pushes arrive instantly")};
    if (relay.isConnected)
        return {Color::hue(view::Hue::Green).opacity(0.55), QStringLiteral("Connected"),
                QStringLiteral("Pushes arrive within a minute")};
    return {Color::secondary().opacity(0.6), QStringLiteral("Not connected"),
            QStringLiteral("Connect this computer to ") + siteName() + QStringLiteral(" for public inbox URLs")};
}

QString RelayStatus::helpText() const
{
    const Look l = look();
    // The disconnected detail already names the site, so it is returned without the prefix that
    // the connected states get below.
    if (!relay.isConnected)
        return l.detail;
    QString text = siteName();
    if (relay.deviceName)
        text += QStringLiteral(" as ") + *relay.deviceName;
    return text + QStringLiteral(": ") + l.detail;
}

View RelayStatus::body() const
{
    const Look l = look();
    const RelayStatus self = *this;
    // Decided at the click: the state may have changed since the menu was drawn.
    const auto press = [self] {
        if (self.relay.isConnected) {
            if (self.open)
                self.open();
        } else {
            // The menu is closed here because connect is handed over unwrapped, whereas open
            // already closes the menu by itself.
            if (self.close)
                self.close();
            if (self.connect)
                self.connect();
        }
    };
    return view::button(
               view::hstack(
                   VAlign::Center, 4,
                   {view::circle().fill(l.dot).frame({.width = 6, .height = 6}),
                    view::text(l.title).font(Design::font(Design::TextStyle::Caption)).foreground(Color::secondary())}),
               press)
        .buttonStyle(view::ButtonStyle::plain())
        .help(helpText())
        .accessibilityLabel(QStringLiteral("Merrowby site: ") + l.title)
        .accessibilityHint(relay.isConnected ? QStringLiteral("Opens Settings")
                                             : QStringLiteral("Connects this computer to ") + siteName())
        .id(QStringLiteral("relayStatus"));
}

// ---- the menu -----------------------------------------------------------------------------

namespace {

AppMenuItem entry(const QString& title, std::function<void()> action, const QString& shortcut = {})
{
    AppMenuItem item;
    item.title = title;
    item.action = std::move(action);
    item.shortcut = shortcut;
    return item;
}

// Closes the menu, then runs the command.
std::function<void()> closing(const StatusMenuCommands& c, std::function<void()> then)
{
    // Both callbacks are copied, so the result stays valid after the commands it came from are
    // gone. It is never empty, even around an empty command, so code that wants to leave an entry
    // out has to test the command before wrapping it.
    return [close = c.close, then = std::move(then)] {
        if (close)
            close();
        if (then)
            then();
    };
}

// The label stretches to the height it is offered, so the button is not limited to its line of
// text. The keys are only drawn here; a working shortcut has to be attached by the caller.
View footerButton(const QString& title, const QString& keys, std::function<void()> action)
{
    return view::button(
               view::hstack(
                   VAlign::Center, 4,
                   {view::text(title).font(Design::font(Design::TextStyle::Caption)).foreground(Color::secondary()),
                    KeyCombo{keys}.body()})
                   .frame({.maxHeight = view::infinity}),
               std::move(action))
        .buttonStyle(view::ButtonStyle::plain());
}

} // namespace

std::vector<AppMenuItem> AppsMenuView::moreMenu() const
{
    const StatusMenuCommands& c = commands;
    // Alt is read once per call, so all entries of one menu agree on it. Without a callback the
    // ordinary entries are shown.
    const bool alternates = alternatesHeld && alternatesHeld();
    std::vector<AppMenuItem> items;
    // An alternative needs both Alt and its own command. If Alt is held but reloadApps is empty,
    // the ordinary Apps entry still appears instead of a gap.
    if (alternates && c.reloadApps)
        items.push_back(entry(QStringLiteral("Reload Apps"), c.reloadApps)); // the menu stays open
    else if (c.showApps)
        items.push_back(entry(QStringLiteral("Apps…"), closing(c, c.showApps)));
    if (alternates && c.openPreview)
        items.push_back(entry(QStringLiteral("Preview Harness…"), closing(c, c.openPreview)));
    else if (c.openDashboard)
        items.push_back(entry(QStringLiteral("Dashboard…"), closing(c, c.openDashboard)));
    if (c.setDockShown) {
        // The entry captures the state it was drawn with and asks for the opposite: drawn as
        // checked, it calls set(false). It is not wrapped in closing, so it doesn't close the menu
        // itself.
        AppMenuItem dock =
            entry(QStringLiteral("Show Dock"), [set = c.setDockShown, shown = dockShown] { set(!shown); });
        dock.kind = AppMenuItem::Kind::Toggle;
        dock.on = dockShown;
        items.push_back(dock);
    }
    // The submenu is added only when at least one of its two commands exists, so it is never
    // empty.
    if (c.showOrHideAllPopOuts || c.arrangePopOutsAtEdge) {
        AppMenuItem popOuts = entry(QStringLiteral("Pop-Outs"), {});
        popOuts.kind = AppMenuItem::Kind::Submenu;
        if (c.showOrHideAllPopOuts)
            popOuts.items.push_back(entry(QStringLiteral("Show or Hide All"), closing(c, c.showOrHideAllPopOuts)));
        if (c.arrangePopOutsAtEdge)
            popOuts.items.push_back(entry(QStringLiteral("Arrange at the Edge"), closing(c, c.arrangePopOutsAtEdge)));
        items.push_back(popOuts);
    }
    if (c.openSettings)
        items.push_back(entry(QStringLiteral("Settings…"), closing(c, c.openSettings), QStringLiteral("Ctrl+,")));
    if (c.showWelcome)
        items.push_back(entry(QStringLiteral("Welcome…"), closing(c, c.showWelcome)));
    // The divider and the build line below don't depend on a command, so the menu has content even
    // when every command is empty.
    items.push_back(AppMenuItem::divider());
    if (c.checkForUpdates)
        items.push_back(entry(QStringLiteral("Check for Updates…"), closing(c, c.checkForUpdates)));
    AppMenuItem build = entry(buildLabel, {});
    build.disabled = true; // a plain line of text
    items.push_back(build);
    if (c.quit)
        items.push_back(entry(QStringLiteral("Quit Merrowby"), c.quit, QStringLiteral("Ctrl+Q")));
    return items;
}

View AppsMenuView::body() const
{
    // The builder gets its own copy of the view, so it doesn't depend on this object still
    // existing when it runs.
    const AppsMenuView self = *this;
    return view::build([self](view::BuildScope& scope) {
        const StatusMenuCommands& c = self.commands;
        // The content can't be measured before it is laid out, so the first pass uses 200, which
        // fits the default room of 628. The scroll callback below replaces it with the measured
        // height.
        const view::State<double> contentHeight =
            scope.state<double>(QStringLiteral("contentHeight"), AppsMenuModel::unmeasuredHeight);
        const view::State<bool> moreOpen = scope.state<bool>(QStringLiteral("moreOpen"), false);

        // ---- header ----
        std::vector<View> header{view::text(QStringLiteral("Merrowby")).font(Design::font(Design::TextStyle::Heading))};
        if (self.relay) {
            // The third argument closes the menu before opening Settings, while connectRelay is
            // passed bare; RelayStatus relies on this difference when it is clicked.
            RelayStatus relay{*self.relay, c.close, closing(c, c.openSettings), c.connectRelay};
            header.push_back(relay.body());
        }
        header.push_back(view::spacer(8));
        if (self.hasDelegate && c.showApps)
            header.push_back(view::button(view::symbol(QStringLiteral("plus"))
                                              .font(Font::system(12, Weight::semibold))
                                              .frame({.width = 22, .height = 22})
                                              .background(view::circle().fill(Color::primary().opacity(0.09))),
                                          closing(c, c.showApps))
                                 .buttonStyle(view::ButtonStyle::plain())
                                 .keyboardShortcut(QStringLiteral("n"), view::KeyCtrl)
                                 .help(QStringLiteral("Apps: open, install and manage (Ctrl+N)"))
                                 .accessibilityLabel(QStringLiteral("Apps"))
                                 .id(QStringLiteral("appsButton")));
        // The button flips the same state that the menu is bound to, so the two can't disagree on
        // whether it is open. The entries are computed anew on each run of the builder.
        header.push_back(view::button(view::symbol(QStringLiteral("ellipsis.circle"))
                                          .font(Font::system(14))
                                          .foreground(Color::secondary())
                                          .frame({.width = 24, .height = 24}),
                                      [moreOpen] { moreOpen.set(!moreOpen.get()); })
                             .buttonStyle(view::ButtonStyle::plain())
                             .help(QStringLiteral("Merrowby"))
                             .accessibilityLabel(QStringLiteral("More"))
                             .menu(moreOpen.binding(), AppMenu::menuItems(self.moreMenu()), view::Edge::Bottom)
                             .id(QStringLiteral("moreMenu")));
        const View head = view::hstack(VAlign::Center, 6, std::move(header))
                              .padding(view::EdgeInsets{0, 16, 0, 10})
                              .frame({.height = AppsMenuModel::headerHeight});

        // ---- the list ----
        std::vector<View> content;
        if (self.rows.empty()) {
            // With no rows, an installed app means that all of them are turned off. This picks the
            // texts, the symbol and the command: Apps to turn one on, or the welcome when nothing
            // is installed.
            const bool allOff = self.anyInstalled;
            std::vector<View> empty{
                view::symbol(QStringLiteral("rectangle.stack")).font(Font::system(22)).foreground(Color::tertiary()),
                view::text(allOff ? QStringLiteral("All cards are turned off") : QStringLiteral("No cards yet"))
                    .font(Design::font(Design::TextStyle::Heading)),
                view::text(allOff
                               ? QStringLiteral("Turn one on in Apps.")
                               : QStringLiteral("Add a few starter cards, or connect your agent and ask it for one."))
                    .font(Design::scaled(view::TextStyle::Caption))
                    .foreground(Color::secondary())
                    .multilineTextAlignment(view::TextAlignment::Center),
            };
            const std::function<void()> go = allOff ? c.showApps : c.showWelcome;
            // In a preview, or when the chosen command is empty, the message stands alone without
            // a button.
            if (self.hasDelegate && go)
                empty.push_back(view::button(view::hstack(VAlign::Center, 4,
                                                          {view::symbol(allOff ? QStringLiteral("plus")
                                                                               : QStringLiteral("sparkles")),
                                                           view::text(allOff ? QStringLiteral("Open Apps")
                                                                             : QStringLiteral("Get Started"))}),
                                             closing(c, go))
                                    .controlSize(view::ControlSize::Small)
                                    .padding(view::EdgeTop, 4));
            content.push_back(view::vstack(HAlign::Center, 6, std::move(empty))
                                  .frame({.maxWidth = view::infinity})
                                  .padding(view::EdgesVertical, 28)
                                  .id(QStringLiteral("emptyState")));
        }
        for (const AppsMenuView::Row& row : self.rows)
            content.push_back(row.tile.id(QStringLiteral("tile.") + row.id));
        view::Scroll list;
        list.content = view::vstack(HAlign::Leading, 8, std::move(content))
                           .padding(view::EdgesHorizontal, 8)
                           .padding(view::EdgeBottom, 8);
        // Only a changed height is stored, so repeated reports of the same measurement while
        // scrolling leave the state alone.
        list.onScroll = [contentHeight](double, double, double measured) {
            if (measured != contentHeight.get())
                contentHeight.set(measured);
        };
        const View listView = View(std::make_shared<const view::Node>(view::Node{std::move(list)}))
                                  .frame({.height = AppsMenuModel::listHeight(self.maxHeight, contentHeight.get())})
                                  .id(QStringLiteral("appsList"));

        // ---- footer ----
        std::vector<View> footer;
        // Dashboard needs its shortcut's keys as well as its command, since the button draws them.
        if (self.dashboardKeys && self.hasDelegate && c.openDashboard)
            footer.push_back(
                footerButton(QStringLiteral("Dashboard"), *self.dashboardKeys, closing(c, c.openDashboard)));
        // The spacer is added even without a Dashboard button, which keeps Settings at the
        // trailing edge.
        footer.push_back(view::spacer(0));
        if (c.openSettings)
            footer.push_back(
                footerButton(QStringLiteral("Settings"), QStringLiteral("mod+,"), closing(c, c.openSettings))
                    .keyboardShortcut(QStringLiteral(","), view::KeyCtrl));
        const View foot = view::hstack(VAlign::Center, 8, std::move(footer))
                              .padding(view::EdgesHorizontal, 16)
                              .frame({.height = AppsMenuModel::footerHeight})
                              .background(Color::primary().opacity(0.03))
                              .overlay(view::divider(), view::Alignment::top)
                              .id(QStringLiteral("footer"));

        return view::vstack(HAlign::Leading, 0, {head, listView, foot}).frame({.width = AppsMenuModel::width});
    });
}

Rect TrayPopover::frame(Point clicked, Size size, const Rect& screen)
{
    // The size is cut to the screen first. Otherwise a popover larger than the screen would give
    // std::clamp a lower bound above its upper one, which is undefined.
    const double width = std::min(size.width, screen.width);
    const double height = std::min(size.height, screen.height);
    // On a screen from 0 to 1920, a click at 1900 with a width of 340 gives 1730, which is moved
    // back to 1580 so that the right edge meets the screen's.
    const double x = std::clamp(clicked.x - width / 2, screen.minX(), screen.maxX() - width);
    double y = clicked.y + gap;
    // It flips above only if it fits there completely. On a screen from 0 to 1080, a click at 1070
    // with a height of 500 would end at 1574 below, so y becomes 1070 - 4 - 500 = 566.
    if (y + height > screen.maxY() && clicked.y - gap - height >= screen.minY())
        y = clicked.y - gap - height;
    // When neither side has room, the position below is kept and pushed up: a click at 600 with a
    // height of 700 gives 604, then 380, and the popover covers the clicked point.
    y = std::clamp(y, screen.minY(), screen.maxY() - height);
    return Rect{x, y, width, height};
}

} // namespace merrowby
