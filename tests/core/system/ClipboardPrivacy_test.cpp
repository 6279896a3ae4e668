#include "core/system/ClipboardPrivacy.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

// A document with the given state keys (all null) and actions and sources as JSON texts.
JSONValue app(const QStringList& state, const char* actions, const char* sources = "{}")
{
    JSONObject declared;
    for (const QString& key : state)
        declared.insert(key, JSONValue());
    return JSONValue{{"state", JSONValue(std::move(declared))}, {"actions", json(actions)}, {"sources", json(sources)}};
}

} // namespace

TEST(ClipboardPrivacyTest, SeedsAreClipboardSourcesAndReadResultsThatAreStateOrSourceKeys)
{
    const JSONValue document =
        app({"pasted", "picture", "unrelated"}, R"({
        "paste": {"steps": [{"clipboard.read": true, "as": "pasted"}, {"set": {"x": 1}, "as": "notThis"}]},
        "nested": {"steps": [
            {"if": "$flag", "then": [{"clipboard.read": ["image"], "as": "picture"}],
             "else": [{"each": "$list", "do": [{"clipboard.read": null, "as": "inLoop"}]}]},
            {"clipboard.read": true, "as": 3}
        ]},
        "broken": {"steps": {"clipboard.read": true, "as": "notAList"}}
    })",
            R"({"latest": {"clipboard": ["text"]}, "weather": {"fetch": {}}, "odd": "clipboard"})");
    // inLoop is a step result only, so it drops out.
    EXPECT_EQ(ClipboardPrivacy::keys(document), QSet<QString>({"latest", "pasted", "picture"}));
    EXPECT_TRUE(ClipboardPrivacy::readsClipboard(document));

    for (const char* text : {R"({"sources": {"w": {"fetch": {}}}, "actions": {"a": {}}})",
                             R"({"sources": [], "actions": null, "state": {"args": 1}})", R"("not a document")"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(ClipboardPrivacy::keys(json(text)).isEmpty());
        EXPECT_FALSE(ClipboardPrivacy::readsClipboard(json(text)));
    }
}

TEST(ClipboardPrivacyTest, CopiesAreFollowedThroughStepsConditionsLoopsAndSources)
{
    struct Case {
        const char* name;
        QStringList state;
        const char* actions;
        const char* sources;
        QSet<QString> keys;
    } cases[] = {
        {"a set from the read result; the result itself is no key",
         {"note", "count"},
         R"({"a": {"steps": [{"clipboard.read": ["text"], "as": "clip"}, {"set": {"note": "$clip.text | upper", "count": 1}}]}})",
         "{}",
         {"note"}},
        {"a constant set inside an if on the copy",
         {"flag"},
         R"({"a": {"steps": [{"clipboard.read": true, "as": "clip"},
                              {"if": "$clip.kind == 'text'", "then": [{"set": {"flag": true}}]}]}})",
         "{}",
         {"flag"}},
        {"a notify inside that if forces every later step",
         {"count", "later", "flag"},
         R"({"a": {"steps": [{"clipboard.read": true, "as": "clip"},
                              {"if": "$clip.text", "then": [{"notify": "x"}]},
                              {"set": {"count": 1}},
                              {"fetch": {"url": "https://a.example"}, "as": "later"}]}})",
         "{}",
         {"count", "later"}},
        {"pure changes inside the if force nothing after it",
         {"count", "flag"},
         R"({"a": {"steps": [{"clipboard.read": true, "as": "clip"},
                              {"if": "$clip.text", "then": [{"set": {"flag": 1}}]},
                              {"set": {"count": 1}}]}})",
         "{}",
         {"flag"}},
        {"an each over the copy taints what uses its item, one over another list doesn't",
         {"fromItem", "fromOther"},
         R"({"a": {"steps": [{"clipboard.read": ["files"], "as": "clip"},
                              {"each": "$other", "do": [{"push": {"fromOther": "$item.path"}}]},
                              {"each": "$clip.files", "do": [{"push": {"fromItem": "$item.path"}}]}]}})",
         "{}",
         {"fromItem"}},
        {"sources reading tainted keys, and a state key set from one of them in a later pass",
         {"derived", "untouched"},
         R"({"a": {"steps": [{"set": {"derived": "$note-copy"}}]}})",
         R"({"clip": {"clipboard": true}, "note": {"fetch": {"url": "https://x.example/?q=$clip"}},
             "note-copy": {"fetch": {"url": "$note"}}, "untouched": {"fetch": {"url": "$notes"}}})",
         {"clip", "note", "note-copy", "derived"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ClipboardPrivacy::keys(app(c.state, c.actions, c.sources)), c.keys);
    }
}

TEST(ClipboardPrivacyTest, FilteredViewsForTheLogAndAgents)
{
    const JSONValue plain = app({"note"}, R"({"a": {"steps": [{"set": {"note": 1}}]}})");
    const JSONValue holding = app({"note", "other"}, R"({"a": {"steps": [
        {"clipboard.read": true, "as": "clip"}, {"set": {"note": "$clip.text"}}]}})");
    const JSONObject args{{"text", "secret"}, {"files", JSONArray{JSONValue("/a")}}, {"n", 2}};
    const JSONObject state{{"note", json(R"({"title": "pw"})")}, {"other", json(R"({"title": "ok"})")}};

    EXPECT_EQ(ClipboardPrivacy::loggable(args, plain), args);
    EXPECT_EQ(JSONValue(ClipboardPrivacy::loggable(args, holding)),
              json(R"j({"text": "(hidden)", "files": ["/a"], "n": "(hidden)"})j"));

    EXPECT_EQ(ClipboardPrivacy::forAgents(state, plain), state);
    EXPECT_EQ(JSONValue(ClipboardPrivacy::forAgents(state, holding)),
              json(R"j({"note": "(hidden: holds what you copied)", "other": {"title": "ok"}})j"));
    EXPECT_EQ(ClipboardPrivacy::forAgents(state, "note.title", holding), ClipboardPrivacy::hidden());
    EXPECT_EQ(ClipboardPrivacy::forAgents(state, ".note", holding), ClipboardPrivacy::hidden());
    EXPECT_EQ(ClipboardPrivacy::forAgents(state, "other.title", holding), JSONValue("ok"));
    EXPECT_EQ(ClipboardPrivacy::forAgents(state, "missing.x", holding), JSONValue());

    EXPECT_EQ(ClipboardPrivacy::resultForAgents(JSONValue(3), holding), ClipboardPrivacy::hidden());
    EXPECT_EQ(ClipboardPrivacy::resultForAgents(JSONValue(), holding), JSONValue());
    EXPECT_EQ(ClipboardPrivacy::resultForAgents(JSONValue(3), plain), JSONValue(3));
    EXPECT_EQ(ClipboardPrivacy::errorForAgents("bad pw", plain), "bad pw");
    EXPECT_EQ(ClipboardPrivacy::errorForAgents("bad pw", holding), ClipboardPrivacy::hiddenError());

    // An action that returns the copy itself keeps no state key, and still hides what it gives.
    const JSONValue returning = app({}, R"({"paste": {"steps": [{"clipboard.read": ["text"]}]}})");
    EXPECT_TRUE(ClipboardPrivacy::keys(returning).isEmpty());
    EXPECT_EQ(ClipboardPrivacy::resultForAgents(json(R"({"text": "pw"})"), returning), ClipboardPrivacy::hidden());
    EXPECT_EQ(ClipboardPrivacy::errorForAgents("bad pw", returning), ClipboardPrivacy::hiddenError());
}

TEST(ClipboardPrivacyTest, DroppedKeysWhenTheClipboardSourceGoes)
{
    const char* actions = R"({"a": {"steps": [{"set": {"derived": "$clip.text", "mixed": "$clip $other"}}]}})";
    const JSONValue before = app({"derived", "mixed", "kept"}, actions, R"({"clip": {"clipboard": true}})");
    const JSONValue after = app({"derived", "mixed", "kept"}, actions, R"({"clip": {"fetch": {}}})");
    EXPECT_EQ(ClipboardPrivacy::dropped(before, after), QSet<QString>({"clip", "derived", "mixed"}));
    EXPECT_TRUE(ClipboardPrivacy::dropped(after, before).isEmpty());
}

TEST(ClipboardPrivacyTest, StoredSecrets)
{
    const QStringList secrets{"abc", "pass", "longsecret", "sk-12345"};
    struct Case {
        const char* copied;
        bool secret;
    } cases[] = {
        {"pass", true},           {"  pass\n", true},      {"my pass", false}, {"abc", false}, {"longsecret", true},
        {"x longsecret y", true}, {"sk-12345 here", true}, {"sk-1234", false}, {"", false},    {" \n ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.copied);
        EXPECT_EQ(ClipboardPrivacy::isStoredSecret(c.copied, secrets), c.secret);
    }
}
} // namespace merrowby
