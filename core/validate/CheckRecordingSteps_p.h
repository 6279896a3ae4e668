#pragma once

// The steps that record sound or the screen, transcribe a recording and use the clipboard:
// mic.record.start and .stop, screen.record.start and .stop, speech.transcribe, clipboard.write
// and clipboard.read.

#include "core/validate/CheckSteps_p.h"
#include "core/validate/CheckValues_p.h"

namespace merrowby {

class RecordingStepChecker final {
public:
    explicit RecordingStepChecker(CheckContext& context);

    void checkMicStart(const StepChecker::Site& site);
    // mic.record.stop and screen.record.stop.
    void checkStop(const StepChecker::Site& site);
    void checkScreenStart(const StepChecker::Site& site);
    void checkTranscribe(const StepChecker::Site& site);
    void checkClipboardWrite(const StepChecker::Site& site);
    void checkClipboardRead(const StepChecker::Site& site);

    // pick, display, area, or "display:" / "window:" followed by a whole number.
    static bool isScreenTarget(const QString& text);

private:
    CheckContext& m_context;
    TextChecker m_texts;
    ValueChecker m_values;
};
} // namespace merrowby
