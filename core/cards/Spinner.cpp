/*
 * The spinner is built through view::build so that reduceMotion is read from the environment it is
 * drawn in; without that value it animates.
 */
#include "core/cards/Spinner.h"

#include "core/cards/CardEnvironment_p.h"

namespace merrowby {

view::View spinnerView(double size)
{
    return view::build([size](view::BuildScope& scope) {
        const bool still = scope.environment().valueOr<bool>(CardEnvironment::reduceMotion, false);
        return view::spinner(size, !still).accessibilityHidden();
    });
}

view::View selectableText(const view::View& content, bool on)
{
    return on ? content.textSelection(true) : content;
}

} // namespace merrowby
