/*
 * Judges JSON documents from the phone's side: what stops the whole app there, which actions can't
 * run, and which card it opens with. The blocker table gives a document and the short status
 * expected for it, with nullopt where nothing is in the way. The actions test asks several
 * questions of one document, so its answers have to agree with each other.
 */
#include "core/platform/PhoneSupport.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

TEST(PhoneSupportTest, Blocker)
{
    struct Case {
        const char* document;
        std::optional<QString> status;
    };
    // When several things block, one status is given, in a fixed order: a folder setting beside a
    // connection reads "Needs a computer", not "Needs a key". A required setting gives "Needs
    // setup" only if the phone can't ask for it and it has no default: the required date is
    // blocked alone, but passes with "2026-01-01" saved in the document.
    const Case cases[] = {
        {R"({})", std::nullopt},
        {R"("not a document")", std::nullopt},
        // Sources: one the phone can't run, unless it is kept to the Mac.
        {R"({"sources": {"s": {"cli": "ls"}}})", "Needs a computer"},
        {R"({"sources": {"s": {"cli": "ls", "platforms": ["macos"]}}})", std::nullopt},
        {R"({"sources": {"s": {"fetch": "https://a.example"}}})", std::nullopt},
        // Settings the phone can't pick, whatever is saved on the Mac; storage that takes s3 is fine.
        {R"({"settings": {"dir": {"type": "folder", "default": "/tmp"}}})", "Needs a computer"},
        {R"({"settings": {"doc": {"type": "file"}}})", "Needs a computer"},
        {R"({"settings": {"box": {"type": "storage"}}})", std::nullopt},
        {R"({"settings": {"box": {"type": "storage", "allow": ["folder"]}}})", "Needs a computer"},
        {R"({"settings": {"dir": {"type": "folder", "platforms": ["macos"]}}})", std::nullopt},
        // Connections, by a setting or by a step's auth, after the Mac-only checks.
        {R"({"settings": {"key": {"type": "connection"}}})", "Needs a key"},
        {R"({"actions": {"a": {"steps": [{"fetch": "https://a.example", "auth": "github"}]}}})", "Needs a key"},
        {R"({"settings": {"key": {"type": "connection"}, "dir": {"type": "folder"}}})", "Needs a computer"},
        {R"({"settings": {"key": {"type": "connection"}}, "sources": {"s": {"cli": "ls"}}})", "Needs a computer"},
        // Required settings: the phone's form asks for plain ones, not for a list of state.
        {R"({"settings": {"name": {"type": "text", "required": true}}})", std::nullopt},
        {R"({"settings": {"on": {"type": "toggle", "required": true}}})", std::nullopt},
        {R"({"settings": {"pick": {"type": "select", "required": true, "options_from": "items"}}})", "Needs setup"},
        {R"({"settings": {"pick": {"type": "select", "required": true, "options": ["a"]}}})", std::nullopt},
        {R"({"settings": {"when": {"type": "date", "required": true}}})", "Needs setup"},
        {R"({"settings": {"when": {"type": "date", "required": true, "default": "2026-01-01"}}})", std::nullopt},
        {R"({"settings": {"when": {"type": "date"}}})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        EXPECT_EQ(PhoneSupport::blocker(json(c.document)), c.status);
    }
}

TEST(PhoneSupportTest, Actions)
{
    // The cli step of "nested" sits inside a "then" list, so it is found only by walking down into
    // nested steps. The phone view names the second card, so "pocket" can't come from taking the
    // first.
    const JSONValue document = json(R"({"app": "tally",
        "actions": {"both": {"steps": [{"set": {"n": 1}}]},
                    "mac": {"steps": [{"script": "run.sh"}]},
                    "nested": {"steps": [{"if": "$x", "then": [{"cli": "ls"}]}]}},
        "cards": [{"id": "main"}, {"id": "pocket"}], "views": {"phone": {"card": "pocket"}}})");
    EXPECT_TRUE(PhoneSupport::runs("both", document));
    EXPECT_FALSE(PhoneSupport::runs("mac", document));
    // An action the document doesn't have can't run, yet it gets no entry in the map below, which
    // covers only the document's own actions.
    EXPECT_FALSE(PhoneSupport::runs("missing", document));
    const QMap<QString, QString> expected{{"mac", "Needs a computer"}, {"nested", "Needs a computer"}};
    EXPECT_EQ(PhoneSupport::unavailableActions(document), expected);
    // Actions given as an array have no names to report, so the result is empty, as it is without
    // the key.
    EXPECT_TRUE(PhoneSupport::unavailableActions(json(R"({"actions": [1]})")).isEmpty());
    EXPECT_TRUE(PhoneSupport::unavailableActions(json(R"({})")).isEmpty());
    EXPECT_EQ(PhoneSupport::cardID(document), QStringLiteral("pocket"));
    EXPECT_EQ(PhoneSupport::cardID(json(R"({})")), std::nullopt);
}

} // namespace
} // namespace merrowby
