/*
 * Runs pactl as a child process to report the sound devices and to change volume, mute and the
 * default device. A step checks the value it was given, finds its device in a fresh listing, runs
 * one write command and returns a Change holding the setting before and after. No device state is
 * kept between calls, so a step works from what the server says at that moment. The reading turns
 * a ProcessFailure into missing devices, while a step lets one from its listing or write through
 * and throws ActionFailure for its own refusals. The last function registers all of this on a
 * LinuxSystem.
 */
#include "app/system/SystemSound.h"

#include "app/system/LinuxSystem.h"
#include "core/async/ActionErrors.h"

#include <QProcessEnvironment>

#include <algorithm>
#include <cmath>

namespace merrowby {

namespace SystemSound {

namespace {

// The step sentences say "this computer" and "the sound server" where they would otherwise name
// another system, which would be false here.

// The server's full volume, which it shows as 100%.
constexpr double normalVolume = 65536;

QString direction(bool input)
{
    return input ? QStringLiteral("input") : QStringLiteral("output");
}

// The flag picks the second name when true, so the output name comes first in a call. The steps
// and their registration both choose names this way, and the two must stay the same for a Change
// to carry the name its step is registered under.
QString steps(bool input, const char* output, const char* inputStep)
{
    return QString::fromLatin1(input ? inputStep : output);
}

// What pactl calls the devices of a direction: "sink" or "source".
QString noun(bool input)
{
    return input ? QStringLiteral("source") : QStringLiteral("sink");
}

// Cut to 40 characters so that a huge value can't swamp the error sentence it is quoted in.
QString quotedStart(const JSONValue& value)
{
    return value.plainText().left(40);
}

// The loudest channel, as the server's own overall volume is.
std::optional<double> volumeOf(const JSONValue& channels)
{
    const JSONObject* object = channels.objectValue();
    if (!object || object->isEmpty())
        return std::nullopt;
    std::optional<double> loudest;
    for (const JSONObject::Member& channel : *object) {
        // One unreadable channel makes the whole volume unknown; a maximum over the remaining ones
        // could be too low.
        const std::optional<double> value = channel.value[QStringLiteral("value")].numberValue();
        if (!value || !std::isfinite(*value))
            return std::nullopt;
        loudest = std::max(loudest.value_or(0), *value);
    }
    // A loudest channel of 32768 gives 32768 / 65536 * 100 = 50. One of 98304 would give 150 and
    // is reported as 100.
    return std::clamp(std::round(*loudest / normalVolume * 100), 0.0, 100.0);
}

// The arguments are taken by value because the coroutine suspends while pactl runs, and a
// reference could outlive what it refers to.
QCoro::Task<std::vector<Device>> list(QString pactl, bool input)
{
    // Requests are made before the co_await: GCC can't keep a braced list alive across one.
    const ProcessRequest asked = request(pactl, {QStringLiteral("list"), noun(input) + u's'});
    // A server that isn't there has no devices; one that doesn't answer in time fails the run.
    const ProcessOutput listed = co_await ProcessRunner::launch(asked);
    co_return listed.status == 0 ? devices(listed.out, input) : std::vector<Device>();
}

// None when pactl info fails, its output doesn't parse, or the name is missing or empty. The
// direction only selects the key, as one info run tells both defaults.
QCoro::Task<std::optional<QString>> defaultName(QString pactl, bool input)
{
    const ProcessRequest asked = request(pactl, {QStringLiteral("info")});
    const ProcessOutput info = co_await ProcessRunner::launch(asked);
    const std::optional<JSONValue> parsed = info.status == 0 ? JSONValue::parse(info.out) : std::nullopt;
    if (!parsed)
        co_return std::nullopt;
    const std::optional<QString> name =
        (*parsed)[input ? QStringLiteral("default_source_name") : QStringLiteral("default_sink_name")].stringValue();
    if (!name || name->isEmpty())
        co_return std::nullopt;
    co_return name;
}

// The devices of a direction and the default among them (none when it isn't listed).
struct Listing {
    std::vector<Device> devices;
    // A copy, not a pointer into the list, so a Listing can be moved or copied freely.
    std::optional<Device> current;
};

// Takes two pactl runs, one after the other. The default is matched by id against the filtered
// devices: when the default source is an output's monitor, devices() has dropped it and `current`
// stays empty although the server names one.
QCoro::Task<Listing> listing(QString pactl, bool input)
{
    Listing found;
    found.devices = co_await list(pactl, input);
    const std::optional<QString> name = co_await defaultName(pactl, input);
    for (const Device& device : found.devices)
        if (name && device.id == *name)
            found.current = device;
    co_return found;
}

// An unknown number becomes null, which keeps an unreadable volume apart from a volume of 0.
JSONValue optionalNumber(const std::optional<double>& number)
{
    return number ? JSONValue(*number) : JSONValue();
}

JSONValue optionalFlag(const std::optional<bool>& flag)
{
    return flag ? JSONValue(*flag) : JSONValue();
}

JSONValue described(const std::optional<Device>& device)
{
    if (!device)
        return JSONValue();
    return JSONValue{{QStringLiteral("id"), device->id},
                     {QStringLiteral("name"), device->name},
                     {QStringLiteral("kind"), device->kind},
                     {QStringLiteral("volume"), optionalNumber(device->volume)},
                     {QStringLiteral("muted"), optionalFlag(device->muted)}};
}

JSONValue listed(const Listing& found)
{
    JSONArray entries;
    for (const Device& device : found.devices)
        entries.push_back(JSONValue{{QStringLiteral("id"), device.id},
                                    {QStringLiteral("name"), device.name},
                                    {QStringLiteral("kind"), device.kind},
                                    {QStringLiteral("current"), found.current && found.current->id == device.id}});
    return JSONValue(std::move(entries));
}

// The short form setDefault reports before and after a switch; null when there was no default.
JSONValue reference(const std::optional<Device>& device)
{
    if (!device)
        return JSONValue();
    return JSONValue{{QStringLiteral("id"), device->id}, {QStringLiteral("name"), device->name}};
}

// The device a step acts on and the value it applies: the device an undo names, else the default.
struct Target {
    Device device;
    // What is left to apply once the device is split off: for { "device": "a", "to": 30 } this is
    // 30.
    JSONValue value;
};

// Accepts a bare value, meant for the default device, or an object with both `device` and `to`,
// meant for the device named. An object lacking either, such as { "by": 10 }, falls through whole
// to the default device.
QCoro::Task<Target> target(QString pactl, JSONValue value, bool input)
{
    const Listing found = co_await listing(pactl, input);
    if (value.isObject()) {
        const std::optional<QString> named = value[QStringLiteral("device")].stringValue();
        const JSONValue* to = value.member(QStringLiteral("to"));
        if (named && to) {
            for (const Device& device : found.devices)
                if (device.id == *named)
                    co_return Target{device, *to};
            // Falling back to the default here would put one device's old setting on another.
            throw ActionFailure(QStringLiteral("The device that was changed isn't connected any more"));
        }
    }
    if (!found.current)
        throw ActionFailure(QStringLiteral("There's no sound ") + direction(input)
                            + QStringLiteral(" on this computer"));
    co_return Target{*found.current, std::move(value)};
}

// The device as the server lists it now; none when it is gone or the listing fails.
QCoro::Task<std::optional<Device>> reread(QString pactl, QString id, bool input)
{
    // The write has already succeeded when this runs, so a failed listing must not fail the step.
    // The callers then report the value they asked for.
    try {
        for (const Device& device : co_await list(pactl, input))
            if (device.id == id)
                co_return device;
    } catch (const ProcessFailure&) {
    }
    co_return std::nullopt;
}

} // namespace

// The first match wins, so the order matters: a PCI card with an HDMI profile is "display" because
// profiles are looked at before the bus is taken for "built-in", and a USB device with such a
// profile stays "usb".
QString kind(const JSONValue& properties, const QString& driver)
{
    // A missing property reads as empty and matches nothing below. Values are lowercased, so the
    // literals compared with them must be lower case; `driver` is compared as it comes.
    const auto property = [&](const char* key) {
        return properties[QString::fromLatin1(key)].stringValue().value_or(QString()).toLower();
    };
    const QString bus = property("device.bus");
    if (bus == u"bluetooth" || property("device.api") == u"bluez")
        return QStringLiteral("bluetooth");
    if (bus == u"usb")
        return QStringLiteral("usb");
    if (driver.contains(QLatin1String("raop")) || properties.member(QStringLiteral("raop.ip")))
        return QStringLiteral("airplay");
    const QString profile = property("device.profile.name") + u' ' + property("device.profile.description");
    if (profile.contains(QLatin1String("hdmi")) || profile.contains(QLatin1String("displayport")))
        return QStringLiteral("display");
    // "null-s" fits both module-null-sink and module-null-source.
    const QString deviceClass = property("device.class");
    if (deviceClass == u"abstract" || deviceClass == u"filter" || driver.contains(QLatin1String("null-s"))
        || driver.contains(QLatin1String("combine")) || driver.contains(QLatin1String("remap")))
        return QStringLiteral("virtual");
    if (property("device.form_factor") == u"internal" || bus == u"pci")
        return QStringLiteral("built-in");
    return QStringLiteral("other");
}

// Output that doesn't parse or isn't an array gives an empty list. A single odd entry is skipped
// or keeps empty fields, without losing the rest.
std::vector<Device> devices(const QByteArray& listing, bool input)
{
    std::vector<Device> found;
    const std::optional<JSONValue> parsed = JSONValue::parse(listing);
    const JSONArray* entries = parsed ? parsed->arrayValue() : nullptr;
    if (!entries)
        return found;
    for (const JSONValue& entry : *entries) {
        // The name serves as the id that later commands address the device by, so an entry without
        // one can't be used.
        const std::optional<QString> id = entry[QStringLiteral("name")].stringValue();
        if (!id || id->isEmpty())
            continue;
        const JSONValue properties = entry[QStringLiteral("properties")];
        // An input that only hears an output is that output's monitor, no microphone.
        if (input
            && (properties[QStringLiteral("device.class")].stringValue() == QStringLiteral("monitor")
                || !entry[QStringLiteral("monitor_source")].stringValue().value_or(QString()).isEmpty()))
            continue;
        Device device;
        device.id = *id;
        device.name = entry[QStringLiteral("description")].stringValue().value_or(QString()).trimmed();
        if (device.name.isEmpty())
            device.name = device.id;
        device.kind = kind(properties, entry[QStringLiteral("driver")].stringValue().value_or(QString()));
        // Volume and mute may stay empty: the device is still listed and can still be chosen as
        // the default.
        device.volume = volumeOf(entry[QStringLiteral("volume")]);
        device.muted = entry[QStringLiteral("mute")].boolValue();
        found.push_back(std::move(device));
    }
    return found;
}

// Builds the request for each pactl run here, so JSON output, the reduced environment and the
// timeout apply to reads and writes alike.
ProcessRequest request(const QString& pactl, const QStringList& arguments)
{
    QMap<QString, QString> env{{QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin:/usr/sbin:/sbin")}};
    // Where the server listens and the cookie it asks for: nothing else of ours.
    const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
    // A variable that is unset here is left out, not passed on as an empty one.
    for (const char* name :
         {"XDG_RUNTIME_DIR", "PULSE_SERVER", "PULSE_COOKIE", "PULSE_RUNTIME_PATH", "HOME", "XDG_CONFIG_HOME"})
        if (own.contains(QString::fromLatin1(name)))
            env.insert(QString::fromLatin1(name), own.value(QString::fromLatin1(name)));
    return ProcessRequest{pactl, QStringList{QStringLiteral("--format=json")} + arguments, std::nullopt, env,
                          toolTimeout};
}

QCoro::Task<JSONValue> read(QString pactl)
{
    // Declared outside the try, so outputs already read survive when listing the inputs fails. If
    // the outputs fail, the inputs aren't asked for.
    Listing outputs;
    Listing inputs;
    // No server, or one that doesn't answer in time, has no devices.
    try {
        outputs = co_await listing(pactl, false);
        inputs = co_await listing(pactl, true);
    } catch (const ProcessFailure&) {
    }
    const std::optional<Device>& output = outputs.current;
    // The top-level `muted` is false when there is no output or its state is unknown; the `output`
    // entry shows null for an unknown state.
    co_return JSONValue{{QStringLiteral("volume"), optionalNumber(output ? output->volume : std::nullopt)},
                        {QStringLiteral("muted"), output && output->muted == std::optional<bool>(true)},
                        {QStringLiteral("output"), described(output)},
                        {QStringLiteral("input"), described(inputs.current)},
                        {QStringLiteral("outputs"), listed(outputs)},
                        {QStringLiteral("inputs"), listed(inputs)}};
}

QCoro::Task<SystemControls::Change> setVolume(QString pactl, JSONValue value)
{
    // `value` is moved from here on; the part to apply is in `chosen.value`.
    const Target chosen = co_await target(pactl, std::move(value), false);
    const std::optional<double> before = chosen.device.volume;
    // The current volume is the base for a relative change, and an unreadable one counts as 0.
    const std::optional<double> level = SystemControls::volume(chosen.value, before.value_or(0));
    if (!level)
        throw ActionFailure(QStringLiteral("audio.volume.set takes a level 0–100 or { \"by\": 10 }, not ")
                            + quotedStart(chosen.value));
    // The fraction is cut off, not rounded: 42.7 is sent as 42%.
    const ProcessRequest write =
        request(pactl, {QStringLiteral("set-sink-volume"), chosen.device.id, QString::number(int(*level)) + u'%'});
    const ProcessOutput written = co_await ProcessRunner::launch(write);
    if (written.status != 0)
        throw ActionFailure(chosen.device.name + QStringLiteral("'s volume can't be changed from this computer"));
    // The server is asked again so that the Change tells the volume really reached, with the
    // requested level as the fallback. The device's id goes along because the default may be
    // another one by the time of an undo.
    const std::optional<Device> after = co_await reread(pactl, chosen.device.id, false);
    // A volume that couldn't be read before is no setting to go back to.
    co_return SystemControls::Change(QStringLiteral("audio.volume.set"), optionalNumber(before),
                                     after && after->volume ? *after->volume : *level, chosen.device.id);
}

QCoro::Task<SystemControls::Change> setMute(QString pactl, JSONValue value, bool input)
{
    const QString step = steps(input, "audio.mute", "audio.input.mute");
    const Target chosen = co_await target(pactl, std::move(value), input);
    const std::optional<bool> before = chosen.device.muted;
    // Toggling a state that can't be read mutes.
    const std::optional<bool> wanted = SystemControls::onOff(chosen.value, before.value_or(false));
    if (!wanted)
        throw ActionFailure(step + QStringLiteral(" takes true, false or \"toggle\", not ")
                            + quotedStart(chosen.value));
    // A toggle is resolved to 1 or 0 beforehand, so the command sets the state reported as wanted
    // even if someone else changed it since the listing.
    const ProcessRequest write =
        request(pactl, {QStringLiteral("set-") + noun(input) + QStringLiteral("-mute"), chosen.device.id,
                        *wanted ? QStringLiteral("1") : QStringLiteral("0")});
    const ProcessOutput written = co_await ProcessRunner::launch(write);
    if (written.status != 0)
        throw ActionFailure(chosen.device.name + QStringLiteral(" can't be muted"));
    const std::optional<Device> after = co_await reread(pactl, chosen.device.id, input);
    co_return SystemControls::Change(step, optionalFlag(before), after && after->muted ? *after->muted : *wanted,
                                     chosen.device.id);
}

QCoro::Task<SystemControls::Change> setDefault(QString pactl, JSONValue value, bool input)
{
    const QString step = steps(input, "audio.output.set", "audio.input.set");
    // Checked before the listing, so a value of the wrong form costs no pactl run.
    const std::optional<QString> wanted = SystemControls::name(value);
    if (!wanted)
        throw ActionFailure(step + QStringLiteral(" takes a device's name or id"));
    const Listing found = co_await listing(pactl, input);
    const std::optional<Device> chosen = SystemControls::pick(
        *wanted, found.devices, [](const Device& d) { return d.id; }, [](const Device& d) { return d.name; });
    if (!chosen) {
        // The names that can be chosen go into the error along with the one that wasn't found.
        QStringList names;
        for (const Device& device : found.devices)
            names << device.name;
        throw SystemControls::notFound(input ? QStringLiteral("microphone") : QStringLiteral("sound output"), *wanted,
                                       names);
    }
    const ProcessRequest write = request(pactl, {QStringLiteral("set-default-") + noun(input), chosen->id});
    const ProcessOutput written = co_await ProcessRunner::launch(write);
    if (written.status != 0)
        throw ActionFailure(QStringLiteral("The sound server didn't switch to ") + chosen->name);
    // The earlier default comes from the listing made before the write. The new one is the device
    // chosen, without reading it back as volume and mute do.
    co_return SystemControls::Change(step, reference(found.current), reference(chosen));
}

void add(LinuxSystem& system, const QString& pactl)
{
    // The lambdas hold their own copy of the path, since they run long after this call has
    // returned.
    system.setReading(QStringLiteral("audio"), [pactl] { return read(pactl); });
    system.setOperation(QStringLiteral("audio.volume.set"),
                        [pactl](JSONValue value) { return setVolume(pactl, std::move(value)); });
    // Mute and default device exist for both directions; volume is registered for the output
    // alone.
    for (const bool input : {false, true}) {
        system.setOperation(steps(input, "audio.mute", "audio.input.mute"),
                            [pactl, input](JSONValue value) { return setMute(pactl, std::move(value), input); });
        system.setOperation(steps(input, "audio.output.set", "audio.input.set"),
                            [pactl, input](JSONValue value) { return setDefault(pactl, std::move(value), input); });
    }
}

} // namespace SystemSound
} // namespace merrowby
