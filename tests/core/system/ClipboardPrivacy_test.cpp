#include "core/system/ClipboardPrivacy.h"

#include "tests/core/TestJson.h"
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

} // namespace

TEST(ClipboardPrivacyTest, KeysAreClipboardSourcesAndClipboardReadTargetsAtAnyDepth)
{
    const JSONValue document = json(R"({
        "sources": {
            "latest": {"clipboard": ["text"]},
            "weather": {"fetch": {"url": "https://example.com"}},
            "odd": "clipboard"
        },
        "actions": {
            "paste": {"steps": [{"clipboard.read": true, "as": "pasted"}, {"set": {"x": 1}, "as": "notThis"}]},
            "nested": {"steps": [
                {"if": "{$state.on}", "then": [{"clipboard.read": ["image"], "as": "picture"}],
                 "else": [{"each": "{$state.list}", "do": [{"clipboard.read": null, "as": "inLoop"}]}]},
                {"clipboard.read": true},
                {"clipboard.read": true, "as": 3}
            ]},
            "broken": {"steps": {"clipboard.read": true, "as": "notAList"}}
        }
    })");
    EXPECT_EQ(ClipboardPrivacy::keys(document), QSet<QString>({"latest", "pasted", "picture", "inLoop"}));

    EXPECT_TRUE(ClipboardPrivacy::keys(json(R"({"sources": {"w": {"fetch": {}}}, "actions": {"a": {}}})")).isEmpty());
    EXPECT_TRUE(ClipboardPrivacy::keys(json(R"({"sources": [], "actions": null})")).isEmpty());
    EXPECT_TRUE(ClipboardPrivacy::keys(JSONValue("not a document")).isEmpty());
}

TEST(ClipboardPrivacyTest, LoggableHidesEveryValueButFilesOnlyWhenTheAppHoldsClipboardContents)
{
    const JSONObject args{{"text", "secret"}, {"files", JSONArray{JSONValue("/a")}}, {"n", 2}, {"none", JSONValue()}};

    const JSONValue plain = json(R"({"actions": {"a": {"steps": [{"set": {"x": 1}}]}}})");
    EXPECT_EQ(ClipboardPrivacy::loggable(args, plain), args);

    const JSONValue holding = json(R"({"sources": {"latest": {"clipboard": true}}})");
    EXPECT_EQ(JSONValue(ClipboardPrivacy::loggable(args, holding)),
              json(R"j({"text": "(hidden)", "files": ["/a"], "n": "(hidden)", "none": "(hidden)"})j"));
    EXPECT_TRUE(ClipboardPrivacy::loggable(JSONObject(), holding).isEmpty());
}
} // namespace merrowby
