// The families whose kinds are built apart: each hands its step to the group of its kind
// (camera and speech, screen and vision, image composition, microphone, screen recording,
// location, reminders, the on-device model, share, Shortcuts), each group in a file of its own.

#include "core/actions/StepFamilies_p.h"

namespace merrowby {

namespace ActionSteps {

Result capture(StepCall& call)
{
    if (call.kind == "camera.take" || call.kind == "speech.transcribe")
        co_return co_await cameraAndSpeech(call);
    if (call.kind == "image.compose")
        co_return co_await imageCompose(call);
    co_return co_await screenAndVision(call);
}

Result recording(StepCall& call)
{
    if (call.kind.startsWith("mic."))
        co_return co_await microphone(call);
    co_return co_await screenRecording(call);
}

Result personal(StepCall& call)
{
    if (call.kind == "location.get")
        co_return co_await location(call);
    if (call.kind.startsWith("reminders."))
        co_return co_await reminders(call);
    if (call.kind == "ai.generate" || call.kind == "translate")
        co_return co_await intelligence(call);
    if (call.kind == "share")
        co_return co_await share(call);
    co_return co_await shortcutsRun(call);
}

} // namespace ActionSteps
} // namespace merrowby
