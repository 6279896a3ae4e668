#pragma once

// The process's numbers in a locale that writes the decimal separator as a comma, for as long as
// the object lives; the locale it found comes back when it goes. `active` is false where no such
// locale is installed (a test skips then).

#include <clocale>
#include <string>

namespace merrowby::TestLocale {

class CommaLocale {
public:
    CommaLocale() : m_previous(std::setlocale(LC_NUMERIC, nullptr))
    {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
            if ((active = std::setlocale(LC_NUMERIC, name) != nullptr))
                return;
    }
    ~CommaLocale() { std::setlocale(LC_NUMERIC, m_previous.c_str()); }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    bool active = false;

private:
    std::string m_previous;
};

} // namespace merrowby::TestLocale
