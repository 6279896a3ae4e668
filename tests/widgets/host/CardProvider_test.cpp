/*
 * Runs CardProvider over real snapshot folders, from a configured choice to the entry or timeline
 * a widget would show. The fixture writes snapshots and an index, and the tests hand them over as
 * CardFiles with a fixed time, so each expected date is exact. The index decides which card is
 * meant and whether it counts as removed, and the snapshot file supplies what is drawn. The last
 * tests cover the placeholder, which needs no folder, and the names of the widget sizes.
 */
#include "core/surfaces/WidgetSnapshots.h"
#include "tests/core/TestJson.h"
#include "tests/core/TestText.h"
#include "widgets/host/CardPicker.h"
#include "widgets/host/CardProvider.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby::widgets {

namespace {

using TestJson::json;
using Missing = CardEntry::Missing;

WidgetSnapshot snapshotOf(const QString& app, const char* layout)
{
    WidgetSnapshot snapshot;
    snapshot.app = app;
    snapshot.name = app;
    snapshot.layout = json(layout);
    return snapshot;
}

// A snapshot folder with an index and the snapshots the test puts in it.
class CardFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        // The folder isn't created here and its parent doesn't exist either, so the first write
        // has to make both.
        folder = m_temp.filePath(QStringLiteral("group/widgets"));
    }
    // ASSERT_TRUE returns only from this helper: after a failed write the test is marked failed,
    // but its body goes on.
    void list(std::vector<WidgetSnapshots::Entry> entries)
    {
        ASSERT_TRUE(WidgetSnapshots::writeIndex(entries, folder));
    }
    void put(const WidgetSnapshot& snapshot) { ASSERT_TRUE(WidgetSnapshots::write(snapshot, folder)); }
    CardFiles files() const { return {folder, {}}; }
    // The title matches no index entry, so the cases that find a card show that a choice is
    // resolved by its id alone.
    static PickCardIntent chosen(const QString& id) { return {WidgetCardEntity{id, QStringLiteral("ignored")}}; }

    QTemporaryDir m_temp;
    QString folder;
    // The 42 seconds matter: they tell a date cut to the minute, 10:07:00, from one taken as it
    // is.
    const QDateTime now = QDateTime(QDate(2026, 3, 2), QTime(10, 7, 42));
};

TEST_F(CardFilesTest, TheEntryFollowsTheChoiceAndTheIndex)
{
    put(snapshotOf(QStringLiteral("water"), R"({"text": "W"})"));
    put(snapshotOf(QStringLiteral("steps"), R"({"text": "S"})"));
    // Steps comes first here although water was written first, so the default card below can only
    // follow the order of the index.
    list({{QStringLiteral("steps"), QStringLiteral("Steps")},
          {QStringLiteral("water"), QStringLiteral("Water")},
          {QStringLiteral("Bad-Id"), QStringLiteral("Bad")},
          {QStringLiteral("later"), QStringLiteral("Later")}});
    // The index write prunes an unlisted app's file: this one comes after it.
    put(snapshotOf(QStringLiteral("gone"), R"({"text": "G"})"));

    struct Case {
        const char* label;
        PickCardIntent configuration;
        CardFiles files;
        std::optional<QString> shows; // the snapshot's app
        // Checked for found cards too: they also carry NotWritten, so this value alone doesn't
        // tell whether there is a card to draw.
        Missing missing;
    };
    // The index separates the two reasons: "gone" has a file but no listing and is Removed, while
    // "later" is listed without a file and is NotWritten. Without a folder the configuration
    // decides: a choice gives Removed, no choice gives None.
    const Case cases[] = {
        {"no choice: the index's first card", {}, files(), QStringLiteral("steps"), Missing::NotWritten},
        {"a listed choice", chosen(QStringLiteral("water")), files(), QStringLiteral("water"), Missing::NotWritten},
        {"a choice no longer listed, its file still there", chosen(QStringLiteral("gone")), files(), std::nullopt,
         Missing::Removed},
        {"ids compare exactly", chosen(QStringLiteral("Water")), files(), std::nullopt, Missing::Removed},
        {"listed, no snapshot yet", chosen(QStringLiteral("later")), files(), std::nullopt, Missing::NotWritten},
        {"listed under an id that isn't an app id", chosen(QStringLiteral("Bad-Id")), files(), std::nullopt,
         Missing::NotWritten},
        {"a choice without a container", chosen(QStringLiteral("water")), CardFiles{}, std::nullopt, Missing::Removed},
        {"no choice, no container", {}, CardFiles{}, std::nullopt, Missing::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const CardEntry entry = CardProvider::makeCardEntry(c.configuration, now, c.files);
        EXPECT_EQ(entry.date, now);
        EXPECT_EQ(entry.missing, c.missing);
        // Reduces the snapshot to its app, so one comparison catches both a wrong card and an
        // absent one.
        EXPECT_EQ(entry.snapshot ? std::optional<QString>(entry.snapshot->app) : std::nullopt, c.shows);
    }

    // An empty index and no choice: nothing to show.
    list({});
    EXPECT_EQ(CardProvider::makeCardEntry({}, now, files()).missing, Missing::None);
}

TEST_F(CardFilesTest, TheTimelineTicksByTheMinuteOrWaitsAQuarterHour)
{
    // The clock's layout reads $now and the water layout doesn't; the ticking and quiet cases
    // below rest on that difference.
    put(snapshotOf(QStringLiteral("clock"), R"({"text": "It is {$now | time}"})"));
    put(snapshotOf(QStringLiteral("water"), R"({"text": "$glasses"})"));
    list({{QStringLiteral("clock"), QStringLiteral("Clock")}, {QStringLiteral("water"), QStringLiteral("Water")}});
    const auto clock = [this] { return now; };
    const QDateTime minute(QDate(2026, 3, 2), QTime(10, 7));

    // A ticking card: sixty entries from the start of the minute, read again after the last.
    CardTimeline ticking = CardProvider::timeline({}, files(), clock);
    ASSERT_EQ(ticking.entries.size(), 60u);
    EXPECT_EQ(ticking.entries.front().date, minute);
    // Sixty entries a minute apart span 59 minutes: 10:07 plus 59 is 11:06.
    EXPECT_EQ(ticking.entries.back().date, QDateTime(QDate(2026, 3, 2), QTime(11, 6)));
    EXPECT_EQ(ticking.entries[1].date, minute.addSecs(60));
    EXPECT_FALSE(ticking.reloadAfter);
    for (const CardEntry& entry : ticking.entries)
        ASSERT_TRUE(entry.snapshot && entry.snapshot->app == u"clock");

    // Clicked a moment ago: five entries, read again in 30 seconds.
    QStringList asked;
    // The same files gave sixty entries above, so the click answer alone accounts for the shorter
    // timeline.
    CardFiles clicked = files();
    clicked.clickedRecently = [&](const QString& app, const QDateTime&) {
        asked << app;
        return true;
    };
    CardTimeline soon = CardProvider::timeline({}, clicked, clock);
    ASSERT_EQ(soon.entries.size(), 5u);
    EXPECT_EQ(soon.entries.back().date, QDateTime(QDate(2026, 3, 2), QTime(10, 11)));
    // Counted from the clock and not from the first entry: 10:07:42 plus 30 seconds is 10:08:12.
    EXPECT_EQ(soon.reloadAfter, QDateTime(QDate(2026, 3, 2), QTime(10, 8, 12)));
    // Asked once for the whole timeline, and with the app resolved from the index, since the
    // configuration names none.
    EXPECT_EQ(asked, QStringList{"clock"});

    // A card that doesn't tick, and a message, are one entry now, read again 900 seconds later;
    // the click mark isn't asked for.
    asked.clear();
    // "none" isn't in the index, so its entry is a message without a snapshot.
    for (const PickCardIntent& configuration : {chosen(QStringLiteral("water")), chosen(QStringLiteral("none"))}) {
        CardTimeline quiet = CardProvider::timeline(configuration, clicked, clock);
        ASSERT_EQ(quiet.entries.size(), 1u);
        // A quiet entry keeps the seconds, 10:07:42, where a ticking one starts at the full
        // minute.
        EXPECT_EQ(quiet.entries.front().date, now);
        EXPECT_EQ(quiet.reloadAfter, now.addSecs(900));
    }
    EXPECT_TRUE(asked.isEmpty());
}

TEST(CardProviderPlaceholder, ReadsNothingAndSaysNotWritten)
{
    const QDateTime now = QDateTime::currentDateTime();
    const CardEntry entry = CardProvider::placeholder(now);
    EXPECT_EQ(entry.date, now);
    EXPECT_FALSE(entry.snapshot);
    EXPECT_EQ(entry.missing, Missing::NotWritten);
}

TEST(WidgetFamilies, OfferTheThreeSizesInOrder)
{
    EXPECT_EQ(supportedFamilies(),
              (std::vector<WidgetFamily>{WidgetFamily::Small, WidgetFamily::Medium, WidgetFamily::Large}));
    // Each name has to read back to its own family, so nameOf and familyOf must change together.
    for (WidgetFamily family : supportedFamilies())
        EXPECT_EQ(familyOf(nameOf(family)), family);
    // Names are matched by exact case, and an unknown one gives no family rather than a default
    // size.
    EXPECT_FALSE(familyOf(QStringLiteral("Small")));
    EXPECT_FALSE(familyOf(QStringLiteral("extraLarge")));
}

} // namespace
} // namespace merrowby::widgets
