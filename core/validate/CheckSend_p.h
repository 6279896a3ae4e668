#pragma once

// The send step: one value to one inbox, of this app on the user's other devices or of another
// app, with the permission each send needs.

#include "core/validate/CheckContext_p.h"
#include "core/validate/CheckTexts_p.h"

namespace merrowby {

class SendChecker final {
public:
    explicit SendChecker(CheckContext& context);

    // The send step `step` at `path`, its value at "<path>.send".
    void checkSend(const JSONObject& step, const CheckWords::MemberPath& path, const BindingContext& context);

private:
    // The app id the step's "app" names, or none (also when it has none).
    std::optional<QString> checkSendAppID(const JSONValue& value, const CheckWords::MemberPath& path,
                                          const BindingContext& context);
    void checkTo(const JSONValue& to, const CheckWords::MemberPath& path, bool withApp, const BindingContext& context);

    CheckContext& m_context;
    TextChecker m_texts;
};
} // namespace merrowby
