#include "core/surfaces/MenubarStatus.h"

#include "core/surfaces/CardStyle.h"

#include <QHash>
#include <QStringList>

namespace merrowby {

namespace MenubarStatus {

bool hardToRead(const QString& fill, const QString& text)
{
    // A tone's fill is drawn in the hue of the same meaning.
    static const QHash<QString, QString> toneHues{
        {"good", "green"}, {"bad", "red"}, {"neutral", "gray"}, {"warn", "orange"}};
    if (toneHues.value(fill) == text && !text.isEmpty())
        return true;
    // A status fill is never white or black, so the card's rule for the rest holds here.
    return CardStyle::hardToRead(fill, text);
}

QString autoText(const QString& fill)
{
    // Black only on the three light hues; any other name gets white, also "white", which the
    // card rule counts as light but which is no status fill.
    static const QStringList lightFills{"yellow", "mint", "cyan"};
    return lightFills.contains(fill) ? QStringLiteral("black") : QStringLiteral("white");
}

} // namespace MenubarStatus
} // namespace merrowby
