#pragma once

// The small tick box of cards: the round or square mark at the front of a to-do cell, of a
// field and of a task item in rich text. It never changes its own state: a click only calls
// `toggle`, and the owner draws it again with the new `on`. With a toggle it is a button of its
// own with a hit area of at least 28 x 28 points; without one it only shows.
//
//   CheckMark{done, true, tint, Color::white(), 18, title, [=] { tick(); }}.body()

#include "core/view/View.h"

#include <QString>

#include <functional>

namespace merrowby {

struct CheckMark {
    bool on = false;
    bool round = true;            // a circle; false: a rounded square
    view::Color tint;             // fill and border of a ticked mark
    view::Color ink;              // the tick
    double size = 18;             // side of the box in points
    QString label;                // what a toggleable mark reads as
    std::function<void()> toggle; // none: the mark only shows

    view::View body() const;

    double cornerRadius() const { return round ? size * 0.5 : size * 0.28; }
    double tickInset() const { return size * 0.26; } // the tick lies in the box inset by this
    double tickWidth() const { return size * 0.12; }
    double hitSide() const; // at least 28 with a toggle, else the box

    // "Done" or "Not done".
    static QString stateText(bool on);

    static constexpr double minimumHit = 28;
    static constexpr double untickedScale = 0.6;
};
} // namespace merrowby
