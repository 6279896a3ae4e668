/*
 * Checks how numbers become text and how the number pipes calculate, using tables of inputs and
 * exact expected results. The first three tests call the text functions of Formatters directly,
 * while the later ones go through run(), which applies a pipe by its name as Formatters::apply
 * does for any caller. Locale, zone and current time are passed in explicitly, so the results
 * don't depend on the machine's settings. Each table loop names its case with SCOPED_TRACE, so a
 * failure tells which row it came from.
 */
#include "core/pipes/Formatters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace merrowby {

namespace {

const QLocale us(QLocale::English, QLocale::UnitedStates);
const QLocale de(QLocale::German, QLocale::Germany);
const QLocale tr(QLocale::Turkish, QLocale::Turkey);

// The result is a JSONValue and not just text, so the tests can tell a formatted string from a
// value handed back unchanged.
JSONValue run(const JSONValue& value, const char* name, std::vector<PipeArg> args = {}, const QLocale& locale = us)
{
    return Formatters::apply(value, Pipe(QString::fromLatin1(name), std::move(args)), locale, QTimeZone::utc(),
                             QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc()));
}

PipeArg text(const char* t)
{
    return PipeArg::string(QString::fromUtf8(t));
}

PipeArg num(double n)
{
    return PipeArg::number(n);
}

const double inf = std::numeric_limits<double>::infinity();
// Usable in the tables because the results are compared as text; as a number NaN would not even
// equal itself.
const double nan = std::numeric_limits<double>::quiet_NaN();

} // namespace

// Expected locale texts below are ICU's own (checked against PyICU with the same settings).
TEST(NumberTexts, DecimalsFollowTheLocale)
{
    // Without places there are at most two decimals and no padding (3 stays "3"); with places the
    // count is exact (3.1 at 2 gives "3.10"). Ties go to the even digit: 2.5 gives "2", 3.5 gives
    // "4" and 1234.5 gives "1,234".
    const struct {
        double value;
        std::optional<int> places;
        QLocale locale;
        QString out;
    } cases[] = {
        {1234.5, std::nullopt, us, "1,234.5"},
        {1234.5, 0, us, "1,234"},
        {1234.5, 3, us, "1,234.500"},
        {3.14159, std::nullopt, us, "3.14"},
        {3, std::nullopt, us, "3"},
        {3.1, 2, us, "3.10"},
        {2.5, 0, us, "2"},
        {3.5, 0, us, "4"},
        {1234567.5, std::nullopt, de, "1.234.567,5"},
        {1234.5, 3, tr, "1.234,500"},
        {1e21, std::nullopt, us, "1,000,000,000,000,000,000,000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out.toStdString());
        EXPECT_EQ(Formatters::decimals(c.value, c.places, c.locale), c.out);
    }
    // Beyond ICU's own limit the digits are still exactly as many as asked.
    const QString many = Formatters::decimals(1.5, 10000, us);
    // One digit, the decimal point and the 10000 decimals asked for.
    EXPECT_EQ(many.size(), 10002);
    EXPECT_TRUE(many.startsWith(QStringLiteral("1.50")));
    EXPECT_TRUE(many.endsWith(u'0'));
}

TEST(NumberTexts, CompactScalesAndPromotes)
{
    // The suffix is chosen after rounding to one decimal: 999.96 rounds to 1000.0 and becomes
    // "1k", and 999950 is 999.95 thousand, which becomes "1M". Ties go up here, unlike in
    // decimals(): 1.25 million gives "1.3M". T is the last suffix, so larger values grow in front
    // of it with grouping, as in "1,500T".
    const struct {
        double value;
        QLocale locale;
        QString out;
    } cases[] = {
        {0, us, "0"},         {-1500, us, "-1.5k"},   {999, us, "999"},       {999.96, us, "1k"},   {999950, us, "1M"},
        {1.25e6, us, "1.3M"}, {2e12, us, "2T"},       {1.5e15, us, "1,500T"}, {1000, us, "1k"},     {12.34, us, "12.3"},
        {1500, de, "1,5k"},   {1.5e15, de, "1.500T"}, {1500, tr, "1,5k"},     {-999950, us, "-1M"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out.toStdString());
        EXPECT_EQ(Formatters::compactNumber(c.value, c.locale), c.out);
    }
}

TEST(NumberTexts, DurationsInTwoUnitsAtMost)
{
    // Seconds are rounded before they are split, so 59.5 becomes 60 and reads "1m". Units after
    // the second are dropped: 90061 seconds are 1d 1h 1m 1s and give "1d 1h". A minus sign stands
    // once, in front of the whole text. Values that are not finite, or as large as 1e16, come back
    // as plain number text.
    const struct {
        double seconds;
        QLocale locale;
        QString out;
    } cases[] = {
        {90, us, "1m 30s"},
        {3600, us, "1h"},
        {59.5, us, "1m"},
        {-90, us, "-1m 30s"},
        {5400, us, "1h 30m"},
        {25 * 3600 + 61, us, "1d 1h"},
        {0, us, "0s"},
        {nan, us, "nan"},
        {1e16, us, "1e+16"},
        {-1e16, us, "-1e+16"},
        {inf, us, "inf"},
        {90, de, "1 Min., 30 Sek."},
        {25 * 3600, de, "1 T, 1 Std."},
        {90, tr, "1d 30sn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out.toStdString());
        EXPECT_EQ(Formatters::durationText(c.seconds, c.locale), c.out);
    }
}

TEST(NumberPipes, FormatReadsLooseNumbersAndLeavesTheRest)
{
    // Text is formatted only if the whole of it reads as a number, so "12 kg" and booleans pass
    // through unchanged. Currency arguments work in either order, and "full" gives two decimals
    // even for JPY. An argument that is no currency code, such as "euro" or 5, gives the number
    // without a symbol, while no code at all means dollars. Bytes move up a unit after rounding:
    // 999999 is 999.999 kB and reads "1 MB".
    const struct {
        JSONValue value;
        const char* name;
        std::vector<PipeArg> args;
        QLocale locale;
        JSONValue out;
    } cases[] = {
        {"12", "number", {}, us, "12"},
        {"1e3", "number", {}, us, "1,000"},
        {"12 kg", "number", {}, us, "12 kg"},
        {true, "number", {}, us, true},
        {3.14159, "number", {num(2)}, de, "3,14"},
        {1234.5, "currency", {text("eur")}, us, "€1,234"},
        {1234.5, "currency", {text("full"), text("EUR")}, de, "1.234,50\u00a0€"},
        {1234.5, "currency", {text("full"), text("JPY")}, us, "¥1,234.50"},
        {1234.5, "currency", {text("JPY"), text("full")}, tr, "¥1.234,50"},
        {-3, "currency", {}, us, "-$3"},
        {1234.5, "currency", {text("euro")}, us, "1,234"},
        {1234.5, "currency", {num(5)}, us, "1,234"},
        {1234.5, "currency", {text("full")}, us, "$1,234.50"},
        {"n/a", "currency", {}, us, "n/a"},
        {1, "percent", {}, us, "100.0%"},
        {0.5, "percent", {num(0)}, us, "50%"},
        {1, "percent", {}, de, "100,0\u00a0%"},
        {1, "percent", {}, tr, "%100,0"},
        {-0.034, "delta", {}, us, "\u25BC 3.4%"},
        {0.034, "delta", {}, de, "\u25B2 3,4\u00a0%"},
        {0, "delta", {}, us, "0.0%"},
        {1500, "bytes", {}, us, "1.5 kB"},
        {1500, "bytes", {}, de, "1,5 kB"},
        {2.35e9, "bytes", {}, us, "2.35 GB"},
        {1, "bytes", {}, us, "1 byte"},
        {0, "bytes", {}, us, "Zero bytes"},
        {0, "bytes", {}, de, "Null Byte"},
        {0, "bytes", {}, tr, "S\u0131f\u0131r bayt"},
        {1e19, "bytes", {}, us, 1e19},
        {"inf", "bytes", {}, us, "inf"},
        {999999, "bytes", {}, us, "1 MB"},
        {1500, "compact", {}, us, "1.5k"},
        {"big", "compact", {}, us, "big"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.value.plainText().toStdString());
        // Compares type as well as content: 1e19 bytes must come back as the number, not as text.
        EXPECT_EQ(run(c.value, c.name, c.args, c.locale), c.out);
    }
    // PB is the largest unit used here, so the count grows instead: 5e18 / 1e15 = 5000.
    EXPECT_EQ(run(5e18, "bytes"), JSONValue("5,000 PB"));
}

TEST(NumberPipes, ArithmeticNeverGivesANonFiniteNumber)
{
    // Rounding goes away from zero on ties (-2.5 gives -3), unlike the display texts, and 99
    // places act as 10. The text "1e3" is left alone here, although the number pipe reads it. With
    // an argument that can't be used, add returns its input but times returns null; the same split
    // holds when the result would overflow.
    const struct {
        JSONValue value;
        const char* name;
        std::vector<PipeArg> args;
        JSONValue out;
    } cases[] = {
        {2.5, "round", {}, 3},
        {-2.5, "round", {}, -3},
        {0.25, "round", {num(1)}, 0.3},
        {1.23456789012, "round", {num(99)}, 1.2345678901},
        {"1e3", "round", {}, "1e3"},
        {"2.45", "round", {num(1)}, 2.5},
        {1e300, "round", {num(10)}, 1e300}, // too large to scale: already whole
        {5, "add", {text("x")}, 5},
        {5, "add", {}, 5},
        {"3.5", "add", {num(2)}, 5.5},
        {1.7e308, "add", {text("1e308")}, 1.7e308}, // a text of this form is no decimal
        {1.7e308,
         "add",
         {text("170000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
               "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
               "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
               "00000000000000000000000000000000000000000000000000")},
         1.7e308},
        {"inf", "add", {num(1)}, "inf"},
        {5, "times", {text("x")}, JSONValue()},
        {5, "times", {}, JSONValue()},
        {"3", "times", {num(2)}, 6},
        {1e300, "times", {num(1e300)}, JSONValue()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.value.plainText().toStdString());
        EXPECT_EQ(run(c.value, c.name, c.args), c.out);
    }
    // The sum exceeds the largest double, about 1.8e308, so the input is kept in place of
    // infinity.
    EXPECT_EQ(run(1.7e308, "add", {num(1.7e308)}), JSONValue(1.7e308));
}

} // namespace merrowby
