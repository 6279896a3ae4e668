/*
 * Builds the Dock's status buttons as a row, or as a column on a vertical edge. The area first
 * turns its apps into entries and lets Dock::openStatuses choose the open pills for the whole set,
 * then gives each button its result, colours, menu and press action. The button adds its own hover
 * state when it draws. Menu and press closures copy the ids and hooks they use but hold the
 * settings as a plain pointer, so the settings must outlive them.
 */
#include "core/shell/DockStatusArea.h"

#include "core/cards/Design.h"
#include "core/shell/AppHeader.h"
#include "core/shell/AppViews.h"
#include "core/shell/ShellKit_p.h"
#include "core/shell/StatusColours.h"
#include "core/text/DrawableText.h"

namespace merrowby {

using view::Alignment;
using view::Color;
using view::View;

// Gives a tone a new time only when it differs from the one last recorded. "warn" at 10 and again
// at 20 keeps 10; "bad" at 30 then gives 30. An id missing from a call keeps its tone and time, so
// coming back with the same tone does not count as a change.
void DockStatusTimes::record(const QHash<QString, QString>& tones, double now)
{
    for (auto it = tones.begin(); it != tones.end(); ++it) {
        const auto before = m_tones.constFind(it.key());
        if (before != m_tones.cend() && *before == it.value() && m_times.contains(it.key()))
            continue;
        m_times.insert(it.key(), now);
    }
    // Runs after the comparison above, which needs the tones of the earlier calls.
    for (auto it = tones.begin(); it != tones.end(); ++it)
        m_tones.insert(it.key(), it.value());
}

// An empty result stands both for no status and for a label of blanks only. entries() trims in the
// same way, so an entry marked as having a label also has text to show.
QString dockStatusText(const AppFace& app)
{
    const std::optional<MenubarStatus> status = app.menubarStatus();
    return status ? status->label.trimmed() : QString();
}

std::optional<Color> dockStatusLook(const std::optional<QString>& tone)
{
    // Also covers a missing tone, which has to be ruled out before the tone is dereferenced below.
    if (!Dock::needsLook(tone))
        return std::nullopt;
    if (*tone == QLatin1String("accent"))
        return Color::tint();
    return toneColour(tone);
}

// Keeps the order of `apps`. Without settings each mode is Auto, and an app with no recorded time
// gets 0, which ranks as older than any positive time.
std::vector<Dock::StatusEntry> DockStatusArea::entries() const
{
    std::vector<Dock::StatusEntry> result;
    result.reserve(apps.size());
    for (const AppFace& app : apps) {
        const std::optional<MenubarStatus> status = app.menubarStatus();
        Dock::StatusEntry entry;
        entry.id = app.id;
        entry.tone = status ? status->tone : std::nullopt;
        entry.hasLabel = status && !status->label.trimmed().isEmpty();
        entry.mode = settings ? settings->mode(app.id) : Dock::StatusMode::Auto;
        entry.changed = times.value(app.id, 0);
        result.push_back(entry);
    }
    return result;
}

std::vector<AppMenuItem> DockStatusArea::buttonMenu(const AppFace& app, const QStringList& shown) const
{
    // Copied into locals because the closures below run when an item is chosen, after this call
    // has returned; none of them captures the area itself.
    const QString id = app.id;
    DockSettings* dock = settings;
    const DockActions hooks = actions;
    std::vector<AppMenuItem> menu;
    menu.push_back(shellkit::menuButton(poppedOut.contains(id) ? QStringLiteral("Bring Forward")
                                                               : QStringLiteral("Open in Window"),
                                        QStringLiteral("macwindow.on.rectangle"), [hooks, id] {
                                            if (hooks.openInWindow)
                                                hooks.openInWindow(id);
                                        }));
    AppMenuItem picker;
    picker.kind = AppMenuItem::Kind::Submenu;
    picker.title = QStringLiteral("Show Text");
    // Read once while the menu is built, so the tick shows the mode of that moment.
    const Dock::StatusMode current = dock ? dock->mode(id) : Dock::StatusMode::Auto;
    const std::pair<Dock::StatusMode, QString> choices[] = {
        {Dock::StatusMode::Auto, QStringLiteral("When There's Room")},
        {Dock::StatusMode::Text, QStringLiteral("Always")},
        {Dock::StatusMode::Icon, QStringLiteral("Never (Icon Only)")},
    };
    for (const auto& [mode, title] : choices) {
        // `picked` gives each closure its own copy of the mode from this turn of the loop.
        AppMenuItem choice = shellkit::menuButton(title, {}, [dock, id, picked = mode] {
            if (dock)
                dock->setStatus(id, picked);
        });
        choice.kind = AppMenuItem::Kind::Toggle;
        choice.on = mode == current;
        picker.items.push_back(choice);
    }
    menu.push_back(picker);
    // Clears the status entry and leaves the app in the list. This differs from choosing "When
    // There's Room", which stores Auto as an entry.
    menu.push_back(shellkit::menuButton(QStringLiteral("Show as Icon"), QStringLiteral("app"), [dock, id] {
        if (dock)
            dock->setStatus(id, std::nullopt);
    }));
    shellkit::addDockMoves(menu, dock, id, shown, vertical);
    // For a kept app toggle takes its removing branch, which drops the status entry along with the
    // app.
    menu.push_back(shellkit::menuButton(QStringLiteral("Remove from Dock"), QStringLiteral("minus.circle"), [dock, id] {
        if (dock)
            dock->toggle(id);
    }));
    menu.push_back(AppMenuItem::divider());
    menu.push_back(shellkit::menuButton(QStringLiteral("Turn Off"), QStringLiteral("power"), [hooks, id] {
        if (hooks.turn)
            hooks.turn(id, false);
    }));
    menu.push_back(AppMenuItem::divider());
    menu.insert(menu.end(), panelMenu.begin(), panelMenu.end());
    return menu;
}

// Has the form "Clock: 5 min", or the name alone when there is no text. Unlike the pill, it gives
// the text of closed and vertical buttons too.
QString DockStatusArea::help(const AppFace& app)
{
    const QString text = dockStatusText(app);
    const QString name = Unicode::drawable(app.name(), false);
    return text.isEmpty() ? name : name + QStringLiteral(": ") + Unicode::drawable(text, false);
}

namespace {

struct StatusButton {
    AppFace app;
    // Decided for all buttons together, since they share one limit on open pills; a button can't
    // work it out alone.
    bool open = false;
    bool vertical = false;
    // Set only when the area has `plain`. When present, these colours replace the tone's look,
    // whether the button is open or closed.
    std::optional<StatusColours> colours;
    std::vector<view::MenuItem> menu;
    std::function<void()> press;

    View body() const
    {
        // The closure holds a copy because the button it is called on is a local of one loop turn
        // in DockStatusArea::body.
        const StatusButton self = *this;
        return view::build([self](view::BuildScope& scope) {
            const view::State<bool> hovering = scope.state<bool>(QStringLiteral("hovering"), false);
            const std::optional<MenubarStatus> status = self.app.menubarStatus();
            const QString text = dockStatusText(self.app);
            const std::optional<QString> tone = status ? status->tone : std::nullopt;
            // Hovering opens a closed button for as long as it lasts, outside the limit on open
            // pills. A vertical bar shows no text even then.
            const bool showsText = !self.vertical && !text.isEmpty() && (self.open || hovering.get());
            // The tone colours an open button only, so one opened by hovering keeps the grey fill
            // and its dot.
            std::optional<Color> look;
            if (self.colours)
                look = self.colours->fill;
            else if (self.open)
                look = dockStatusLook(tone);

            // The status's own icon takes the place of the app's; without one the app's icon is
            // drawn.
            View leading = status && status->icon ? view::symbol(*status->icon)
                                                        .font(view::Font::system(15, view::Weight::semibold))
                                                        .frame({.width = 20, .height = 20})
                                                  : AppIcon{self.app, 22, AppIcon::Style::Filled}.body();
            std::vector<View> row{leading};
            if (showsText)
                row.push_back(view::text(Unicode::drawable(text, false))
                                  .font(view::Font::system(13, view::Weight::semibold))
                                  .monospacedDigit()
                                  .lineLimit(1)
                                  .frame({.maxWidth = DockStatusArea::textWidth, .alignment = Alignment::leading})
                                  .fixedSize(true, false));
            const Color foreground = self.colours ? self.colours->text : look ? Color::white() : Color::primary();
            // Without text there is no side padding and the least width equals the fixed height,
            // so content narrower than that leaves a capsule with equal sides, which is a circle.
            View content = view::hstack(view::VAlign::Center, 6, row)
                               .padding(view::EdgesHorizontal, showsText ? 14 : 0)
                               .frame({.minWidth = DockStatusArea::height,
                                       .minHeight = DockStatusArea::height,
                                       .maxHeight = DockStatusArea::height})
                               .foreground(foreground);
            const Color fill = look ? *look : Color::primary().opacity(hovering.get() ? 0.12 : 0.07);
            content = content.background(view::capsule().fill(fill));
            // The dot carries the tone where the fill doesn't: a closed "warn" button gets one, an
            // open "warn" button is filled instead. Its ring uses the button's fill, so it looks
            // cut out of the button.
            if (const std::optional<Color> dot = toneColour(tone); !look && dot && tone != QStringLiteral("neutral"))
                content = content.overlay(view::circle()
                                              .fill(*dot)
                                              .overlay(view::circle().strokeBorder(fill, 1.5))
                                              .frame({.width = 8, .height = 8})
                                              .padding(view::EdgeInsets{0, 0, 0, showsText ? 6.0 : 0.0}),
                                          Alignment::bottomTrailing);
            const QString name = Unicode::drawable(self.app.name(), false);
            // The accessibility value is the status text even while the pill is closed, so a
            // screen reader gets what the icon alone doesn't say.
            View button = view::button(content, self.press)
                              .buttonStyle(view::ButtonStyle::plain())
                              .help(DockStatusArea::help(self.app))
                              .accessibilityLabel(name)
                              .accessibilityValue(text)
                              .accessibilityHint(QStringLiteral("Shows its widget"));
            button = shellkit::keepingHover(button, hovering);
            if (!self.menu.empty())
                button = button.contextMenu(self.menu);
            return button;
        });
    }
};

} // namespace

View DockStatusArea::body() const
{
    // Asked once for the whole set, because whether one button opens depends on the tones, modes
    // and times of the others.
    const QSet<QString> open = Dock::openStatuses(entries(), vertical);
    // Completed before any button is made, since each menu's move items need the full order and
    // not just the apps before it.
    QStringList shown;
    for (const AppFace& app : apps)
        shown << app.id;
    std::vector<View> buttons;
    buttons.reserve(apps.size());
    for (const AppFace& app : apps) {
        StatusButton button;
        button.app = app;
        button.open = open.contains(app.id);
        button.vertical = vertical;
        if (plain)
            button.colours = StatusColours::of(app, *plain);
        button.menu = AppMenu::menuItems(buttonMenu(app, shown));
        // Copies the hook and the id, as the press comes long after this loop variable is gone. An
        // unset hook makes the press do nothing.
        button.press = [open = actions.openStatus, id = app.id] {
            if (open)
                open(id);
        };
        // The identity comes from the app id and not from the position, so it stays with the app
        // when the order changes.
        buttons.push_back(button.body().id(QStringLiteral("dock.status.") + app.id));
    }
    return vertical ? view::vstack(view::HAlign::Center, spacing, std::move(buttons))
                    : view::hstack(view::VAlign::Center, spacing, std::move(buttons));
}

} // namespace merrowby
