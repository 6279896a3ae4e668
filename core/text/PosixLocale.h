#pragma once

// The POSIX locale, made once for the whole process: every reader of numbers in documents and
// formats hands it to strtod_l, so a user's locale whose decimal separator is a comma never cuts
// "2.5" short. Shared by every thread; never freed.

#include <locale.h>

namespace merrowby {

locale_t posixLocale();

} // namespace merrowby
