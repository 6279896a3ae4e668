#pragma once

// The steps that steer a run: job.cancel, each and if. each and if walk their nested step
// lists through the step frame; each also refuses the kinds that can't run once per item.

#include "core/validate/CheckSteps_p.h"
#include "core/validate/CheckValues_p.h"

namespace merrowby {

class FlowStepChecker final {
public:
    explicit FlowStepChecker(StepChecker& steps);

    void checkJobCancel(const StepChecker::Site& site);
    void checkEach(const StepChecker::Site& site);
    void checkIf(const StepChecker::Site& site);
    // not_in_each for every step of the list (and of the then and else lists of its steps,
    // however deep) whose kind would stop at every item or start a second batch.
    void checkNotInEach(const JSONArray& steps, const CheckWords::MemberPath& path);

private:
    StepChecker& m_steps;
    CheckContext& m_context;
    TextChecker m_texts;
    ValueChecker m_values;
};
} // namespace merrowby
