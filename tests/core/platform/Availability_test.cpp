#include "core/actions/ActionRunner.h"
#include "core/catalogue/Catalogue.h"
#include "core/platform/AppSettings.h"
#include "core/platform/Availability.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

JSONValue issuesJSON(const JSONValue& document)
{
    JSONArray list;
    for (const Issue& issue : Availability::issues(document))
        list.push_back(issue.json());
    return JSONValue(std::move(list));
}

TEST(AvailabilityTest, SummaryNamesWhatTheBuildLacksInCatalogueOrder)
{
    const JSONValue summary = Availability::summary();
    ASSERT_TRUE(summary.isObject());
    EXPECT_EQ(summary.objectValue()->keys(),
              QStringList({"sources", "steps", "components", "settings", "keys", "values", "hint"}));
    EXPECT_EQ(summary["sources"], json("[]"));
    EXPECT_EQ(summary["keys"], json("{}"));
    EXPECT_EQ(summary["values"], json("{}"));
    EXPECT_EQ(summary["settings"], json("[]"));
    EXPECT_EQ(summary["hint"],
              JSONValue("Not in this build yet: apps using these are rejected. To check a website, use a 'fetch' "
                        "source with \"raw\": true: it writes { status, ms } (status 0 on network errors), no curl "
                        "script needed."));

    // Each list is the catalogue's order, and what runs plus what is missing is the whole vocabulary.
    QStringList missingSteps;
    for (const JSONValue& kind : *summary["steps"].arrayValue())
        missingSteps << *kind.stringValue();
    for (const QString& kind : Catalogue::stepOrder()) {
        SCOPED_TRACE(kind.toStdString());
        EXPECT_NE(Availability::steps().contains(kind), missingSteps.contains(kind));
        EXPECT_EQ(Availability::runsStep(kind), Availability::steps().contains(kind));
    }
    QStringList inOrder;
    for (const QString& kind : Catalogue::stepOrder())
        if (missingSteps.contains(kind))
            inOrder << kind;
    EXPECT_EQ(missingSteps, inOrder);
    for (const QString& kind : Catalogue::partKinds())
        EXPECT_NE(Availability::drawsPart(kind), Availability::unavailableParts().contains(kind)) << kind.toStdString();
    EXPECT_EQ(AppSettings::sheetTypes().size(), Catalogue::settingTypes().size());
}

TEST(AvailabilityTest, IssuesOfAWholeDocument)
{
    // One kind the build runs and one it doesn't, of each family.
    ASSERT_TRUE(Availability::runsStep("set"));
    // The steps below are refused nowhere: every step kind runs but shortcuts.run.
    ASSERT_TRUE(Availability::runsStep("image.compose"));
    ASSERT_TRUE(Availability::drawsPart("text"));
    ASSERT_TRUE(Availability::drawsPart("canvas"));

    const JSONValue document = json(R"({
        "sources": {"zz": {"inbox": "hooks", "verify": {"secret": "x"}}, "aa": {"fetch": "https://a.example"}},
        "actions": {
            "b": {"steps": [{"set": {"x": 1}}, "text", {"if": "$x", "then": [{"set": {"y": 1}}, {"image.compose": {"image": "t"}}]}]},
            "a": {"steps": [{"unknown": 1, "then": [{"notify": {}}]}]},
            "c": [{"notify": {}}],
            "ab": {"steps": [{"canvas.clear": "hi"}]}
        },
        "settings": {"k": {"type": "colour"}, "t": {"type": "text"}, "n": {"type": 3}},
        "cards": [
            {"id": "one", "layout": {"column": [{"text": "hi"}, {"canvas": "$items", "item": {"row": [{"canvas": "$x"}]}}]},
             "footer": {"tabs": [{"children": [{"text": "a"}, {"canvas": "$c"}]}]}},
            "not a card",
            {"id": "two", "layout": {"leading": {"canvas": "$m"}, "children": [{"text": "a"}]}}
        ]})");
    const QStringList steps = Availability::steps();
    JSONArray stepsAllowed;
    for (const QString& kind : steps)
        stepsAllowed.emplace_back(kind);
    JSONArray sheet;
    for (const QString& type : AppSettings::sheetTypes())
        sheet.emplace_back(type);

    const std::vector<Issue> expected{
        {"sources.zz.verify", "not_available",
         "'verify' (webhooks from the internet) isn't in this build yet. Local inboxes work without it"},
        {"settings.k.type", "not_available", "'colour' settings can't be set up in this build yet",
         AppSettings::sheetTypes()},
    };
    const std::vector<Issue> got = Availability::issues(document);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].json(), expected[i].json());
    }

    // An icon on a button and markdown on a text are options of parts the build draws.
    EXPECT_EQ(issuesJSON(json(R"({"sources": {"a": {"inbox": "x"}}, "cards": [{"id": "c", "layout": {"column": [
        {"text": "hi"}, {"button": "Go", "icon": "star", "on": "go"}, {"text": "*hi*", "markdown": true}]}}]})")),
              json("[]"));
    // An empty key still stands in the path between its dots.
    EXPECT_EQ(
        Availability::issues(json(R"({"sources": {"": {"inbox": "x", "verify": {"secret": "x"}}}})")).front().path,
        "sources..verify");
    for (const char* odd : {"[]", "3", R"({"actions": [], "cards": {}, "sources": 1, "settings": "x"})"})
        EXPECT_EQ(issuesJSON(json(odd)), json("[]")) << odd;
}

// Linux has no Shortcuts app, so its step is what the build lacks: named in the summary agents
// get, refused wherever a document uses it with the reason and the kinds that do run, and
// refused by the engine the same way.
TEST(AvailabilityTest, ShortcutsRunIsLackedWithItsReason)
{
    EXPECT_FALSE(Availability::runsStep("shortcuts.run"));
    EXPECT_FALSE(Availability::steps().contains("shortcuts.run"));
    EXPECT_EQ(Availability::summary()["steps"], json(R"(["shortcuts.run"])"));
    const std::vector<Issue> got = Availability::issues(json(R"({"actions": {
        "log": {"steps": [{"set": {"x": 1}}, {"if": "$x", "then": [{"shortcuts.run": "Log Water"}]}]},
        "go": {"steps": [{"shortcuts.run": "Go"}]}}})"));
    ASSERT_EQ(got.size(), 2u);
    const QString reason =
        QStringLiteral("The 'shortcuts.run' step doesn't run in this build: Linux has no Shortcuts app");
    const QStringList paths{"actions.go.steps[0].shortcuts.run", "actions.log.steps[1].then[0].shortcuts.run"};
    for (const Issue& issue : got) {
        SCOPED_TRACE(issue.path.toStdString());
        EXPECT_TRUE(paths.contains(issue.path));
        EXPECT_EQ(issue.json(), Issue(issue.path, "not_available", reason, Availability::steps()).json());
    }
    EXPECT_NE(got[0].path, got[1].path);
    EXPECT_EQ(ActionRunner::notInThisBuild("shortcuts.run").message, reason);
}

// The keys and values below a kind that validate but would do nothing: each use is refused where
// it stands, and the same key elsewhere (a button's keys, a field's other types, a map's
// select) is left alone.
TEST(AvailabilityTest, KeysAndValuesTheBuildLacks)
{
    const struct {
        const char* document;
        std::vector<Issue> expected;
    } cases[] = {
        // Alarms and kept days run.
        {R"({"alarms": {"tea": {"at": "$ends_at", "action": "ring"}}})", {}},
        {R"({"state": {"log": {"type": "list", "keep_days": 7}, "n": {"type": "number"}}})", {}},
        {R"({"cards": [{"id": "c", "layout": {"column": [
            {"list": "$rows", "item": {"cell": "$item.title"}, "keys": true, "on_pick": "open", "select": "$picked"}]}}]})",
         {}},
        // A card's live camera, by itself or named, and a clip play in this build.
        {R"({"cards": [{"id": "c", "layout": {"column": [{"player": "camera"}, {"player": "camera:Front", "shape": "circle"},
            {"player": "clip.mp4"}, {"player": "cameraroll.mp4"}]}}]})",
         {}},
        {R"({"cards": [{"id": "c", "layout": {"row": [{"field": "Day", "type": "date", "bind": "$day"},
            {"field": "Hue", "type": "color", "bind": "$hue"}, {"field": "N", "type": "number", "bind": "$n"}]},
            "footer": {"field": "At", "type": "time", "bind": "$at"}}]})",
         {}},
        {R"({"sources": {"sound": {"system": "audio"}}})", {}},
        {R"({"alarms": "later", "state": {"log": "list"}, "cards": [{"id": "c", "layout": {"column": [
            {"button": "Go", "on": "go", "keys": "mod+g"}, {"field": "T", "type": "text", "bind": "$t"},
            {"tree": "$m", "select": "$s"}, {"list": "$rows", "item": {"field": "D", "type": "stepper", "bind": "$d"}}]}}]})",
         {}},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.document);
        JSONArray expected;
        for (const Issue& issue : item.expected)
            expected.push_back(issue.json());
        EXPECT_EQ(issuesJSON(json(item.document)), JSONValue(std::move(expected)))
            << issuesJSON(json(item.document)).encoded().toStdString();
    }
}

// The code part draws in this build: a document using it has nothing refused, and the
// catalogue's list of what is missing leaves it out.
TEST(AvailabilityTest, CodePartsAreDrawn)
{
    EXPECT_TRUE(Availability::drawsPart("code"));
    const JSONValue document = json(R"({
        "cards": [{"id": "main", "layout": {"code": "$config", "lang": "env", "mask": true, "lines": 4}}]
    })");
    EXPECT_TRUE(Availability::issues(document).empty());
    // Kept here: the array lives in this value.
    const JSONValue componentsList = Availability::summary()["components"];
    const JSONArray* missing = componentsList.arrayValue();
    ASSERT_TRUE(missing);
    EXPECT_EQ(std::count(missing->begin(), missing->end(), JSONValue("code")), 0);
}

} // namespace
} // namespace merrowby
