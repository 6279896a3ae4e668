#pragma once

// The `audio` reading and the five sound steps of the Linux desktop, through the sound server
// (PulseAudio, or PipeWire's PulseAudio service) and its pactl tool: the outputs and inputs it
// lists, which are the defaults, their volumes and mutes; setting a volume or a mute, and choosing
// the default output or input. A device is shown by the server's own name of it under "id",
// which stays the same across restarts; its description is its "name". The reading never fails:
// no server gives no devices, and the steps then say there's no sound output or input.
//
// pactl runs with `--format=json`, with the server's address and cookie as the only environment
// passed on and `toolTimeout` per run. A volume or mute that couldn't be read before a step is a
// null `before`, so the change isn't offered for undo; an undo value names its device, which must
// still be listed.

#include "core/json/JSONValue.h"
#include "core/platform/SystemControls.h"
#include "core/process/ProcessRunner.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace merrowby {

class LinuxSystem;

namespace SystemSound {

constexpr double toolTimeout = 5; // seconds one pactl run may take

// One output or input as the server lists it.
struct Device {
    QString id;                   // the server's name of it
    QString name;                 // its description, else its id
    QString kind;                 // "built-in", "bluetooth", "usb", "airplay", "display", "virtual" or "other"
    std::optional<double> volume; // 0...100
    std::optional<bool> muted;

    friend bool operator==(const Device&, const Device&) = default;
};

// The devices of one direction in pactl's JSON listing of sinks or sources, in its order; the
// monitors of outputs are no inputs. Empty for a listing that isn't one.
std::vector<Device> devices(const QByteArray& listing, bool input);
// The kind of a device from the server's properties of it and its driver.
QString kind(const JSONValue& properties, const QString& driver);

// pactl with these arguments, JSON out, the sound server's address and nothing else of ours.
ProcessRequest request(const QString& pactl, const QStringList& arguments);

QCoro::Task<JSONValue> read(QString pactl);
// audio.volume.set.
QCoro::Task<SystemControls::Change> setVolume(QString pactl, JSONValue value);
// audio.mute and audio.input.mute.
QCoro::Task<SystemControls::Change> setMute(QString pactl, JSONValue value, bool input);
// audio.output.set and audio.input.set.
QCoro::Task<SystemControls::Change> setDefault(QString pactl, JSONValue value, bool input);

// Fills the `audio` word and the sound steps of `system` over the pactl at `pactl`.
void add(LinuxSystem& system, const QString& pactl);

} // namespace SystemSound
} // namespace merrowby
