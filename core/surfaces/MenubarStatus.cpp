#include "core/surfaces/MenubarStatus.h"

#include "core/surfaces/CardStyle.h"

#include <QHash>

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
    return CardStyle::autoText(fill);
}

} // namespace MenubarStatus
} // namespace merrowby
