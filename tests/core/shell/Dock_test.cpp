/*
 * Checks the dock's rules as plain functions, without a view, window or settings file. The list
 * tests cover pinning, moving and cleaning of ids, followed by the stored texts, the choice of
 * statuses that show their text, and the frames of the bar and its pop-outs. Most cases sit in
 * tables of input and expected result, so a new case is usually one more row. Rectangles have y
 * growing upwards: a bar at the bottom has the smallest y, and its pop-out a larger one.
 */
#include "core/shell/Dock.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

QStringList list(const char* text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

// Pinning appends only a missing id and leaves a list with repeats alone, whereas unpinning takes
// out each copy: "a b a c" without "a" is "b c".
TEST(DockList, PinningAndUnpinning)
{
    EXPECT_EQ(Dock::pinning(list("a b"), QStringLiteral("c")), list("a b c"));
    // Already kept: unchanged, duplicates included.
    EXPECT_EQ(Dock::pinning(list("a b a"), QStringLiteral("a")), list("a b a"));
    EXPECT_EQ(Dock::unpinning(list("a b a c"), QStringLiteral("a")), list("b c"));
    EXPECT_EQ(Dock::unpinning(list("a b"), QStringLiteral("x")), list("a b"));
}

// The id is taken out first and then put in front of the target, so repeats collapse: "a b a c"
// becomes "b c" and then "b a c". Moving before itself has to be a case of its own, since after
// the removal the target would be missing and "a" would land at the end.
TEST(DockList, MovingBefore)
{
    struct Case {
        const char* list;
        const char* id;
        // With no target the id goes to the end, the same as with a target that isn't in the list.
        std::optional<QString> before;
        const char* expected;
    };
    const Case cases[] = {
        {"a b c", "c", QStringLiteral("a"), "c a b"},   {"a b c", "a", QStringLiteral("c"), "b a c"},
        {"a b c", "c", QStringLiteral("x"), "a b c"}, // a target not in the list: to the end
        {"a b c", "a", QStringLiteral("x"), "b c a"},   {"a b c", "a", std::nullopt, "b c a"},
        {"a b c", "a", QStringLiteral("a"), "a b c"}, // before itself
        {"a b c", "x", QStringLiteral("a"), "a b c"}, // not in the list
        {"a b a c", "a", QStringLiteral("c"), "b a c"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(Dock::moving(list(test.list), QString::fromLatin1(test.id), test.before), list(test.expected))
            << test.list << " moving " << test.id;
}

// The new place is held between first and last: "a" moved by 5 stops at index 2 and gives "b c a".
// An unknown id changes nothing.
TEST(DockList, MovingByAnOffsetIsHeldToTheEnds)
{
    struct Case {
        const char* id;
        int offset;
        const char* expected;
    };
    const Case cases[] = {
        {"a", 5, "b c a"}, {"c", -5, "c a b"}, {"b", 0, "a b c"},  {"a", -1, "a b c"},
        {"c", 1, "a b c"}, {"a", 1, "b a c"},  {"c", -1, "a c b"}, {"x", 1, "a b c"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(Dock::movingBy(list("a b c"), QString::fromLatin1(test.id), test.offset), list(test.expected))
            << test.id << " by " << test.offset;
}

TEST(DockList, CleanedKeepsInstalledOnceInOrder)
{
    // The order comes from the kept list, not from the installed set: "x" is dropped as not
    // installed, the second "a" as a repeat, which leaves "a b".
    EXPECT_EQ(Dock::cleaned(list("a x a b"), {QStringLiteral("b"), QStringLiteral("a")}), list("a b"));
    EXPECT_EQ(Dock::cleaned(list("x y"), {QStringLiteral("a")}), QStringList{});
}

TEST(DockTexts, EdgesModesAndLooks)
{
    // Each text must read back to the same edge, so a stored setting survives a restart; an
    // unknown text gives no value rather than a default.
    for (Dock::Edge edge : Dock::allEdges)
        EXPECT_EQ(Dock::edgeFromText(Dock::edgeText(edge)), edge);
    EXPECT_EQ(Dock::edgeFromText(QStringLiteral("top")), std::nullopt);
    EXPECT_FALSE(Dock::isVertical(Dock::Edge::Bottom));
    EXPECT_TRUE(Dock::isVertical(Dock::Edge::Left));
    EXPECT_TRUE(Dock::isVertical(Dock::Edge::Right));
    for (Dock::StatusMode mode : Dock::allStatusModes)
        EXPECT_EQ(Dock::statusModeFromText(Dock::statusModeText(mode)), mode);
    EXPECT_EQ(Dock::statusModeFromText(QStringLiteral("Text")), std::nullopt);

    for (const char* tone : {"accent", "warn", "bad"})
        EXPECT_TRUE(Dock::needsLook(QString::fromLatin1(tone))) << tone;
    // Tones are compared with their case, so "Bad" does not count as "bad".
    for (const char* tone : {"good", "neutral", "", "Bad"})
        EXPECT_FALSE(Dock::needsLook(QString::fromLatin1(tone))) << tone;
    EXPECT_FALSE(Dock::needsLook(std::nullopt));
}

namespace {

Dock::StatusEntry entry(const char* id, std::optional<QString> tone, Dock::StatusMode mode = Dock::StatusMode::Auto,
                        double changed = 0, bool hasLabel = true)
{
    // The fields are filled by position, and hasLabel comes before the mode here although it is
    // the last parameter above. A reordered struct has to be followed in this line.
    return {QString::fromLatin1(id), std::move(tone), hasLabel, mode, changed};
}

// Returns a set, so the expectations say which statuses open but not in which order.
QSet<QString> ids(std::initializer_list<const char*> names)
{
    QSet<QString> set;
    for (const char* name : names)
        set.insert(QString::fromLatin1(name));
    return set;
}

} // namespace

// At most three statuses open. The rank decides first: Text mode, then bad, warn, accent, then the
// plain tones. That is why "warn" at time 9 loses to a bad one at time 1. Within a rank the later
// change wins and equal times keep bar order: of four Text entries at 2, 2, 1 and 2 the third
// stays closed. Plain tones ignore time, so "p4" at time 10 still comes after "p1" to "p3".
TEST(DockStatuses, OpenByPriorityThenRecency)
{
    using Mode = Dock::StatusMode;
    // Listed out of rank on purpose: "plain" stands first in the bar and is still the one left
    // out.
    const std::vector<Dock::StatusEntry> tones = {
        entry("plain", std::nullopt), entry("accent", QStringLiteral("accent")), entry("bad", QStringLiteral("bad")),
        entry("warn", QStringLiteral("warn"))};
    EXPECT_EQ(Dock::openStatuses(tones, false), ids({"bad", "warn", "accent"}));
    // Never on a vertical edge, even a bad one.
    EXPECT_TRUE(Dock::openStatuses(tones, true).isEmpty());

    // Text opens ahead of bad; of two bads the more recent wins.
    EXPECT_EQ(Dock::openStatuses({entry("old", QStringLiteral("bad"), Mode::Auto, 1),
                                  entry("new", QStringLiteral("bad"), Mode::Auto, 5),
                                  entry("warn", QStringLiteral("warn"), Mode::Auto, 9),
                                  entry("text", std::nullopt, Mode::Text, 0)},
                                 false),
              ids({"text", "new", "old"}));

    // Icon mode and entries without a label never open; plain tones keep bar order regardless of time.
    EXPECT_EQ(Dock::openStatuses({entry("icon", QStringLiteral("bad"), Mode::Icon),
                                  entry("nolabel", QStringLiteral("bad"), Mode::Auto, 0, false),
                                  entry("p1", QStringLiteral("good"), Mode::Auto, 1),
                                  entry("p2", std::nullopt, Mode::Auto, 9), entry("p3", std::nullopt, Mode::Auto, 8),
                                  entry("p4", std::nullopt, Mode::Auto, 10)},
                                 false),
              ids({"p1", "p2", "p3"}));

    // Equal times keep bar order within a priority.
    EXPECT_EQ(Dock::openStatuses({entry("t1", std::nullopt, Mode::Text, 2), entry("t2", std::nullopt, Mode::Text, 2),
                                  entry("t3", std::nullopt, Mode::Text, 1), entry("t4", std::nullopt, Mode::Text, 2)},
                                 false),
              ids({"t1", "t2", "t4"}));
}

TEST(DockFrame, StandsOnItsEdgeInsideTheMargins)
{
    // The visible area starts at y 40, so a bottom bar stands at 40 + 8 = 48, not at 8. Centred
    // across, a width of 200 gives x = (1440 - 200) / 2 = 620; a right bar ends 8 points before
    // the edge, at 1440 - 8 - 56 = 1376.
    const Rect visible{0, 40, 1440, 860};
    struct Case {
        Dock::Edge edge;
        Size size;
        Rect expected;
    };
    const Case cases[] = {
        {Dock::Edge::Bottom, {200, 56}, {620, 48, 200, 56}},
        {Dock::Edge::Left, {56, 200}, {8, 370, 56, 200}},
        {Dock::Edge::Right, {56, 200}, {1376, 370, 56, 200}},
        // Fractions are rounded up, origins to whole points (halves away from zero).
        {Dock::Edge::Bottom, {200.2, 55.5}, {620, 48, 201, 56}},
        {Dock::Edge::Bottom, {201, 56}, {620, 48, 201, 56}},
        // Wider than the screen less both margins: exactly that.
        {Dock::Edge::Bottom, {5000, 56}, {8, 48, 1424, 56}},
        {Dock::Edge::Left, {56, 5000}, {8, 48, 56, 844}},
    };
    for (const Case& test : cases)
        EXPECT_EQ(Dock::frame(test.size, visible, test.edge, Dock::margin), test.expected)
            << Dock::edgeText(test.edge).toStdString() << " " << test.size.width;
    // The room is 1000.5 - 16 = 984.5, and the width is rounded up after being held to it, which
    // gives 985.
    EXPECT_EQ(Dock::frame({5000, 56}, {0, 0, 1000.5, 800}, Dock::Edge::Bottom, 8).width, 985);
}

TEST(DockFrame, PopOutOpensInTheRoomBesideTheBar)
{
    const Rect visible{0, 0, 1440, 900};
    struct Case {
        Dock::Edge edge;
        Rect bar;
        Point at;
        Size size;
        Rect expected;
    };
    // Above a bottom bar the pop-out starts at the bar's top plus the gap, 8 + 56 + 8 = 72, and is
    // centred on the pointer: 700 - 150 = 550. The pointer is first held to the bar's length, so
    // 500 counts as 620 and gives 470; the result is then pushed inside the margins, so 20 - 150 =
    // -130 becomes 8. In the tall case the room runs from 72.5 to 892, and its 819.5 points are
    // cut to 819.
    const Case cases[] = {
        // Centred on the pointer above a bottom bar.
        {Dock::Edge::Bottom, {620, 8, 200, 56}, {700, 30}, {300, 400}, {550, 72, 300, 400}},
        // Pointer left of the bar: centred on the bar's left end, then pushed inside the room.
        {Dock::Edge::Bottom, {20, 8, 200, 56}, {0, 30}, {300, 400}, {8, 72, 300, 400}},
        {Dock::Edge::Bottom, {620, 8, 200, 56}, {500, 30}, {300, 400}, {470, 72, 300, 400}},
        // Taller than the room: cut to it, rounded down.
        {Dock::Edge::Bottom, {620, 8, 200, 56.5}, {700, 30}, {300, 2000}, {550, 73, 300, 819}},
        {Dock::Edge::Left, {8, 350, 56, 200}, {30, 450}, {300, 400}, {72, 250, 300, 400}},
        {Dock::Edge::Left, {8, 350, 56, 200}, {30, 900}, {300, 400}, {72, 350, 300, 400}},
        {Dock::Edge::Right, {1376, 350, 56, 200}, {1400, 400}, {300, 400}, {1068, 200, 300, 400}},
        {Dock::Edge::Right, {1376, 0, 56, 200}, {1400, 0}, {300, 400}, {1068, 8, 300, 400}},
    };
    for (const Case& test : cases)
        EXPECT_EQ(Dock::popOutFrame(test.size, test.bar, test.at, visible, test.edge, Dock::gap), test.expected)
            << Dock::edgeText(test.edge).toStdString() << " at " << test.at.x << "," << test.at.y;
    // No room at all: a zero size, never a negative one.
    const Rect none = Dock::popOutFrame({300, 400}, {0, 0, 1440, 900}, {10, 10}, visible, Dock::Edge::Bottom, 8);
    // The bar fills the whole visible area, so the space above it would be negative; the height
    // has to stop at 0.
    EXPECT_EQ(none.height, 0);
}

} // namespace merrowby
