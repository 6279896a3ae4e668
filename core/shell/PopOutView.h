#pragma once

// What a pop-out window shows: the app's card under a small header (its name, tabs, keep-on-top,
// the menu and the close button), or in bare mode the card alone with a hover toolbar and a
// context menu that bring the header back, keep the window on top or close it. The card itself
// is drawn by the caller; this view lays the window's chrome around it.

#include "core/cards/PosterLook.h"
#include "core/platform/AppTab.h"
#include "core/view/View.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace merrowby {

// The header a pop-out shows above its card: the app's name, its tabs, keep-on-top, the menu
// (Keep on Top, Hide Header, Close Window) and the close button.
struct PopOutHeader {
    QString title;
    std::vector<AppTab> tabs;
    std::optional<QString> selected; // the tab's card shown
    bool pinned = false;
    bool showsClose = false; // else only while the pointer is over the window

    std::function<void(const QString& card)> selectTab;
    std::function<void()> close;
    std::function<void()> togglePin;
    std::function<void()> hideHeader;

    std::vector<view::MenuItem> menu() const;
    view::View body() const;
};

struct PopOutView {
    // The card, under its header unless bare.
    view::View card;
    view::View shortcuts; // the app's in-card shortcut buttons, laid behind the card
    bool bare = false;
    bool pinned = false;
    bool hovering = false;
    bool quick = false;
    bool voiceOver = false;
    // Bare mode only: how the card's layout is surfaced.
    bool tileColumn = false;
    bool bubble = false;
    std::optional<PosterLook> poster;

    std::function<void()> close;
    std::function<void()> togglePin;
    std::function<void(bool bare)> setBare;
    std::function<void(bool inside)> hover;

    // The bare pop-out's menu: Show Header, Keep on Top (checked when pinned), Close Window.
    std::vector<view::MenuItem> bareMenu() const;
    view::View body() const;

private:
    view::View bareBody() const;
};

} // namespace merrowby
