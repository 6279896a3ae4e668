/*
 * Tells which platforms and permissions go with the system words and steps, reads step arguments
 * into values, and works out how a change is undone. One table of words feeds the source lists and
 * the read permissions, while the step lists and control permissions come from StepKinds. A Change
 * holds the values before and after a step, and canUndo, undoValue and undoTitle work from those.
 * The Wallpaper and Media parts build on the same helpers. Fixed lists are built on the first call
 * and shared by later ones.
 */
#include "core/platform/SystemControls.h"

#include "core/catalogue/StepKinds.h"
#include "core/platform/Platforms.h"
#include "core/text/NumberText.h"
#include "core/text/Unicode.h"

#include <algorithm>
#include <cmath>

namespace merrowby {

namespace SystemControls {

namespace {

using Kind = Permission::Kind;

struct Word {
    const char* word;
    QStringList platforms;
    // None for a word without a read permission; granted() then skips the row.
    std::optional<Kind> read;
};

// The row order is the order of sources() and watched(). granted() stops at the first row with a
// matching kind, so a kind belongs in one row only.
const std::vector<Word>& words()
{
    static const std::vector<Word> table{
        {"audio", {Platforms::macos}, Kind::AudioRead},
        {"network", {Platforms::macos, Platforms::ios}, Kind::NetworkRead},
        {"power", {Platforms::macos, Platforms::ios}, Kind::PowerRead},
        {"wifi", {Platforms::macos}, Kind::WifiRead},
        {"bluetooth", {Platforms::macos}, Kind::BluetoothRead},
        {"usage", {Platforms::macos}, Kind::UsageRead},
        {"displays", {Platforms::macos}, Kind::DisplaysRead},
        {"windows", {Platforms::macos}, Kind::WindowsRead},
        {"device", {Platforms::macos, Platforms::ios}, std::nullopt},
        {"media", {Platforms::macos}, Kind::MediaRead},
    };
    return table;
}

} // namespace

const QStringList& sources()
{
    static const QStringList value = [] {
        QStringList list;
        for (const Word& w : words())
            list << QString::fromLatin1(w.word);
        return list;
    }();
    return value;
}

// A hash keeps no order; sources() has the words in table order.
const QHash<QString, QStringList>& platforms()
{
    static const QHash<QString, QStringList> value = [] {
        QHash<QString, QStringList> map;
        for (const Word& w : words())
            map.insert(QString::fromLatin1(w.word), w.platforms);
        return map;
    }();
    return value;
}

// Spell these as in the table: watched() takes out exact matches only.
const QStringList& polled()
{
    static const QStringList value{QStringLiteral("usage"), QStringLiteral("windows"), QStringLiteral("device")};
    return value;
}

// What polled() leaves of sources(), so a word added to the table counts as watched until it is
// also listed in polled().
const QStringList& watched()
{
    static const QStringList value = [] {
        QStringList list;
        for (const QString& word : sources())
            if (!polled().contains(word))
                list << word;
        return list;
    }();
    return value;
}

// Listed by hand; "device" is also the one word whose table row has no read permission.
const QStringList& open()
{
    static const QStringList value{QStringLiteral("device")};
    return value;
}

const QStringList& steps()
{
    static const QStringList value = StepKinds::names([](const StepKind& kind) { return kind.isSystemControl(); });
    return value;
}

// The kind's flag alone decides, so unlike steps() this isn't limited to system steps.
const QStringList& undoable()
{
    static const QStringList value = StepKinds::names([](const StepKind& kind) { return kind.undoable; });
    return value;
}

// None means either an unknown word or one without a read permission, such as "device"; the answer
// doesn't tell them apart.
std::optional<Permission> readPermission(const QString& word)
{
    for (const Word& w : words())
        if (word == QLatin1String(w.word))
            return w.read ? std::optional<Permission>(Permission(*w.read)) : std::nullopt;
    return std::nullopt;
}

// A read kind gives its word and no steps. Any other kind gives no word and the system steps that
// list it among their permissions, or none when no step does.
std::optional<Granted> granted(const Permission& permission)
{
    for (const Word& w : words())
        if (w.read && *w.read == permission.kind)
            return Granted{QString::fromLatin1(w.word), {}};
    QStringList controlled;
    for (const StepKind& kind : StepKinds::all())
        if (kind.isSystemControl() && kind.permissions.contains(permission.kind))
            controlled << kind.name;
    if (controlled.isEmpty())
        return std::nullopt;
    return Granted{std::nullopt, controlled};
}

std::optional<Permission> permission(const QString& step)
{
    const StepKind* kind = StepKinds::find(step);
    if (!kind || !kind->isSystemControl() || kind->permissions.isEmpty())
        return std::nullopt;
    // Only the first permission is named, though granted() finds the step under each one it lists.
    return Permission(kind->permissions.front());
}

// Text matches in any letter case but isn't trimmed, so "ON" is true and " on" gives none.
std::optional<bool> onOff(const JSONValue& value, std::optional<bool> current)
{
    if (const std::optional<bool> flag = value.boolValue())
        return flag;
    const std::optional<QString> text = value.stringValue();
    if (!text)
        return std::nullopt;
    const QString word = Unicode::toLower(*text);
    if (word == u"on" || word == u"true")
        return true;
    if (word == u"off" || word == u"false")
        return false;
    // Needs the present state: with current true it gives false, and with none it falls through to
    // no answer.
    if (word == u"toggle" && current)
        return !*current;
    return std::nullopt;
}

// Spelled as in JSON, so the texts carry their quotes and the booleans don't.
const QStringList& onOffValues()
{
    static const QStringList words{QStringLiteral("true"), QStringLiteral("false"), QStringLiteral("\"on\""),
                                   QStringLiteral("\"off\""), QStringLiteral("\"toggle\"")};
    return words;
}

std::optional<QString> name(const JSONValue& value)
{
    std::optional<QString> text;
    if (value.isString())
        text = value.stringValue();
    else if (const std::optional<double> number = value.numberValue())
        text = JSONValue::numberText(*number);
    else if (value.isObject()) {
        // "id" wins over "name". A blank "id" is still a text, so {"id": " ", "name": "Desk"} ends
        // as none below.
        text = value["id"].stringValue();
        if (!text)
            text = value["name"].stringValue();
    }
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// An object changes the level by its "by"; anything else is the level itself. From 95, {"by": 10}
// makes 105 and gives 100, while a plain -5 gives 0.
std::optional<double> volume(const JSONValue& value, double current)
{
    const auto level = [](const JSONValue& v) -> std::optional<double> {
        if (const std::optional<double> number = v.numberValue())
            return number;
        if (const std::optional<QString> text = v.stringValue())
            return NumberText::readWhole(*text);
        return std::nullopt;
    };
    std::optional<double> result;
    if (value.isObject()) {
        if (const JSONValue* by = value.member(QStringLiteral("by")))
            if (const std::optional<double> step = level(*by))
                result = current + *step;
    } else {
        result = level(value);
    }
    // Must come before the clamp, which would turn infinity into 100 and let NaN through.
    if (!result || !std::isfinite(*result))
        return std::nullopt;
    return std::clamp(std::round(*result), 0.0, 100.0);
}

ActionFailure notFound(const QString& what, const QString& name, const QStringList& names)
{
    QStringList quoted;
    // At most 12 names are shown; the rest are left out without a mark.
    for (const QString& each : names.mid(0, 12))
        quoted << u'"' + each + u'"';
    const QString list = quoted.isEmpty() ? QStringLiteral("none found") : quoted.join(QStringLiteral(", "));
    // Cut at a character boundary, never inside one.
    const std::vector<qsizetype> bounds = Unicode::graphemeBoundaries(name);
    // The size check also keeps bounds[60] inside the vector, so a short name stays whole.
    const QString cut = bounds.size() > 60 ? name.left(bounds[60]) : name;
    return ActionFailure(QStringLiteral("No ") + what + QStringLiteral(" called \"") + cut
                         + QStringLiteral("\" on this computer (") + list + u')');
}

ActionFailure unknownStep(const QString& step)
{
    return ActionFailure(QStringLiteral("Unknown system step '") + step + u'\'');
}

JSONValue Change::result() const
{
    return JSONValue{{QStringLiteral("before"), before}, {QStringLiteral("after"), after}};
}

bool Change::canUndo() const
{
    if (!undoable().contains(step))
        return false;
    // Judged by the restore list alone; before and after aren't compared, and an empty list leaves
    // nothing to put back.
    if (step == QLatin1String("wallpaper.set")) {
        const JSONArray* list = restore ? restore->arrayValue() : nullptr;
        return list && !list->empty();
    }
    // An unknown earlier value can't be put back, and an equal one needs no undo: volume 40 set to
    // 40 gives false.
    return !before.isNull() && before != after;
}

// The first that applies wins: restore, then device, then the "id" of an object, then the plain
// earlier value. It doesn't ask canUndo(), so a null before can come back as null.
JSONValue Change::undoValue() const
{
    if (restore)
        return JSONValue{{QStringLiteral("restore"), *restore}};
    if (device)
        return JSONValue{{QStringLiteral("device"), *device}, {QStringLiteral("to"), before}};
    // An earlier {"id": "a1", "name": "Desk"} is reduced to "a1", a form name() reads.
    if (before.isObject())
        if (const JSONValue* id = before.member(QStringLiteral("id")))
            return *id;
    return before;
}

QString undoTitle(const Change& change)
{
    // An after value that isn't a boolean counts as off. The titles name the change made, not its
    // reversal: muting gives "Mute".
    const bool on = change.after.boolValue() == std::optional<bool>(true);
    const QString& step = change.step;
    if (step == QLatin1String("audio.volume.set"))
        return QStringLiteral("Volume Change");
    if (step == QLatin1String("audio.mute"))
        return on ? QStringLiteral("Mute") : QStringLiteral("Unmute");
    if (step == QLatin1String("audio.input.mute"))
        return on ? QStringLiteral("Microphone Mute") : QStringLiteral("Microphone Unmute");
    if (step == QLatin1String("audio.output.set"))
        return QStringLiteral("Sound Output Change");
    if (step == QLatin1String("audio.input.set"))
        return QStringLiteral("Microphone Change");
    if (step == QLatin1String("wifi.power"))
        return on ? QStringLiteral("Wi-Fi On") : QStringLiteral("Wi-Fi Off");
    if (step == QLatin1String("wallpaper.set"))
        return QStringLiteral("Desktop Picture Change");
    return QStringLiteral("Last Change");
}

} // namespace SystemControls

namespace Wallpaper {
const QStringList& fits()
{
    static const QStringList value{QStringLiteral("fill"), QStringLiteral("fit"), QStringLiteral("stretch"),
                                   QStringLiteral("center")};
    return value;
}

// The image comes from the argument, not from the request's own field, so one request's screen and
// fit can go with another path.
JSONValue Request::value(const QString& path) const
{
    return JSONValue{{"image", path}, {"screen", screen}, {"fit", fit}};
}

std::optional<QString> picturePath(const JSONValue& value)
{
    std::optional<QString> text = value.stringValue();
    // An object with "image" is a whole request, not a picture, so its "path" isn't read and
    // request() goes on to its "image".
    if (!text && value.isObject() && !value.member(QStringLiteral("image")))
        if (const JSONValue* path = value.member(QStringLiteral("path")))
            text = path->stringValue();
    if (!text)
        return std::nullopt;
    const QString trimmed = Unicode::trimmedWithLineBreaks(*text);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// A bare path or picked file returns at once with the screen and fit a Request starts with.
// Otherwise "image" must hold a picture, or this throws.
Request request(const JSONValue& argument)
{
    Request read;
    if (const std::optional<QString> path = picturePath(argument)) {
        read.image = *path;
        return read;
    }
    const JSONValue* image = argument.member(QStringLiteral("image"));
    const std::optional<QString> path = image ? picturePath(*image) : std::nullopt;
    if (!path)
        throw ActionFailure(QStringLiteral("wallpaper.set takes a picture: a path like \"$args.item.path\", a picked "
                                           "file, or { \"image\": …, \"screen\": \"all\", \"fit\": \"fill\" }"));
    read.image = *path;
    if (const JSONValue* screen = argument.member(QStringLiteral("screen"))) {
        const QString word = Unicode::trimmedWithLineBreaks(screen->plainText());
        // Blank text keeps the starting screen. The word keeps its letter case, unlike fit, and
        // isn't checked against real screens here.
        if (!word.isEmpty())
            read.screen = word;
    }
    if (const JSONValue* fit = argument.member(QStringLiteral("fit"))) {
        const QString word = Unicode::toLower(Unicode::trimmedWithLineBreaks(fit->plainText()));
        // Compared after trimming and lower-casing, so " Fill" passes as "fill". A blank one is no
        // error and keeps the starting fit.
        if (!word.isEmpty() && !fits().contains(word)) {
            const std::vector<qsizetype> bounds = Unicode::graphemeBoundaries(word);
            throw ActionFailure(QStringLiteral("wallpaper.set fit is one of ") + fits().join(QStringLiteral(", "))
                                + QStringLiteral(", not \"") + (bounds.size() > 40 ? word.left(bounds[40]) : word)
                                + u'"');
        }
        if (!word.isEmpty())
            read.fit = word;
    }
    return read;
}
} // namespace Wallpaper

namespace Media {
const QStringList& steps()
{
    // Relies on StepKinds having a system step with MediaControl and on no table row reading by
    // that kind; otherwise granted() gives no steps to take.
    static const QStringList value = SystemControls::granted(Permission(Permission::Kind::MediaControl))->steps;
    return value;
}
} // namespace Media
} // namespace merrowby
