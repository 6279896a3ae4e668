#pragma once

// The step frame: every step of every step list passes through here. It finds the step's one
// kind, refuses keys the kind does not take, runs the kind's own check from the table of kinds
// and last reads the "as" name under which later steps of the same list see the step's result.

#include "core/catalogue/Catalogue.h"
#include "core/validate/CheckContext_p.h"
#include "core/validate/CheckTexts_p.h"
#include "core/validate/KindTable_p.h"

#include <functional>
#include <optional>

namespace merrowby {

class StepChecker final {
public:
    // Where a kind's own check looks: the step, the kind it names, the step's path and what the
    // step's bindings may read.
    struct Site {
        const JSONObject& step;
        const QString& kind;
        const CheckWords::MemberPath& path;
        const BindingContext& context;
    };
    // A kind's own check. It runs once the frame has taken the step and its keys, before the
    // "as" name is read, and walks any step list nested in the step through the checker.
    using KindCheck = std::function<void(StepChecker& steps, const Site& site)>;
    using KindChecks = KindTable<KindCheck, Catalogue::stepKindIndex>;

    // One row per kind that has a check of its own, each check in a file of its own: the step
    // kinds' rows (core/catalogue/StepKinds.h) name it by StepCheck, which CheckSteps.cpp maps
    // to the check. A kind without a row has the frame's checks alone.
    static const KindChecks& kindChecks();

    explicit StepChecker(CheckContext& context, const KindChecks& kinds = kindChecks());

    CheckContext& context() const { return m_context; }

    // Every step of a list in order; each may read the "as" names of the steps before it
    // (those of the context and those of this list), never those of a nested list.
    // The paths are joined only for a finding.
    void checkSteps(const JSONArray& steps, const CheckWords::MemberPath& path, const BindingContext& context);
    // One step: its kind, its keys, its kind's own check, then its "as" name, which is the
    // answer (none when it has none, is not text or would hide a state key or built-in root).
    std::optional<QString> checkStep(const JSONValue& step, const CheckWords::MemberPath& path,
                                     const BindingContext& context);

private:
    CheckContext& m_context;
    const KindChecks& m_kinds;
};
} // namespace merrowby
