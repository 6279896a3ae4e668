#include "core/pipes/Formatters.h"
#include "tests/core/TestPython.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace merrowby {

// A value in a failed expectation as its JSON text.
static void PrintTo(const JSONValue& value, std::ostream* out)
{
    *out << value.encoded().toStdString();
}

namespace {

double utc(int year, int month, int day, int hour, int minute)
{
    return double(QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone::utc()).toSecsSinceEpoch());
}

// Monday 1 January 2024, 10:00:00 UTC.
const QDateTime monday = QDateTime(QDate(2024, 1, 1), QTime(10, 0), QTimeZone::utc());

JSONValue cron(const char* text, const QDateTime& now = monday, const QTimeZone& zone = QTimeZone::utc())
{
    return Formatters::readCron(QString::fromUtf8(text), now, zone);
}

JSONValue runs(std::initializer_list<double> times)
{
    JSONArray list;
    for (double time : times)
        list.push_back(time);
    return JSONValue(std::move(list));
}

} // namespace

TEST(Cron, FindsTheNextFiveRuns)
{
    struct Case {
        const char* expression;
        JSONValue next;
    };
    const Case cases[] = {
        // Today's 09:30 has passed.
        {"30 9 * * 1-5", runs({utc(2024, 1, 2, 9, 30), utc(2024, 1, 3, 9, 30), utc(2024, 1, 4, 9, 30),
                               utc(2024, 1, 5, 9, 30), utc(2024, 1, 8, 9, 30)})},
        {"0 0 * * 7", runs({utc(2024, 1, 7, 0, 0), utc(2024, 1, 14, 0, 0), utc(2024, 1, 21, 0, 0),
                            utc(2024, 1, 28, 0, 0), utc(2024, 2, 4, 0, 0)})},
        {"0 0 * * 5-7", runs({utc(2024, 1, 5, 0, 0), utc(2024, 1, 6, 0, 0), utc(2024, 1, 7, 0, 0),
                              utc(2024, 1, 12, 0, 0), utc(2024, 1, 13, 0, 0)})},
        // Both day fields restricted: either is enough.
        {"0 0 1,15 * mon", runs({utc(2024, 1, 8, 0, 0), utc(2024, 1, 15, 0, 0), utc(2024, 1, 22, 0, 0),
                                 utc(2024, 1, 29, 0, 0), utc(2024, 2, 1, 0, 0)})},
        // The day of the month starts with "*": both must hold, Mondays on odd days.
        {"0 0 */2 * mon", runs({utc(2024, 1, 15, 0, 0), utc(2024, 1, 29, 0, 0), utc(2024, 2, 5, 0, 0),
                                utc(2024, 2, 19, 0, 0), utc(2024, 3, 11, 0, 0)})},
        {"0 12 * jan-mar,dec *", runs({utc(2024, 1, 1, 12, 0), utc(2024, 1, 2, 12, 0), utc(2024, 1, 3, 12, 0),
                                       utc(2024, 1, 4, 12, 0), utc(2024, 1, 5, 12, 0)})},
        {"@weekly", runs({utc(2024, 1, 7, 0, 0), utc(2024, 1, 14, 0, 0), utc(2024, 1, 21, 0, 0), utc(2024, 1, 28, 0, 0),
                          utc(2024, 2, 4, 0, 0)})},
        // A run exactly at now is not listed; one a minute later is.
        {"0 10 * * *", runs({utc(2024, 1, 2, 10, 0), utc(2024, 1, 3, 10, 0), utc(2024, 1, 4, 10, 0),
                             utc(2024, 1, 5, 10, 0), utc(2024, 1, 6, 10, 0)})},
        // The window is today and the 1461 days after it: 1 January 2028 is its last day.
        {"1 10 1 1 *", runs({utc(2024, 1, 1, 10, 1), utc(2025, 1, 1, 10, 1), utc(2026, 1, 1, 10, 1),
                             utc(2027, 1, 1, 10, 1), utc(2028, 1, 1, 10, 1)})},
        {"0 0 2 1 *",
         runs({utc(2024, 1, 2, 0, 0), utc(2025, 1, 2, 0, 0), utc(2026, 1, 2, 0, 0), utc(2027, 1, 2, 0, 0)})},
        {"0 0 29 2 *", runs({utc(2024, 2, 29, 0, 0)})},
        {"0 0 31 2 *", runs({})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(cron(c.expression)["next"], c.next);
    }
    EXPECT_EQ(cron("@WEEKLY"), cron("0 0 * * 0"));
    EXPECT_EQ(cron("\t0  0 * *\t0 "), cron("0 0 * * 0"));
}

TEST(Cron, RefusesWhatItCannotRead)
{
    const char* refused[] = {
        "60 * * * *",
        "*/0 * * * *",
        "5-1 * * * *",
        "1/ * * * *",
        "1//2 * * * *",
        "1,,2 * * * *",
        "0 0 L * *",
        "0 0 * *",
        "0 0 * * * *",
        "@reboot",
        "0 0 * * monday",
        "0 0 * january *",
        "0 0 * * 8",
        "0 24 * * *",
        "0 0 0 * *",
        "0 0 * 13 *",
        "-1 * * * *",
        "*/-5 * * * *",
        "*/1.5 * * * *",
        "",
        "1-2-3 * * * *",
        // Values too large for any field fail, however many digits they have, and never wrap
        // round into the range.
        "100000000000000000000 * * * *",
        "18446744073709551616 * * * *",
        "4294967296 * * * *",
        "0-100000000000000000000 * * * *",
        "*/100000000000000000000 * * * *",
        "0 0 * * 4294967296",
    };
    for (const char* expression : refused) {
        SCOPED_TRACE(expression);
        EXPECT_EQ(cron(expression), JSONValue());
    }
    // Leading zeros are still the same small number.
    EXPECT_EQ(cron("0000000000000000005 * * * *")["next"], cron("5 * * * *")["next"]);
}

// The clocks of New York go forward at 02:00 on 10 March 2024 and back at 02:00 on 3 November.
TEST(Cron, FollowsTheClocksOfTheZone)
{
    const QTimeZone york("America/New_York");
    ASSERT_TRUE(york.isValid());
    const QDateTime beforeSpring(QDate(2024, 3, 8), QTime(12, 0), QTimeZone::utc());
    // 02:30 does not exist on the 10th: no run that day.
    EXPECT_EQ(cron("30 2 * * *", beforeSpring, york)["next"],
              runs({utc(2024, 3, 9, 7, 30), utc(2024, 3, 11, 6, 30), utc(2024, 3, 12, 6, 30), utc(2024, 3, 13, 6, 30),
                    utc(2024, 3, 14, 6, 30)}));
    const QDateTime beforeAutumn(QDate(2024, 11, 2), QTime(12, 0), QTimeZone::utc());
    // 01:30 comes twice on the 3rd: one run, at the first.
    EXPECT_EQ(cron("30 1 * * *", beforeAutumn, york)["next"],
              runs({utc(2024, 11, 3, 5, 30), utc(2024, 11, 4, 6, 30), utc(2024, 11, 5, 6, 30), utc(2024, 11, 6, 6, 30),
                    utc(2024, 11, 7, 6, 30)}));
    // The days are the zone's: just after midnight UTC it is still the evening before in New York.
    const QDateTime lateEvening(QDate(2024, 1, 2), QTime(1, 0), QTimeZone::utc());
    EXPECT_EQ(cron("0 23 * * *", lateEvening, york)["next"].arrayValue()->front(), utc(2024, 1, 2, 4, 0));
}

TEST(Cron, DescribesTheSchedule)
{
    struct Case {
        const char* expression;
        const char* text;
    };
    const Case cases[] = {
        {"* * * * *", "Every minute"},
        {"*/15 * * * *", "Every 15 minutes"},
        {"*/05 * * * *", "Every 5 minutes"},
        {"5 * * * *", "At minute 5 of every hour"},
        {"0 */2 * * *", "At minute 0, every 2 hours"},
        {"0 9-17 * * *", "At minute 0, during hours 9 to 17"},
        {"*/5 9 * * *", "Every 5 minutes, past hour 9"},
        {"30 9 * * 1-5", "At 09:30, on Monday to Friday"},
        {"0 9 1 * *", "At 09:00, on day 1 of the month"},
        {"0 9 1 1 *", "At 09:00, on day 1 of the month, in January"},
        {"0 0 1,15 * mon", "At 00:00, on day 1 and 15 of the month or on Monday"},
        {"0 0 */2 * mon", "At 00:00, every 2 days of the month and on Monday"},
        {"0 9 * * sat,sun", "At 09:00, on Saturday and Sunday"},
        {"0 9 * * SAT,Sun", "At 09:00, on Saturday and Sunday"},
        {"0 0 * * 7", "At 00:00, on Sunday"},
        {"0 0 * * 5-7", "At 00:00, on Friday to Sunday"},
        {"0 12 * jan-mar,dec *", "At 12:00, in January to March and December"},
        {"0,30 8-18/2 * * 1-5", "At minute 0 and 30, during hours every 2 from 8 to 18, on Monday to Friday"},
        {"10-20/5 3 * * *", "At minute every 5 from 10 to 20, past hour 3"},
        {"5/15 * * * *", "At minute every 15 from 5 on of every hour"},
        {"15 14 1 */3 *", "At 14:15, on day 1 of the month, in every 3"},
        {"0 12 * * */2", "At 12:00, on every 2"},
        {"1,15,20 0 * * *", "At minute 1, 15 and 20, past hour 0"},
        {"0 0 ? * ?", "At 00:00"},
        {"@weekly", "At 00:00, on Sunday"},
        {"@hourly", "At minute 0 of every hour"},
        {"@Yearly", "At 00:00, on day 1 of the month, in January"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(cron(c.expression)["text"], c.text);
    }
}

namespace {

// croniter ORs the two day fields whenever neither is exactly "*"; the rule here ANDs them as
// soon as either starts with "*" (so */2 with a weekday), and croniter is told so.
constexpr const char* croniterOracle = R"PY(
import json, sys
from datetime import datetime, timezone
from croniter import croniter
out = []
for q in json.load(sys.stdin):
    fields = q['cron'].split()
    loose = any(f.startswith('*') or f == '?' for f in (fields[2], fields[4]))
    it = croniter(q['cron'], datetime.fromtimestamp(q['now'], timezone.utc), day_or=not loose)
    out.append([int(it.get_next(float)) for _ in range(5)])
print(json.dumps(out))
)PY";

} // namespace

TEST(Cron, RunsAgreeWithCroniter)
{
    // Schedules with five runs inside the window of four years and a day.
    const char* expressions[] = {
        "* * * * *",    "*/7 * * * *",          "5/15 3-20/4 * * *", "0 0 1,15 * mon",   "0 0 */2 * mon",
        "30 9 * * 1-5", "0 12 * jan-mar,dec *", "15 14 1 */3 *",     "0 0 13 * fri",     "59 23 31 * *",
        "0 0 * * 0",    "1-5,50-55 22 * * sat", "0 6,18 1-7 * 1",    "45 17 2-30/7 * *", "0 */3 * 6-8 *",
    };
    const double nows[] = {utc(2024, 1, 1, 10, 0) + 30, utc(2025, 12, 31, 23, 59) + 30, utc(2027, 2, 28, 5, 7) + 30};
    QJsonArray questions;
    std::vector<std::pair<QString, double>> asked;
    for (const char* expression : expressions) {
        for (double now : nows) {
            questions.append(QJsonObject{{"cron", expression}, {"now", now}});
            asked.emplace_back(QString::fromUtf8(expression), now);
        }
    }
    QByteArray printed;
    ASSERT_TRUE(
        TestPython::run(croniterOracle, QJsonDocument(questions).toJson(QJsonDocument::Compact), "croniter", printed));
    const QJsonArray answers = QJsonDocument::fromJson(printed).array();
    ASSERT_EQ(answers.size(), qsizetype(asked.size()));
    for (size_t i = 0; i < asked.size(); ++i) {
        const auto& [expression, now] = asked[i];
        SCOPED_TRACE(expression.toStdString() + " at " + std::to_string(now));
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(qint64(now * 1000), QTimeZone::utc());
        const JSONValue ours = Formatters::readCron(expression, at, QTimeZone::utc())["next"];
        const std::optional<JSONValue> theirs =
            JSONValue::parse(QJsonDocument(answers[qsizetype(i)].toArray()).toJson());
        ASSERT_TRUE(theirs);
        EXPECT_EQ(ours, *theirs);
    }
}

} // namespace merrowby
