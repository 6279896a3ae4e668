/*
 * Checks how a JSON catalogue is given out in a short form and in detail. line() turns one entry
 * into one line of text, summary() puts such lines in place of the entries of the sections that
 * indexed() names, and section() returns a full section or chosen entries of it, with a flag that
 * marks a failed request. The inputs are small JSON texts written in place, so most cases test the
 * rules and not the real vocabulary; only the last test pins fixed content.
 */
#include "core/catalogue/CatalogueSections.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

namespace merrowby {

using TestJson::json;

TEST(CatalogueSections, LinesBySection)
{
    struct Case {
        const char* section;
        const char* entry;
        const char* line;
    };
    // The section decides which fields count: components add the sorted names in props, so tone
    // and label give "(label, tone)", formatters add a text example, steps add the permission, and
    // shown_as replaces the description of a permission. A field of the wrong type counts as
    // absent, and a missing description leaves the leading space in " (size)".
    const Case cases[] = {
        {"components", R"({"description": "A value", "props": {"tone": 1, "label": 2}})", "A value (label, tone)"},
        {"components", R"({"description": "A line", "props": {}})", "A line"},
        {"components", R"({"props": {"size": true}})", " (size)"},
        {"components", R"({"description": "Odd props", "props": ["size"]})", "Odd props"},
        {"formatters", R"({"description": "Money", "example": "$x | currency"})", "Money \u00B7 $x | currency"},
        {"formatters", R"({"description": "Money", "example": 5})", "Money"},
        {"steps", R"({"description": "Posts", "permission": "notify"})", "Posts \u00B7 needs notify"},
        {"permissions", R"({"description": "Long words", "shown_as": "Show notifications"})", "Show notifications"},
        {"permissions", R"({"description": "Only words"})", "Only words"},
        {"system", R"({"description": "Battery", "props": {"a": 1}, "example": "x"})", "Battery"},
        {"components", R"("not an entry")", ""},
        {"steps", R"({"description": 7})", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CatalogueSections::line(QString::fromUtf8(c.section), json(c.entry)),
                  JSONValue(QString::fromUtf8(c.line)))
            << c.section << " " << c.entry;
}

TEST(CatalogueSections, SummaryCutsIndexedSectionsOnly)
{
    // sources is not an indexed section, so its entry keeps the full object. system and steps are
    // indexed, but their values here are not objects and pass through unchanged.
    const JSONValue catalogue = json(R"({
        "components": {"timer": {"description": "Counts", "props": {"mode": 1}}},
        "permissions": {"notify": {"description": "Posts", "shown_as": "Show notifications"}},
        "system": ["not", "an", "object"],
        "sources": {"inbox": {"description": "Events"}},
        "steps": "text"
    })");
    // The J delimiter is needed because "Counts (mode)" holds a closing parenthesis followed by a
    // quote, which would end a plain raw string.
    EXPECT_EQ(CatalogueSections::summary(catalogue), json(R"J({
        "components": {"timer": "Counts (mode)"},
        "permissions": {"notify": "Show notifications"},
        "system": ["not", "an", "object"],
        "sources": {"inbox": {"description": "Events"}},
        "steps": "text"
    })J"));
    EXPECT_EQ(CatalogueSections::summary(json("[1, 2]")), json("{}"));
}

TEST(CatalogueSections, PicksSectionsAndEntries)
{
    const JSONValue catalogue = json(R"({
        "steps": {"set": {"d": 1}},
        "components": {"timer": {"d": 2}, "list": {"d": 3}, "badge": {"d": 4}},
        "show_ui": "a text"
    })");
    struct Case {
        const char* name;
        const char* section;
        std::optional<QStringList> names;
        const char* result;
        bool isError;
    };
    // A partly answered request is no error: list is returned while gauge goes to unknown, once
    // for each time it was asked for. Absent and empty names both mean the whole section.
    const Case cases[] = {
        {"missing section", "sources", std::nullopt,
         R"({"error": "No section 'sources'", "allowed": ["components", "show_ui", "steps"]})", true},
        {"whole section", "steps", std::nullopt, R"({"steps": {"set": {"d": 1}}})", false},
        {"empty names", "steps", QStringList{}, R"({"steps": {"set": {"d": 1}}})", false},
        {"named entries in asked order", "components", QStringList{"list", "timer"},
         R"({"components": {"list": {"d": 3}, "timer": {"d": 2}}})", false},
        {"one unknown among known", "components", QStringList{"list", "gauge", "gauge"},
         R"({"components": {"list": {"d": 3}}, "unknown": ["gauge", "gauge"],
             "allowed": ["badge", "list", "timer"]})",
         false},
        {"only unknown", "components", QStringList{"gauge"},
         R"({"components": {}, "unknown": ["gauge"], "allowed": ["badge", "list", "timer"]})", true},
        {"names on a text section", "show_ui", QStringList{"x"}, R"({"show_ui": "a text"})", false},
    };
    for (const Case& c : cases) {
        const auto [value, isError] = CatalogueSections::section(catalogue, QString::fromUtf8(c.section), c.names);
        EXPECT_EQ(value, json(c.result)) << c.name;
        EXPECT_EQ(isError, c.isError) << c.name;
    }
    const auto [value, isError] = CatalogueSections::section(json("3"), "steps", std::nullopt);
    EXPECT_EQ(value, json(R"({"error": "No section 'steps'", "allowed": []})"));
    EXPECT_TRUE(isError);
}

TEST(CatalogueSections, HintIsTheFixedText)
{
    // The size is in UTF-8 bytes, so a change to the wording has to update this number.
    EXPECT_EQ(CatalogueSections::hint().toUtf8().size(), 382);
    EXPECT_TRUE(CatalogueSections::hint().startsWith("This is the summary."));
    EXPECT_EQ(CatalogueSections::indexed(),
              QStringList({"components", "formatters", "steps", "permissions", "system"}));
}
} // namespace merrowby
