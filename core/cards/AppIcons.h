#pragma once

// Icons of the applications installed on this desktop, named by their application id (the
// name of their desktop entry without ".desktop", "org.example.Editor"). An id is checked
// before it forms a file name, so no text can reach a path outside the applications folders.
// The entry's Icon= is found in the hicolor theme (or pixmaps, or as an absolute path).
// Found icons are kept for the process; a failed look-up is not tried again for five minutes.
// Main thread only.
//
//   if (auto picture = AppIcons::image(id)) ...

#include "core/network/RemotePicture.h"

#include <QString>

#include <memory>
#include <optional>

namespace merrowby {

namespace AppIcons {

inline constexpr int longestID = 255;
inline constexpr double retrySeconds = 300; // a failed look-up waits this long
inline constexpr int iconPixels = 128;      // the longest side an icon is decoded to

// Fewer than 256 characters, holding a ".", and only ASCII letters, digits, dots and hyphens,
// beginning with a letter or a digit.
bool isAppID(const QString& text);

// The icon of the application with that id, or none (no such application, no readable icon).
std::shared_ptr<const RemoteImages::Picture> image(const QString& id);
// The same at a moment of the boot clock (seconds), which a failure's wait is counted on.
std::shared_ptr<const RemoteImages::Picture> imageAt(const QString& id, double now);

// The icon's side in points for a size word: xs 12, s 14, l 22, xl 28, else 17.
double side(const std::optional<QString>& size);

// Forgets every cached icon and failure (tests, after changing the data folders).
void forget();

} // namespace AppIcons
} // namespace merrowby
