#pragma once

// The pictures of tray items: a symbol of the program's symbol font, and an app's status pill
// (its fill, icon and label). Each comes at one and two times the tray's size, for the host to
// pick from. Needs a QGuiApplication with the fonts installed.

#include "core/shell/StatusItemLook.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <vector>

namespace merrowby {

namespace TrayIcons {

inline constexpr int side = 22; // a tray icon's side at one times

// The symbol drawn in the colour, centred in a square; an empty list when it has no glyph.
std::vector<QImage> symbol(const QString& name, const QColor& colour);
// The pill as StatusItemLook laid it out; with `highContrast` (the desktop asks for more
// contrast) its edge is outlined in the text colour.
std::vector<QImage> pill(const StatusItemLook& look, view::ColorScheme scheme, bool highContrast = false);
// The widths the pill's layout measures with.
StatusItemLook::Measure measure();
// The colour of plain tray symbols: the desktop's text colour.
QColor plainColour();

} // namespace TrayIcons
} // namespace merrowby
