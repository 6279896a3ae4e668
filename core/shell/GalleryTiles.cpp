/*
 * Draws the gallery's tiles for installed apps and for desktop applications, from values copied
 * into each view. The status line and the dot's colour are both derived from the app's face and
 * test the same troubles, so a new kind of trouble has to be added to both functions. An installed
 * app's tile is layered from the inside out: badged icon, pick mark, name and status, hover and
 * selection style, then the button and its menu. Its presses go through one method, which decides
 * between picking and opening.
 */
#include "core/shell/GalleryTiles.h"

#include "core/cards/Design.h"
#include "core/shell/AppHeader.h"
#include "core/shell/AppViews.h"
#include "core/shell/ShellKit_p.h"
#include "core/shell/StatusColours.h"
#include "core/text/DrawableText.h"

#include <cmath>

namespace merrowby {

using view::Alignment;
using view::Color;
using view::HAlign;
using view::View;

namespace {

constexpr int medium = 500;
constexpr int semibold = 600;
constexpr int bold = 700;

Color orange()
{
    return Color::hue(view::Hue::Orange);
}

// The font and colour go in the text itself, not in modifiers around it: a gallery of hundreds
// of tiles is rebuilt on each keystroke, and every modifier is one more node to resolve.
View tileName(const QString& name)
{
    view::Text text{{view::run(name)}};
    text.font = Design::fixed(11, medium);
    return view::text(std::move(text)).lineLimit(2).multilineTextAlignment(view::TextAlignment::Center);
}

View statusLine(const GalleryStatus& status)
{
    view::Text text{{view::run(status.text)}};
    text.font = Design::font(Design::TextStyle::Caption);
    text.color = status.warning ? orange() : Color::secondary();
    // Digits of equal width keep a counting status from shifting sideways as its numbers change.
    text.monospacedDigits = true;
    return view::text(std::move(text)).lineLimit(1);
}

} // namespace

// The order is the priority, and the first match wins. An app that is off and invalid reads
// "Turned off" without a warning, and one with changed files that also needs a sign-in reads
// "Review". The second value of each result turns the line orange.
GalleryStatus iconStatusText(const AppFace& app, bool isOn)
{
    if (!isOn)
        return {QStringLiteral("Turned off"), false};
    if (!app.valid)
        return {QStringLiteral("Needs update"), true};
    if (app.changedFiles || app.changedOutside)
        return {QStringLiteral("Review"), true};
    if (app.needsSetup || app.needsSignIn)
        return {QStringLiteral("Set up"), true};
    // Comes before the live status, so a scratch app with a store never shows its menu-bar label
    // here.
    if (app.hasStore && app.isScratch)
        return {QStringLiteral("Scratch"), false};
    if (const std::optional<MenubarStatus> status = app.menubarStatus())
        return {Unicode::drawable(status->label, false), false};
    // A space still takes up a line, so a tile with nothing to report stays as tall as its
    // neighbours.
    return {QStringLiteral(" "), false};
}

// Trouble wins over the app's own tone, so an app waiting for review is orange whatever its status
// says. An empty result means no dot, and also occurs when the tone has no colour. Whether the app
// is on isn't considered here; the icon checks that before asking.
std::optional<Color> statusDotColour(const AppFace& app)
{
    if (!app.valid || app.needsSetup || app.needsSignIn || app.changedFiles || app.changedOutside)
        return orange();
    const std::optional<MenubarStatus> status = app.menubarStatus();
    return status ? toneColour(status->tone) : std::nullopt;
}

View GalleryTileStyle::apply(const View& content) const
{
    // Stretching comes before the fill and outline, so those cover the full width of the column,
    // not just the icon and name.
    View styled = content.frame({.maxWidth = view::infinity}).padding({top, side, bottom, side});
    // A clear fill draws nothing: most tiles are neither hovered nor chosen, so they go without.
    if (hovering || chosen)
        styled = styled.background(view::roundedRectangle(radius).fill(Color::primary().opacity(0.07)));
    if (chosen)
        styled = styled.overlay(view::build([](view::BuildScope& scope) {
            // The tint is known only from the environment at build time, hence the separate
            // builder. Without hit testing turned off, the outline would lie over the label and
            // could take its clicks.
            return view::roundedRectangle(radius)
                .strokeBorder(scope.environment().effectiveTint(), chosenLine)
                .allowsHitTesting(false);
        }));
    return styled;
}

double BadgedIcon::dotDiameter(double size)
{
    // A size of 60 gives 13.2, rounded to 13; a size of 30 gives 7, which is raised to the minimum
    // of 8.
    return std::max(8.0, std::round(size * 0.22));
}

View BadgedIcon::body() const
{
    View icon = AppIcon{app, size, AppIcon::Style::Filled}.body();
    // Dimmed before the badges are added, so the scratch ring and the pop-out dot keep their full
    // strength on an app that is off.
    if (!on)
        icon = icon.opacity(0.45);
    icon = icon.shadow(Color::black().opacity(0.18), 3, 0, 1.5);
    if (app.hasStore && app.isScratch) {
        // The ring stands 3 outside the icon on each side, and its corner radius grows by the same
        // 3. At size 50 the ring is 56 wide with a radius of 17.
        const double ring = size + 6;
        icon = icon.overlay(view::roundedRectangle(size * 0.28 + 3)
                                .strokeBorder(AppLook::accent(app.id, app.document), 1.5)
                                .frame({.width = ring, .height = ring})
                                .allowsHitTesting(false));
    }
    // An app that is off gets neither the status dot nor the pin below, even when it has trouble
    // to report.
    if (on)
        if (const std::optional<Color> dot = statusDotColour(app)) {
            const double diameter = dotDiameter(size);
            icon = icon.overlay(view::circle()
                                    .fill(*dot)
                                    .overlay(view::circle().strokeBorder(Design::background(), 2))
                                    .frame({.width = diameter, .height = diameter})
                                    .accessibilityHidden(),
                                Alignment::topTrailing);
        }
    if (on && inMenuBar)
        icon = icon.overlay(view::symbol(QStringLiteral("pin.fill"))
                                .font(view::Font::system(8, bold))
                                .foreground(Color::secondary())
                                .frame({.width = 16, .height = 16})
                                .background(view::circle().fill(Design::background()))
                                .overlay(view::circle().strokeBorder(Color::primary().opacity(0.1), 0.5))
                                .help(QStringLiteral("In the tray")),
                            Alignment::bottomTrailing);
    // Depends on the window alone, so it also shows for an app that is off.
    if (app.poppedOut)
        icon = icon.overlay(view::circle()
                                .fill(Color::primary().opacity(0.7))
                                .frame({.width = 4, .height = 4})
                                .help(QStringLiteral("Open in its own window")),
                            Alignment::bottom);
    return icon;
}

// Selects first in either mode, so the keyboard selection follows the pointer. While selecting, a
// press never opens anything, and on an app without a store it does no more than select. Each
// handler may be missing.
void GalleryIcon::press() const
{
    if (actions.select)
        actions.select();
    if (selecting) {
        if (app.hasStore && actions.togglePick)
            actions.togglePick();
        return;
    }
    if (actions.open)
        actions.open();
}

QString GalleryIcon::accessibilityValue() const
{
    return valueFor(iconStatusText(app, on));
}

// Takes the status as an argument so that the body, which has already worked it out for the status
// line, needn't do so twice.
QString GalleryIcon::valueFor(const GalleryStatus& status) const
{
    if (selecting)
        return picked ? QStringLiteral("Selected") : QStringLiteral("Not selected");
    return status.text;
}

QString GalleryIcon::accessibilityHint() const
{
    if (selecting)
        return QStringLiteral("Selects it for removal");
    return on ? QStringLiteral("Opens it in its own window") : QStringLiteral("Turns it on and opens it");
}

View GalleryIcon::body() const
{
    // One copy of the tile for its builder and its press, however often it is drawn.
    const auto tile = std::make_shared<const GalleryIcon>(*this);
    return view::build([tile](view::BuildScope& scope) {
        // The inner function borrows the tile by reference and relies on running before this
        // builder returns. The press action can run much later, so it captures its own share of
        // the tile.
        return shellkit::hoverTracked(scope, [&tile](bool hovering) {
            const GalleryIcon& self = *tile;
            const GalleryStatus status = iconStatusText(self.app, self.on);
            const QString name = Unicode::drawable(self.app.name(), false);
            View icon = BadgedIcon{self.app, BadgedIcon::gallerySize, self.on, self.inMenuBar}.body();
            // Only an app with a store can be removed, so only those get a pick mark; this has to
            // agree with the check in press.
            if (self.selecting && self.app.hasStore)
                icon = icon.overlay(
                    view::build([picked = self.picked](view::BuildScope& inner) {
                        return view::symbol(picked ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"))
                            .font(view::Font::system(18, semibold))
                            .foreground(picked ? inner.environment().effectiveTint() : Color::secondary())
                            .background(view::circle().fill(Design::background()).padding(1));
                    }),
                    Alignment::topLeading);
            // Fades the whole icon, badges included. On an app that is also off it multiplies with
            // the earlier dimming: 0.45 times 0.4 leaves the picture at about 0.18.
            if (self.selecting && !self.app.hasStore)
                icon = icon.opacity(0.4);
            const View label = view::vstack(
                HAlign::Center, 6,
                {icon, view::vstack(HAlign::Center, 2,
                                    {self.on ? tileName(name) : tileName(name).opacity(0.55), statusLine(status)})
                           .frame({.maxWidth = nameWidth})});
            View drawn =
                view::button(GalleryTileStyle{hovering, self.chosen, 10}.apply(label), [tile] { tile->press(); })
                    .buttonStyle(view::ButtonStyle::plain())
                    .help(name)
                    .accessibilityLabel(name)
                    .accessibilityValue(self.valueFor(status))
                    .accessibilityHint(self.accessibilityHint())
                    .id(QStringLiteral("gallery.") + self.app.id);
            // Left off while selecting, so the menu's actions can't be reached in the middle of
            // choosing apps.
            if (!self.selecting && !self.menu.empty())
                drawn = drawn.contextMenu(AppMenu::menuItems(self.menu));
            return drawn;
        });
    });
}

// The builder works on its own copy of the tile, since this object may be gone when it runs. A
// missing picture is replaced by a symbol, and both are framed to the same size so that names line
// up.
View DesktopAppIcon::body() const
{
    const DesktopAppIcon self = *this;
    return view::build([self](view::BuildScope& scope) {
        return shellkit::hoverTracked(scope, [&self](bool hovering) {
            const QString name = Unicode::drawable(self.app.name, false);
            View icon = self.icon ? view::image({.resizable = true, .picture = self.icon})
                                  : view::symbol(QStringLiteral("app.dashed")).font(view::Font::system(40, 400));
            icon = icon.frame({.width = iconSize, .height = iconSize});
            if (self.running)
                icon = icon.overlay(view::circle().fill(Color::primary().opacity(0.7)).frame({.width = 4, .height = 4}),
                                    Alignment::bottom);
            const View label = view::vstack(HAlign::Center, 6, {icon, tileName(name).frame({.maxWidth = 80})});
            // The press captures only the open handler, not the tile, which the inner function
            // merely borrows. A tile without a handler still draws and ignores presses.
            View tile = view::button(GalleryTileStyle{hovering, self.chosen, 8}.apply(label),
                                     [open = self.open] {
                                         if (open)
                                             open();
                                     })
                            .buttonStyle(view::ButtonStyle::plain())
                            .help(name)
                            .accessibilityLabel(name)
                            .accessibilityHint(QStringLiteral("Opens it"))
                            .id(QStringLiteral("gallery.") + self.app.path);
            if (!self.menu.empty())
                tile = tile.contextMenu(AppMenu::menuItems(self.menu));
            return tile;
        });
    });
}

} // namespace merrowby
