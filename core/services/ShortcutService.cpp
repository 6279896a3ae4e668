#include "core/services/ShortcutService.h"

#include "core/async/ActionErrors.h"

namespace merrowby {

namespace AppleShortcuts {

QCoro::Task<JSONValue> run(QString, std::optional<QString>, double)
{
    throw ActionFailure(QStringLiteral("Shortcuts aren't available here"));
    co_return JSONValue();
}

} // namespace AppleShortcuts
} // namespace merrowby
