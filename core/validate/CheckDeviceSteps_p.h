#pragma once

// The steps that talk to the person at the device: picking photos, the camera, the share
// sheet, haptics and sounds, speech, notifications and opening links.

#include "core/validate/CheckContext_p.h"
#include "core/validate/CheckTexts_p.h"

namespace merrowby {

class DeviceStepChecker final {
public:
    explicit DeviceStepChecker(CheckContext& context);

    // The value of the step's kind at `path` (the step's path joined with the kind).
    void checkStep(const QString& kind, const JSONValue& value, const CheckWords::MemberPath& path,
                   const BindingContext& context);

private:
    void checkPhotosPick(const JSONValue& value, const CheckWords::MemberPath& path);
    void checkCameraTake(const JSONValue& value, const CheckWords::MemberPath& path);
    void checkShare(const JSONValue& value, const CheckWords::MemberPath& path, const BindingContext& context);
    void checkFeedback(const QString& kind, const JSONValue& value, const CheckWords::MemberPath& path,
                       const BindingContext& context);
    void checkSpeak(const JSONValue& value, const CheckWords::MemberPath& path, const BindingContext& context);
    void checkNotify(const JSONValue& value, const CheckWords::MemberPath& path, const BindingContext& context);
    // invalid_value unless the value is a whole number in [min, max]; the message names the
    // default.
    void checkPixels(const JSONValue& value, const CheckWords::MemberPath& path, const QString& what, qint64 min,
                     qint64 max, qint64 fallback);

    CheckContext& m_context;
    TextChecker m_texts;
};
} // namespace merrowby
