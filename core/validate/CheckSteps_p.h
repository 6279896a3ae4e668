#pragma once

// The step frame: every step of every step list passes through here. It finds the step's one
// kind, refuses keys the kind does not take, runs the kind's own checks and last reads the "as"
// name under which later steps of the same list see the step's result.

#include "core/validate/CheckContext_p.h"
#include "core/validate/CheckTexts_p.h"

#include <optional>

namespace merrowby {

class StepChecker final {
public:
    explicit StepChecker(CheckContext& context);

    // Every step of a list in order; each may read the "as" names of the steps before it
    // (those of the context and those of this list), never those of a nested list.
    void checkSteps(const JSONArray& steps, const QString& path, const BindingContext& context);
    // One step: its kind, its keys, its kind's own checks, then its "as" name, which is the
    // answer (none when it has none, is not text or would hide a state key or built-in root).
    std::optional<QString> checkStep(const JSONValue& step, const QString& path,
                                     const BindingContext& context);

private:
    CheckContext& m_context;
};
} // namespace merrowby
