#pragma once

// What a pop-out window shows around an app's card: with the header, the app's card view on the
// window's surface; in bare mode the card content alone on the surface its layout asks for, with
// a hover toolbar and a context menu that bring the header back, keep the window on top or close
// it. The card itself comes from the card view (core/shell/AppCardView.h); this view lays the
// window's frame and keyboard settings around it.

#include "core/cards/CardContext.h"
#include "core/cards/CardEnvironment.h"
#include "core/cards/PosterLook.h"
#include "core/shell/AppCardView.h"
#include "core/view/View.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace merrowby {

struct PopOutView {
    // The app's card view (with its header), or in bare mode its card content alone.
    view::View card;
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

    // Environment keys the card's lists and fields read: a quick pop-out focuses its search field
    // and closes after a row is picked from the keyboard; every pop-out offers Ctrl+1 to Ctrl+9
    // for the first rows.
    static inline const QString focusesSearchKey = QStringLiteral("focusesSearch");
    static inline const QString cardPickedKey = CardEnvironment::cardPicked; // std::function<void()>
    static inline const QString rowNumberKeysKey = CardEnvironment::rowNumberKeys;

    // The bare pop-out's menu: Show Header, Keep on Top, a divider, Close Window (Ctrl+W).
    std::vector<AppMenuItem> bareMenu() const;
    view::View body() const;

private:
    view::View bareBody() const;
};

} // namespace merrowby
