/*
 * Tests how scan.code and location.get read their arguments, and how a scan result and a position
 * are turned into JSON. Arguments are JSON texts, and a refused one must throw an ActionFailure
 * with the exact message. No scan or position request is started: the code value and the fixes are
 * written in the tests.
 */
#include "core/async/ActionErrors.h"
#include "core/services/CaptureService.h"
#include "core/services/Reminders.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

// The text must be valid JSON, because the parse result is read without a check.
JSONValue json(const char* text)
{
    return *JSONValue::parse(QByteArray(text));
}

} // namespace

TEST(CodeScan, ReadsTheTypesArgument)
{
    const QString listLike = R"(scan.code's types is a list like ["qr", "ean13"])";
    // Taken from the code's own list, so the expected message follows when a type is added; the
    // count further down has to be changed by hand.
    const QString every = CodeScan::types().join(", ");
    struct Case {
        const char* json;
        QStringList types;
        QString message;
    };
    // Repeated types are kept as given. Letter case matters, and the first unknown type is the one
    // named: QR, not nope.
    const std::vector<Case> cases{
        {"{}", CodeScan::types(), {}},
        {"null", CodeScan::types(), {}},
        {R"({"types": ["ean8", "qr", "qr"]})", {"ean8", "qr", "qr"}, {}},
        {R"({"types": []})", {}, listLike},
        {R"({"types": "qr"})", {}, listLike},
        {R"({"types": ["qr", 7]})", {}, listLike},
        {R"({"types": ["qr", "QR", "nope"]})", {}, "'QR' isn't a code type scan.code reads (" + every + ")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        if (c.message.isEmpty()) {
            EXPECT_EQ(CodeScan::types(json(c.json)), c.types);
            continue;
        }
        try {
            CodeScan::types(json(c.json));
            ADD_FAILURE() << "no failure";
        } catch (const ActionFailure& failure) {
            EXPECT_EQ(failure.message, c.message);
        }
    }
    EXPECT_EQ(CodeScan::types().size(), 14);
    EXPECT_EQ(CodeScan::result("qr", "hello"), JSONValue({{"type", "qr"}, {"value", "hello"}}));
}

TEST(Location, ReadsTheAccuracyArgument)
{
    EXPECT_EQ(Location::accuracy(json("{}")), "best");
    // A list has no accuracy key, so it counts as not given, while an accuracy of null is refused
    // below.
    EXPECT_EQ(Location::accuracy(json("[1]")), "best");
    EXPECT_EQ(Location::accuracy(json(R"({"accuracy": "city"})")), "city");
    for (const char* wrong : {R"({"accuracy": "City"})", R"({"accuracy": null})", R"({"accuracy": 1})"}) {
        SCOPED_TRACE(wrong);
        try {
            Location::accuracy(json(wrong));
            ADD_FAILURE() << "no failure";
        } catch (const ActionFailure& failure) {
            EXPECT_EQ(failure.message, R"(location.get's accuracy is "best" or "city")");
        }
    }
}

TEST(Location, DescribesAFixAtEachAccuracy)
{
    struct Case {
        Location::Fix fix;
        QString accuracy;
        JSONValue described;
    };
    // City keeps two decimals, gives no altitude and reports an accuracy of at least 1000: 35
    // becomes 1000, but 2500 stays. Best keeps six decimals, so -0.1277583 becomes -0.127758.
    // Halves round away from zero: 4.5 gives 5 and an altitude of -2.5 gives -3.
    const std::vector<Case> cases{
        {{51.50735, -0.1277583, 35, 3, 11.6, 1700000000.4},
         "city",
         JSONValue{{"lat", 51.51}, {"lng", -0.13}, {"accuracy", 1000}, {"altitude", nullptr}, {"at", 1700000000}}},
        {{51.50735, -0.1277583, 35.4, -1, 11.6, 1700000000.5},
         "best",
         JSONValue{{"lat", 51.50735}, {"lng", -0.127758}, {"accuracy", 35}, {"altitude", nullptr}, {"at", 1700000001}}},
        {{-33.8567845, 151.2152967, 4.5, 2, -2.5, 10},
         "best",
         JSONValue{{"lat", -33.856785}, {"lng", 151.215297}, {"accuracy", 5}, {"altitude", -3}, {"at", 10}}},
        {{1, 2, 2500, 1, 5, 0},
         "city",
         JSONValue{{"lat", 1}, {"lng", 2}, {"accuracy", 2500}, {"altitude", nullptr}, {"at", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.described.encoded().toStdString());
        EXPECT_EQ(Location::describe(c.fix, c.accuracy), c.described);
    }
}

} // namespace merrowby
