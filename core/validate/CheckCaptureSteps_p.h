#pragma once

// The steps that take something from the device or compute a value: screen.capture,
// vision.ocr, vision.codes, scan.code, location.get, ai.generate, translate and random.

#include "core/validate/CheckSteps_p.h"

namespace merrowby {

class CaptureStepChecker final {
public:
    explicit CaptureStepChecker(CheckContext& context);

    void checkScreenCapture(const StepChecker::Site& site);
    // vision.ocr and vision.codes.
    void checkVision(const StepChecker::Site& site);
    void checkScanCode(const StepChecker::Site& site);
    void checkLocation(const StepChecker::Site& site);
    void checkGenerate(const StepChecker::Site& site);
    void checkTranslate(const StepChecker::Site& site);
    void checkRandom(const StepChecker::Site& site);

    // A prompt for the on-device model: a text of at most maxPromptBytes in UTF-8, checked as
    // text or a binding.
    void checkPrompt(const JSONValue& value, const QString& path, const BindingContext& context);
    static constexpr qsizetype maxPromptBytes = 8192;
    // A language code to translate to (or, with `allowAuto`, from), or a binding.
    void checkLanguageCode(const JSONValue& value, const QString& path, bool allowAuto, const BindingContext& context);
    // True, after checking it, for a text that begins with "$"; false for anything else, which
    // is left alone.
    bool checkIfBinding(const JSONValue& value, const QString& path, const BindingContext& context);

private:
    CheckContext& m_context;
    TextChecker m_texts;
};
} // namespace merrowby
