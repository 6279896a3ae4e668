#pragma once

// The steps that talk to the person or move between cards and sources: toast, notch, ask,
// open_card, close_card, pop_out and refresh.

#include "core/validate/CheckSteps_p.h"
#include "core/validate/CheckValues_p.h"

namespace merrowby {

class FeedbackStepChecker final {
public:
    explicit FeedbackStepChecker(CheckContext& context);

    void checkToast(const StepChecker::Site& site);
    void checkNotch(const StepChecker::Site& site);
    void checkAsk(const StepChecker::Site& site);
    void checkOpenCard(const StepChecker::Site& site);
    void checkCloseCard(const StepChecker::Site& site);
    void checkPopOut(const StepChecker::Site& site);
    void checkRefresh(const StepChecker::Site& site);

private:
    // The action a click runs (`key` of `members`, at `path`) and the args handed to it; args
    // without the action are refused with `withoutAction`.
    void checkClickAction(const JSONObject& members, const QString& key, const QString& path,
                          const QString& withoutAction, const BindingContext& context);

    CheckContext& m_context;
    TextChecker m_texts;
    ValueChecker m_values;
};
} // namespace merrowby
