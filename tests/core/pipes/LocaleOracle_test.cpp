// The locale texts of the number, date and list pipes against ICU's own answers, asked of
// PyICU (python3-icu) with the same settings: what a user of each locale reads.

#include "core/pipes/Formatters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

// Reads a JSON list of questions on standard input and prints a JSON list of answers.
const char* const oracle = R"PY(
import json, sys
from icu import (Calendar, Collator, CurrencyUnit, DateFormat, DateTimePatternGenerator, Locale,
                 MeasureUnit, NoUnit, NumberFormatter, Precision, Scale, SimpleDateFormat, TimeZone,
                 UCollAttribute, UCollAttributeValue,
                 UNumberUnitWidth)
units = {'day': MeasureUnit.createDay, 'hour': MeasureUnit.createHour, 'minute': MeasureUnit.createMinute,
         'second': MeasureUnit.createSecond, 'kilobyte': MeasureUnit.createKilobyte,
         'megabyte': MeasureUnit.createMegabyte, 'gigabyte': MeasureUnit.createGigabyte}
widths = {'narrow': UNumberUnitWidth.NARROW, 'short': UNumberUnitWidth.SHORT}
def answer(q):
    loc = Locale(q['locale'])
    f = NumberFormatter.withLocale(loc)
    k = q['kind']
    if k == 'decimals':
        p = Precision.minMaxFraction(0, 2) if q['places'] is None else Precision.fixedFraction(q['places'])
        return f.precision(p).formatDouble(q['value'])
    if k == 'currency':
        return f.unit(CurrencyUnit(q['code'])).precision(Precision.fixedFraction(q['places'])).formatDouble(q['value'])
    if k == 'percent':
        return f.unit(NoUnit.percent()).scale(Scale.powerOfTen(2)).precision(
            Precision.fixedFraction(q['places'])).formatDouble(q['value'])
    if k == 'unit':
        return f.unit(units[q['unit']]()).unitWidth(widths[q['width']]).precision(
            Precision.maxFraction(q['places'])).formatDouble(q['value'])
    if k == 'time':
        d = DateFormat.createTimeInstance(DateFormat.kMedium if q['seconds'] else DateFormat.kShort, loc)
        d.setTimeZone(TimeZone.createTimeZone(q['zone']))
        return d.format(float(q['value']))
    if k == 'skeleton':
        d = SimpleDateFormat(DateTimePatternGenerator.createInstance(loc).getBestPattern(q['skeleton']), loc)
        d.setTimeZone(TimeZone.createTimeZone(q['zone']))
        return d.format(float(q['value']))
    if k == 'firstWeekday':
        return Calendar.createInstance(loc).getFirstDayOfWeek()
    if k == 'sorted':
        c = Collator.createInstance(loc)
        c.setStrength(Collator.SECONDARY)
        c.setAttribute(UCollAttribute.NUMERIC_COLLATION, UCollAttributeValue.ON)
        return sorted(q['value'], key=c.getSortKey)
print(json.dumps([answer(q) for q in json.load(sys.stdin)]))
)PY";

// Puts all questions to one Python process and returns its answers in the same order, so a caller
// can match them by position. On failure it records a test failure and returns an empty array; the
// caller has to compare sizes before it indexes into the result.
QJsonArray ask(const QJsonArray& questions)
{
    QProcess python;
    // The script travels as the -c argument, which leaves standard input free for the questions.
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(oracle)});
    python.write(QJsonDocument(questions).toJson(QJsonDocument::Compact));
    // The script's json.load reads until end of input, so without this close it would keep waiting
    // and the call below would run into its 30 second limit.
    python.closeWriteChannel();
    // waitForFinished also returns false when the interpreter could not be started, so a missing
    // python3 ends up here as well as a slow or failing script.
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        ADD_FAILURE() << "PyICU did not answer (python3-icu installed?): "
                      << python.readAllStandardError().toStdString();
        // ADD_FAILURE does not leave the function, hence the explicit return.
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

// Runs one pipe the way a caller of Formatters::apply would. The current time handed over is fixed
// to the same second as the test's moment, so no result depends on the day the test runs. The zone
// is UTC unless a check passes its own.
JSONValue run(const JSONValue& value, const char* name, std::vector<PipeArg> args, const QLocale& locale,
              const QTimeZone& zone = QTimeZone::utc())
{
    return Formatters::apply(value, Pipe(QString::fromLatin1(name), std::move(args)), locale, zone,
                             QDateTime::fromSecsSinceEpoch(1797585900, QTimeZone::utc()));
}

PipeArg text(const char* t)
{
    return PipeArg::string(QString::fromUtf8(t));
}

// Pairs a question for ICU with the call that should give the same text. Both sides state the
// value and settings separately, so a change to one needs the matching change to the other.
struct Check {
    QJsonObject question; // without its locale
    // Called once for each locale, with the locale that was added to the question.
    std::function<QString(const QLocale&)> ours;
};

} // namespace

TEST(LocaleOracle, PipesWriteWhatIcuWritesForEachLocale)
{
    // The lambdas below capture nothing and so repeat this number as a literal; change them
    // together, along with the time in run().
    const double moment = 1797585900; // Friday 2026-12-18 09:25:00 UTC
    // The settings in a question are what the pipe should arrive at by itself: a currency pipe
    // without arguments has to match USD with 0 places. The delta check differs on purpose: ICU is
    // asked for 0.034 while the pipe gets -0.034, because the pipe shows the sign as an arrow.
    // mid(2) drops the arrow and the space after it, so "▼ 3.40%" is compared as "3.40%".
    const std::vector<Check> checks{
        {{{"kind", "decimals"}, {"value", 1234567.891}, {"places", QJsonValue()}},
         [](const QLocale& l) { return Formatters::decimals(1234567.891, std::nullopt, l); }},
        {{{"kind", "decimals"}, {"value", -0.5}, {"places", 3}},
         [](const QLocale& l) { return Formatters::decimals(-0.5, 3, l); }},
        {{{"kind", "currency"}, {"value", 1234.5}, {"code", "EUR"}, {"places", 2}},
         [](const QLocale& l) {
             // The code is given in lower case and before "full", yet has to match ICU's EUR with
             // two decimals.
             return run(1234.5, "currency", {text("eur"), text("full")}, l).plainText();
         }},
        {{{"kind", "currency"}, {"value", -99.5}, {"code", "USD"}, {"places", 0}},
         [](const QLocale& l) { return run(-99.5, "currency", {}, l).plainText(); }},
        {{{"kind", "currency"}, {"value", 1234.5}, {"code", "TRY"}, {"places", 0}},
         [](const QLocale& l) { return run(1234.5, "currency", {text("TRY")}, l).plainText(); }},
        {{{"kind", "percent"}, {"value", 0.256}, {"places", 1}},
         [](const QLocale& l) { return run(0.256, "percent", {}, l).plainText(); }},
        {{{"kind", "percent"}, {"value", 0.034}, {"places", 2}},
         [](const QLocale& l) { return run(-0.034, "delta", {PipeArg::number(2)}, l).plainText().mid(2); }},
        {{{"kind", "unit"}, {"value", 1}, {"unit", "hour"}, {"width", "narrow"}, {"places", 0}},
         [](const QLocale& l) { return Formatters::durationText(3600, l); }},
        {{{"kind", "unit"}, {"value", 2}, {"unit", "minute"}, {"width", "narrow"}, {"places", 0}},
         [](const QLocale& l) { return Formatters::durationText(120, l); }},
        {{{"kind", "unit"}, {"value", 3}, {"unit", "day"}, {"width", "narrow"}, {"places", 0}},
         [](const QLocale& l) { return run(3 * 86400, "duration", {}, l).plainText(); }},
        {{{"kind", "unit"}, {"value", 1.5}, {"unit", "kilobyte"}, {"width", "short"}, {"places", 1}},
         [](const QLocale& l) { return run(1500, "bytes", {}, l).plainText(); }},
        {{{"kind", "unit"}, {"value", 2.35}, {"unit", "gigabyte"}, {"width", "short"}, {"places", 2}},
         [](const QLocale& l) { return run(2.35e9, "bytes", {}, l).plainText(); }},
        {{{"kind", "time"}, {"value", moment}, {"zone", "Asia/Tokyo"}, {"seconds", false}},
         [](const QLocale& l) { return run(1797585900, "time", {text("Asia/Tokyo")}, l).plainText(); }},
        {{{"kind", "time"}, {"value", moment}, {"zone", "America/New_York"}, {"seconds", true}},
         [](const QLocale& l) {
             // "local" stands for the zone passed to run(), so this matches only if the pipe uses
             // that zone: 09:25:00 UTC is 04:25:00 in New York in December.
             return run(1797585900, "time", {text("local"), text("seconds")}, l, QTimeZone("America/New_York"))
                 .plainText();
         }},
        {{{"kind", "skeleton"}, {"value", moment}, {"zone", "UTC"}, {"skeleton", "yMd"}},
         [](const QLocale& l) { return run(1797585900, "date", {text("short")}, l).plainText(); }},
        {{{"kind", "skeleton"}, {"value", moment}, {"zone", "UTC"}, {"skeleton", "yMMMd"}},
         [](const QLocale& l) { return run(1797585900, "date", {}, l).plainText(); }},
        {{{"kind", "skeleton"}, {"value", moment}, {"zone", "Pacific/Kiritimati"}, {"skeleton", "yMMMMd"}},
         [](const QLocale& l) {
             // This zone is 14 hours ahead of UTC, so the moment is 23:25 on 18 December there. A
             // moment 35 minutes later would already read as the 19th in this check but as the
             // 18th in the UTC ones.
             return run(1797585900, "date", {text("long"), text("Pacific/Kiritimati")}, l).plainText();
         }},
        {{{"kind", "skeleton"}, {"value", moment}, {"zone", "UTC"}, {"skeleton", "EEEMMMd"}},
         [](const QLocale& l) { return run(1797585900, "date", {text("day")}, l).plainText(); }},
    };
    // Runs parallel to localeNames: entry l of both must be the same locale, since this list
    // drives our side and the names drive ICU's.
    const std::vector<QLocale> locales{QLocale(QLocale::English, QLocale::UnitedStates),
                                       QLocale(QLocale::German, QLocale::Germany),
                                       QLocale(QLocale::Turkish, QLocale::Turkey)};
    const std::vector<const char*> localeNames{"en_US", "de_DE", "tr_TR"};
    // The order built here is the order the answers are read in below: for each locale the 18
    // checks, then the first weekday, then the sorted words. That makes 20 questions a locale and
    // 60 in all, with the German ones starting at index 20.
    QJsonArray questions;
    for (const char* name : localeNames) {
        for (const Check& check : checks) {
            // Works on a copy, so the check keeps its question without a locale for the next round
            // and for the trace.
            QJsonObject question = check.question;
            question.insert(QStringLiteral("locale"), QString::fromLatin1(name));
            questions.append(question);
        }
        questions.append(QJsonObject{{"kind", "firstWeekday"}, {"locale", name}});
        // The words separate the collation rules: numeric order puts "item 9" before "item 10",
        // and secondary strength ignores case. "Apple" and "apple" therefore tie, and as Python's
        // sort is stable they keep their input order, which the pipe has to do too.
        questions.append(QJsonObject{{"kind", "sorted"},
                                     {"locale", name},
                                     {"value", QJsonArray{"item 10", "Ilık", "ılık", "zebra", "Öl", "item 9", "ol",
                                                          "Apple", "apple", "Äpfel", "çay", "cay", "dut"}}});
    }
    const QJsonArray answers = ask(questions);
    // Has to stop the test, because the loop below indexes the answers without checking; after a
    // failed ask() the array is empty.
    ASSERT_EQ(answers.size(), questions.size());
    // Moves through the answers in step with the questions. Each answer must be taken exactly
    // once, or all later comparisons shift.
    qsizetype index = 0;
    for (size_t l = 0; l < locales.size(); ++l) {
        const QLocale& locale = locales[l];
        for (const Check& check : checks) {
            SCOPED_TRACE(std::string(localeNames[l]) + " "
                         + QJsonDocument(check.question).toJson(QJsonDocument::Compact).toStdString());
            EXPECT_EQ(check.ours(locale).toStdString(), answers[index++].toString().toStdString());
        }
        // The week starts on the locale's first weekday (1 Sunday ... 7 Saturday).
        const int first = answers[index++].toInt();
        const double wednesday = 1797422400; // 2026-12-16 12:00 UTC
        // Days from the first weekday back to Wednesday, which is 4 in this numbering. With Sunday
        // first it is (4 - 1 + 7) % 7 = 3, giving Sunday 13 December; with Monday first it is 2,
        // giving the 14th. The + 7 keeps the result from going negative when the week starts on
        // Thursday or later.
        const int back = (4 - first + 7) % 7;
        // 1797379200 is midnight UTC at the start of that Wednesday, so the expected value is a
        // midnight as well.
        EXPECT_EQ(Formatters::periodStart(wednesday, QStringLiteral("week"), locale, QTimeZone::utc()),
                  JSONValue(1797379200.0 - back * 86400.0))
            << localeNames[l];
        JSONArray words;
        // Takes the words from the question itself, so both sides sort the same list. The index
        // must not move here; the loop over the answers below advances it, once, when its range is
        // evaluated.
        for (const QJsonValue& word : questions[index].toObject().value(QStringLiteral("value")).toArray())
            words.push_back(word.toString());
        JSONArray expected;
        for (const QJsonValue& word : answers[index++].toArray())
            expected.push_back(word.toString());
        EXPECT_EQ(run(JSONValue(words), "sort", {}, locale), JSONValue(expected)) << localeNames[l];
    }
}

} // namespace merrowby
