#include "core/catalogue/Catalogue.h"
#include "core/catalogue/PartKinds.h"
#include "core/validate/CheckParts_p.h"
#include "tests/core/validate/ValidatorTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace merrowby {

namespace {

using ValidatorTestSupport::expectIssues;
using ValidatorTestSupport::parsed;
using ValidatorTestSupport::PlacesAndCodes;
using ValidatorTestSupport::placesAndCodes;

const QString kindHint =
    QStringLiteral(" The kind is a key whose value is the main value, e.g. { \"stat\": \"$mrr\", \"label\": "
                   "\"MRR\" }");

Issue unknownComponent(const QString& keys, const QString& suggestion)
{
    return Issue("p", "unknown_component",
                 "This part has no component kind (keys: " + keys + ")." + suggestion + kindHint,
                 Catalogue::partKinds());
}

QStringList allowedFor(const QString& kind)
{
    return QStringList{kind} + Catalogue::components().value(kind) + Catalogue::commonPartProps();
}

TEST(CheckPartsTest, KindsKeysAndCommonOptions)
{
    struct Case {
        const char* part;
        std::vector<Issue> errors;
    };
    const Case cases[] = {
        {R"({"text": "Hi", "grow": true, "span": 12, "when": "yes"})", {}},
        // Kind keys that are options of the kind beside them.
        {R"({"message": "Hi", "avatar": "A"})", {}},
        {R"({"button": "Add", "icon": "plus"})",
         {Issue("p.on", "missing_key", "A button needs \"on\": \"<action name>\"", QStringList())}},
        {R"({"text": "Hi", "markdown": true})", {}},
        {R"("Hello")",
         {Issue("p", "wrong_type",
                "Expected a part like { \"text\": \"Hello\" } or { \"column\": [...] }, found "
                "string 'Hello'")}},
        {R"({"txt": "Hi"})", {unknownComponent("'txt'", " Did you mean 'text'?")}},
        // The first key in sorted order that has a close kind gives the suggestion.
        {R"({"zzzzzzzz": 1, "lable": "x", "colum": []})",
         {unknownComponent("'colum', 'lable', 'zzzzzzzz'", " Did you mean 'column'?")}},
        {R"({"markdown": true})", {unknownComponent("'markdown'", "")}},
        {R"({"text": "a", "stat": "b"})",
         {Issue("p", "ambiguous_component",
                "This part names several kinds ('text', 'stat'). Use one kind per part; nest parts "
                "inside row/column/grid",
                Catalogue::partKinds())}},
        {R"({"text": "Hi", "colour": "red", "grow": 1, "span": 13})",
         {Issue("p.colour", "unknown_key", "Unknown key 'colour' in a text.", allowedFor("text")),
          Issue("p.grow", "wrong_type", "Expected true or false, found number 1"),
          Issue("p.span", "out_of_range", "13 is too large; the maximum is 12")}},
        {R"({"image": "assets/a.png", "span": 0.5})",
         {Issue("p.span", "wrong_type", "Expected a whole number, found 0.5"),
          Issue("p.span", "out_of_range", "0.5 is too small; the minimum is 1")}},
        // Containers take their own option keys; the article stays "a".
        {R"({"column": [], "overlap": true})",
         {Issue("p.overlap", "unknown_key", "Unknown key 'overlap' in a column.",
                QStringList{"column"} + Catalogue::containerProps().value("column") + Catalogue::commonPartProps())}},
        {R"({"image": "a.png", "caption": true})",
         {Issue("p.caption", "unknown_key", "Unknown key 'caption' in a image.", allowedFor("image"))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        CheckContext context;
        PartChecker(context).checkPart(parsed(c.part), QStringLiteral("p"), 0, {});
        expectIssues(context.errors, c.errors, "errors");
        EXPECT_TRUE(context.warnings.empty());
    }
}

// A kind's row runs after the options every part takes and walks a container's children one
// level deeper, with the bindings the part was given. Parts the walk refuses never reach a row.
TEST(CheckPartsTest, KindChecksRunFromTheTable)
{
    BindingContext bindings;
    bindings.params = std::set<QString>{QStringLiteral("id")};
    std::vector<std::string> calls; // "<path> at <depth>", with the part's own bindings
    const PartChecker::KindChecks kinds{
        {QStringLiteral("column"), [&](PartChecker& parts, const PartChecker::Site& site) {
             EXPECT_EQ(&site.context, &bindings);
             calls.push_back((site.path + QStringLiteral(" at %1").arg(site.depth)).toStdString());
             const JSONArray* children = site.part.value(site.kind).arrayValue();
             for (size_t i = 0; children && i < children->size(); ++i)
                 parts.checkPart((*children)[i], site.path + u'.' + site.kind + QStringLiteral("[%1]").arg(i),
                                 site.depth + 1, site.context);
         }}};
    CheckContext context;
    PartChecker parts(context, kinds);
    parts.checkPart(parsed(R"({"column": [{"column": [{"txt": 1}]}, {"text": "$params.id"}],
                               "grow": 1})"),
                    QStringLiteral("p"), 0, bindings);
    for (const char* refused : {R"("column")", R"({"colum": []})", R"({"column": [], "row": []})"})
        parts.checkPart(parsed(refused), QStringLiteral("q"), 0, bindings);

    EXPECT_EQ(calls, (std::vector<std::string>{"p at 0", "p.column[0] at 1"}));
    EXPECT_EQ(placesAndCodes(context.errors), (PlacesAndCodes{{"p.grow", "wrong_type"},
                                                              {"p.column[0].column[0]", "unknown_component"},
                                                              {"q", "wrong_type"},
                                                              {"q", "unknown_component"},
                                                              {"q", "ambiguous_component"}}));

    // Every row names a part kind: a row under another name would never run.
    for (const QString& kind : PartChecker::kindChecks().keys()) {
        SCOPED_TRACE(kind.toStdString());
        EXPECT_TRUE(Catalogue::partKinds().contains(kind));
    }
}

// The table holds a check for exactly the kinds whose row names one: a PartCheck that maps to
// no check would leave its kinds with the walk's checks alone.
TEST(CheckPartsTest, EveryKindWhoseRowNamesACheckHasIt)
{
    for (const PartKind& kind : PartKinds::all()) {
        SCOPED_TRACE(kind.name.toStdString());
        EXPECT_EQ(PartChecker::kindChecks().contains(kind.name), kind.check != PartCheck::None);
    }
}

} // namespace
} // namespace merrowby
