#pragma once

// Parts that measure: progress (one value, a breakdown of several, or the time between two
// moments), gauge (an arc, ticks or a dot on a line between a minimum and a maximum) and timer.

#include "core/validate/CheckBreakdowns_p.h"
#include "core/validate/CheckContext_p.h"
#include "core/validate/CheckParts_p.h"
#include "core/validate/CheckTexts_p.h"
#include "core/validate/CheckValues_p.h"

namespace merrowby {

class MeterChecker final {
public:
    explicit MeterChecker(CheckContext& context);

    void checkProgress(const PartChecker::Site& site);
    void checkGauge(const PartChecker::Site& site);
    void checkTimer(const PartChecker::Site& site);

private:
    CheckContext& m_context;
    TextChecker m_texts;
    ValueChecker m_values;
    BreakdownChecker m_breakdowns;
};
} // namespace merrowby
