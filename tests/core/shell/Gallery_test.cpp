/*
 * Runs Gallery's functions on fixed inputs, mostly as tables of cases, with no gallery object or
 * window. One group turns a directory's JSON reply into listings and derives from them the
 * verified ids and the apps still to be offered. Another folds and matches text, then filters,
 * sorts and splits the entries shown. The last is arithmetic: keyboard moves over rows, columns
 * for a width and a window's frame beside an anchor. Each call depends on its arguments alone, so
 * the tests can run in any order.
 */
#include "core/shell/Gallery.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

// Reduces listings to their ids in order, so one comparison shows both which are left and how they
// are sorted.
QStringList appIDs(const std::vector<Gallery::Listing>& listings)
{
    QStringList out;
    for (const Gallery::Listing& listing : listings)
        out << listing.appID;
    return out;
}

QStringList entryIDs(const std::vector<Gallery::Entry>& entries)
{
    QStringList out;
    for (const Gallery::Entry& entry : entries)
        out << entry.id;
    return out;
}

TEST(Gallery, ListingsKeepOnlyReadableHttpsElements)
{
    // One bad element is dropped without spoiling the rest. Refused here are http, a space in the
    // host, a missing host, an id that is a number, a missing name and an element that is no
    // object. HTTPS in capitals is refused too, although QUrl itself would lower-case the scheme.
    // A wrong type in an optional field, as in "texty", costs only that field.
    const QByteArray reply = R"({"apps": [
        {"app_id": "notes", "name": "Notes", "json": "https://example.org/notes.json",
         "description": "Jot", "symbol": "note", "verified": true},
        {"app_id": "plain", "name": "Plain", "json": "http://example.org/plain.json"},
        {"app_id": "upper", "name": "Upper", "json": "HTTPS://example.org/upper.json"},
        {"app_id": "broken", "name": "Broken", "json": "https://exa mple.org/x"},
        {"app_id": "nohost", "name": "No host", "json": "https:///x.json"},
        {"app_id": 7, "name": "Number id", "json": "https://example.org/7.json"},
        {"app_id": "noname", "json": "https://example.org/n.json"},
        "not an object",
        {"app_id": "texty", "name": "Texty", "json": "https://example.org/t.json", "verified": "true",
         "description": 3}
    ]})";
    const std::vector<Gallery::Listing> read = Gallery::listings(reply);
    ASSERT_EQ(appIDs(read), (QStringList{"notes", "texty"}));
    EXPECT_EQ(read[0], (Gallery::Listing{"notes", "Notes", QStringLiteral("Jot"), QStringLiteral("note"), true,
                                         QUrl(QStringLiteral("https://example.org/notes.json"))}));
    // "true" as a text is not a boolean; a description that isn't a text is none.
    EXPECT_FALSE(read[1].verified);
    EXPECT_FALSE(read[1].description);

    // No JSON, apps as an object, an array at the root, no apps key and no bytes at all: each
    // gives an empty list, so a caller sees no difference between a broken reply and one without
    // apps.
    for (const QByteArray& unreadable : {QByteArray("not json"), QByteArray(R"({"apps": {}})"), QByteArray("[]"),
                                         QByteArray(R"({"listing": []})"), QByteArray()})
        EXPECT_TRUE(Gallery::listings(unreadable).empty()) << unreadable.constData();
}

TEST(Gallery, VerifiedDirectoryIsAbsentOnlyWithoutListings)
{
    // Absent and empty mean different things, so a caller can tell having no directory from having
    // one that verifies nothing.
    EXPECT_EQ(Gallery::verifiedDirectory({}), std::nullopt);
    const auto listing = [](const char* id, bool verified) {
        return Gallery::Listing{id, id, std::nullopt, std::nullopt, verified, QUrl("https://example.org/a.json")};
    };
    // Listings none of which is verified still give a set: an empty one, not an absent one.
    EXPECT_EQ(Gallery::verifiedDirectory({listing("notes", false)}), QSet<QString>{});
    EXPECT_EQ(Gallery::verifiedDirectory({listing("notes", true), listing("tea", false), listing("rain", true)}),
              (QSet<QString>{"notes", "rain"}));
}

TEST(Gallery, MatchingNeedsEveryWordInTheNameOrTheID)
{
    struct Case {
        const char* query;
        bool matches;
    };
    const Gallery::Entry entry{"daily-cafe", QStringLiteral("Café Ledger"), true};
    // A blank query matches everything. Otherwise the query is split at spaces and each word may
    // be found anywhere in the name or the id, in any order: "ledger daily" takes one word from
    // each, and "led  ger" finds both parts inside Ledger. "café-ledger" is a single word that
    // neither text contains.
    const std::vector<Case> cases = {
        {"", true},
        {"   \t ", true},
        {"cafe", true},
        {"CAFÉ ledger", true},
        {"ledger daily", true},
        {"ledger tea", false},
        {"daily-c", true},
        {"led  ger", true},
        {"café-ledger", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Gallery::matches(entry, QString::fromUtf8(c.query)), c.matches) << c.query;
}

// Plain ASCII names take a shorter road than the rest; both must fold alike.
TEST(Gallery, FoldingDropsCaseAccentsAndControlsWhateverTheScript)
{
    // The first text is all ASCII, and the second holds U+200F, which sends it down the longer
    // road; both lose the control U+0007. The tab is dropped and not turned into a space, so the
    // words around it join up.
    const std::vector<std::pair<QString, QString>> cases = {
        {"Be\u0007ll\tTimer\u007F", "belltimer"},
        {"Be\u0007ll\u200F", "bell"},
        {"Bank\u202Egnp", "bankgnp"},
        {"CAFÉ", "cafe"},
        {"\uFF34imer", "timer"}, // a fullwidth letter reads as its plain one
        {"", ""},
    };
    for (const auto& [text, folded] : cases)
        EXPECT_EQ(Gallery::folded(text), folded) << text.toStdString();
}

TEST(Gallery, SectionsSortAsFileManagersDoAndSplitOnFromOff)
{
    // The ids are chosen against the names: Echo is d and Émile is c, so a sort by id alone would
    // swap them.
    const std::vector<Gallery::Entry> entries = {
        {"z", QStringLiteral("Timer 10"), true}, {"y", QStringLiteral("timer 2"), true},
        {"b", QStringLiteral("Alpha"), false},   {"a", QStringLiteral("alpha"), false},
        {"c", QStringLiteral("Émile"), true},    {"d", QStringLiteral("Echo"), true},
    };
    const Gallery::Sections split = Gallery::sections(entries, QString());
    // Émile sorts as Emile, after Echo, and digits compare as numbers, which puts "timer 2" before
    // "Timer 10" where a plain text sort would see 1 before 2.
    EXPECT_EQ(entryIDs(split.on), (QStringList{"d", "c", "y", "z"}));
    // Names that differ only in case compare the same, so the id decides.
    EXPECT_EQ(entryIDs(split.off), (QStringList{"a", "b"}));
    // The query filters both halves, so with "timer" the off section loses its two Alphas and is
    // empty.
    EXPECT_EQ(entryIDs(Gallery::sections(entries, QStringLiteral("timer")).on), (QStringList{"y", "z"}));
    EXPECT_TRUE(Gallery::sections(entries, QStringLiteral("timer")).off.empty());
}

TEST(Gallery, AvailableListingsLeaveOutInstalledAndRepeatedOnes)
{
    const auto listing = [](const char* id, const char* name, const char* json) {
        return Gallery::Listing{id, name, {}, {}, false, QUrl(QString::fromUtf8(json))};
    };
    const std::vector<Gallery::Listing> listings = {
        listing("weather", "Weather", "https://e.org/w1.json"), listing("notes", "Notes", "https://e.org/n.json"),
        listing("weather", "Weather again", "https://e.org/w2.json"), listing("atlas", "Atlas", "https://e.org/a.json"),
        listing("mine", "Mine", "https://e.org/m.json")};
    // Installed apps are left out by id, and the rest are sorted by name, not kept in the
    // directory's order. Of the two weather listings the first stays, as its address shows.
    const std::vector<Gallery::Listing> shown = Gallery::available(listings, {QStringLiteral("mine")}, QString());
    EXPECT_EQ(appIDs(shown), (QStringList{"atlas", "notes", "weather"}));
    EXPECT_EQ(shown[2].json, QUrl(QStringLiteral("https://e.org/w1.json")));
    // "again" is only in the name of the repeated weather listing. That one is dropped before the
    // query is applied; filtering first would have let it through.
    EXPECT_EQ(appIDs(Gallery::available(listings, {}, QStringLiteral("again"))), QStringList());
    EXPECT_EQ(appIDs(Gallery::available(listings, {}, QStringLiteral("WEATH"))), QStringList{"weather"});
}

// Up and Down keep the column and cut it to the row reached: 1 is column 1, so Down gives 4, and 2
// is column 2, which row [3 4] lacks, so it gives 4 as well. Right from 4 runs on into the next
// section at 5. At the ends the index stays put, and a start that is absent or out of range, such
// as -1 or 7, goes to 0 whatever the key.
TEST(Gallery, MovesFollowTheRowsOfEachSection)
{
    struct Case {
        std::optional<int> from;
        Gallery::Key key;
        std::optional<int> to;
    };
    using enum Gallery::Key;
    // Sections of 5 and 2 in 3 columns: rows [0 1 2] [3 4] [5 6].
    const std::vector<Case> cases = {
        {1, Down, 4},   {2, Down, 4}, {4, Down, 6},  {5, Up, 3}, {4, Right, 5},           {6, Down, 6},
        {0, Up, 0},     {0, Left, 0}, {6, Right, 6}, {3, Up, 0}, {std::nullopt, Down, 0}, {std::nullopt, Left, 0},
        {-1, Right, 0}, {7, Up, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Gallery::move(c.from, c.key, std::vector<int>{5, 2}, 3), c.to)
            << "from " << c.from.value_or(-9) << " key " << int(c.key);

    // Empty sections take no rows; with no items there is nowhere to go.
    EXPECT_EQ(Gallery::move(2, Down, std::vector<int>{3, 0, -4, 2}, 3), 4);
    EXPECT_EQ(Gallery::move(std::nullopt, Down, std::vector<int>{0, 0}, 3), std::nullopt);
    EXPECT_EQ(Gallery::move(0, Down, 0, 3), std::nullopt);
    // One section of a count; fewer than one column counts as one.
    EXPECT_EQ(Gallery::move(1, Down, 4, 0), 2);
    // With a single column each row holds one item, so Down from 1 is one step, to 2.
    EXPECT_EQ(Gallery::move(1, Down, 4, -3), 2);
}

TEST(Gallery, ColumnsFitTheWidth)
{
    struct Case {
        double width, minimum, gap;
        int columns;
    };
    // The count is (width + gap) / (minimum + gap) rounded down, as the last column needs no gap
    // after it: 172 gives 176 / 88 = 2, while 171.9 falls just short and gives 1. The result stays
    // within 1 and 10000, and a minimum of 0 or a divisor of 0, as in 84 - 84, gives 1.
    const std::vector<Case> cases = {
        {700, 160, 20, 4}, {700, 0, 20, 1}, {100, 160, 20, 1},     {171.9, 84, 4, 1}, {172, 84, 4, 2},
        {260, 84, 4, 3},   {-50, 84, 4, 1}, {1e300, 84, 4, 10000}, {500, 84, -84, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Gallery::columns(c.width, c.minimum, c.gap), c.columns) << c.width << " " << c.minimum;
}

TEST(Gallery, WindowFramesSitBesideTheAnchorAndInsideTheScreen)
{
    // y grows upwards: the area runs from 40 to 740, and a window above a bottom anchor has the
    // larger y.
    const Rect visible{0, 40, 1000, 700};
    struct Case {
        const char* name;
        Size size;
        std::optional<Rect> anchor;
        Gallery::DockEdge edge;
        Rect frame;
    };
    using enum Gallery::DockEdge;
    // Without an anchor, x is (1000 - 400) / 2 = 300 and y is 40 + 0.6 * (700 - 300) = 280. Beside
    // one, the window is centred on it along the edge and stands 12 away: for the bottom anchor x
    // is 500 - 200 = 300 and y is 80 + 12 = 92. At the corner x would be -190 and is pushed to 12;
    // at the top y would be 752 and is held at 740 - 12 - 300 = 428. A width of 401 leaves 299.5,
    // hence 300.
    const std::vector<Case> cases = {
        // Centred, 60% of the free height below.
        {"no anchor", {400, 300}, std::nullopt, Bottom, {300, 280, 400, 300}},
        {"no anchor, left edge ignored", {400, 300}, std::nullopt, Left, {300, 280, 400, 300}},
        {"above a bottom anchor", {400, 300}, Rect{480, 40, 40, 40}, Bottom, {300, 92, 400, 300}},
        {"right of a left anchor", {400, 300}, Rect{0, 300, 40, 40}, Left, {52, 170, 400, 300}},
        {"left of a right anchor", {400, 300}, Rect{960, 300, 40, 40}, Right, {548, 170, 400, 300}},
        // Pushed back inside by the gap.
        {"anchor at the corner", {400, 300}, Rect{0, 40, 20, 20}, Bottom, {12, 72, 400, 300}},
        {"anchor at the top", {400, 300}, Rect{500, 720, 20, 20}, Bottom, {310, 428, 400, 300}},
        // Cut to the visible area less the gaps.
        {"too large", {2000, 2000}, std::nullopt, Bottom, {12, 52, 976, 676}},
        {"halves round away", {401, 300}, std::nullopt, Bottom, {300, 280, 401, 300}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Gallery::windowFrame(c.size, visible, c.anchor, c.edge, 12), c.frame) << c.name;
}

} // namespace
} // namespace merrowby
