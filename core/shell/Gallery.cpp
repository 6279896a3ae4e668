/*
 * Turns a JSON reply into listings and answers the questions of a searchable grid of them: which
 * entries match, in what order, where an arrow key leads and where the window sits. Both search
 * paths go through `sections`, which splits the query into folded words, keeps the entries that
 * match them all, sorts by name and divides them by `on`; `available` feeds it the listings not
 * yet installed. The functions work on their arguments alone, and the one thing kept between calls
 * is the name collator. Folding must treat names, ids and queries alike, since matching is plain
 * substring search on the folded text.
 */
#include "core/shell/Gallery.h"

#include "core/json/JSONValue.h"

#include <QCollator>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace merrowby {

namespace {

// Built on first use and then kept, so a later change of the system language doesn't reorder
// names. Numeric mode compares runs of digits by value: "Disk 2" sorts before "Disk 10".
const QCollator& nameCollator()
{
    // The C locale's collator compares plain code units; names are then read in English order.
    static const QCollator collator = [] {
        const QLocale locale =
            QLocale::system().language() == QLocale::C ? QLocale(QLocale::English) : QLocale::system();
        QCollator made(locale);
        made.setCaseSensitivity(Qt::CaseInsensitive);
        made.setNumericMode(true);
        return made;
    }();
    return collator;
}

std::optional<QString> textMember(const JSONValue& object, const char* key)
{
    const JSONValue* value = object.member(QString::fromUtf8(key));
    return value ? value->stringValue() : std::nullopt;
}

// Names the collator holds equal, such as "Notes" and "notes", fall back to the id, so their order
// doesn't depend on the order of the input.
bool byName(const Gallery::Entry& a, const Gallery::Entry& b)
{
    const int order = Gallery::compareNames(a.name, b.name);
    return order != 0 ? order < 0 : a.id < b.id;
}

} // namespace

// A reply that doesn't parse or has no `apps` array gives an empty list, while one unusable
// element is skipped without losing the rest.
std::vector<Gallery::Listing> Gallery::listings(const QByteArray& reply)
{
    const std::optional<JSONValue> document = JSONValue::parse(reply);
    const JSONValue* apps = document ? document->member(QStringLiteral("apps")) : nullptr;
    const JSONArray* elements = apps ? apps->arrayValue() : nullptr;
    if (!elements)
        return {};
    std::vector<Listing> result;
    for (const JSONValue& element : *elements) {
        const std::optional<QString> appID = textMember(element, "app_id");
        const std::optional<QString> name = textMember(element, "name");
        const std::optional<QString> json = textMember(element, "json");
        if (!appID || !name || !json)
            continue;
        // The scheme as written: the reader would lower "HTTPS" to "https".
        const QUrl url(*json, QUrl::StrictMode);
        // The host check matters on its own: "https:abc" has the right scheme but names no host.
        if (!json->startsWith(QStringLiteral("https:")) || !url.isValid() || url.scheme() != QStringLiteral("https")
            || url.host().isEmpty())
            continue;
        // A missing or non-boolean `verified` counts as false.
        const JSONValue* verified = element.member(QStringLiteral("verified"));
        result.push_back({*appID, *name, textMember(element, "description"), textMember(element, "symbol"),
                          verified && verified->boolValue().value_or(false), url});
    }
    return result;
}

// No listings at all gives nullopt, which a caller can tell from an empty set: listings were there
// but none is verified.
std::optional<QSet<QString>> Gallery::verifiedDirectory(const std::vector<Listing>& listings)
{
    if (listings.empty())
        return std::nullopt;
    QSet<QString> verified;
    for (const Listing& listing : listings)
        if (listing.verified)
            verified.insert(listing.appID);
    return verified;
}

QString Gallery::folded(const QString& text)
{
    // Most names are plain ASCII, which has nothing to decompose: this runs over every name on
    // each keystroke.
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        // Drops the ASCII control characters, as the longer path below does by category, so both
        // paths fold alike.
        QString out;
        out.reserve(text.size());
        for (const QChar c : text)
            if (c.unicode() >= 0x20 && c.unicode() != 0x7f)
                out += c;
        return out.toCaseFolded();
    }
    // Compatibility decomposition splits a letter from its accent, so the loop can drop the accent
    // alone: "Café" becomes "cafe".
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        const QChar::Category category = c.category();
        // Accents go, and so do controls and bidi marks, which nobody types into a search.
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing || category == QChar::Other_Control
            || category == QChar::Other_Format)
            continue;
        out += c;
    }
    return out.toCaseFolded();
}

// Splits before folding, because folding drops tabs and line breaks as controls and would join the
// words around them.
QStringList Gallery::searchWords(const QString& query)
{
    QStringList words;
    QString word;
    for (const QChar c : query) {
        if (c.isSpace()) {
            if (!word.isEmpty())
                words << folded(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.isEmpty())
        words << folded(word);
    // A word of nothing but dropped characters folds to an empty string; without it, such a query
    // counts as empty and matches everything.
    words.removeAll(QString());
    return words;
}

// Expects words already folded by `searchWords`. Each word must occur in the name or the id, but
// different words may match in different ones.
bool Gallery::matchesWords(const QString& name, const QString& id, const QStringList& words)
{
    if (words.isEmpty())
        return true;
    const QString foldedName = folded(name);
    QString foldedID;
    for (const QString& word : words) {
        if (foldedName.contains(word))
            continue;
        // The id is folded only once a word has missed the name.
        if (foldedID.isNull())
            foldedID = folded(id);
        if (!foldedID.contains(word))
            return false;
    }
    return true;
}

bool Gallery::matches(const Entry& entry, const QString& query)
{
    return matchesWords(entry.name, entry.id, searchWords(query));
}

int Gallery::compareNames(const QString& a, const QString& b)
{
    return nameCollator().compare(a, b);
}

Gallery::Sections Gallery::sections(const std::vector<Entry>& entries, const QString& query)
{
    const QStringList words = searchWords(query);
    std::vector<Entry> kept;
    kept.reserve(entries.size());
    for (const Entry& entry : entries)
        if (matchesWords(entry.name, entry.id, words))
            kept.push_back(entry);
    // Sorting before the split leaves both sections in name order.
    std::stable_sort(kept.begin(), kept.end(), byName);
    Sections result;
    for (Entry& entry : kept)
        (entry.on ? result.on : result.off).push_back(std::move(entry));
    return result;
}

std::vector<Gallery::Listing> Gallery::available(const std::vector<Listing>& listings, const QSet<QString>& installed,
                                                 const QString& query)
{
    // The pointers refer to elements of `listings`, which isn't changed during the call. The first
    // listing of a repeated id wins.
    QHash<QString, const Listing*> byID;
    std::vector<Entry> entries;
    for (const Listing& listing : listings) {
        if (byID.contains(listing.appID))
            continue;
        byID.insert(listing.appID, &listing);
        if (!installed.contains(listing.appID))
            entries.push_back({listing.appID, listing.name, true});
    }
    std::vector<Listing> result;
    // Every entry was made with `on` set, so this one section holds all the matches, sorted.
    for (const Entry& entry : sections(entries, query).on)
        result.push_back(*byID.value(entry.id));
    return result;
}

// Left and Right step through the items in order, across rows and sections; Up and Down keep the
// column where they can. With sections {5, 2} and 3 columns the rows are 0–2, 3–4 and 5–6: Down
// from 2 finds no third column and lands on 4, and Down from 4 goes to 6.
std::optional<int> Gallery::move(std::optional<int> from, Key key, const std::vector<int>& sections, int columns)
{
    const int width = std::max(columns, 1);
    // Each item's row and column, numbered across the sections.
    struct Place {
        int row, column;
    };
    std::vector<Place> places;
    int firstRow = 0;
    for (const int size : sections) {
        if (size <= 0)
            continue;
        for (int j = 0; j < size; ++j)
            places.push_back({firstRow + j / width, j % width});
        // Rounds up, so a partly filled last row still takes a whole row and the next section
        // starts below it.
        firstRow += (size + width - 1) / width;
    }
    const int count = int(places.size());
    if (count == 0)
        return std::nullopt;
    // With no selection, or one left over from a longer list, any key selects the first item.
    if (!from || *from < 0 || *from >= count)
        return 0;
    const int current = *from;
    switch (key) {
    case Key::Left:
        return std::max(current - 1, 0);
    case Key::Right:
        return std::min(current + 1, count - 1);
    case Key::Up:
    case Key::Down: {
        const int row = places[size_t(current)].row + (key == Key::Up ? -1 : 1);
        std::optional<int> last;
        for (int i = 0; i < count; ++i) {
            if (places[size_t(i)].row != row)
                continue;
            if (places[size_t(i)].column == places[size_t(current)].column)
                return i;
            last = i;
        }
        // Past the first or last row nothing was found, so the selection stays.
        return last.value_or(current);
    }
    }
    return current;
}

std::optional<int> Gallery::move(std::optional<int> from, Key key, int count, int columns)
{
    return move(from, key, std::vector<int>{count}, columns);
}

int Gallery::columns(double width, double minimum, double gap)
{
    // Written as negated comparisons so that NaN also ends here.
    if (!(minimum > 0) || !(minimum + gap > 0) || !std::isfinite(width) || !std::isfinite(gap))
        return 1;
    // n columns need n minimums and n - 1 gaps, hence the extra gap on the width. Width 500,
    // minimum 100 and gap 20 give 520 / 120, so 4 columns, which take 460.
    const double fit = std::floor((width + gap) / (minimum + gap));
    // Beyond any screen's width; keeps the cast defined.
    constexpr double mostColumns = 10000;
    return int(std::clamp(fit, 1.0, mostColumns));
}

Rect Gallery::windowFrame(Size size, const Rect& visible, const std::optional<Rect>& anchor, DockEdge edge, double gap)
{
    const double width = std::min(size.width, visible.width - 2 * gap);
    const double height = std::min(size.height, visible.height - 2 * gap);
    double x = 0, y = 0;
    if (!anchor) {
        x = visible.midX() - width / 2;
        // y grows upward here, as the Bottom case shows by adding to it to clear the anchor. So
        // 60% of the spare height lies below the window, putting it a little above the middle.
        y = visible.minY() + (visible.height - height) * 0.6;
    } else {
        switch (edge) {
        case DockEdge::Bottom:
            x = anchor->midX() - width / 2;
            y = anchor->maxY() + gap;
            break;
        case DockEdge::Left:
            x = anchor->maxX() + gap;
            y = anchor->midY() - height / 2;
            break;
        case DockEdge::Right:
            x = anchor->minX() - gap - width;
            y = anchor->midY() - height / 2;
            break;
        }
    }
    // Pulls the window back inside the visible area, for instance when the anchor is near a
    // corner. The size was cut to fit above, so a window as wide as that limit lands exactly one
    // gap from both sides.
    x = std::min(std::max(x, visible.minX() + gap), visible.maxX() - gap - width);
    y = std::min(std::max(y, visible.minY() + gap), visible.maxY() - gap - height);
    return {roundHalfAway(x), roundHalfAway(y), roundHalfAway(width), roundHalfAway(height)};
}

} // namespace merrowby
