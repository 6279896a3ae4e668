// The shortcuts.run step: one of the person's Shortcuts by the name written in the step, with an
// optional input text, through the host's runner when its platform gives one, else through the
// system's own.

#include "core/actions/StepFamilies_p.h"

#include "core/grants/Grants.h"
#include "core/services/ShortcutService.h"

namespace merrowby {

namespace ActionSteps {

Result shortcutsRun(StepCall& call)
{
    // As written: a binding would let the run reach a Shortcut the person never approved.
    const QString name = call.main.stringValue().value_or(QString());
    Grants::check(call.host.grants, Permission::shortcut(name));
    std::optional<QString> input;
    if (const JSONValue* given = call.step.member(QStringLiteral("input")))
        input = call.resolve(*given).plainText();
    const double timeout = call.step["timeout"].numberValue().value_or(AppleShortcuts::defaultTimeout);
    // Held by the task, so the runner outlives the wait. (No declaration in the condition: GCC 12
    // mis-builds those around a suspension.)
    const std::shared_ptr<ShortcutService> runner = call.host.shortcuts;
    if (runner)
        co_return co_await runner->run(name, std::move(input), timeout);
    // The input itself is never logged, only whether there was one.
    call.log(QStringLiteral("shortcut.run"), JSONValue{{"input", input && !input->isEmpty()}}, name);
    co_return co_await AppleShortcuts::run(name, std::move(input), timeout);
}

} // namespace ActionSteps
} // namespace merrowby
