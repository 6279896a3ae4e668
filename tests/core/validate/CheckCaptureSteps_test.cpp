/*
 * Checks the steps that capture the screen, read codes, find the location, generate or translate
 * text and make random values. The first test runs single steps through the step checks and
 * compares two results: the errors, and the needs the step records with the place that caused
 * them. The others go straight to the prompt limit and to the shape parser, whose problems the
 * step checks report under the step's own path. Where a list comes from the catalogue or the code
 * scanner, the expected suggestions follow it.
 */
#include "core/catalogue/Catalogue.h"
#include "core/services/AIShape.h"
#include "core/services/CaptureService.h"
#include "core/validate/CheckCaptureSteps_p.h"
#include "tests/core/validate/StepCases.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using ValidatorTestSupport::Expected;
using ValidatorTestSupport::lines;
using ValidatorTestSupport::PlacesAndCodes;
using ValidatorTestSupport::placesAndCodes;

// Given for "City" as well as for 3, so wrong case and wrong type read the same.
const QString badAccuracy =
    QStringLiteral("location.get's accuracy is \"best\" (default) or \"city\" (about a kilometre)");
// Suggestions for 'to'. They leave out "auto", since a translation has to be told its target
// language; "to": "auto" is an error.
const QStringList toCodes{"fr", "de", "es", "pt-BR"};
// Suggestions for 'from', where "auto" is allowed.
const QStringList fromCodes{"auto", "en", "fr", "de"};

TEST(CheckCaptureStepsTest, Findings)
{
    // A line in needs reads as the need, an at sign and the step's path. The need isn't always
    // named after the step: vision.codes asks for vision.ocr, and scan.code for camera.
    struct Case {
        std::string step;
        std::vector<Expected> expected;
        std::vector<std::string> needs;
    };
    const QStringList modes = Catalogue::captureModes();
    const QStringList codes = CodeScan::types();
    // Most faulty steps still record their need: "scan.code": true is a wrong type and yet asks
    // for the camera. A screen.capture that isn't an object records none. The random steps here
    // need nothing. A binding such as "$shot.kind" isn't held against the allowed values. Unknown
    // keys come before the checks of the known ones, so 'x' is reported ahead of 'accuracy'.
    // Several faults are listed together: the 'guid' step gives five findings, from its kind down
    // to the missing 'as'.
    const Case cases[] = {
        {R"({"screen.capture": {"mode": "window"}, "as": "shot"})", {}, {"screen.capture @ s.screen.capture"}},
        {R"({"screen.capture": "region"})",
         {{"s.screen.capture", "wrong_type", "Expected { \"mode\": \"region\" }, found string 'region'"}},
         {}},
        {R"({"screen.capture": {}})",
         {{"s.screen.capture.mode", "missing_key", "screen.capture needs 'mode'", modes}},
         {"screen.capture @ s.screen.capture"}},
        {R"({"vision.codes": "$shot.path"})", {}, {"vision.ocr @ s.vision.codes"}},
        {R"({"vision.ocr": "a.png"})", {}, {"vision.ocr @ s.vision.ocr"}},
        {R"({"scan.code": {}})", {}, {"camera @ s.scan.code"}},
        {R"({"scan.code": {"types": "$shot.types"}})", {}, {"camera @ s.scan.code"}},
        {R"({"scan.code": {"types": []}})",
         {{"s.scan.code.types", "invalid_value", "Leave 'types' out to read every type, or name at least one", codes}},
         {"camera @ s.scan.code"}},
        {R"({"scan.code": {"types": ["qr", "QR", 5]}})",
         {{"s.scan.code.types[1]", "invalid_value", "'QR' isn't a code type scan.code reads", codes},
          {"s.scan.code.types[2]", "invalid_value", "'5' isn't a code type scan.code reads", codes}},
         {"camera @ s.scan.code"}},
        {R"({"scan.code": {"types": "qr"}})",
         {{"s.scan.code.types", "wrong_type", "Expected a list like [\"qr\", \"ean13\"], found string 'qr'"}},
         {"camera @ s.scan.code"}},
        {R"({"scan.code": true})",
         {{"s.scan.code", "wrong_type", "Expected {} or { \"types\": [\"qr\"] }, found boolean true"}},
         {"camera @ s.scan.code"}},
        {R"({"location.get": {"accuracy": "city"}, "as": "here"})", {}, {"location @ s.location.get"}},
        {R"({"location.get": {"accuracy": "City"}})",
         {{"s.location.get.accuracy", "invalid_value", badAccuracy, QStringList{"best", "city"}}},
         {"location @ s.location.get"}},
        {R"({"location.get": {"accuracy": 3, "x": 1}})",
         {{"s.location.get.x", "unknown_key", "Unknown key 'x' in location.get.", QStringList{"accuracy"}},
          {"s.location.get.accuracy", "invalid_value", badAccuracy, QStringList{"best", "city"}}},
         {"location @ s.location.get"}},
        {R"({"ai.generate": "Summarise: {$shot.text}", "as": "sum"})", {}, {"ai.generate @ s.ai.generate"}},
        {R"({"ai.generate": {"prompt": "p", "shape": {"summary": "text", "tags": ["text"]}}, "as": "a"})",
         {},
         {"ai.generate @ s.ai.generate"}},
        // A null shape asks for free text, as the step reads it.
        {R"({"ai.generate": {"prompt": "p", "shape": null}, "as": "a"})", {}, {"ai.generate @ s.ai.generate"}},
        {R"({"ai.generate": {"shape": "text"}, "as": "a"})",
         {{"s.ai.generate.prompt", "missing_key",
           "ai.generate needs 'prompt', e.g. { \"prompt\": \"Summarise: {$args.text}\", \"shape\": { \"summary\": "
           "\"text\" } }"}},
         {"ai.generate @ s.ai.generate"}},
        {R"({"ai.generate": 5, "as": "a"})",
         {{"s.ai.generate", "wrong_type", "Expected text, found number 5"}},
         {"ai.generate @ s.ai.generate"}},
        // A problem inside the shape is reported where it is; an index joins without a dot.
        {R"({"ai.generate": {"prompt": "p", "shape": {"a": {"b": "float"}}}, "as": "a"})",
         {{"s.ai.generate.shape.a.b", "invalid_shape",
           "'float' is not a type: use text, int, int:<min>-<max>, number, bool or enum:<a>|<b>",
           Catalogue::argTypes()}},
         {"ai.generate @ s.ai.generate"}},
        {R"({"ai.generate": {"prompt": "p", "shape": [1]}, "as": "a"})",
         {{"s.ai.generate.shape[0]", "invalid_shape",
           "A shape is a type name like \"text\", an object of them, or a list of one", Catalogue::argTypes()}},
         {"ai.generate @ s.ai.generate"}},
        {R"({"translate": "$shot.text", "to": "pt-BR", "from": "auto", "as": "t"})", {}, {"translate @ s.translate"}},
        {R"({"translate": "Hello", "to": "sr_Latn"})", {}, {"translate @ s.translate"}},
        {R"({"translate": "Hello", "to": "auto", "from": "e"})",
         {{"s.to", "invalid_value", "'auto' isn't a language code like \"fr\" or \"pt-BR\"", toCodes},
          {"s.from", "invalid_value", "'e' isn't a language code like \"fr\" or \"pt-BR\" (or \"auto\")", fromCodes}},
         {"translate @ s.translate"}},
        {R"({"translate": "Hello", "to": "French"})",
         {{"s.to", "invalid_value", "'French' isn't a language code like \"fr\" or \"pt-BR\"", toCodes}},
         {"translate @ s.translate"}},
        {R"({"translate": 1})",
         {{"s.translate", "wrong_type", "Expected text, found number 1"},
          {"s.to", "missing_key", "translate needs 'to', a language code like \"fr\" or \"pt-BR\"", toCodes}},
         {"translate @ s.translate"}},
        {R"({"random": "uuid", "as": "id"})", {}, {}},
        {R"({"random": "number", "min": 10, "max": 1, "as": "n"})", {}, {}},
        {R"({"random": "$shot.kind", "min": "$shot.min", "chars": "hex", "as": "n"})", {}, {}},
        {R"({"random": "guid", "length": 0, "count": 101, "chars": "emoji"})",
         {{"s.random", "invalid_value", "'guid' is not allowed here. Did you mean 'uuid'?",
           QStringList{"uuid", "ulid", "text", "number"}},
          {"s.length", "out_of_range", "0 is too small; the minimum is 1"},
          {"s.count", "out_of_range", "101 is too large; the maximum is 100"},
          {"s.chars", "invalid_value", "'emoji' is not allowed here.",
           QStringList{"alphanumeric", "letters", "lower", "upper", "digits", "hex", "symbols"}},
          {"s.as", "missing_key",
           "random needs 'as', the name later steps read it by: { \"random\": \"uuid\", \"as\": \"id\" }, then { "
           "\"set\": { \"id\": \"$id\" } }"}},
         {}},
        {R"({"random": "number", "max": 1e16, "as": "n"})",
         {{"s.max", "out_of_range", "1e+16 is too large; the maximum is 1e+15"}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        CheckContext context;
        BindingContext scope;
        // Makes "$shot" the result of an earlier step, so that bindings such as "$shot.path" have
        // something to refer to.
        scope.results = {QStringLiteral("shot")};
        StepCases::run(context, c.step.c_str(), scope);
        // Errors and needs are compared apart, since a step can have either without the other.
        EXPECT_EQ(lines(context.errors), lines(c.expected));
        EXPECT_EQ(StepCases::needLines(context), c.needs);
    }
}

// The prompt's limit counts UTF-8 bytes, not characters.
TEST(CheckCaptureStepsTest, PromptLimitCountsBytes)
{
    // 8193 letters are 8193 bytes, one over the limit. The 3000 euro signs take three bytes each
    // in UTF-8, so they come to 9000 bytes although their number is far below 8192.
    for (const QString& prompt : {QString(8193, u'a'), QString(3000, QChar(0x20AC))}) {
        CheckContext context;
        CaptureStepChecker(context).checkPrompt(JSONValue(prompt), QStringLiteral("p"), {});
        EXPECT_EQ(lines(context.errors),
                  lines(std::vector<Expected>{
                      {"p", "too_long",
                       QStringLiteral("The prompt is %1 bytes; the most is 8192").arg(prompt.toUtf8().size())}}));
    }
    // Exactly 8192 bytes is still allowed.
    CheckContext context;
    CaptureStepChecker(context).checkPrompt(JSONValue(QString(8192, u'a')), QStringLiteral("p"), {});
    EXPECT_TRUE(context.errors.empty());
}

TEST(CheckCaptureStepsTest, ShapeProblems)
{
    // The path starts at the shape itself: it is empty when the outermost value is at fault, and
    // list items add an index, as in a[0].b[0].
    struct Case {
        const char* shape;
        const char* path;
        const char* message;
    };
    // Depth for the nesting case: the outer object is level 1, the list under 'a' is 2, the object
    // in it 3, the list under 'b' 4, and its "text" would be 5, so the problem is placed there. A
    // range has to run upwards, which rules out "int:5-1", and an enum can't have an empty option.
    // A null is no shape to the parser, although the generate step takes a null shape to mean free
    // text.
    const Case cases[] = {
        {R"({})", "", "An object shape needs at least one key, like { \"summary\": \"text\" }"},
        {R"({"a": "text", "9x": "int"})", "9x",
         "'9x' isn't a key name: letters, digits, _ and -, starting with a letter"},
        {R"(["text", "int"])", "",
         "A list shape holds one shape for every item, like [\"text\"] or [{ \"title\": \"text\" }]"},
        {R"({"a": [{"b": ["text"]}]})", "a[0].b[0]", "A shape nests at most 4 levels deep"},
        {R"({"a": "enum:x|y|x"})", "a", "'enum:x|y|x' names an option twice"},
        {R"("enum:x||y")", "",
         "'enum:x||y' is not a type: use text, int, int:<min>-<max>, number, bool or enum:<a>|<b>"},
        {R"("int:5-1")", "", "'int:5-1' is not a type: use text, int, int:<min>-<max>, number, bool or enum:<a>|<b>"},
        {"null", "", "A shape is a type name like \"text\", an object of them, or a list of one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        const std::variant<AIShape, AIShape::Problem> parsed = AIShape::parse(ValidatorTestSupport::parsed(c.shape));
        // The parser returns either a shape or a problem. The pointer is null if the bad shape was
        // accepted, and the assertion then ends the test before it is used.
        const AIShape::Problem* problem = std::get_if<AIShape::Problem>(&parsed);
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->path.toStdString(), c.path);
        EXPECT_EQ(problem->message.toStdString(), c.message);
    }

    // 33 keys over all objects are one too many.
    QString many = QStringLiteral("{\"o\": {");
    // The 32 inner keys k00 to k31 and the outer 'o' make 33. The zero in front matters: keys are
    // visited in sorted order, and without it k9 would come after k31, so the key that breaks the
    // limit would be a different one.
    for (int i = 0; i < 32; ++i)
        many +=
            QStringLiteral("%1\"k%2\": \"text\"").arg(i ? QStringLiteral(", ") : QString()).arg(i, 2, 10, QChar(u'0'));
    many += QStringLiteral("}}");
    const std::variant<AIShape, AIShape::Problem> tooMany = AIShape::parse(*JSONValue::parse(many.toUtf8()));
    ASSERT_TRUE(std::holds_alternative<AIShape::Problem>(tooMany));
    // The count runs over the whole shape: 'o' is the first key and k31 the 33rd, which is where
    // the problem is placed.
    EXPECT_EQ(std::get<AIShape::Problem>(tooMany).path, QStringLiteral("o.k31"));
    EXPECT_EQ(std::get<AIShape::Problem>(tooMany).message, QStringLiteral("A shape has at most 32 keys in all"));

    const std::variant<AIShape, AIShape::Problem> good =
        AIShape::parse(ValidatorTestSupport::parsed(R"({"score": "int:1-5", "kind": "enum:a|b", "tags": ["text"]})"));
    ASSERT_TRUE(std::holds_alternative<AIShape>(good));
    const AIShape& shape = std::get<AIShape>(good);
    // Stops the test if the number is wrong, as the lines below read the fields by index.
    ASSERT_EQ(shape.fields.size(), 3u);
    // Fields come sorted by name, not as written: kind, score, tags.
    EXPECT_EQ(shape.fields[0].name, QStringLiteral("kind"));
    EXPECT_EQ(shape.fields[0].shape->options, (QStringList{"a", "b"}));
    EXPECT_EQ(shape.fields[1].shape->range, (AIShape::Range{1, 5}));
    EXPECT_EQ(shape.fields[2].shape->kind, AIShape::Kind::List);
}

} // namespace
} // namespace merrowby
