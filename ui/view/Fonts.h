#pragma once

// Fonts of the renderer: the symbol font, the card font and the mapping of the tree's font
// values to QFont.

#include "core/view/Font.h"

#include <QFont>
#include <QString>

namespace merrowby {

namespace ui {

// Where Debian installs the two fonts the renderer uses.
inline constexpr const char* symbolFontFile =
    "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";
inline constexpr const char* cardFontFile = "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf";

// Registers the symbol font and installs the card font's registration hook (Design asks it
// once, when a card first needs a font). Safe to call more than once; needs a QGuiApplication.
// Returns whether the symbol font is available.
bool installFonts();

// Loads a font file for this process; the families it holds, empty when it can't be loaded.
QStringList loadFontFile(const QString& path);

// The QFont of a tree font (sizes are in points, drawn one point to one pixel).
QFont toQFont(const view::Font& font, int weight);

} // namespace ui
} // namespace merrowby
