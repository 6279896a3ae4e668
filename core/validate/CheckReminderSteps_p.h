#pragma once

// The steps that reach the person's Shortcuts, reminders and power settings: shortcuts.run,
// reminders.add, reminders.done, awake.start and awake.stop.

#include "core/validate/CheckSteps_p.h"

namespace merrowby {

class ReminderStepChecker final {
public:
    explicit ReminderStepChecker(CheckContext& context);

    void checkShortcut(const StepChecker::Site& site);
    void checkReminderAdd(const StepChecker::Site& site);
    void checkReminderDone(const StepChecker::Site& site);
    void checkAwakeStart(const StepChecker::Site& site);
    void checkAwakeStop(const StepChecker::Site& site);

private:
    // A text, then checked as text or a binding.
    void checkText(const JSONValue& value, const QString& path, const BindingContext& context);
    // A text holding "$" as text or a binding, anything else as true or false.
    void checkBoolOrBinding(const JSONValue& value, const QString& path, const BindingContext& context);
    void checkDue(const JSONValue& value, const QString& path, const BindingContext& context);

    CheckContext& m_context;
    TextChecker m_texts;
};
} // namespace merrowby
