#pragma once

// A widget's entries: which card it shows at which moment, and when to read its files again.
// Everything comes from the snapshot index and the snapshots the program leaves in the shared
// group folder; a failure to read any of it becomes an entry that says why there is no card.

#include "core/surfaces/WidgetSnapshots.h"
#include "widgets/host/CardPicker.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace merrowby::widgets {

// The widget's sizes, in points, in the order the widget offers them.
enum class WidgetFamily { Small, Medium, Large };
struct FamilySize {
    double width;
    double height;
};
FamilySize sizeOf(WidgetFamily family);
// "small", "medium", "large"; none for any other text.
std::optional<WidgetFamily> familyOf(const QString& name);
QString nameOf(WidgetFamily family);
const std::vector<WidgetFamily>& supportedFamilies();

// What the widget is, as the widget picker shows it.
inline constexpr const char* displayName = "Card";
inline constexpr const char* description =
    "Shows one of your Merrowby cards. Click a button to run it, or the card to open it.";

struct CardEntry {
    // Why there is no snapshot; read only when there is none.
    enum class Missing {
        None,       // no card chosen and the index lists none
        Removed,    // the chosen card is no longer listed
        NotWritten, // listed, but its snapshot can't be read (also the placeholder's)
    };

    QDateTime date; // when it shows, and the "now" its card's bindings read
    std::optional<WidgetSnapshot> snapshot;
    Missing missing = Missing::NotWritten;
};

struct CardTimeline {
    std::vector<CardEntry> entries;
    // When to ask again: at this time, or after the last entry when none.
    std::optional<QDateTime> reloadAfter;
};

// What the provider reads: the snapshot folder and whether an app's widget was clicked a moment
// ago (none: no click folder, so never).
struct CardFiles {
    std::optional<QString> folder;
    std::function<bool(const QString& app, const QDateTime& now)> clickedRecently;

    // The shared group's folders.
    static CardFiles shared();
};

namespace CardProvider {

// The seconds after which a card that doesn't tick, or a message, is read again.
inline constexpr int quietReload = 900;
// Entries of a ticking card, one a minute from the start of the minute.
inline constexpr int tickingEntries = 60;
// After a click, until the program has rewritten the card: fewer entries, read again sooner.
inline constexpr int clickedEntries = 5;
inline constexpr int clickedReload = 30;

// At once, reading no file: no snapshot, NotWritten.
CardEntry placeholder(const QDateTime& now);
// The entry for the configuration at the date.
CardEntry makeCardEntry(const PickCardIntent& configuration, const QDateTime& date, const CardFiles& files);
// The entries and the reload time; `clock` is read again for the reload times.
CardTimeline timeline(
    const PickCardIntent& configuration, const CardFiles& files,
    const std::function<QDateTime()>& clock = [] { return QDateTime::currentDateTime(); });

} // namespace CardProvider
} // namespace merrowby::widgets
