/*
 * Turns the snapshot index into picker entities. Both the free functions and the query go through
 * the overload that takes a folder, so a missing folder gives an empty list everywhere. Nothing is
 * cached between calls.
 */
#include "widgets/host/CardPicker.h"

#include "core/network/Secrets.h"
#include "core/surfaces/WidgetSnapshots.h"

namespace merrowby::widgets {

std::vector<WidgetCardEntity> readCardIndex()
{
    return readCardIndex(WidgetSnapshots::folder(Secrets::widgetGroup));
}

std::vector<WidgetCardEntity> readCardIndex(const std::optional<QString>& folder)
{
    if (!folder)
        return {};
    std::vector<WidgetCardEntity> cards;
    for (const WidgetSnapshots::Entry& entry : WidgetSnapshots::index(*folder))
        cards.push_back({entry.id, entry.name});
    return cards;
}

WidgetCardQuery WidgetCardQuery::shared()
{
    return {WidgetSnapshots::folder(Secrets::widgetGroup)};
}

std::vector<WidgetCardEntity> WidgetCardQuery::entities(const QStringList& identifiers) const
{
    std::vector<WidgetCardEntity> found;
    if (identifiers.isEmpty())
        return found;
    // Walks the index rather than the identifiers: asking for b, a, b from an index of a, b, c
    // gives a, b. An identifier that isn't listed is left out without notice.
    for (const WidgetCardEntity& card : readCardIndex(folder))
        if (identifiers.contains(card.id, Qt::CaseSensitive))
            found.push_back(card);
    return found;
}

std::vector<WidgetCardEntity> WidgetCardQuery::suggestedEntities() const
{
    return readCardIndex(folder);
}

std::optional<WidgetCardEntity> WidgetCardQuery::defaultResult() const
{
    std::vector<WidgetCardEntity> cards = readCardIndex(folder);
    if (cards.empty())
        return std::nullopt;
    return cards.front();
}

} // namespace merrowby::widgets
