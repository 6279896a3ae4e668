// The "open" step: a web or mail link handed to the desktop, after the one check of a link
// (Grants::checkOpen).

#include "core/actions/StepFamilies_p.h"
#include "core/expr/Bindings.h"
#include "core/grants/Grants.h"
#include "core/services/WindowService.h"

namespace merrowby {

namespace ActionSteps {

Result open(StepCall& call)
{
    // A value that is no text, or a text that doesn't parse, is the empty link, which the check
    // refuses by name.
    QString link;
    if (auto text = call.main.stringValue()) {
        const Bindings::ParseResult parsed = Bindings::parse(*text);
        if (parsed.expression)
            link = Bindings::resolve(*parsed.expression, call.scope).plainText();
    }
    QCoro::Task<void> opening = call.host.windows->open(Grants::checkOpen(call.host.grants, link));
    co_await std::move(opening);
    co_return std::nullopt;
}

} // namespace ActionSteps
} // namespace merrowby
