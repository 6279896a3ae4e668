// The percent text of a fraction, in a locale.

#include "core/pipes/Formatters.h"
#include "core/pipes/Icu_p.h"

#include <unicode/locid.h>
#include <unicode/numfmt.h>

#include <cmath>
#include <memory>

namespace merrowby {

namespace Formatters {

QString percentText(double fraction, const QLocale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(
        icu::NumberFormat::createPercentInstance(detail::icuLocale(locale), status));
    if (U_FAILURE(status) || !format)
        return QString::number(std::isfinite(fraction) ? std::round(fraction * 100) : 0) + u'%';
    format->setMaximumFractionDigits(0);
    icu::UnicodeString text;
    format->format(std::isfinite(fraction) ? fraction : 0.0, text);
    return detail::qtText(text);
}

} // namespace Formatters
} // namespace merrowby
