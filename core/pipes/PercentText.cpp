// The percent texts of the percent and delta pipes and of the meters.

#include "core/pipes/Formatters.h"
#include "core/pipes/Icu_p.h"

#include <cmath>

namespace merrowby {

namespace Formatters {

QString detail::percentWith(double value, int places, const QLocale& locale)
{
    const icu::number::LocalizedNumberFormatter formatter = icu::number::NumberFormatter::withLocale(icuLocale(locale))
                                                                .unit(icu::NoUnit::percent())
                                                                .scale(icu::number::Scale::powerOfTen(2));
    return withFraction(formatter, value, places);
}

QString percentText(double fraction, const QLocale& locale)
{
    return detail::percentWith(std::isfinite(fraction) ? fraction : 0.0, 0, locale);
}

} // namespace Formatters
} // namespace merrowby
