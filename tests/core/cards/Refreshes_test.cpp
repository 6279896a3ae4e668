#include "core/cards/Refreshes.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

namespace merrowby {

using TestJson::json;

TEST(RefreshesTest, TheSourcesTheListsOfALayoutName)
{
    const struct {
        const char* layout;
        QStringList sources;
    } cases[] = {
        // Two lists naming the same source give it once.
        {R"({"column": [{"list": "$a", "item": {"text": "$item"}, "refresh": "feed"},
                        {"list": "$b", "item": {"text": "$item"}, "refresh": "feed"}]})",
         {"feed"}},
        // A list nested inside another part's object is found.
        {R"({"card": {"body": {"column": [{"list": "$a", "item": {"text": "x"}, "refresh": "inbox"}]}}})", {"inbox"}},
        // Without "item" it isn't a list; a name that isn't a text is none; the empty text is one.
        {R"([{"list": "$a", "refresh": "feed"}, {"list": "$a", "item": 1, "refresh": 3},
             {"list": "$a", "item": 1, "refresh": ""}])",
         {""}},
        // Members are visited by key, whatever their order in the document.
        {R"({"zeta": {"list": "$a", "item": 1, "refresh": "late"}, "alpha": {"list": "$b", "item": 1, "refresh": "early"}})",
         {"early", "late"}},
        // A list's own members are visited after it: a list in its item comes second.
        {R"([{"list": "$a", "refresh": "outer", "item": {"list": "$item.children", "item": 1, "refresh": "inner"}},
             {"list": "$c", "item": 1, "refresh": "outer"}])",
         {"outer", "inner"}},
        {R"("text")", {}},
        {R"({"text": "No lists"})", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        const JSONValue layout = json(c.layout);
        EXPECT_EQ(Refreshes::sources(&layout), c.sources);
    }
    EXPECT_TRUE(Refreshes::sources(nullptr).isEmpty());
}
} // namespace merrowby
