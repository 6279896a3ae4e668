/*
 * Checks steps that control the computer: sound, Wi-Fi, Bluetooth, display sleep, wallpaper and
 * media players. Two tables of steps go through one runner that compares errors alone; a third
 * test reads the permission needs that the same call records in the context. Message texts used by
 * several rows are kept as constants, so a wording change is made once.
 */
#include "core/validate/CheckSteps_p.h"
#include "tests/core/validate/ValidatorTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace merrowby {

namespace {

using ValidatorTestSupport::Expected;
using ValidatorTestSupport::lines;
using ValidatorTestSupport::parsed;

// Shared by both tables. The findings' paths are the step's place "s", the whole dotted kind and
// then the key inside its value, as in s.audio.volume.set.by.
struct Case {
    const char* step;
    std::vector<Expected> expected;
};

// The quotes inside the entries are part of what is offered: true and false are JSON booleans,
// while "on", "off" and "toggle" are texts. The texts match in any case, as the rows with "Toggle"
// and "ON" show.
const QStringList onOff{"true", "false", "\"on\"", "\"off\"", "\"toggle\""};
// One list for outputs, networks and Bluetooth devices alike; only the message tells them apart.
// The quoted entry is a literal name, the bare one a binding.
const QStringList deviceNames{"\"MacBook Pro Speakers\"", "$args.name"};
// Goes with a text that can't be used, whether blank, a web address or an asset. A value of
// another type, like 5, gets its finding without this list.
const QStringList wallpaperAllowed{"$args.item.path", "$picked"};
// For values of the wrong form, such as {} or "loud". A number outside the limits gets
// out_of_range instead, on the step for 101 and on its 'by' for 150.
const QString volumeMessage = "audio.volume.set takes a level 0–100 (30, or a binding like \"$args.level\"), or { "
                              "\"by\": 10 } to turn it up (negative turns it down)";
// Has no verb because it is used in two sentences: "Expected ..., found number 5" for a wrong type
// and "wallpaper.set takes ..." for a blank text.
const QString wallpaperExpected = "a picture's path, usually a binding like \"$args.item.path\" or a picked file like "
                                  "\"$picked\", or { \"image\": \"$args.item.path\", \"screen\": \"all\", \"fit\": "
                                  "\"fill\" }";
// Only for a value that is neither a number, a binding nor an object, such as true. An object with
// neither key or with both has a message of its own.
const QString seekMessage = "media.seek takes seconds from the start (30, or a binding), { \"to\": 30 } or { \"by\": "
                            "-15 } to go back";

// An accepted step, with an empty list, may still have recorded a permission need; that isn't
// looked at here but in the last test.
void runCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // The checker writes into this context, so each row needs its own or it would inherit the
        // errors of the rows before.
        CheckContext context;
        // The scope is empty, so there are no arguments to bind. That is why the rows with an
        // accepted binding use "$now", a built-in root that needs no declaration.
        StepChecker(context).checkStep(parsed(c.step), QStringLiteral("s"), {});
        EXPECT_EQ(lines(context.errors), lines(c.expected));
    }
}

// Levels run from 0 to 100 with both ends allowed, and fractions such as 12.5 pass. A change with
// 'by' may be negative, so -10 is fine where a level of -1 is not. A binding isn't accepted
// everywhere: display.sleep takes {} alone and refuses "$now".
TEST(CheckSystemStepsTest, SoundWifiAndBluetooth)
{
    runCases({
        {R"({"audio.volume.set": 30})", {}},
        {R"({"audio.volume.set": 0})", {}},
        {R"({"audio.volume.set": 100})", {}},
        {R"({"audio.volume.set": 12.5})", {}},
        {R"({"audio.volume.set": "$now"})", {}},
        {R"({"audio.volume.set": -1})", {{"s.audio.volume.set", "out_of_range", "-1 is too small; the minimum is 0"}}},
        {R"({"audio.volume.set": 101})",
         {{"s.audio.volume.set", "out_of_range", "101 is too large; the maximum is 100"}}},
        {R"({"audio.volume.set": {"by": -10}})", {}},
        {R"({"audio.volume.set": {"by": 150}})",
         {{"s.audio.volume.set.by", "out_of_range", "150 is too large; the maximum is 100"}}},
        {R"({"audio.volume.set": {"by": "up"}})",
         {{"s.audio.volume.set.by", "wrong_type", "Expected a number, found string 'up'"}}},
        {R"({"audio.volume.set": {}})",
         {{"s.audio.volume.set", "wrong_type", volumeMessage, QStringList{"0–100", "{ \"by\": -10 }"}}}},
        {R"({"audio.volume.set": "loud"})",
         {{"s.audio.volume.set", "wrong_type", volumeMessage, QStringList{"0–100", "{ \"by\": -10 }"}}}},
        {R"({"audio.volume.set": {"by": 5, "step": 1}})",
         {{"s.audio.volume.set.step", "unknown_key", "Unknown key 'step' in audio.volume.set.", QStringList{"by"}}}},
        {R"({"audio.mute": "Toggle"})", {}},
        {R"({"audio.mute": "ON"})", {}},
        {R"({"audio.input.mute": false})", {}},
        {R"({"audio.mute": "mute"})",
         {{"s.audio.mute", "invalid_value", "audio.mute takes true (on), false (off) or \"toggle\". true mutes",
           onOff}}},
        {R"({"wifi.power": "mute"})",
         {{"s.wifi.power", "invalid_value", "wifi.power takes true (on), false (off) or \"toggle\"", onOff}}},
        {R"({"audio.output.set": "MacBook Pro Speakers"})", {}},
        {R"({"audio.output.set": 3})",
         {{"s.audio.output.set", "wrong_type",
           "audio.output.set takes a device's name or id (from a { \"system\": \"audio\" } source's outputs or "
           "inputs), as text or a binding like \"$args.name\"",
           deviceNames}}},
        {R"({"wifi.join": {"id": "Home"}})",
         {{"s.wifi.join", "wrong_type",
           "wifi.join takes a Wi-Fi network's name, one this computer has joined before, as text or a binding like "
           "\"$args.name\"",
           deviceNames}}},
        {R"({"bluetooth.connect": "   "})",
         {{"s.bluetooth.connect", "wrong_type",
           "bluetooth.connect takes a paired device's name or address (from a { \"system\": \"bluetooth\" } source's "
           "devices), as text or a binding like \"$args.name\"",
           deviceNames}}},
        {R"({"display.sleep": {}})", {}},
        {R"({"display.sleep": {"now": true, "after": 1}})",
         {{"s.display.sleep.after", "unknown_key", "Unknown key 'after' in display.sleep.", QStringList{}},
          {"s.display.sleep.now", "unknown_key", "Unknown key 'now' in display.sleep.", QStringList{}}}},
        {R"({"display.sleep": "$now"})", {{"s.display.sleep", "wrong_type", "Expected {}, found string '$now'"}}},
    });
}

// An object is checked key by key without stopping at the first fault: {"fit": "tile", "screen":
// 2, "mode": 1} gives four findings, one for each key and one for the missing 'image'. For
// media.seek the sign rule depends on the form: -5 and {"to": -1} fall below the minimum of 0,
// while {"by": -15} is accepted.
TEST(CheckSystemStepsTest, WallpaperAndMedia)
{
    // The same text is expected for a bare value and for one under 'image'; only the path differs.
    // The absolute path /Users/me/Pictures/sea.jpg passes, so it isn't literal paths as such that
    // are refused.
    const QString webOrAsset =
        "wallpaper.set shows a file on this computer the app may read: a capture, a file the user dropped or picked, a "
        "received one or one in a folder they chose. Bind it, like \"$args.item.path\"; web addresses and assets/ "
        "files don't work";
    // Offers whole values because the step's value itself was wrong. An unknown player inside an
    // object, like "Winamp", is answered with the bare app names on the 'app' path.
    const QStringList players{"{}", "{ \"app\": \"Music\" }", "{ \"app\": \"Spotify\" }"};
    runCases({
        {R"({"wallpaper.set": "$now"})", {}},
        {R"({"wallpaper.set": "/Users/me/Pictures/sea.jpg"})", {}},
        {R"({"wallpaper.set": "assets/beach.jpg"})",
         {{"s.wallpaper.set", "invalid_value", webOrAsset, wallpaperAllowed}}},
        {R"({"wallpaper.set": "https://example.com/a.jpg"})",
         {{"s.wallpaper.set", "invalid_value", webOrAsset, wallpaperAllowed}}},
        {R"({"wallpaper.set": 5})",
         {{"s.wallpaper.set", "wrong_type", "Expected " + wallpaperExpected + ", found number 5"}}},
        {R"({"wallpaper.set": " "})",
         {{"s.wallpaper.set", "wrong_type", "wallpaper.set takes " + wallpaperExpected, wallpaperAllowed}}},
        {R"({"wallpaper.set": {"image": "$now", "screen": "all", "fit": "Fill"}})", {}},
        {R"({"wallpaper.set": {"fit": "tile", "screen": 2, "mode": 1}})",
         {{"s.wallpaper.set.mode", "unknown_key", "Unknown key 'mode' in wallpaper.set.",
           QStringList{"image", "screen", "fit"}},
          {"s.wallpaper.set.image", "missing_key", "Wallpaper.set needs 'image'"},
          {"s.wallpaper.set.screen", "wrong_type", "Expected text, found number 2"},
          {"s.wallpaper.set.fit", "invalid_value", "'fit' is one of fill, fit, stretch, center",
           QStringList{"fill", "fit", "stretch", "center"}}}},
        {R"({"wallpaper.set": {"image": "assets/a.png"}})",
         {{"s.wallpaper.set.image", "invalid_value", webOrAsset, wallpaperAllowed}}},
        {R"({"media.play": {}})", {}},
        {R"({"media.pause": {"app": "Spotify"}})", {}},
        {R"({"media.next": {"app": "Winamp"}})",
         {{"s.media.next.app", "invalid_value", "'Winamp' is not allowed here.", QStringList{"Music", "Spotify"}}}},
        {R"({"media.toggle": "$now"})",
         {{"s.media.toggle", "wrong_type",
           "media.toggle takes {} (the player the media source shows) or { \"app\": \"Spotify\" }", players}}},
        {R"({"media.previous": {"to": 3}})",
         {{"s.media.previous.to", "unknown_key", "Unknown key 'to' in media.previous.", QStringList{"app"}}}},
        {R"({"media.seek": 30})", {}},
        {R"({"media.seek": "$now"})", {}},
        {R"({"media.seek": -5})", {{"s.media.seek", "out_of_range", "-5 is too small; the minimum is 0"}}},
        {R"({"media.seek": true})",
         {{"s.media.seek", "wrong_type", seekMessage, QStringList{"30", "{ \"by\": -15 }", "{ \"to\": 0 }"}}}},
        {R"({"media.seek": {"to": 30}})", {}},
        {R"({"media.seek": {"by": -15}})", {}},
        {R"({"media.seek": {"to": 5, "by": 5}})",
         {{"s.media.seek", "invalid_value", "media.seek takes 'to' or 'by', not both"}}},
        {R"({"media.seek": {}})",
         {{"s.media.seek", "missing_key",
           "media.seek needs 'to' (seconds from the start) or 'by' (seconds to move, negative goes back)"}}},
        {R"({"media.seek": {"to": -1}})", {{"s.media.seek.to", "out_of_range", "-1 is too small; the minimum is 0"}}},
        {R"({"media.seek": {"by": "x"}})", {{"s.media.seek.by", "wrong_type", "Expected a number, found string 'x'"}}},
    });
}

// Each control step needs its permission at its value's path, whatever the value holds.
TEST(CheckSystemStepsTest, EveryStepNeedsItsControlPermission)
{
    // Most of these values are refused elsewhere in this file or have the wrong type, on purpose:
    // "loud" is a wrong_type for audio.volume.set, and the step must still record its need for
    // audio.control. The errors are not compared here.
    const std::vector<std::pair<const char*, const char*>> cases{
        {R"({"audio.volume.set": "loud"})", "audio.control"}, {R"({"audio.input.set": 1})", "audio.control"},
        {R"({"wifi.join": "Home"})", "wifi.control"},         {R"({"bluetooth.disconnect": "x"})", "bluetooth.control"},
        {R"({"display.sleep": 1})", "power.control"},         {R"({"wallpaper.set": 1})", "wallpaper.control"},
        {R"({"media.seek": {}})", "media.control"},           {R"({"media.play": 1})", "media.control"},
    };
    for (const auto& [step, permission] : cases) {
        SCOPED_TRACE(step);
        CheckContext context;
        StepChecker(context).checkStep(parsed(step), QStringLiteral("s"), {});
        // Exactly one need is expected, so recording it twice, once for the step and once for its
        // value, would fail too.
        EXPECT_EQ(context.needs.size(), 1u);
        // The EXPECT above reports an empty list but doesn't stop, and front() on an empty vector
        // is undefined. Moving on lets the other steps still be tested.
        if (context.needs.empty())
            continue;
        EXPECT_EQ(Permissions::suggestion(context.needs.front().need), QString::fromUtf8(permission));
        // Each of these steps has a single key, so the first key is the kind. It is stored by
        // value because the parsed step and its key list are temporaries that end with this
        // statement.
        const QString kind = parsed(step).objectValue()->keys().front();
        // The dots in a kind are kept as they are, so the wanted path for the first step is
        // s.audio.volume.set.
        EXPECT_EQ(context.needs.front().path, "s." + kind);
    }
}

} // namespace
} // namespace merrowby
