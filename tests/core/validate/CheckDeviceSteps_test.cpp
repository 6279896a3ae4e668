/*
 * Checks the steps that reach the device: picking photos, the camera, sharing, haptics, sounds,
 * speech, notifications and opening a link. A case pairs a step's JSON with its expected findings,
 * placed under "s", and with the permissions the step needs, written as permission@place. The
 * first two tests run steps on their own, where needs are just collected. The last one runs a
 * whole document, where those needs are held against the declared permissions and turn into
 * findings.
 */
#include "core/validate/CheckSteps_p.h"
#include "tests/core/validate/StepCases.h"
#include "tests/core/validate/ValidatorTestSupport.h"
#include "tests/core/validate/WholeDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace merrowby {

namespace {

using ValidatorTestSupport::Expected;
using ValidatorTestSupport::lines;
using ValidatorTestSupport::parsed;

using StepCases::Case;

// Hands the cases to StepCases::expectCase one at a time. The context is built inside the loop so
// that findings and permission needs collected for one step cannot show up in the next case.
void runCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        CheckContext context;
        StepCases::expectCase(context, c);
    }
}

// One message covers both a wrong type and a wrong size: the text "4096" and the number 8193 get
// the same wording.
const QString photoPixels =
    "'max_px' is each photo's long side in pixels, a whole number from 512 to 8192 (default 4096)";
// The camera's ceiling is lower than the picker's: here 4096 passes and 4097 is refused, while
// photos.pick goes up to 8192.
const QString cameraPixels =
    "'max_px' is the photo's long side in pixels, a whole number from 512 to 4096 (default 2048)";
// Expected whenever 'max' is given without "multiple": true, whether 'multiple' is absent or
// written as false.
const QString maxPhotos = "'max' caps how many photos come at once, so it goes with \"multiple\": true";

TEST(CheckDeviceStepsTest, PhotosAndCamera)
{
    const QString photoOnly = "'max_px' is for a photo; a video's size is 'quality' (low, medium or high)";
    // Range checks and kind checks are independent, so one key can get two findings: 'max' 21 with
    // "multiple": false is both too large and out of place, and 'max_px' 5000 on a video is both
    // invalid and photo_only. The camera need is recorded even when the options are wrong, but not
    // when the value isn't an object, as with "front". Video mode adds mic.record, also with
    // "sound": false; "sound": true on a photo does not add it.
    runCases({
        {R"({"photos.pick": {}, "as": "p"})", {}},
        {R"({"photos.pick": {"multiple": true, "max": 10, "max_px": 512}})", {}},
        {R"({"photos.pick": {"max": 3}})", {{"s.photos.pick.max", "not_for_this_kind", maxPhotos}}},
        {R"({"photos.pick": {"multiple": false, "max": 21}})",
         {{"s.photos.pick.max", "out_of_range", "21 is too large; the maximum is 20"},
          {"s.photos.pick.max", "not_for_this_kind", maxPhotos}}},
        {R"({"photos.pick": {"multiple": "yes", "max_px": "4096"}})",
         {{"s.photos.pick.multiple", "wrong_type", "Expected true or false, found string 'yes'"},
          {"s.photos.pick.max_px", "invalid_value", photoPixels}}},
        {R"({"photos.pick": {"max_px": 8193, "size": 1}})",
         {{"s.photos.pick.size", "unknown_key", "Unknown key 'size' in photos.pick.",
           QStringList{"multiple", "max", "max_px"}},
          {"s.photos.pick.max_px", "invalid_value", photoPixels}}},
        {R"({"photos.pick": []})",
         {{"s.photos.pick", "wrong_type",
           "Expected {} or { \"multiple\": true, \"max\": 10, \"max_px\": 4096 }, found an array"}}},
        {R"({"camera.take": {"camera": "front", "max_px": 4096}})", {}, {"camera@s.camera.take"}},
        {R"({"camera.take": {"camera": "side", "max_px": 4097}})",
         {{"s.camera.take.camera", "invalid_value", "'camera' is \"back\" (the default) or \"front\"",
           QStringList{"back", "front"}},
          {"s.camera.take.max_px", "invalid_value", cameraPixels}},
         {"camera@s.camera.take"}},
        {R"({"camera.take": {"mode": "video", "max_px": 5000}})",
         {{"s.camera.take.max_px", "invalid_value", cameraPixels},
          {"s.camera.take.max_px", "photo_only", photoOnly, QStringList{"quality"}}},
         {"camera@s.camera.take", "mic.record@s.camera.take"}},
        {R"({"camera.take": {"sound": true, "max_seconds": 0}})",
         {{"s.camera.take.max_seconds", "video_only", "'max_seconds' is for a video: add \"mode\": \"video\"",
           QStringList{"mode"}},
          {"s.camera.take.sound", "video_only", "'sound' is for a video: add \"mode\": \"video\"", QStringList{"mode"}},
          {"s.camera.take.max_seconds", "invalid_value",
           "'max_seconds' is the longest the video may run, a whole number from 1 to 600 (default 60)"}},
         {"camera@s.camera.take"}},
        // A capitalised mode is refused and the step counts as a photo.
        {R"({"camera.take": {"mode": "Video", "quality": "ultra"}})",
         {{"s.camera.take.mode", "invalid_value", "'Video' is not allowed here.", QStringList{"photo", "video"}},
          {"s.camera.take.quality", "video_only", "'quality' is for a video: add \"mode\": \"video\"",
           QStringList{"mode"}},
          {"s.camera.take.quality", "invalid_value", "'ultra' is not allowed here.",
           QStringList{"low", "medium", "high"}}},
         {"camera@s.camera.take"}},
        {R"({"camera.take": {"mode": "video", "quality": "high", "sound": false, "max_seconds": 600}})",
         {},
         {"camera@s.camera.take", "mic.record@s.camera.take"}},
        {R"({"camera.take": "front"})",
         {{"s.camera.take", "wrong_type",
           "Expected {} or { \"camera\": \"front\", \"max_px\": 2048 }, found string 'front'"}}},
    });
}

TEST(CheckDeviceStepsTest, ShareFeedbackSpeechNotifyAndOpen)
{
    // Used as the suggestions for a refused haptic, in the same order as the words in its message.
    // A binding such as "$now" is accepted without being one of them.
    const QStringList haptics{"success", "warning", "error", "light", "medium", "heavy", "selection"};
    // Sample codes offered as suggestions, not the full set of accepted voices: "en_GB" with an
    // underscore passes although it isn't listed, while "English" is refused.
    const QStringList voices{"en-GB", "en-US", "pl", "de-DE"};
    const QString voiceMessage =
        "'voice' is a language code like \"en-GB\" or \"pl\" (or a binding). Leave it out for the device's language";
    // Needs don't depend on a clean step: "speak": null is a wrong type and still needs speak,
    // whereas "share": "x" is refused with no need recorded. In the 'cancel' case the title 5 gets
    // no finding of its own; 'sound' is reported as unknown, and then one conflict names both
    // extra keys, in alphabetical order and not as written. An 'id' with neither text nor 'at'
    // gives two findings, one on the step and one on the 'id'.
    runCases({
        {R"({"share": {"file": "$now", "text": "Look"}})", {}, {"share@s.share"}},
        {R"({"share": {}})",
         {{"s.share", "missing_key", "share needs 'file', 'url' or 'text'", QStringList{"file", "url", "text"}}},
         {"share@s.share"}},
        // An unknown key alone: its value is still read as text, and the object is not empty.
        {R"({"share": {"link": "$nope"}})",
         {{"s.share.link", "unknown_key", "Unknown key 'link' in share.", QStringList{"file", "url", "text"}},
          {"s.share.link", "unknown_root",
           "'$nope' is not a state key, step result or built-in root. Declare it under \"state\", or fill it with a "
           "source.",
           QStringList{"$now"}}},
         {"share@s.share"}},
        {R"({"share": "x"})",
         {{"s.share", "wrong_type",
           "Expected { \"file\": \"$clip.path\" } or { \"url\": \"$saved.url\", \"text\": \"…\" }, found string 'x'"}}},
        {R"({"haptic": "success"})", {}},
        {R"({"haptic": "$now"})", {}},
        {R"({"haptic": 3})",
         {{"s.haptic", "invalid_value",
           "haptic takes one of success, warning, error, light, medium, heavy, selection, e.g. { \"haptic\": "
           "\"success\" }",
           haptics}}},
        {R"({"sound": "ding"})",
         {{"s.sound", "invalid_value", "sound takes one of done, alert, error, tap, pop, e.g. { \"sound\": \"done\" }",
           QStringList{"done", "alert", "error", "tap", "pop"}}}},
        {R"({"speak": 42})", {}, {"speak@s.speak"}},
        {R"({"speak": null})",
         {{"s.speak", "wrong_type", "speak takes text, or { \"text\": \"…\", \"voice\": \"en-GB\", \"rate\": 1 }"}},
         {"speak@s.speak"}},
        {R"({"speak": {"text": "Hi", "voice": "en_GB", "rate": 0.5}})", {}, {"speak@s.speak"}},
        {R"({"speak": {"voice": "English", "rate": 3}})",
         {{"s.speak.text", "missing_key", "speak needs 'text', e.g. { \"speak\": { \"text\": \"Build finished\" } }"},
          {"s.speak.voice", "invalid_value", voiceMessage, voices},
          {"s.speak.rate", "out_of_range", "3 is too large; the maximum is 2"}},
         {"speak@s.speak"}},
        {R"({"notify": "Done"})", {}, {"notify@s.notify"}},
        {R"({"notify": {"cancel": "timer"}})", {}, {"notify@s.notify"}},
        {R"({"notify": {"cancel": "timer", "title": 5, "sound": "x"}})",
         {{"s.notify.sound", "unknown_key", "Unknown key 'sound' in notify.",
           QStringList{"title", "body", "at", "id", "cancel"}},
          {"s.notify", "conflict",
           "A notify with 'cancel' only takes back the waiting notification with that id; drop 'sound', 'title', "
           "or use a separate notify step to schedule one",
           QStringList{"cancel"}}},
         {"notify@s.notify"}},
        {R"({"notify": {"id": "t", "at": 1760000000, "body": "Tea"}})", {}, {"notify@s.notify"}},
        {R"({"notify": {"id": "t"}})",
         {{"s.notify", "invalid_value", "notify needs a 'title' and/or 'body'"},
          {"s.notify.id", "invalid_value",
           "'id' names a notification scheduled with 'at' (so a later notify with the same id replaces it, or "
           "'cancel' takes it back); add \"at\": a time like \"$ends_at\""}},
         {"notify@s.notify"}},
        {R"({"notify": {"title": "x", "at": []}})",
         {{"s.notify.at", "wrong_type", "Expected text or a binding, found an array"}},
         {"notify@s.notify"}},
        {R"({"open": 5})", {}, {"open:url@s.open"}},
    });
}

// In a whole document the needs meet the declared permissions: what is declared passes, what is
// not is reported at the step's value.
TEST(CheckDeviceStepsTest, UndeclaredPermissionsAreReportedAtTheStep)
{
    // Builds the expected line for one undeclared permission. The name appears in the message and
    // again as the sole suggestion, so passing it once keeps the two in agreement.
    const auto missing = [](const char* path, const char* permission) {
        return WholeDocument::E(path, "missing_permission",
                                "This step needs the permission '" + QString::fromUtf8(permission)
                                    + "'. Add it to \"permissions\"",
                                QStringList{permission});
    };
    // The video step needs both camera and mic.record; camera is declared, so just mic.record is
    // reported at steps[0]. The share and wallpaper steps each lack their permission, and haptic
    // needs none. "$clip.path" raises nothing because the first step keeps its result as 'clip'.
    // The vector comparison also fixes the order, which follows the steps.
    EXPECT_EQ(WholeDocument::findings(R"({"permissions": ["camera"], "actions": {"shoot": {"steps": [
                  {"camera.take": {"mode": "video"}, "as": "clip"}, {"share": {"file": "$clip.path"}},
                  {"wallpaper.set": "$clip.path"}, {"haptic": "success"}]}}})",
                                      {"actions"}),
              (std::vector<std::string>{missing("actions.shoot.steps[0].camera.take", "mic.record"),
                                        missing("actions.shoot.steps[1].share", "share"),
                                        missing("actions.shoot.steps[2].wallpaper.set", "wallpaper.control")}));
}

} // namespace
} // namespace merrowby
