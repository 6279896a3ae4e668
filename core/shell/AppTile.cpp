/*
 * Builds one app's tile by stacking a header over the card content, inside a surface tinted by the
 * app's status or poster look. Whether the document asks for a row decides the rest: the status
 * pill, the chevron, the clickable header and whether the content can be folded away. The open
 * state lives in the host's binding, which the tile reads at each build and writes on a click.
 */
#include "core/shell/AppTile.h"

#include "core/shell/AppCardContent.h"
#include "core/shell/AppHeader.h"
#include "core/shell/CardStacks.h"
#include "core/shell/Surfaces.h"
#include "core/surfaces/MenubarStatus.h"

namespace merrowby {

using view::HAlign;
using view::View;

bool AppTile::isRow(const JSONValue& document)
{
    return MenubarStatus::inMenu(document) == QLatin1String("row");
}

View AppTile::body() const
{
    const AppTile self = *this;
    return view::build([self](view::BuildScope& scope) {
        const bool row = isRow(self.app.document);
        // Stays false for a card app, whose content shows regardless; a binding without a getter
        // leaves a row closed.
        const bool open = row && self.expanded.get && self.expanded.get();

        AppHeader header;
        header.app = self.app;
        header.handlers = self.handlers;
        header.library = self.library;
        header.showsStatus = row;
        // Left unset for a card app, because even a false value would make the header draw a
        // chevron.
        if (row)
            header.expanded = open;
        header.menuOnHover = true;
        header.isNew = self.library.isNew;
        header.onPopOut = self.onPopOut;
        header.onTurnOff = self.onTurnOff;
        View head = header.body();
        // A row opens and closes with a click anywhere on its header.
        if (row)
            head = view::button(head,
                                [expanded = self.expanded, open] {
                                    // Sets the opposite of the state that was drawn, so a click on
                                    // an open row always asks for closed.
                                    if (expanded.set)
                                        expanded.set(!open);
                                })
                       .buttonStyle(view::ButtonStyle::plain())
                       .id(QStringLiteral("tileHeader"));

        std::vector<View> stack{head};
        if (!row || open)
            stack.push_back(
                AppCardContent{self.app, self.handlers, self.app.floatingCard, CardWidth::Narrow, false, false, 0, true}
                    .body());
        const View content =
            view::vstack(HAlign::Leading, 12, std::move(stack))
                .frame({.minWidth = 0, .maxWidth = view::infinity, .alignment = view::Alignment::leading})
                .padding(16);
        // Takes the same floatingCard as the content above, so that the surface and the card drawn
        // on it agree.
        View tile = CardSurface{false, AppLook::statusAccent(self.app),
                                AppLook::posterLook(self.app, self.app.floatingCard, CardStacks::shared())}
                        .body(content);
        // The ring lies on top of the tile, so it must let clicks through to the header and card
        // beneath.
        if (self.library.isNew)
            tile = tile.overlay(view::roundedRectangle(Surfaces::cardRadius)
                                    .strokeBorder(scope.environment().effectiveTint(), 1.5)
                                    .allowsHitTesting(false));
        return tile;
    });
}

} // namespace merrowby
