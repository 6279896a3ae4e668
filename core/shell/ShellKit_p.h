#pragma once

// Small pieces the shell's views share: a menu button, the Dock's move entries and the pointer's
// presence over a view.

#include "core/shell/AppCardView.h"
#include "core/shell/DockSettings.h"
#include "core/view/View.h"

#include <QString>
#include <QStringList>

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

// "Move Earlier" and "Move Later" for an entry of the Dock's shown order, where it has a neighbour
// on that side.
template <class Entry>
void addDockMoves(std::vector<AppMenuItem>& menu, DockSettings* dock, const Entry& id, const QStringList& shown,
                  bool vertical)
{
    if (!shown.isEmpty() && shown.first() != id)
        menu.push_back(shellkit::menuButton(QStringLiteral("Move Earlier"),
                                            vertical ? QStringLiteral("arrow.up") : QStringLiteral("arrow.left"),
                                            [dock, id, shown] {
                                                if (dock)
                                                    dock->move(id, -1, shown);
                                            }));
    if (!shown.isEmpty() && shown.last() != id)
        menu.push_back(shellkit::menuButton(QStringLiteral("Move Later"),
                                            vertical ? QStringLiteral("arrow.down") : QStringLiteral("arrow.right"),
                                            [dock, id, shown] {
                                                if (dock)
                                                    dock->move(id, +1, shown);
                                            }));
}

} // namespace merrowby::shellkit
