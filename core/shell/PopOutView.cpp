#include "core/shell/PopOutView.h"

#include "core/cards/Design.h"
#include "core/shell/AppViews.h"
#include "core/shell/Surfaces.h"

namespace merrowby {

using view::Color;
using view::View;

namespace {

// A toggle shown in a menu: its label carries the check.
QString checked(const QString& label, bool on)
{
    return on ? QStringLiteral("✓ ") + label : label;
}

View iconButton(const QString& symbol, const QString& help, std::function<void()> action)
{
    return view::button(HeaderIcon{symbol}.body(),
                        [action = std::move(action)] {
                            if (action)
                                action();
                        })
        .buttonStyle(view::ButtonStyle::plain())
        .help(help)
        .accessibilityLabel(help);
}

// The menu button of the toolbars: its items in a popover under it.
View menuButton(std::vector<view::MenuItem> items)
{
    return view::build([items = std::move(items)](view::BuildScope& scope) {
        const view::State<bool> open = scope.state<bool>(QStringLiteral("open"), false);
        std::vector<View> rows;
        for (const view::MenuItem& item : items)
            rows.push_back(view::button(view::hstack(view::VAlign::Center, 6,
                                                     {view::symbol(item.symbol).frame({.width = 16}),
                                                      view::text(item.label), view::spacer()}),
                                        [open, action = item.action] {
                                            open.set(false);
                                            if (action)
                                                action();
                                        })
                               .buttonStyle(view::ButtonStyle::plain()));
        return iconButton(QStringLiteral("ellipsis"), QStringLiteral("More"), [open] { open.set(true); })
            .popover(open.binding(), view::vstack(view::HAlign::Leading, 4, std::move(rows)).padding(8));
    });
}

} // namespace

std::vector<view::MenuItem> PopOutView::bareMenu() const
{
    const auto bareSetter = setBare;
    return {
        {QStringLiteral("Show Header"), QStringLiteral("rectangle.topthird.inset.filled"),
         [bareSetter] {
             if (bareSetter)
                 bareSetter(false);
         }},
        {checked(QStringLiteral("Keep on Top"), pinned), QStringLiteral("pin"), togglePin},
        {QStringLiteral("Close Window"), QStringLiteral("xmark"), close},
    };
}

std::vector<view::MenuItem> PopOutHeader::menu() const
{
    return {
        {checked(QStringLiteral("Keep on Top"), pinned), QStringLiteral("pin"), togglePin},
        {QStringLiteral("Hide Header"), QStringLiteral("rectangle.topthird.inset.filled"), hideHeader},
        {QStringLiteral("Close Window"), QStringLiteral("xmark"), close},
    };
}

View PopOutHeader::body() const
{
    std::vector<View> items{view::text(title).font(view::Font::system(view::TextStyle::Headline)).lineLimit(1)};
    if (!tabs.empty()) {
        std::vector<View> buttons;
        for (const AppTab& tab : tabs) {
            const bool on = selected == tab.card;
            const auto pick = selectTab;
            const QString card = tab.card;
            buttons.push_back(view::button(view::text(tab.label)
                                               .font(view::Font::system(view::TextStyle::Callout))
                                               .padding(view::EdgeInsets{3, 8, 3, 8})
                                               .background(view::capsule().fill(on ? Color::primary().opacity(0.12)
                                                                                   : Color::clear())),
                                           [pick, card] {
                                               if (pick)
                                                   pick(card);
                                           })
                                  .buttonStyle(view::ButtonStyle::plain())
                                  .accessibilityValue(on ? QStringLiteral("selected") : QString())
                                  .id(QStringLiteral("tab:") + tab.card));
        }
        // Many tabs scroll sideways rather than push the buttons out of the window.
        items.push_back(view::scroll(view::hstack(view::VAlign::Center, 2, std::move(buttons)), false, true, false)
                            .layoutPriority(-1));
    }
    items.push_back(view::spacer());
    items.push_back(iconButton(pinned ? QStringLiteral("pin.fill") : QStringLiteral("pin"),
                               QStringLiteral("Keep on Top"), togglePin));
    items.push_back(menuButton(menu()));
    items.push_back(iconButton(QStringLiteral("xmark"), QStringLiteral("Close Window"), close)
                        .opacity(showsClose ? 1 : 0)
                        .allowsHitTesting(showsClose));
    return view::hstack(view::VAlign::Center, 6, std::move(items)).contextMenu(menu());
}

View PopOutView::bareBody() const
{
    const View base = card.fill(view::Alignment::topLeading, true).background(shortcuts);
    View surfaced;
    if (bubble)
        surfaced = base.clipShape(view::ShapeGeometry::circle());
    else if (poster)
        surfaced = WindowSurface{poster}.body(base.padding(16));
    else if (!tileColumn)
        surfaced = WindowSurface{}.body(base.padding(12));
    else
        surfaced = base.clipShape(view::ShapeGeometry::rounded(18));

    const bool shown = hovering || voiceOver;
    const View toolbar =
        view::hstack(view::VAlign::Center, 2,
                     {menuButton(bareMenu()), iconButton(QStringLiteral("xmark"), QStringLiteral("Close"), close)})
            .padding(view::EdgeInsets{2, 4, 2, 4})
            .background(view::capsule().fill(Color::secondary().opacity(0.18)))
            .padding(4)
            .opacity(shown ? 1 : 0)
            .allowsHitTesting(shown)
            .accessibilityHidden(!shown);
    return surfaced.overlay(toolbar, view::Alignment::topTrailing).contextMenu(bareMenu());
}

View PopOutView::body() const
{
    View content;
    if (bare) {
        content = bareBody();
    } else {
        content =
            WindowSurface{poster}.body(card.background(shortcuts).padding(16).fill(view::Alignment::topLeading, true));
    }
    const auto hovered = hover;
    return content.environment(QStringLiteral("focusesSearch"), quick)
        .onHover([hovered](bool inside) {
            if (hovered)
                hovered(inside);
        })
        .padding(1);
}

} // namespace merrowby
