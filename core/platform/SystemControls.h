#pragma once

// What the words of a `system` source and the system-control steps mean for platforms and
// permissions: which platforms read a word, which permission reads it, which are read on a
// timer, and which steps a control permission lets run. The words are a fixed table here; the
// steps are the step kinds' rows of the system-control family (StepKinds.h). Built once; the
// platform reports, the source runner and the validator read them.

#include "core/async/ActionErrors.h"
#include "core/json/JSONValue.h"
#include "core/permissions/Permission.h"
#include "core/text/Unicode.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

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
// The 17 system-control step kinds, in catalogue order: the step kinds' rows of that family.
const QStringList& steps();
// The steps whose change can be put back, in catalogue order.
const QStringList& undoable();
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
// A volume level: a number, a text read wholly as a number, or {"by": n} added to `current`;
// rounded half away from zero and held to 0...100. None for anything else or a non-finite level.
std::optional<double> volume(const JSONValue& value, double current);

// The item a query names: the first whose id is the query exactly, else the only one whose name
// matches it in any letter case (none when no name or several names match).
template <typename Item, typename Id, typename Name>
std::optional<Item> pick(const QString& query, const std::vector<Item>& items, Id id, Name name)
{
    for (const Item& item : items)
        if (QString(id(item)) == query)
            return item;
    const QString wanted = Unicode::toLower(query);
    std::optional<Item> found;
    for (const Item& item : items) {
        if (Unicode::toLower(QString(name(item))) != wanted)
            continue;
        if (found)
            return std::nullopt;
        found = item;
    }
    return found;
}

// The failure of a step whose device or network isn't there: "No <what> called "<name>" on this
// computer (...)", the name cut to 60 characters and the first 12 names that are.
ActionFailure notFound(const QString& what, const QString& name, const QStringList& names);
// "Unknown system step '<step>'": the one failure of a step word that isn't a system step.
ActionFailure unknownStep(const QString& step);

// What one system step changed, as the backend reports it.
struct Change {
    Change() = default;
    Change(QString step, JSONValue before, JSONValue after, std::optional<QString> device = std::nullopt,
           std::optional<JSONValue> restore = std::nullopt)
        : step(std::move(step)),
          before(std::move(before)),
          after(std::move(after)),
          device(std::move(device)),
          restore(std::move(restore))
    {}

    QString step;     // the step word that made it
    JSONValue before; // the setting before (null when the backend has nothing to report)
    JSONValue after;  // the setting after (null likewise)
    // The device the step acted on, when going back must address that same device.
    std::optional<QString> device;
    // What the backend needs to put back a change a plain value can't describe.
    std::optional<JSONValue> restore;

    // {"before": before, "after": after}: the step's result.
    JSONValue result() const;
    // Whether the change can be put back: an undoable step whose previous setting is known and
    // differs from the new one (a desktop picture: a non-empty restore list).
    bool canUndo() const;
    // The value that, given to the same step, puts the setting back.
    JSONValue undoValue() const;

    friend bool operator==(const Change&, const Change&) = default;
};

// The words after "Undo " in the menu: "Volume Change", "Mute", "Wi-Fi Off", ...
QString undoTitle(const Change& change);

} // namespace SystemControls

namespace Wallpaper {
// How a desktop picture fills the screen.
const QStringList& fits();

// A wallpaper.set argument as read: the picture's path, a screen word and a fit word.
struct Request {
    QString image;
    QString screen = QStringLiteral("all");
    QString fit = QStringLiteral("fill");

    // {"image": path, "screen": screen, "fit": fit}: what the backend is given.
    JSONValue value(const QString& path) const;
};
// A picture's path in a value: a trimmed text, or the "path" of an object without "image" (a
// picked or dropped file); none when empty or of another shape.
std::optional<QString> picturePath(const JSONValue& value);
// Reads the step's argument: a path, or {image, screen, fit}. Nothing else is taken from it.
// Fails with the step's sentences.
Request request(const JSONValue& argument);
} // namespace Wallpaper

namespace Media {
// The steps that drive the music player: those media.control lets run.
const QStringList& steps();
} // namespace Media
} // namespace merrowby
