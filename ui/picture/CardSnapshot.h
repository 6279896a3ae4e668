#pragma once

// The picture of an app's main card that the store keeps as its preview ("preview.png"): the
// card laid out 420 points wide, a 14-point margin on every side, on white in the light colour
// scheme whatever the desktop's appearance, drawn off screen at 2 pixels per point (896 pixels
// wide). The card's context does nothing when pressed, so drawing can never run an action,
// write state or open a link.
//
// Main thread of a QGuiApplication only; without one there is nothing to draw with and the
// answer is none.

#include "core/expr/Scope.h"
#include "core/json/JSONValue.h"
#include "core/view/View.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

namespace merrowby {

namespace ui {

struct CardSnapshot {
    static constexpr double cardWidth = 420; // the default width class
    static constexpr double margin = 14;
    static constexpr double scale = 2; // pixels per point

    JSONValue document;                    // the app's document: its cards and its "style"
    Scope scope;                           // what the card's bindings read now
    std::optional<QString> appFolder;      // the app's folder in the store; none without a store
    std::optional<QString> receivedFolder; // the store's "received" folder of the app

    // The main card (the first without "params", else the first) as drawn, with its margin and
    // white background; none when the document has no card.
    std::optional<view::View> body() const;
    // The picture; a null image when there is no card or nothing to draw with.
    QImage image() const;
    // The picture as PNG bytes; none when there is no card or drawing or encoding fails.
    std::optional<QByteArray> png() const;
};

} // namespace ui
} // namespace merrowby
