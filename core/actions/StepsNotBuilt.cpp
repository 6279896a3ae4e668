// Step families that later work builds. Their kinds' rows (core/catalogue/StepKinds.cpp) say
// they aren't built, which the dispatcher checks first; building a family moves it to a file of
// its own and sets its kinds' rows' flag. shortcuts.run stays here: Linux has no Shortcuts app.

#include "core/actions/ActionRunner.h"
#include "core/actions/StepFamilies_p.h"

namespace merrowby {

namespace ActionSteps {

#define NOT_BUILT(family)                                                                                              \
    Result family(StepCall& call)                                                                                      \
    {                                                                                                                  \
        throw ActionRunner::notInThisBuild(call.kind);                                                                 \
        co_return std::nullopt;                                                                                        \
    }

// The person's Shortcuts: Linux has no Shortcuts app to run them in.
NOT_BUILT(shortcutsRun)

#undef NOT_BUILT

} // namespace ActionSteps
} // namespace merrowby
