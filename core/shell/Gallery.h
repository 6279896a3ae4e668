#pragma once

// The rules of the Apps window's gallery as pure functions: the Directory's listings read from
// the service's gallery catalogue, search matching, the two sorted sections of installed apps
// (on, turned off), the listings still to add, keyboard moves through a grid of sections, the
// column count for a width, and where the window opens.

#include "core/shell/Geometry.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <vector>

namespace merrowby {

namespace Gallery {

// One app listed in the Directory; its app id is its identity.
struct Listing {
    QString appID;
    QString name;
    std::optional<QString> description;
    std::optional<QString> symbol;
    bool verified = false;
    QUrl json; // https address of the app's document
    friend bool operator==(const Listing&, const Listing&) = default;
};

// One item of the grid; `on` puts it in the first section, else in the second.
struct Entry {
    QString id;
    QString name;
    bool on = true;
    friend bool operator==(const Entry&, const Entry&) = default;
};

struct Sections {
    std::vector<Entry> on;
    std::vector<Entry> off;
    friend bool operator==(const Sections&, const Sections&) = default;
};

enum class Key { Left, Right, Up, Down };

// The screen edge the program's Dock panel sits on.
enum class DockEdge { Bottom, Left, Right };

// The listings of a catalogue reply: each element of its "apps" array with an "app_id", a
// "name" and an https "json" address, in order; anything unreadable is left out, and a reply
// that isn't such a document gives none.
std::vector<Listing> listings(const QByteArray& reply);
// The verified Directory: the app ids of the verified listings, none while there is no listing
// at all (the program's own starter cards then show none, as nothing yet says which to leave out).
std::optional<QSet<QString>> verifiedDirectory(const std::vector<Listing>& listings);

// The words of a search text: split at white space, empty pieces dropped, case and accents
// folded away.
QStringList searchWords(const QString& query);
// Case and accents folded away, so "é" finds "e" and "E".
QString folded(const QString& text);
// Whether every word occurs in the name or in the id; no words match everything.
bool matches(const Entry& entry, const QString& query);
bool matchesWords(const QString& name, const QString& id, const QStringList& words);

// Orders names as people read them (letter case ignored, digit runs by value), the way file
// managers list names; 0 when they compare the same.
int compareNames(const QString& a, const QString& b);

// The matching entries sorted by name (equal names by id), split into on and off.
Sections sections(const std::vector<Entry>& entries, const QString& query);

// The listings not installed that match the query, one per app id (the first wins), sorted as
// `sections` sorts.
std::vector<Listing> available(const std::vector<Listing>& listings, const QSet<QString>& installed,
                               const QString& query);

// Where an arrow key moves the selection in a grid of sections laid out one below the other,
// each starting on a new row. None only when there are no items; no or a stray current index
// gives the first item.
std::optional<int> move(std::optional<int> from, Key key, const std::vector<int>& sections, int columns);
std::optional<int> move(std::optional<int> from, Key key, int count, int columns);

// How many tiles of at least `minimum` wide, `gap` apart, fit in a width; at least 1.
int columns(double width, double minimum, double gap);

// Where the window opens: cut to the visible area less the gaps, next to the anchor on the side
// away from the Dock's edge (centred a little above the middle without one), kept inside the
// visible area, rounded to whole points. Rectangles have y growing upward.
Rect windowFrame(Size size, const Rect& visible, const std::optional<Rect>& anchor, DockEdge edge, double gap);

} // namespace Gallery
} // namespace merrowby
