/*
 * Lays a finished card in its pop-out surroundings. body() takes either bareBody() or the card on
 * the window surface, then adds the environment values, hover report and outer padding that both
 * share. bareBody() uses bareMenu() for its toolbar and its context menu, so the two offer the
 * same items. Pointer moves are only reported through `hover`; the toolbar appears once the view
 * is built again with `hovering` set.
 */
#include "core/shell/PopOutView.h"

#include "core/shell/AppCardContent.h"
#include "core/shell/AppHeader.h"
#include "core/shell/PopOut.h"
#include "core/shell/Surfaces.h"

namespace merrowby {

using view::Color;
using view::View;

std::vector<AppMenuItem> PopOutView::bareMenu() const
{
    // A copy, so the menu action doesn't hold on to this view, which may be gone when the item is
    // chosen.
    const auto bareSetter = setBare;
    AppMenuItem showHeader;
    showHeader.title = QStringLiteral("Show Header");
    showHeader.symbol = QStringLiteral("rectangle.topthird.inset.filled");
    showHeader.action = [bareSetter] {
        if (bareSetter)
            bareSetter(false);
    };
    AppMenuItem keepOnTop;
    keepOnTop.kind = AppMenuItem::Kind::Toggle;
    keepOnTop.title = QStringLiteral("Keep on Top");
    keepOnTop.symbol = QStringLiteral("pin");
    keepOnTop.on = pinned;
    keepOnTop.action = togglePin;
    AppMenuItem closeWindow;
    closeWindow.title = QStringLiteral("Close Window");
    closeWindow.symbol = QStringLiteral("xmark");
    closeWindow.shortcut = QStringLiteral("Ctrl+W");
    closeWindow.action = close;
    return {showHeader, keepOnTop, AppMenuItem::divider(), closeWindow};
}

View PopOutView::bareBody() const
{
    // The content takes all the room and carries the app's shortcut buttons already.
    const View& base = card;
    // The first match wins: bubble, then poster, then the plain surface, and last the tile column.
    // The two surfaces inset the card, while the clipped forms let it reach the edge.
    View surfaced;
    if (bubble)
        surfaced = base.clipShape(view::ShapeGeometry::circle());
    else if (poster)
        surfaced = WindowSurface{poster}.body(base.padding(16));
    else if (!tileColumn)
        surfaced = WindowSurface{}.body(base.padding(12));
    else
        surfaced = base.clipShape(view::ShapeGeometry::rounded(18));

    // The toolbar stays in the tree and is only made invisible, so hit testing and accessibility
    // must be switched off along with it. VoiceOver keeps it shown because it can't rely on a
    // pointer hovering.
    const bool shown = hovering || voiceOver;
    const View toolbar =
        view::hstack(view::VAlign::Center, 2, {AppMenu::moreButton(bareMenu()), CloseButton{true, close}.body()})
            .padding(view::EdgeInsets{2, 4, 2, 4})
            .background(view::capsule().fill(Color::secondary().opacity(0.18)))
            .padding(4)
            .opacity(shown ? 1 : 0)
            .allowsHitTesting(shown)
            .accessibilityHidden(!shown);
    return surfaced.overlay(toolbar, view::Alignment::topTrailing).contextMenu(AppMenu::menuItems(bareMenu()));
}

View PopOutView::body() const
{
    const View content = bare ? bareBody() : WindowSurface{poster}.body(card);
    const auto hovered = hover;
    // Stays empty unless the pop-out is quick, so picking a row closes only a quick one. The key
    // is set either way, and its readers must expect an empty function.
    std::function<void()> picked;
    if (quick)
        picked = close;
    return content.environment(focusesSearchKey, quick)
        .environment(cardPickedKey, picked)
        .environment(rowNumberKeysKey, true)
        .onHover([hovered](bool inside) {
            if (hovered)
                hovered(inside);
        })
        .padding(PopOut::padding);
}

} // namespace merrowby
