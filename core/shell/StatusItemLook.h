#pragma once

// How one app's own tray item shows its status: a coloured pill (an icon and the label on the
// status's fill) or the plain form (the app's symbol, a tone dot and the label as the item's
// text). The app side draws the pill into the item's picture and hands the texts to the tray.
//
// A pill never narrows while only digits of its label change (a ticking clock keeps its width);
// any other change of the label measures it afresh. Texts that come from the app are made safe
// here: the tooltip is markup with the app's words escaped, and every text is one drawable line
// of bounded length.

#include "core/shell/AppLook.h"
#include "core/shell/StatusColours.h"

#include <QString>

#include <functional>
#include <optional>

namespace merrowby {

struct StatusItemLook {
    static constexpr double pillHeight = 18;
    static constexpr double pillPadding = 7; // on each side
    static constexpr double iconGap = 4;     // between the icon and a label
    static constexpr int maxNameLength = 64; // characters of the app's name in tooltips and titles

    // What the item remembers between draws.
    struct Memory {
        double pillWidth = 0;
        QString pillShape;
    };
    // Widths of drawn things, in points, from the drawing side.
    struct Measure {
        std::function<double(const QString& label)> title;
        double icon = 13; // the side of a drawn symbol
    };

    bool pill = false;
    QString name;   // the app's name, one drawable line
    QString label;  // the status label, one drawable line; empty: none
    QString symbol; // the pill's icon (empty: none) or the plain form's symbol
    std::optional<StatusColours> colours{};
    std::optional<view::Color> tone{}; // the plain form's dot
    double pillWidth = 0;
    QString accessibleLabel; // "Name: label", or the name
    QString plainText;       // the plain form's text: "● label", "label" or ""

    // The tooltip as the tray shows it: the title line and the markup body.
    QString toolTipTitle() const;
    QString toolTipBody() const;

    // The label with every number character as "0".
    static QString shapeOf(const QString& label);
    // The live status icon when it names a symbol; none otherwise.
    static std::optional<QString> liveSymbol(const AppFace& app);
    // The app's own tray symbol: the menu-bar view's icon, the document's icon, "square.stack";
    // empty when the name it picks has no symbol.
    static QString appSymbol(const AppFace& app);

    static StatusItemLook of(const AppFace& app, const PlainStatus& plain, Memory& memory, const Measure& measure,
                             view::ColorScheme scheme = view::ColorScheme::Light);
};

} // namespace merrowby
