#pragma once

// The image.compose step: a picture on a background of a hue, a gradient or another picture,
// with padding, corners, a shadow, an aspect ratio, a format and a size limit.

#include "core/validate/CheckContext_p.h"
#include "core/validate/CheckTexts_p.h"
#include "core/validate/CheckValues_p.h"

namespace merrowby {

class ImageComposeChecker final {
public:
    explicit ImageComposeChecker(CheckContext& context);

    // The value of image.compose at `path` (the step's path joined with the kind).
    void checkImageCompose(const JSONValue& value, const CheckWords::MemberPath& path, const BindingContext& context);

private:
    void checkBackground(const JSONValue& value, const CheckWords::MemberPath& path, const BindingContext& context);

    CheckContext& m_context;
    TextChecker m_texts;
    ValueChecker m_values;
};
} // namespace merrowby
