#pragma once

// The decisions of a pop-out window that need no window: its width class, keep-on-top and bare
// mode from the app's document and what was stored, the stored frame's text, its size from the
// measured card and the size rules, the tab it shows, and where it goes on the pointer's screen.
// Rectangles have their origin at the bottom left of the main screen with y growing upward, the
// form frames are stored in.

#include "core/cards/CardContext.h"
#include "core/json/JSONValue.h"
#include "core/platform/AppTab.h"
#include "core/shell/Geometry.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace merrowby {

namespace PopOut {

// User settings keys.
QString pinnedKey(const QString& app);
QString bareKey(const QString& app);
QString frameKey(const QString& app);
QString tabKey(const QString& app);
inline const QString openListKey = QStringLiteral("openPopOuts");

inline constexpr double initialHeight = 320;
inline constexpr Size largest{960, 1200};
inline constexpr double gap = 8;            // from the pointer
inline constexpr double moveSeconds = 0.12; // an animated move
inline constexpr double reopenSeconds = 10; // shown this long, it comes back at the next launch
inline constexpr double bubbleSide = 200;
inline constexpr double bubbleMinimum = 96;

// The window is one point larger than its card on each side.
inline constexpr double padding = 1;
double windowWidth(CardWidth width);

// How a new pop-out starts.
struct Style {
    CardWidth width;
    bool pinned = false;
    bool bare = false;
    friend bool operator==(const Style&, const Style&) = default;
};
// From the document's "views"."floating" entry and what the user chose before: a quick pop-out
// is always kept on top; a stored choice wins over the entry's "pin" (only the JSON true) and
// "chrome" "none".
Style style(const JSONValue& document, std::optional<bool> storedPinned, std::optional<bool> storedBare, bool quick);
// The floating entry, when the document has one.
const JSONValue* floatingEntry(const JSONValue& document);

// A frame as stored: "{{x, y}, {w, h}}".
QString frameText(const Rect& frame);
// The stored text read back; the empty rectangle when it doesn't read as one. A frame counts as
// stored only when its width is above 0.
Rect readFrame(const QString& text);

// What a new window shows, measured at its width whatever its height.
struct Measured {
    double height = 0; // fitting height inside the window's padding
    bool wantsFill = false;
};
// The content size of a new pop-out: a camera bubble shown bare is 200 square; a bare card is
// held to 60...600 (520 when it wants to fill), a card under its header to 120...680 (520 the
// same way); one point of padding on each side.
Size contentSize(CardWidth width, bool bare, bool bubble, const Measured& measured);

// The limits a frame is held to.
struct SizeRules {
    Size minimum;
    bool square = false; // a camera bubble keeps 1:1
    Size size;           // the frame's size once held to them
};
SizeRules sizeRules(Size frame, bool bare, bool bubble);
// A camera bubble the user resized from `before` to `after`, square again: it follows the side
// that was dragged (the window manager keeps no ratio), the smaller one when both were.
Size resizedBubble(Size before, Size after);

// The tab stored for the app when it is still one of its tabs.
std::optional<QString> storedTab(const std::vector<AppTab>& tabs, const std::optional<QString>& stored);
// The card shown: without tabs `cardID`; with tabs the wanted one when it is a tab, else the first.
std::optional<QString> selectedCard(const std::vector<AppTab>& tabs, const std::optional<QString>& wanted,
                                    const std::optional<QString>& cardID);

// The origin of a panel of `size` on the screen whose visible frame is `visible`: 8 points right
// of and below the pointer, or centred and raised by an eighth of the height; the far edge wins
// when it doesn't fit.
Point mouseScreenOrigin(Point pointer, const Rect& visible, Size size, bool nearPointer);

// The open pop-out list after the id was dropped and, when open, added at the end.
QStringList withOpen(QStringList ids, const QString& id, bool open);

} // namespace PopOut
} // namespace merrowby
