#pragma once

// Values that many sections share: the args a caller passes to an action, values that must give
// a list or a number, and pictures the app carries under "assets/".

#include "core/validate/CheckContext_p.h"
#include "core/validate/CheckTexts_p.h"

namespace merrowby {

class ValueChecker final {
public:
    explicit ValueChecker(CheckContext& context);

    // The args a caller passes to an existing action (`args` null when the caller has no
    // "args" member), held against its declared args; `path` is the caller's object.
    void checkActionArgs(const JSONValue* args, const QString& action, const QString& path,
                         const BindingContext& context);
    // A binding to a list, or a literal array whose texts are checked.
    void checkListValue(const JSONValue& value, const QString& path, const BindingContext& context);
    // A number, or a text starting with "$" checked as a binding.
    void checkNumberOrBinding(const JSONValue& value, const QString& path, const BindingContext& context);
    // A picture the app carries under "assets/", as written in the document.
    void checkImagePath(const QString& image, const QString& path);
    // The "on_change" of a part (`part` its members) that runs an action with the new and the
    // old value as $args.value and $args.previous.
    void checkOnChange(const JSONValue& value, const QString& path, const JSONObject& part);

private:
    CheckContext& m_context;
    TextChecker m_texts;
};
} // namespace merrowby
