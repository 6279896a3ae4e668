// The sound reading and steps against a real PulseAudio of the test's own, with two null outputs
// and a null input, cross-checked with pactl; a sound server that isn't there; and a stand-in
// pactl for a volume the server can't tell.

#include "app/system/LinuxSystem.h"
#include "app/system/SystemSound.h"
#include "core/async/ActionErrors.h"
#include "tests/app/system/PulseServer.h"
#include "tests/core/async/TestLoop.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {

// A value in a failed expectation as its JSON text.
static void PrintTo(const JSONValue& value, std::ostream* out)
{
    *out << value.encoded().toStdString();
}

namespace {

using PulseServers::ask;
using PulseServers::pactl;
using PulseServers::PulseServer;

using TestLoop::failureOf;

// One PulseAudio server serves the whole suite, so what a case changes there outlives the case.
// SetUp puts back volumes, mutes and defaults but removes no devices, so a case that loads a
// module has to unload it again.
struct SystemSoundTest : ::testing::Test {
    // Null except between SetUpTestSuite and TearDownTestSuite. It is a pointer so that the server
    // starts after the application is made and not during static initialisation.
    static inline PulseServer* pulse = nullptr;

    static void SetUpTestSuite()
    {
        TestLoop::ensureApp();
        pulse = new PulseServer;
    }
    static void TearDownTestSuite()
    {
        delete pulse;
        // Cleared so that nothing keeps a dangling pointer once the server is gone. A repeated run
        // of the suite assigns a new one.
        pulse = nullptr;
    }
    // Every case starts from the same sound: Speakers and Microphone the defaults, every volume
    // at half and nothing muted.
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the case's body, so no case runs its
        // steps without a server.
        ASSERT_TRUE(pulse->ready) << "PulseAudio didn't start";
        // Both outputs are reset, not only the default: the volume case leaves the headphones at
        // 100%.
        for (const char* sink : {"speakers", "headphones"}) {
            ask({"set-sink-volume", sink, "50%"});
            ask({"set-sink-mute", sink, "0"});
        }
        ask({"set-source-volume", "microphone", "50%"});
        ask({"set-source-mute", "microphone", "0"});
        // The volume and mute steps act on the default device unless an undo names another, so a
        // default left over from an earlier case would send them to the wrong one.
        ask({"set-default-sink", "speakers"});
        ask({"set-default-source", "microphone"});
    }

    LinuxSystem system;
    // Waits for a step that is expected to succeed and gives its change. Refusals instead hand the
    // unwaited result of system.apply to failureOf, which gives the message.
    SystemControls::Change apply(const QString& step, const JSONValue& value)
    {
        return TestLoop::wait(system.apply(step, value));
    }
};

TEST_F(SystemSoundTest, TheReadingListsTheServersDevicesAndDefaults)
{
    // Changed through pactl and not through the app's own step, so the reading has to come from
    // the server. 35 also differs from the microphone's 50, which would show the two directions
    // mixed up.
    ask({"set-sink-volume", "speakers", "35%"});
    ask({"set-sink-mute", "speakers", "1"});
    const JSONValue reading = TestLoop::wait(system.read("audio"));
    // The top-level volume and mute are the default output's, 35 and true, not the input's 50 and
    // false. "current" marks the default within each list.
    EXPECT_EQ(
        reading,
        (JSONValue{
            {"volume", 35},
            {"muted", true},
            {"output",
             {{"id", "speakers"}, {"name", "Speakers"}, {"kind", "virtual"}, {"volume", 35}, {"muted", true}}},
            {"input",
             {{"id", "microphone"}, {"name", "Microphone"}, {"kind", "virtual"}, {"volume", 50}, {"muted", false}}},
            // The outputs' monitors are no inputs.
            {"outputs", JSONValue::array(
                            {{{"id", "speakers"}, {"name", "Speakers"}, {"kind", "virtual"}, {"current", true}},
                             {{"id", "headphones"}, {"name", "Headphones"}, {"kind", "virtual"}, {"current", false}}})},
            {"inputs",
             JSONValue::array(
                 {{{"id", "microphone"}, {"name", "Microphone"}, {"kind", "virtual"}, {"current", true}}})}}));
}

TEST_F(SystemSoundTest, VolumesAreSetOnTheDefaultOrTheDeviceAnUndoNames)
{
    // The rows run in order on one device: each row's before is the after of the row above it, and
    // the first starts from SetUp's 50. Moving or dropping a row means correcting the next one.
    struct Case {
        JSONValue value;
        double before;
        double after;
    };
    // An absolute level, then relative ones: 40 - 15 = 25, and 25 - 30 = -5 is held to 0. 150 is
    // held to 100, and 62.5 rounds to 63. Numbers given as text count like numbers, both as a
    // level and in "by".
    const Case cases[] = {{40, 50, 40},
                          {JSONValue{{"by", -15}}, 40, 25},
                          {JSONValue{{"by", "-30"}}, 25, 0},
                          {150, 0, 100},
                          {"62.5", 100, 63}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.encoded().toStdString());
        const SystemControls::Change change = apply("audio.volume.set", c.value);
        EXPECT_EQ(change, (SystemControls::Change{"audio.volume.set", c.before, c.after, QString("speakers")}));
        // pactl prints each channel as raw value / percent / decibels, so the part between the
        // first two slashes is the first channel's percentage.
        EXPECT_EQ(ask({"get-sink-volume", "speakers"}).section(u'/', 1, 1).trimmed(), QString::number(c.after) + u'%');
    }
    EXPECT_EQ(ask({"get-sink-volume", "headphones"}).section(u'/', 1, 1).trimmed(), "50%");

    // Going back reaches the device that was changed even after the default moved on.
    const SystemControls::Change change = apply("audio.volume.set", 20);
    // The speakers stood at 63 after the table and are now at 20, so the undo value has to carry
    // both the 63 and the device's id.
    EXPECT_TRUE(change.canUndo());
    ask({"set-default-sink", "headphones"});
    // The before of 20 is read from the speakers. Had the step followed the new default, it would
    // be the headphones' 50.
    EXPECT_EQ(apply("audio.volume.set", change.undoValue()),
              (SystemControls::Change{"audio.volume.set", 20, 63, QString("speakers")}));
    EXPECT_EQ(ask({"get-sink-volume", "headphones"}).section(u'/', 1, 1).trimmed(), "50%");

    // An empty failure means the step goes through. That row comes last because it really changes
    // the volume, by now that of the headphones, which became the default above.
    const struct {
        JSONValue value;
        QString failure;
    } refused[] = {
        {"loud", "audio.volume.set takes a level 0–100 or { \"by\": 10 }, not loud"},
        {JSONValue{{"device", "unplugged"}, {"to", 40}}, "The device that was changed isn't connected any more"},
        // A device without "to" is no undo: the whole object is the value, which has no "by".
        {JSONValue{{"device", "speakers"}}, "audio.volume.set takes a level 0–100 or { \"by\": 10 }, not "
                                            "{\"device\":\"speakers\"}"},
        {1e9, ""},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.value.encoded().toStdString());
        EXPECT_EQ(failureOf(system.apply("audio.volume.set", r.value)), r.failure);
    }
    // 1e9 is held to the top.
    EXPECT_EQ(ask({"get-sink-volume", "headphones"}).section(u'/', 1, 1).trimmed(), "100%");
}

TEST_F(SystemSoundTest, MutesAreSetOnOutputsAndInputs)
{
    struct Case {
        const char* step;
        JSONValue value;
        bool before;
        bool after;
        const char* device;
    };
    // The rows build on each other per device: the speakers go off, on, off, on and the microphone
    // off, on, off. "toggle" turns round whatever the row before left, and "ON" shows that the
    // words are taken in capitals too.
    const Case cases[] = {
        {"audio.mute", true, false, true, "speakers"},
        {"audio.mute", "toggle", true, false, "speakers"},
        {"audio.mute", "ON", false, true, "speakers"},
        {"audio.input.mute", "toggle", false, true, "microphone"},
        {"audio.input.mute", false, true, false, "microphone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.step) + " " + c.value.encoded().toStdString());
        const SystemControls::Change change = apply(c.step, c.value);
        EXPECT_EQ(change, (SystemControls::Change{c.step, c.before, c.after, QString(c.device)}));
        // Outputs and inputs have separate pactl commands, but both answer with the same "Mute:
        // yes" or "Mute: no".
        const bool isInput = QString(c.step).contains("input");
        EXPECT_EQ(ask({isInput ? "get-source-mute" : "get-sink-mute", c.device}), c.after ? "Mute: yes" : "Mute: no");
    }
    // Undoing a mute unmutes that same device.
    apply("audio.mute", false);
    // The table left the speakers muted, so they are unmuted first. Otherwise this change would go
    // from true to true and its undo would have nothing to unmute.
    const SystemControls::Change muted = apply("audio.mute", true);
    EXPECT_EQ(SystemControls::undoTitle(muted), "Mute");
    apply("audio.mute", muted.undoValue());
    EXPECT_EQ(ask({"get-sink-mute", "speakers"}), "Mute: no");

    // The number 1 isn't taken for true.
    EXPECT_EQ(failureOf(system.apply("audio.mute", 1)), "audio.mute takes true, false or \"toggle\", not 1");
    EXPECT_EQ(failureOf(system.apply("audio.input.mute", "loudly")),
              "audio.input.mute takes true, false or \"toggle\", not loudly");
}

TEST_F(SystemSoundTest, DefaultsAreChosenByIdOrByOneName)
{
    // The name matches in any case. Before and after each hold an id and a name, so the change
    // needs no separate device as the volume and mute changes do.
    const SystemControls::Change change = apply("audio.output.set", "HEADPHONES");
    EXPECT_EQ(change, (SystemControls::Change{"audio.output.set", JSONValue{{"id", "speakers"}, {"name", "Speakers"}},
                                              JSONValue{{"id", "headphones"}, {"name", "Headphones"}}}));
    EXPECT_EQ(ask({"get-default-sink"}), "headphones");
    // Going back picks the former default by its id.
    EXPECT_TRUE(change.canUndo());
    apply("audio.output.set", change.undoValue());
    EXPECT_EQ(ask({"get-default-sink"}), "speakers");
    // Choosing the device that is already the default succeeds, with the same before and after.
    EXPECT_EQ(apply("audio.input.set", JSONValue{{"id", "microphone"}}),
              (SystemControls::Change{"audio.input.set", JSONValue{{"id", "microphone"}, {"name", "Microphone"}},
                                      JSONValue{{"id", "microphone"}, {"name", "Microphone"}}}));

    // Two outputs of the same name in other letters: the name picks neither, the id still does.
    const QString module =
        ask({"load-module", "module-null-sink", "sink_name=spare", "sink_properties=device.description=SPEAKERS"});
    // "Speakers" is refused although one output is spelt exactly so: names are compared without
    // case, and an exact spelling doesn't win over "SPEAKERS".
    EXPECT_EQ(failureOf(system.apply("audio.output.set", "Speakers")),
              "No sound output called \"Speakers\" on this computer (\"Speakers\", \"Headphones\", \"SPEAKERS\")");
    EXPECT_EQ(apply("audio.output.set", "spare").after, (JSONValue{{"id", "spare"}, {"name", "SPEAKERS"}}));
    // load-module printed the module's number, which removes the spare output again. Left loaded,
    // it would turn up in the reading of any case that runs later.
    ask({"unload-module", module});

    EXPECT_EQ(failureOf(system.apply("audio.input.set", "Webcam")),
              "No microphone called \"Webcam\" on this computer (\"Microphone\")");
    // A blank value is refused as no name at all, before any list of devices is offered.
    EXPECT_EQ(failureOf(system.apply("audio.output.set", "  ")), "audio.output.set takes a device's name or id");
}

// pactl's listing of the devices a desktop may have: the kind each one is, the name it goes by,
// its loudest channel, and what is no device of the direction at all.
TEST(SystemSoundListing, DevicesAreReadFromTheServersListing)
{
    // The first two entries share bus and driver, so only the profile name tells the display from
    // the built-in output. PulseAudio's full volume is 65536, so the first entry's channels stand
    // at 50% and 75%. The last entry has no name and so no id to be chosen by.
    const QByteArray sinks = R"([
        {"name": "alsa_output.pci-0000_00_1f.3.analog-stereo", "description": "Built-in Audio",
         "driver": "module-alsa-card.c", "mute": false,
         "volume": {"front-left": {"value": 32768}, "front-right": {"value": 49152}},
         "properties": {"device.bus": "pci", "device.profile.name": "analog-stereo"}},
        {"name": "alsa_output.pci-0000_01_00.1.hdmi-stereo", "description": "HDMI Output", "driver": "module-alsa-card.c",
         "properties": {"device.bus": "pci", "device.profile.name": "hdmi-stereo"}},
        {"name": "bluez_sink.AA_BB", "description": "Headset", "driver": "module-bluez5-device.c",
         "properties": {"device.bus": "bluetooth", "device.profile.name": "a2dp_sink"}},
        {"name": "alsa_output.usb-Dock.analog-stereo", "description": "USB Dock", "driver": "module-alsa-card.c",
         "properties": {"device.bus": "usb"}},
        {"name": "raop_output.living-room", "description": "Living Room", "driver": "module-raop-sink.c",
         "properties": {}},
        {"name": "combined", "description": "Simultaneous output", "driver": "module-combine-sink.c",
         "properties": {}},
        {"name": "odd", "description": "  ", "properties": {}},
        {"description": "No name of its own", "properties": {}}
    ])";
    // In the order of the listing, without its eighth entry.
    const struct {
        const char* id;
        const char* name;
        const char* kind;
    } outputs[] = {
        {"alsa_output.pci-0000_00_1f.3.analog-stereo", "Built-in Audio", "built-in"},
        {"alsa_output.pci-0000_01_00.1.hdmi-stereo", "HDMI Output", "display"},
        {"bluez_sink.AA_BB", "Headset", "bluetooth"},
        {"alsa_output.usb-Dock.analog-stereo", "USB Dock", "usb"},
        {"raop_output.living-room", "Living Room", "airplay"},
        {"combined", "Simultaneous output", "virtual"},
        // No description: the device goes by its id.
        {"odd", "odd", "other"},
    };
    const std::vector<SystemSound::Device> listed = SystemSound::devices(sinks, false);
    // Fatal, because the loop below indexes the expected rows by the position in the list and
    // would run past their end.
    ASSERT_EQ(listed.size(), std::size(outputs)) << "a device without an id is listed";
    for (size_t i = 0; i < listed.size(); ++i) {
        SCOPED_TRACE(outputs[i].id);
        EXPECT_EQ(listed[i].id, outputs[i].id);
        EXPECT_EQ(listed[i].name, outputs[i].name);
        EXPECT_EQ(listed[i].kind, outputs[i].kind);
    }
    // The loudest channel is the volume; no volume or mute listed is none.
    EXPECT_EQ(listed[0].volume, 75);
    EXPECT_EQ(listed[0].muted, false);
    // Unknown stays apart from 0 and from unmuted.
    EXPECT_EQ(listed[1].volume, std::nullopt);
    EXPECT_EQ(listed[1].muted, std::nullopt);

    // An output's monitor only hears that output: it is no input.
    const QByteArray sources = R"([
        {"name": "alsa_output.pci.analog-stereo.monitor", "description": "Monitor of Built-in Audio",
         "monitor_source": "alsa_output.pci.analog-stereo", "properties": {"device.class": "monitor"}},
        {"name": "alsa_input.usb-Webcam.mono", "description": "Webcam", "monitor_source": "",
         "properties": {"device.bus": "usb", "device.class": "sound"}}
    ])";
    // The webcam lists a "monitor_source" too, but an empty one, so the key's presence alone makes
    // no monitor.
    const std::vector<SystemSound::Device> inputs = SystemSound::devices(sources, true);
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs[0].id, "alsa_input.usb-Webcam.mono");
    EXPECT_EQ(inputs[0].kind, "usb");
    // Garbage is no devices.
    EXPECT_TRUE(SystemSound::devices("not json", false).empty());
    // Valid JSON, but an object where the listing is an array.
    EXPECT_TRUE(SystemSound::devices(R"({"name": "x"})", false).empty());
}

TEST(SystemSoundServer, NoServerHasNoDevices)
{
    TestLoop::ensureApp();
    QTemporaryDir empty;
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing. The restoring at the end relies on that difference.
    const QByteArray old = qgetenv("PULSE_SERVER");
    // Names a socket in an empty folder, where nothing listens. The pactl processes started from
    // here inherit the variable.
    qputenv("PULSE_SERVER", ("unix:" + empty.filePath("none")).toUtf8());
    // Without a default output the volume is null but muted is false, and the lists are empty
    // arrays, not null.
    EXPECT_EQ(TestLoop::wait(SystemSound::read(pactl)), (JSONValue{{"volume", JSONValue()},
                                                                   {"muted", false},
                                                                   {"output", JSONValue()},
                                                                   {"input", JSONValue()},
                                                                   {"outputs", JSONValue(JSONArray())},
                                                                   {"inputs", JSONValue(JSONArray())}}));
    EXPECT_EQ(failureOf(SystemSound::setVolume(pactl, 40)), "There's no sound output on this computer");
    // The last argument chooses the input, which is why the message speaks of a sound input.
    EXPECT_EQ(failureOf(SystemSound::setMute(pactl, true, true)), "There's no sound input on this computer");
    // The checks above are EXPECTs, so a mismatch still gets here and the variable doesn't leak
    // into later tests.
    if (old.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", old);
}

// A stand-in pactl whose one output has no volume it can tell, and which accepts every change.
TEST(SystemSoundServer, AVolumeThatCouldNotBeReadIsNoUndo)
{
    TestLoop::ensureApp();
    QTemporaryDir dir;
    const QString path = dir.filePath("pactl");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The patterns match the end of the arguments, so options before the command don't matter. A
    // command that changes something matches no branch, and the script then ends with status 0,
    // which counts as success.
    file.write("#!/bin/sh\ncase \"$*\" in\n"
               "  *info) echo '{\"default_sink_name\":\"odd\",\"default_source_name\":\"\"}' ;;\n"
               "  *'list sinks') echo '[{\"name\":\"odd\",\"description\":\"Odd\",\"properties\":{}}]' ;;\n"
               "  *'list sources') echo '[]' ;;\n"
               "esac\n");
    // Closed before it is run: the text has to be written out, and Linux refuses to execute a file
    // that is still open for writing.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const SystemControls::Change volume = TestLoop::wait(SystemSound::setVolume(path, 30));
    // A level of 30 needs no former volume, so the step succeeds and records null as its before,
    // not a made-up number that an undo would then set.
    EXPECT_EQ(volume, (SystemControls::Change{"audio.volume.set", JSONValue(), 30, QString("odd")}));
    EXPECT_FALSE(volume.canUndo());
    // Toggling an unknown mute mutes: unknown counts as not muted for the new state, while the
    // before stays null.
    const SystemControls::Change mute = TestLoop::wait(SystemSound::setMute(path, "toggle", false));
    EXPECT_EQ(mute, (SystemControls::Change{"audio.mute", JSONValue(), true, QString("odd")}));
    EXPECT_FALSE(mute.canUndo());
}

} // namespace
} // namespace merrowby
