#pragma once

// The drop zone part: files dropped on it or picked through it go to an action as $args.files.

#include "core/validate/CheckContext_p.h"
#include "core/validate/CheckTexts_p.h"

namespace merrowby {

class DropZoneChecker final {
public:
    explicit DropZoneChecker(CheckContext& context);

    // A drop zone part (`members`) at `path`, its label being `label`.
    void checkDropZone(const JSONValue& label, const JSONObject& members, const CheckWords::MemberPath& path,
                       const BindingContext& context);

private:
    CheckContext& m_context;
    TextChecker m_texts;
};
} // namespace merrowby
