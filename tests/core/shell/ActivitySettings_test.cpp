/*
 * Checks how the activity pane turns a day's event file into rows, filters and fallback texts.
 * Events reach a temporary folder through EventLog::append or as raw lines, load() reads the day
 * its clock names, and body(), apps() and filtered() work on the events held since. The fixture's
 * noon ties the two sides together: it names the file written and feeds the pane's clock, so both
 * must fall on the same day. Setting the folder or clock changes nothing shown until load() or the
 * refresh button runs.
 */
#include "core/grants/EventLog.h"
#include "core/shell/ActivitySettings.h"
#include "tests/core/shell/SettingsInspect.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

class ActivitySettingsTest : public ::testing::Test {
protected:
    QString folder() const { return dir.filePath(QStringLiteral("events")); }
    EventLog log() const { return EventLog(folder()); }

    QTemporaryDir dir;
    QDateTime noon = QDateTime(QDate(2026, 3, 14), QTime(12, 0));
};

TEST_F(ActivitySettingsTest, TheNewestFiveHundredAndTheFilterAmongThem)
{
    for (int i = 0; i < 800; ++i) {
        // True for 0, 80, 160 and so on up to 720, which gives "tea" ten events spread over the
        // 800.
        const QString app = i % 80 == 0 ? QStringLiteral("tea") : QStringLiteral("notes");
        log().append(QStringLiteral("action.run"), app, QStringLiteral("n%1").arg(i), JSONValue(), std::nullopt,
                     noon.addSecs(i));
    }
    // The clock stands at 900 seconds past noon, after the last event at 799 seconds and still on
    // the same day.
    ActivitySettings pane{folder(), {}, {}, [this] { return noon.addSecs(900); }};
    pane.load();
    // load() keeps all 800 events; the limit of 500 applies to the rows body() draws. Rows 0 to
    // 499 hold n799 down to n300, so n299 is the first one left out.
    ASSERT_EQ(pane.events.size(), 800u);
    EXPECT_EQ(pane.events.front()["name"].stringValue(), "n799");
    view::Inspector ins(pane.body({}));
    EXPECT_TRUE(ins.find("activity.row.499"));
    EXPECT_FALSE(ins.find("activity.row.500"));
    EXPECT_TRUE(ins.texts().contains("notes · n799"));
    EXPECT_FALSE(ins.texts().contains("notes · n299"));

    // The app picker narrows the list to that app's ten, newest first.
    int changed = 0;
    ins.update(pane.body([&] { ++changed; }));
    ASSERT_TRUE(SettingsInspect::press(ins, ActivitySettings::pickerID));
    ASSERT_TRUE(ins.press("tea")) << "the picker's menu has no entry for tea";
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(pane.app, "tea");
    const std::vector<JSONValue> shown = pane.filtered();
    // The filter works on all the loaded events, not on the rows drawn: n0 is found here although
    // it was far beyond row 499 in the unfiltered list.
    ASSERT_EQ(shown.size(), 10u);
    EXPECT_EQ(shown.front()["name"].stringValue(), "n720");
    EXPECT_EQ(shown.back()["name"].stringValue(), "n0");
}

TEST_F(ActivitySettingsTest, SummaryAndWhoFallBackMemberByMember)
{
    // The order is data.error, data.reason, "failed" for an ok of false, then via. A member of the
    // wrong type counts as missing: 5 is no error text, the text "false" is not the boolean, and a
    // via of 3 leaves nothing to show.
    const std::vector<std::pair<const char*, const char*>> summaries{
        {R"({"data": {"error": "boom", "reason": "why", "ok": false}, "via": "agent"})", "boom"},
        {R"({"data": {"reason": "why", "ok": false}})", "why"},
        {R"({"data": {"ok": false}, "via": "agent"})", "failed"},
        {R"({"data": {"ok": true}, "via": "agent"})", "agent"},
        {R"({"data": {"error": 5, "ok": "false"}, "via": 3})", ""},
        {R"({"data": "error"})", ""},
        {R"([1, 2])", ""},
    };
    for (const auto& [record, summary] : summaries)
        EXPECT_EQ(ActivitySettings::summary(*JSONValue::parse(QByteArray(record))), QString::fromUtf8(summary))
            << record;
    const std::vector<std::pair<const char*, const char*>> who{
        {R"({"app": "tea", "name": "brew"})", "tea · brew"},
        {R"({"app": "tea", "name": null})", "tea"},
        {R"({"name": "brew"})", "brew"},
        {R"({"app": 7})", ""},
    };
    for (const auto& [record, text] : who)
        EXPECT_EQ(ActivitySettings::who(*JSONValue::parse(QByteArray(record))), QString::fromUtf8(text)) << record;
}

TEST_F(ActivitySettingsTest, ATimeThatIsMissingOrOutOfRangeShowsTheStartOf1970)
{
    QDir().mkpath(folder());
    // The lines are written by hand because append() takes its time as a QDateTime and couldn't
    // store a text or 1e300 as "ts".
    QFile day(QDir(folder()).filePath(log().dayFile(noon)));
    ASSERT_TRUE(day.open(QIODevice::WriteOnly));
    // Written oldest first; the pane shows them newest first, so row 0 is the last line.
    day.write(R"({"type": "a", "ts": 1e300})"
              "\n"
              R"({"type": "b", "ts": -1e300})"
              "\n"
              R"({"type": "c", "ts": 9.3e18})"
              "\n"
              R"({"type": "d", "ts": "12"})"
              "\n"
              R"({"type": "e"})"
              "\n"
              R"({"type": "f", "ts": 1773489600})"
              "\n");
    // QFile buffers what it writes, so the file is closed before load() reads it.
    day.close();
    ActivitySettings pane{folder(), {}, {}, [this] { return noon; }};
    pane.load();
    ASSERT_EQ(pane.events.size(), 6u);
    const QLocale locale;
    // Builds the expected text with the same locale and local time zone as the machine running the
    // test, so no clock text is fixed here.
    const auto timeOf = [&locale](qint64 seconds) {
        return locale.toString(QDateTime::fromSecsSinceEpoch(seconds).time(), QLocale::ShortFormat);
    };
    const view::Inspector ins(pane.body({}));
    const auto rowTime = [&ins](int row) {
        const view::Element* found = ins.find(QStringLiteral("activity.row.") + QString::number(row));
        return found ? view::texts(*found).value(0) : QStringLiteral("(no row)");
    };
    EXPECT_EQ(rowTime(0), timeOf(1773489600));
    // Rows 1 to 5 are e, d, c, b and a: no time, a text, and three numbers out of range. Even
    // 9.3e18 is just past the largest qint64, about 9.22e18.
    for (int row = 1; row < 6; ++row)
        EXPECT_EQ(rowTime(row), timeOf(0)) << row;
}

TEST_F(ActivitySettingsTest, ThePickerListsAppTextsByCharacterCodeAndSurvivesARefresh)
{
    QDir().mkpath(folder());
    QFile day(QDir(folder()).filePath(log().dayFile(noon)));
    ASSERT_TRUE(day.open(QIODevice::WriteOnly));
    // Hostile and torn lines among good ones: skipped, or shown with their fallbacks.
    day.write(R"({"ts": 1, "type": "a.b", "app": "zeta"})"
              "\n"
              "not json at all\n"
              R"({"ts": "x", "type": 42, "app": "Alpha"})"
              "\n"
              R"({"app": 12})"
              "\n"
              R"({"app": "2fa"})"
              "\n"
              R"({"app": "alpha"})"
              "\n"
              R"({"ts": 3, "app": "zeta")"
              "\n");
    day.close();
    ActivitySettings pane{folder(), {}, {}, [this] { return noon; }};
    pane.load();
    // Seven lines were written; the plain words and the last line, which lacks its closing brace,
    // are dropped.
    EXPECT_EQ(pane.events.size(), 5u);
    // Digits sort before capitals and capitals before small letters. The app given as the number
    // 12 is not listed.
    EXPECT_EQ(pane.apps(), QStringList({"2fa", "Alpha", "alpha", "zeta"}));
    // A number as the app never passes a filter.
    pane.app = QStringLiteral("12");
    EXPECT_TRUE(pane.filtered().empty());

    // After midnight only the new day shows; the filter stays though its app is gone.
    pane.app = QStringLiteral("zeta");
    // Moving the clock alone leaves the old events in place; the press on refresh below reads the
    // new day's file.
    pane.now = [this] { return noon.addDays(1); };
    log().append(QStringLiteral("app.opened"), QStringLiteral("beta"), std::nullopt, JSONValue(), std::nullopt,
                 noon.addDays(1));
    view::Inspector ins(pane.body({}));
    ASSERT_TRUE(SettingsInspect::press(ins, "activity.refresh"));
    ASSERT_EQ(pane.events.size(), 1u);
    EXPECT_EQ(pane.apps(), QStringList({"beta"}));
    EXPECT_EQ(pane.app, "zeta");
    EXPECT_TRUE(pane.filtered().empty());

    // No day file: nothing, and only "All apps" to pick.
    pane.eventsFolder = dir.filePath(QStringLiteral("none"));
    // Loading from a folder that doesn't exist empties the list instead of keeping the earlier
    // event.
    pane.load();
    EXPECT_TRUE(pane.events.empty());
    EXPECT_TRUE(pane.apps().isEmpty());
}

} // namespace
} // namespace merrowby
