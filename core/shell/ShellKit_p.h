#pragma once

// Small pieces the shell's views share: a menu button and the pointer's presence over a view.

#include "core/shell/AppCardView.h"
#include "core/view/View.h"

#include <QString>

#include <functional>
#include <utility>

namespace merrowby::shellkit {

// A plain menu button.
inline AppMenuItem menuButton(const QString& title, const QString& symbol, std::function<void()> action)
{
    AppMenuItem row;
    row.title = title;
    row.symbol = symbol;
    row.action = std::move(action);
    return row;
}

// Keeps `hovering` true while the pointer is over the view and clears it when the view goes away,
// writing only on a change so a still pointer rebuilds nothing.
inline view::View keepingHover(const view::View& content, const view::State<bool>& hovering)
{
    return content
        .onHover([hovering](bool inside) {
            if (hovering.get() != inside)
                hovering.set(inside);
        })
        .onDisappear([hovering] {
            if (hovering.get())
                hovering.set(false);
        });
}

// The body drawn with the pointer's presence, kept in the scope's own state.
inline view::View hoverTracked(view::BuildScope& scope, const std::function<view::View(bool hovering)>& body)
{
    const view::State<bool> hovering = scope.state<bool>(QStringLiteral("hovering"), false);
    return keepingHover(body(hovering.get()), hovering);
}

} // namespace merrowby::shellkit
