#pragma once

// The steps that change the Mac's sound, Wi-Fi, Bluetooth, display, desktop picture and music
// player: each value's shape and the control permission each step needs.

#include "core/validate/CheckContext_p.h"
#include "core/validate/CheckTexts_p.h"

namespace merrowby {

class SystemStepChecker final {
public:
    explicit SystemStepChecker(CheckContext& context);

    // The value of a control step at `path` (the step's path joined with the kind).
    void checkSystemStep(const QString& kind, const JSONValue& value, const CheckWords::MemberPath& path,
                         const BindingContext& context);

private:
    void checkVolume(const JSONValue& value, const CheckWords::MemberPath& path, const BindingContext& context);
    void checkWallpaper(const JSONValue& value, const CheckWords::MemberPath& path, const BindingContext& context);
    void checkWallpaperPicture(const JSONValue& value, const CheckWords::MemberPath& path,
                               const BindingContext& context);
    void checkMediaStep(const QString& kind, const JSONValue& value, const CheckWords::MemberPath& path,
                        const BindingContext& context);
    // A number, at least `min` when given, or a binding text.
    void checkSeconds(const JSONValue& value, const CheckWords::MemberPath& path, std::optional<double> min,
                      const BindingContext& context);

    CheckContext& m_context;
    TextChecker m_texts;
};
} // namespace merrowby
