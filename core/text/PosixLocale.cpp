/*
 * Creates the locale on first use and returns that handle afterwards.
 */
#include "core/text/PosixLocale.h"

namespace merrowby {

locale_t posixLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

} // namespace merrowby
