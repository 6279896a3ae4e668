#pragma once

// What the words of a `system` source and the system-control steps mean for platforms and
// permissions: which platforms read a word, which permission reads it, which are read on a
// timer, and which steps a control permission lets run. Fixed tables, built once; the
// platform reports, the source runner and the validator read them.

#include "core/json/JSONValue.h"
#include "core/permissions/Permission.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace merrowby {

namespace SystemControls {

// The ten system words, in catalogue order.
const QStringList& sources();
// System word -> the platforms a source of that word runs on.
const QHash<QString, QStringList>& platforms();
// The words with no change notice of their own, read on a timer.
const QStringList& polled();
// The words that change notices keep current: sources() without polled(), in catalogue order.
const QStringList& watched();
// The words whose reading needs no permission.
const QStringList& open();
// The 17 system-control step kinds.
const QStringList& steps();
// The permission that reads a system word; none for "device" and for words it doesn't know.
std::optional<Permission> readPermission(const QString& word);

// What a permission grants of the system: the word it reads, or the control steps it lets
// run (a word comes with no steps).
struct Granted {
    std::optional<QString> word;
    QStringList steps;
};
std::optional<Granted> granted(const Permission& permission);

// The control permission a control step needs; none for a kind that is no control step.
std::optional<Permission> permission(const QString& step);
// An on/off value: a bool is itself; "on" and "true" are on, "off" and "false" off, and
// "toggle" the opposite of `current` (none without it), in any letter case. Anything else,
// numbers included, is none.
std::optional<bool> onOff(const JSONValue& value, std::optional<bool> current = std::nullopt);
// The words agents are shown for an on/off value: true, false, "on", "off", "toggle".
const QStringList& onOffValues();
// The device or network a value names: a trimmed text, a number's trimmed text, or an
// object's "id", else its "name", when that is a text; none when empty or of another type.
std::optional<QString> name(const JSONValue& value);

} // namespace SystemControls

namespace Wallpaper {
// How a desktop picture fills the screen.
const QStringList& fits();
} // namespace Wallpaper

namespace Media {
// The steps that drive the music player, the tail of SystemControls::steps().
const QStringList& steps();
} // namespace Media
} // namespace merrowby
