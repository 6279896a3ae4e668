#pragma once

// The words of an image.compose request: its keys, its background's keys and the values each
// word-valued key takes.

#include <QStringList>

namespace merrowby {

namespace ImageComposeWords {

const QStringList& keys();
const QStringList& backgroundKeys();
const QStringList& paddings();
const QStringList& corners();
const QStringList& aspects();
const QStringList& formats();
// The long side of the new picture, in pixels.
inline constexpr double minPixels = 512;
inline constexpr double maxPixels = 8192;

} // namespace ImageComposeWords
} // namespace merrowby
