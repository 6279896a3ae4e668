#pragma once

// Pictures in cards and what a click on them does: a picture's source (a file the app carries,
// a binding, or an https address whose host the permissions check later holds against the
// declared ones), a part's on_select with the arg a click hands its action, and the selected
// match of a gallery or cell.

#include "core/validate/CheckContext_p.h"
#include "core/validate/CheckTexts_p.h"
#include "core/validate/CheckValues_p.h"

namespace merrowby {

class ImageSourceChecker final {
public:
    explicit ImageSourceChecker(CheckContext& context);

    // One picture value; notes the https hosts it names, and whether a binding picks a host.
    void checkImageSource(const JSONValue& value, const CheckWords::MemberPath& path, const BindingContext& context);
    // A part's on_select (`part` its members, `path` the part's path); `arg` is what a click
    // hands the action ("image", "item").
    void checkPictureClick(const JSONObject& part, const CheckWords::MemberPath& path, const QString& arg);
    // A "selected": true or false, a match { "value": …, "is": … }, or a text or binding.
    void checkSelected(const JSONValue& value, const CheckWords::MemberPath& path, const BindingContext& context);

private:
    CheckContext& m_context;
    TextChecker m_texts;
    ValueChecker m_values;
};
} // namespace merrowby
