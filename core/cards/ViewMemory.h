#pragma once

// What a card remembers of how the person left it (a section folded, a tab picked) across
// redraws and launches, in the program's user settings. Keys are built from a card's view-state
// key and texts of the document (titles, labels): each piece is percent-encoded, so no "/",
// "\", "=", ".", "," or non-ASCII character in a title can reach another key or group. Without
// a settings file nothing is read or kept. Main thread only.
//
//   ViewMemory::useFile(settingsPath);
//   const QString key = ViewMemory::key(QStringLiteral("section"), {viewStateKey, title});

#include <QString>
#include <QStringList>

#include <optional>

namespace merrowby {

namespace ViewMemory {

// Keeps remembered state in that ini file from now on; an empty path keeps nothing.
void useFile(const QString& path);

// The prefix, then each piece encoded, joined by ".": ("section", {"home", "Recent"}) gives
// "section.home.Recent". A piece that is a list joins its encoded items with ",".
QString key(const QString& prefix, const QStringList& pieces);
QString key(const QString& prefix, const QString& piece, const QStringList& listPiece);

// The bool under the key; none when nothing, or something else, is stored there.
std::optional<bool> flag(const QString& key);
void setFlag(const QString& key, bool value);
// The text under the key; none when nothing, or something else, is stored there.
std::optional<QString> text(const QString& key);
void setText(const QString& key, const QString& value);

} // namespace ViewMemory
} // namespace merrowby
