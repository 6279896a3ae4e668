// The field's value rules: options from a value and the option a value picks, the number text
// beside a slider or stepper, stepping without drift, clock texts and the number field's texts
// in a locale.

#include "core/cards/CardContext.h"
#include "core/cards/FieldValues_p.h"
#include "tests/core/cards/CardTesting.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

// The parse result is dereferenced unchecked, so a caller must pass valid JSON; a malformed
// literal would be undefined behaviour, not a failed expectation.
JSONValue json(const char* text)
{
    return *JSONValue::parse(QByteArray(text));
}

// Stands in for the card's own label function, so the option tests depend on no scope: a text such
// as "$name" would come back as written.
QString plainLabel(const JSONValue& v)
{
    return v.plainText();
}

} // namespace

TEST(FieldValues, OptionsKeepOnlyChoicesWithAValue)
{
    struct Case {
        const char* options;
        QStringList labels;
    };
    // Anything but an array gives no options, and an element without a value, or with a null one,
    // is dropped. Zero is a value and stays. A null label falls back to the value's text, so
    // {"value": 3, "label": null} reads "3", and a nested array reads as its JSON text.
    const Case cases[] = {
        {R"("a, b, c")", {}},
        {R"({"value": 1})", {}},
        {R"([null, {}, {"label": "x"}, {"value": null}])", {}},
        {R"([{"value": 0}])", {"0"}},
        {R"([1, 2.5, true, "x", [1]])", {"1", "2.5", "true", "x", "[1]"}},
        {R"([{"value": 3, "label": null}, {"value": "b", "label": "Bee"}])", {"3", "Bee"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        QStringList labels;
        for (const FieldOption& o : FieldOption::list(json(c.options), plainLabel))
            labels << o.label;
        EXPECT_EQ(labels, c.labels);
    }
    const auto list =
        FieldOption::list(json(R"([1, {"value": 2, "icon": 5}, {"value": 3, "icon": "star"}])"), plainLabel);
    // The checks below index the list up to 2, so a wrong size has to end the test here.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].value, JSONValue(QStringLiteral("1"))) << "a bare element's value is its plain text";
    EXPECT_FALSE(list[1].icon) << "an icon that is not a text is none";
    EXPECT_EQ(list[2].icon, QStringLiteral("star"));
}

TEST(FieldValues, AValuePicksTheOptionsOwnValue)
{
    // The null option is dropped, which leaves the number 1 and the texts "2" and "3". Matching
    // compares plain texts but returns the option's own value, so the type may change on the way:
    // the text "1" picks the number 1, and the number 2 picks the text "2".
    const auto options = FieldOption::list(json(R"([{"value": 1}, "2", {"value": null}, "3"])"), plainLabel);
    EXPECT_EQ(FieldOption::match(JSONValue(QStringLiteral("1")), options), JSONValue(1)) << "by plain text, the number";
    EXPECT_EQ(FieldOption::match(JSONValue(2), options), JSONValue(QStringLiteral("2")));
    EXPECT_EQ(FieldOption::match(JSONValue(1), options), JSONValue(1));
    EXPECT_FALSE(FieldOption::match(JSONValue(), options)) << "null selects nothing";
    EXPECT_FALSE(FieldOption::match(JSONValue(7), options));
    EXPECT_FALSE(FieldOption::match(JSONValue(1), {}));
}

// An option's label is the card's text of it.
TEST(FieldValues, OptionLabelsAreEvaluatedInTheScope)
{
    const Scope scope = CardTesting::scopeWith({{"name", "Ada"}});
    // The value is passed by address, which holds for this one call.
    const auto label = [&](const JSONValue& value) { return CardContext::text(&value, scope); };
    EXPECT_EQ(label(JSONValue(QStringLiteral("$name"))), "Ada");
    EXPECT_EQ(label(JSONValue(QStringLiteral("$missing"))), "—");
    EXPECT_EQ(label(JSONValue(QStringLiteral("$name | "))), "—") << "does not parse";
    EXPECT_EQ(label(JSONValue(4)), "4");
}

TEST(FieldValues, ValueTextFormatsTheNumberAndPutsTheUnitAfterIt)
{
    // The scope already has a root called "value", yet the cases below expect the number handed in
    // and never "outer". The locale is fixed so that grouping and decimal signs don't depend on
    // the machine.
    Scope english = CardTesting::scopeWith({{"value", "outer"}});
    english.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    struct Case {
        JSONValue value;
        std::optional<QString> format;
        QString unit;
        QString expected;
    };
    // A value that isn't a number shows the dash and drops its unit, even the text "5". A word
    // unit takes a space before it, "%" and "°C" don't, and a unit that is itself the dash is left
    // out. A format that doesn't parse leaves the number empty but keeps the unit, hence " kg".
    const Case cases[] = {
        {JSONValue(QStringLiteral("5")), std::nullopt, "kg", "—"},
        {JSONValue(true), std::nullopt, "", "—"},
        {JSONValue(), std::nullopt, "kg", "—"},
        {JSONValue(1234.567), std::nullopt, "", "1,234.57"},
        {JSONValue(5), std::nullopt, "kg", "5 kg"},
        {JSONValue(5), std::nullopt, "%", "5%"},
        {JSONValue(5), std::nullopt, "—", "5"},
        {JSONValue(0.42), QStringLiteral("percent"), "", "42.0%"},
        {JSONValue(2.345), QStringLiteral("round:1"), "°C", "2.3°C"},
        {JSONValue(5), QStringLiteral("nonsense |"), "kg", " kg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(FieldValues::valueText(c.value, c.format, c.unit, english), c.expected);
    }
}

TEST(FieldValues, SteppingRoundsToNineDecimalsAndClamps)
{
    // These compare doubles exactly, which works only because the sum is rounded: plain 0.1 + 0.2
    // is 0.30000000000000004.
    EXPECT_EQ(FieldValues::stepped(0.1, 0.2, std::nullopt, std::nullopt), 0.3);
    EXPECT_EQ(FieldValues::stepped(0.3, -0.1, std::nullopt, std::nullopt), 0.2);
    // The step reaches 0.8 and is cut to the bound itself, although 0.75 is no whole number of
    // steps from 0.7.
    EXPECT_EQ(FieldValues::stepped(0.7, 0.1, std::nullopt, 0.75), 0.75);
    EXPECT_EQ(FieldValues::stepped(1, -5, 0, std::nullopt), 0);
    double v = 0;
    // Each result feeds the next step, so an error left by one addition would pile up over the
    // thousand.
    for (int i = 0; i < 1000; ++i)
        v = FieldValues::stepped(v, 0.1, std::nullopt, std::nullopt);
    EXPECT_EQ(v, 100) << "repeated steps do not drift";
    // Nine decimals mean scaling by 1e9, which would turn 2e300 into 2e309, past the largest
    // double and so infinite.
    EXPECT_EQ(FieldValues::stepped(1e300, 1e300, std::nullopt, std::nullopt), 2e300)
        << "a sum too large to scale is not lost";
}

TEST(FieldValues, ClockTimesReadOnlyHoursAndTwoDigitMinutes)
{
    using Clock = std::optional<std::pair<int, int>>;
    // Hours may have one digit or extra leading zeros; seconds are accepted and then left out of
    // the pair.
    EXPECT_EQ(FieldValues::clockTime(JSONValue(QStringLiteral("7:05"))), Clock({7, 5}));
    EXPECT_EQ(FieldValues::clockTime(JSONValue(QStringLiteral("08:30:59"))), Clock({8, 30}));
    EXPECT_EQ(FieldValues::clockTime(JSONValue(QStringLiteral("00007:05"))), Clock({7, 5}));
    // Among the refused texts are one-digit minutes, hour 24, minute 60, a missing side, a fourth
    // group and a sign. The long one is all digits, but its hour doesn't fit a 32-bit int.
    for (const char* bad :
         {"07:5", "24:00", "12:60", ":30", "12:", "1:2:3:4", "-1:30", "+1:30", "", "99999999999:00"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(FieldValues::clockTime(JSONValue(QString::fromUtf8(bad))));
    }
    EXPECT_FALSE(FieldValues::clockTime(JSONValue(730)));
    // A fixed UTC time keeps the text the same in every time zone. Writing pads the hour to two
    // digits, though reading accepts one.
    const QDateTime morning(QDate(2026, 12, 18), QTime(7, 5), QTimeZone::utc());
    EXPECT_EQ(FieldValues::clockText(morning), JSONValue(QStringLiteral("07:05")));
}

TEST(FieldValues, NumberFieldTextsFollowTheLocale)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale french(QLocale::French, QLocale::France);
    EXPECT_EQ(FieldValues::numberText(1234.5, german), "1.234,5");
    EXPECT_EQ(FieldValues::readNumber("1.234,5", german), 1234.5);
    EXPECT_EQ(FieldValues::readNumber("2,75", german), 2.75);
    // A round trip, so the test needn't spell out which space the locale data uses to group French
    // digits.
    EXPECT_EQ(FieldValues::readNumber(FieldValues::numberText(1234.5, french), french), 1234.5);
    EXPECT_EQ(FieldValues::readNumber("1 234,5", french), 1234.5) << "a plain space groups too";
    // The escape takes exactly four hex digits, so this is "1", a no-break space, then "234,5".
    EXPECT_EQ(FieldValues::readNumber(QString::fromUtf8("1\u00a0234,5"), french), 1234.5);
    // Blank text is no number, digits followed by letters are refused whole instead of read as 12,
    // and 1e999 is too large for a double.
    for (const char* bad : {"", "  ", "abc", "12abc", "1e999"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(FieldValues::readNumber(QString::fromUtf8(bad), german));
    }
}

} // namespace merrowby
