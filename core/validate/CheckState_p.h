#pragma once

// The top-level "state": each key's name, its type, default, sync flag and the days a list
// keeps its rows.

#include "core/sources/KeepDays.h"
#include "core/validate/CheckContext_p.h"
#include "core/validate/CheckTexts_p.h"

#include <optional>

namespace merrowby {

class StateChecker final {
public:
    explicit StateChecker(CheckContext& context);

    void checkState(const JSONValue& state);
    // A list's "keep_days": a number of days or a binding. `type` is the declared type when it
    // is text.
    void checkKeepDays(const JSONValue& value, const std::optional<QString>& type, const CheckWords::MemberPath& path);

    // The days a list may keep its rows: what the pruning honours.
    static constexpr double minKeepDays = KeepDays::minDays;
    static constexpr double maxKeepDays = KeepDays::maxDays;

private:
    CheckContext& m_context;
    TextChecker m_texts;
};
} // namespace merrowby
