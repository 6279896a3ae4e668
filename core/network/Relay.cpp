#include "core/network/Relay.h"

namespace merrowby {

namespace Relay {

bool isDeviceID(QStringView text)
{
    static constexpr qsizetype prefixLength = 4;
    static constexpr qsizetype idLength = 6;
    if (text.size() != prefixLength + idLength || !text.startsWith(u"dev_"))
        return false;
    for (QChar c : text.mid(prefixLength)) {
        const char16_t u = c.unicode();
        const bool digit = u >= u'2' && u <= u'9';
        const bool letter = u >= u'a' && u <= u'z' && u != u'i' && u != u'l' && u != u'o';
        if (!digit && !letter)
            return false;
    }
    return true;
}

} // namespace Relay
} // namespace merrowby
