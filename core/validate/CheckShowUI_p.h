#pragma once

// An agent's show_ui request: a title, one card that answers the agent through its buttons'
// submit ids, the values the card reads and a time limit. The part checks refuse what needs an
// installed app.

#include "core/validate/CheckContext_p.h"
#include "core/validate/CheckParts_p.h"

namespace merrowby {

class ShowUIChecker final {
public:
    // `context` is made for a show_ui request (its showUI set); `kinds` are the part walk's.
    explicit ShowUIChecker(CheckContext& context, const PartChecker::KindChecks& kinds = PartChecker::kindChecks());

    void checkRequest(const JSONValue& request);

    static constexpr qsizetype maxTitleLength = 80;

private:
    CheckContext& m_context;
    const PartChecker::KindChecks& m_kinds;
};
} // namespace merrowby
