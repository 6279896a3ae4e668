#pragma once

// The steps that change state: set, push, remove, update, move and increment. Every key they
// write must be a declared state key of a fitting type, list selectors must be well formed, and
// every text inside the written values is checked as text or a binding.

#include "core/validate/CheckSteps_p.h"

#include <optional>

namespace merrowby {

class StateStepChecker final {
public:
    explicit StateStepChecker(CheckContext& context);

    void checkSet(const StepChecker::Site& site);
    void checkPush(const StepChecker::Site& site);
    // remove, update and move: one selector per list key.
    void checkSelectors(const StepChecker::Site& site);
    void checkIncrement(const StepChecker::Site& site);

    // unknown_state for an undeclared key; with `list`, not_a_list for a key whose type holds
    // no list (`kind` names the step in the message). The key's declared type, or null.
    const QString* checkStepStateKey(const QString& key, const CheckWords::MemberPath& path, bool list,
                                     const QString& kind);
    // A step's "min" (or "max") option as a number; none when absent or not a number.
    std::optional<double> minValue(const JSONValue* value, const CheckWords::MemberPath& stepPath);
    std::optional<double> maxValue(const JSONValue* value, const CheckWords::MemberPath& stepPath);

private:
    std::optional<double> bound(const JSONValue* value, const CheckWords::MemberPath& path);
    // A list position: a whole number, a text of one, or one whole binding.
    void checkPosition(const JSONValue& value, const QString& path, const QString& message,
                       const BindingContext& context);

    CheckContext& m_context;
    TextChecker m_texts;
};
} // namespace merrowby
