#pragma once

// A progress part's breakdown (the parts of a whole, each a number or { value, hue, label }) and
// the scale of hues a progress or gauge fill runs along.

#include "core/validate/CheckContext_p.h"
#include "core/validate/CheckTexts_p.h"
#include "core/validate/CheckValues_p.h"

namespace merrowby {

class BreakdownChecker final {
public:
    explicit BreakdownChecker(CheckContext& context);

    void checkBreakdownItem(const JSONValue& item, const CheckWords::MemberPath& path, const BindingContext& context);
    void checkScale(const JSONValue& scale, const CheckWords::MemberPath& path, const BindingContext& context);

    static constexpr int minScaleHues = 2;
    static constexpr int maxScaleHues = 5;

private:
    CheckContext& m_context;
    TextChecker m_texts;
    ValueChecker m_values;
};
} // namespace merrowby
