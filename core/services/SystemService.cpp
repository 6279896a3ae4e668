#include "core/services/SystemService.h"

#include "core/async/ActionErrors.h"

namespace merrowby {

namespace {

// No system-control backend exists in the core yet: reading and changing fail alike.
[[noreturn]] void noSystemControls()
{
    throw ActionFailure(QStringLiteral("System controls aren't available here"));
}

} // namespace

QCoro::Task<void> SystemService::ask(SystemAccess)
{
    co_return;
}

QCoro::Task<JSONValue> SystemService::read(QString)
{
    noSystemControls();
    co_return JSONValue();
}

QCoro::Task<SystemControls::Change> SystemService::apply(QString step, JSONValue)
{
    // A word that is no step is refused as one, whatever the backend can do.
    if (!SystemControls::steps().contains(step))
        throw SystemControls::unknownStep(step);
    noSystemControls();
    co_return SystemControls::Change{};
}

QCoro::Task<void> SystemService::changed(SystemControls::Change)
{
    co_return;
}

} // namespace merrowby
