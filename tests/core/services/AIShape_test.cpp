/*
 * Checks AIShape from three sides: which shape texts parse accepts, how fit forces a value into a
 * shape, and what schema writes. Shapes, inputs and most results are written as JSON text and go
 * through TestJson::json, so results are compared as JSON values and not as text. The refusal
 * table calls AIShape::parse itself because it needs the Problem; the other tests go through
 * shapeOf, where a refusal is a test failure.
 */
#include "core/services/AIShape.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

// Parses a shape that has to be valid. A refusal is recorded with its path and message, and a
// default shape is returned so the calling test can go on; the ASSERT macros can't be used here
// because they need a function that returns void.
AIShape shapeOf(const char* text)
{
    std::variant<AIShape, AIShape::Problem> parsed = AIShape::parse(json(text));
    if (const AIShape::Problem* problem = std::get_if<AIShape::Problem>(&parsed)) {
        ADD_FAILURE() << text << ": " << problem->path.toStdString() << ": " << problem->message.toStdString();
        return {};
    }
    return std::get<AIShape>(std::move(parsed));
}

TEST(AIShapeParse, WhereAndWhyAShapeIsRefused)
{
    // This text and the next begin with the closing quote, because each row puts the refused name
    // in front: "'enum:" + unknown reads 'enum:' is not a type.
    const QString unknown =
        QStringLiteral("' is not a type: use text, int, int:<min>-<max>, number, bool or enum:<a>|<b>");
    const QString badKey = QStringLiteral("' isn't a key name: letters, digits, _ and -, starting with a letter");
    // The rows sit at the limits. Three nested objects around a type name make four levels and
    // pass, while a fourth object is refused at its innermost key. A key of 40 characters passes
    // and one of 41 doesn't.
    const struct Case {
        const char* shape;
        QString path; // none: accepted
        QString message;
    } cases[] = {
        {R"({"a": {"b": {"c": {"d": "text"}}}})", "a.b.c.d", "A shape nests at most 4 levels deep"},
        {R"({"a": {"b": {"c": "text"}}})", {}, {}},
        {R"({"items": [{"n": 5}]})", "items[0].n",
         "A shape is a type name like \"text\", an object of them, or a list of one"},
        {R"({"_x": "text", "a-b": "bool"})", {}, {}},
        {R"({"1a": "text"})", "1a", "'1a" + badKey},
        {R"({"ok": "text", "a b": "text"})", "a b", "'a b" + badKey},
        {R"({"aaaaaaaaaabbbbbbbbbbccccccccccdddddddddde": "text"})", "aaaaaaaaaabbbbbbbbbbccccccccccdddddddddde",
         "'aaaaaaaaaabbbbbbbbbbccccccccccdddddddddde" + badKey},
        {R"({"aaaaaaaaaabbbbbbbbbbccccccccccdddddddddd": "text"})", {}, {}},
        {R"("enum:a")", {}, {}},
        {R"("enum:")", "", "'enum:" + unknown},
        {R"("enum:a|")", "", "'enum:a|" + unknown},
        {R"("enum:a|a")", "", "'enum:a|a' names an option twice"},
        {R"("int:-3--1")", {}, {}},
        {R"("int:1234567890123456-1234567890123457")", "", "'int:1234567890123456-1234567890123457" + unknown},
        {R"("Text")", "", "'Text" + unknown},
        {R"(true)", "", "A shape is a type name like \"text\", an object of them, or a list of one"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.shape);
        const std::variant<AIShape, AIShape::Problem> parsed = AIShape::parse(json(test.shape));
        const AIShape::Problem* problem = std::get_if<AIShape::Problem>(&parsed);
        // isNull and not isEmpty: a refusal at the root has the path "", which is empty but not
        // null, while {} gives a null path.
        if (test.path.isNull()) {
            // The part after << is evaluated only when the check fails, so problem is never read
            // here while it is null.
            EXPECT_FALSE(problem) << problem->message.toStdString();
            continue;
        }
        // Ends the whole test and not just this row, because the next lines read through the
        // pointer.
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->path, test.path);
        EXPECT_EQ(problem->message, test.message);
    }
}

TEST(AIShapeParse, TypeNamesGiveTheirKindsAndPayloads)
{
    const AIShape choice = shapeOf(R"("enum:yes | no")");
    EXPECT_EQ(choice.kind, AIShape::Kind::Choice);
    // Options keep the spaces beside the bar.
    EXPECT_EQ(choice.options, (QStringList{"yes ", " no"}));
    EXPECT_EQ(shapeOf(R"("enum:a")").options, QStringList{"a"});
    // Of the three minus signs, the first and the last belong to the numbers and the middle one
    // separates them: -3 to -1.
    EXPECT_EQ(shapeOf(R"("int:-3--1")").range, (AIShape::Range{-3, -1}));
    // A bare int has no range at all, rather than one filled with limits, and the schema test
    // expects no minimum or maximum for it.
    EXPECT_EQ(shapeOf(R"("int")").range, std::nullopt);

    const AIShape object = shapeOf(R"({"b": "text", "a": ["number"]})");
    // Asserted because the next lines index the fields. They come in key order, a before b,
    // although the text has b first.
    ASSERT_EQ(object.fields.size(), 2u);
    EXPECT_EQ(object.fields[0].name, "a");
    EXPECT_EQ(object.fields[1].name, "b");

    // Equal shapes compare by kind and payload, fields in order.
    EXPECT_EQ(object, shapeOf(R"({"a": ["number"], "b": "text"})"));
    // Each pair from here on differs in one thing: a nested type, a bound, the order of the
    // options, or a list around the type.
    EXPECT_FALSE(object == shapeOf(R"({"a": ["int"], "b": "text"})"));
    EXPECT_FALSE(shapeOf(R"("int:1-5")") == shapeOf(R"("int:1-6")"));
    EXPECT_FALSE(shapeOf(R"("enum:a|b")") == shapeOf(R"("enum:b|a")"));
    EXPECT_FALSE(shapeOf(R"("text")") == shapeOf(R"(["text"])"));
}

TEST(AIShapeFit, AnyValueIsForcedIntoTheShape)
{
    // Halves round away from zero: "2.5" gives 3 and -2.5 gives -3. Text that doesn't read as a
    // number, such as " 2" with its leading space, ends at 1 in the range 1 to 5 and at 0 without
    // a range. Keys missing from the value are filled in, and keys the shape doesn't have are
    // dropped.
    const struct Case {
        const char* shape;
        const char* value;
        const char* fitted;
    } cases[] = {
        {R"("int:1-5")", "7.6", "5"},
        {R"("int:1-5")", R"("2.5")", "3"},
        {R"("int:1-5")", R"("abc")", "1"},
        {R"("int:1-5")", R"(" 2")", "1"},
        {R"("int")", "1e20", "1e15"},
        {R"("int")", "-2.5", "-3"},
        {R"("int")", R"("-1e2")", "-100"},
        {R"("enum:red|green")", R"("blue")", R"("red")"},
        {R"("enum:red|green")", R"("green")", R"("green")"},
        {R"("bool")", R"("TRUE")", "true"},
        {R"("bool")", R"("yes")", "false"},
        {R"("bool")", "false", "false"},
        {R"("text")", "12", R"("12")"},
        {R"("text")", "null", R"("")"},
        {R"("text")", R"({"a": [1, true]})", R"("{\"a\":[1,true]}")"},
        {R"("number")", R"("4.25")", "4.25"},
        {R"("number")", R"("4.25kg")", "0"},
        {R"("number")", "true", "0"},
        // Past a double's range the text doesn't read as a number, so the answer stays a number.
        {R"("number")", R"("1e400")", "0"},
        {R"("number")", R"("-1e400")", "0"},
        {R"("int")", R"("1e400")", "0"},
        {R"(["number"])", R"("1")", "[]"},
        {R"(["int"])", R"([1.4, "x", 2])", "[1, 0, 2]"},
        {R"({"a": "text", "b": ["number"]})", R"({"c": 1})", R"({"a": "", "b": []})"},
        {R"({"a": "text", "b": ["number"]})", R"("nothing")", R"({"a": "", "b": []})"},
        {R"({"n": "int:3-9", "k": "enum:x|y"})", R"({"n": null, "k": "y", "extra": 1})", R"({"k": "y", "n": 3})"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.shape) + " " + test.value);
        EXPECT_EQ(shapeOf(test.shape).fit(json(test.value)), json(test.fitted));
    }
}

// Only objects and choices carry a title and use up a number. The list in the second shape takes
// none, so its item is number 1.
TEST(AIShapeSchema, NamesFollowTheWalkAndEveryKeyIsRequired)
{
    // The counter moves before a shape's children are built: a's choice is 2, b's object 3.
    EXPECT_EQ(shapeOf(R"({"b": {"c": "text"}, "a": "enum:x|y"})").schema(), json(R"({
        "title": "Answer1", "type": "object", "additionalProperties": false, "required": ["a", "b"],
        "properties": {
            "a": {"title": "Answer1_a2", "type": "string", "enum": ["x", "y"]},
            "b": {"title": "Answer1_b3", "type": "object", "additionalProperties": false, "required": ["c"],
                  "properties": {"c": {"type": "string"}}}}})"));
    // A list's item under the prefix and "Item"; ranges as bounds, other types without guides.
    EXPECT_EQ(shapeOf(R"([{"n": "int:-3--1", "ok": "bool", "x": "number", "i": "int"}])").schema(), json(R"({
        "type": "array", "items": {
            "title": "AnswerItem1", "type": "object", "additionalProperties": false, "required": ["i", "n", "ok", "x"],
            "properties": {"i": {"type": "integer"}, "n": {"type": "integer", "minimum": -3, "maximum": -1},
                           "ok": {"type": "boolean"}, "x": {"type": "number"}}}})"));
    EXPECT_EQ(shapeOf(R"("enum:yes | no")").schema(),
              json(R"({"title": "Answer1", "type": "string", "enum": ["yes ", " no"]})"));
}

} // namespace
} // namespace merrowby
