/*
 * Decides what a widget shows and for how long. timeline() has makeCardEntry() pick the card from
 * the index and read its snapshot, then either returns that single entry or repeats its snapshot
 * once a minute. The files and the clock come in as arguments, and no state is kept between calls.
 */
#include "widgets/host/CardProvider.h"

#include "core/network/Secrets.h"

#include <QTime>

namespace merrowby::widgets {

FamilySize sizeOf(WidgetFamily family)
{
    switch (family) {
    case WidgetFamily::Small:
        return {170, 170};
    case WidgetFamily::Medium:
        return {364, 170};
    case WidgetFamily::Large:
        return {364, 382};
    }
    return {170, 170};
}

// Compares against nameOf(), so the two directions can't drift apart; a family must be in
// supportedFamilies() to be found.
std::optional<WidgetFamily> familyOf(const QString& name)
{
    for (WidgetFamily family : supportedFamilies())
        if (nameOf(family) == name)
            return family;
    return std::nullopt;
}

QString nameOf(WidgetFamily family)
{
    switch (family) {
    case WidgetFamily::Small:
        return QStringLiteral("small");
    case WidgetFamily::Medium:
        return QStringLiteral("medium");
    case WidgetFamily::Large:
        return QStringLiteral("large");
    }
    return {};
}

const std::vector<WidgetFamily>& supportedFamilies()
{
    static const std::vector<WidgetFamily> families{WidgetFamily::Small, WidgetFamily::Medium, WidgetFamily::Large};
    return families;
}

CardFiles CardFiles::shared()
{
    return {WidgetSnapshots::folder(Secrets::widgetGroup), {}};
}

CardEntry CardProvider::placeholder(const QDateTime& now)
{
    return {now, std::nullopt, CardEntry::Missing::NotWritten};
}

// A chosen card that has left the index gives Removed even when others are listed; the first card
// stands in only when none was chosen.
CardEntry CardProvider::makeCardEntry(const PickCardIntent& configuration, const QDateTime& date,
                                      const CardFiles& files)
{
    const std::vector<WidgetCardEntity> cards = readCardIndex(files.folder);
    std::optional<WidgetCardEntity> shown;
    if (configuration.card) {
        for (const WidgetCardEntity& card : cards)
            if (card.id == configuration.card->id) {
                // Takes the index's entity, not the configured one, and the first match when an id
                // is listed twice.
                shown = card;
                break;
            }
        if (!shown)
            return {date, std::nullopt, CardEntry::Missing::Removed};
    } else {
        if (cards.empty())
            return {date, std::nullopt, CardEntry::Missing::None};
        shown = cards.front();
    }
    std::optional<WidgetSnapshot> snapshot;
    if (files.folder)
        snapshot = WidgetSnapshots::read(shown->id, *files.folder);
    // The reason counts only if the read gave no snapshot.
    return {date, std::move(snapshot), CardEntry::Missing::NotWritten};
}

CardTimeline CardProvider::timeline(const PickCardIntent& configuration, const CardFiles& files,
                                    const std::function<QDateTime()>& clock)
{
    const QDateTime now = clock();
    const CardEntry entry = makeCardEntry(configuration, now, files);
    // Messages and cards that don't tick need no further entries, so one entry holds until the
    // reload.
    if (!entry.snapshot || !WidgetSnapshots::ticks(*entry.snapshot))
        return {{entry}, clock().addSecs(quietReload)};

    // The start of the minute that holds now, in the local calendar.
    QDateTime start = now;
    // At 10:42:37 the entries start at 10:42:00, so the first is already due and later ones fall
    // on whole minutes: 60 entries run to 11:41, 5 to 10:46.
    start.setTime(QTime(now.time().hour(), now.time().minute()));
    if (!start.isValid())
        start = now;
    const bool clicked = files.clickedRecently && files.clickedRecently(entry.snapshot->app, clock());
    const int count = clicked ? clickedEntries : tickingEntries;
    CardTimeline timeline;
    timeline.entries.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        timeline.entries.push_back({start.addSecs(qint64(i) * 60), entry.snapshot, CardEntry::Missing::NotWritten});
    // With a click, a clock reading 10:42:37 gives a reload at 10:43:07, well before the entries
    // run out. Otherwise the time stays unset and the last entry decides.
    if (clicked)
        timeline.reloadAfter = clock().addSecs(clickedReload);
    return timeline;
}

} // namespace merrowby::widgets
