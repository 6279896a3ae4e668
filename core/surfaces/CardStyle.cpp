#include "core/surfaces/CardStyle.h"

#include <QStringList>

namespace merrowby {

namespace {

// The fills that take black text and the fills that take white text; every other name is
// neither.
const QStringList& lightFills()
{
    static const QStringList names{"yellow", "mint", "cyan", "white"};
    return names;
}

const QStringList& darkFills()
{
    static const QStringList names{"blue", "indigo", "purple", "brown", "red", "bad", "accent", "black"};
    return names;
}

} // namespace

bool CardStyle::hardToRead(const QString& fill, const QString& text)
{
    if (text == fill)
        return true;
    if (text == u"white")
        return lightFills().contains(fill);
    if (text == u"black")
        return darkFills().contains(fill);
    return false;
}

QString CardStyle::autoText(const QString& fill)
{
    return lightFills().contains(fill) ? QStringLiteral("black") : QStringLiteral("white");
}
} // namespace merrowby
