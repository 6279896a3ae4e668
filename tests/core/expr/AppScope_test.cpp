/*
 * Checks how the starting values of an app document and the root names its expressions can read
 * are built. AppScope::defaults turns the document's sources and state into one flat object of
 * initial values. AppScope::roots takes such an object of current values and lays settings, meta,
 * running and, for apps with job actions, job over it. Both are called here with literal JSON and
 * compared as whole values, so an extra or missing key fails a test as well as a wrong one.
 */
#include "core/expr/AppScope.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

// The text must hold a JSON object, because the result is dereferenced without a check. The object
// is copied out before the parsed temporary goes away.
JSONObject object(const char* text)
{
    return *json(text).objectValue();
}

// What each job action is expected to hold when roots gets no job value.
const JSONValue idleJob = json(R"({"status": "idle", "progress": null, "done": 0, "total": 0,
                                   "started": null, "ended": null, "error": null})");

} // namespace

TEST(AppScopeDefaults, EmptyForADocumentWithoutStateOrSources)
{
    // Sections of the wrong type count as absent, and a top-level list is not searched, even when
    // its element has a state section.
    for (const char* text : {R"({})", R"({"state": [], "sources": "x"})", "null", R"([{"state": {"a": {}}}])"})
        EXPECT_TRUE(AppScope::defaults(json(text)).isEmpty()) << text;
}

TEST(AppScopeDefaults, SourcesAndStateKeysStartAtTheirInitialValues)
{
    // An inbox source starts as a list only with mode exactly "push"; "PUSH", a missing mode or a
    // mode without an inbox gives null. A default that is present beats the type, even when it is
    // null or doesn't fit: "typedDefault" is a list yet starts at 5. "shared" is both a source and
    // a state key, and the state's "hi" wins over the source's empty list.
    const JSONValue app = json(R"({
        "sources": {
            "pushed": {"inbox": "in", "mode": "push"},
            "polled": {"inbox": "in"},
            "wrongMode": {"inbox": "in", "mode": "PUSH"},
            "modeOnly": {"mode": "push"},
            "devices": {"devices": true},
            "weather": {"http": "https://example.com"},
            "bare": 5,
            "shared": {"devices": true}
        },
        "state": {
            "text": {"type": "text"},
            "number": {"type": "number"},
            "bool": {"type": "bool"},
            "list": {"type": "list"},
            "object": {"type": "object"},
            "nulled": {"type": "number", "default": null},
            "typedDefault": {"type": "list", "default": 5},
            "unknownType": {"type": "date"},
            "typeNotText": {"type": 1},
            "untyped": {},
            "bareValue": 7,
            "shared": {"type": "text", "default": "hi"}
        }})");
    const JSONValue expected = json(R"({
        "pushed": [], "polled": null, "wrongMode": null, "modeOnly": null, "devices": [],
        "weather": null, "bare": null,
        "text": "", "number": 0, "bool": false, "list": [], "object": {}, "nulled": null,
        "typedDefault": 5, "unknownType": null, "typeNotText": null, "untyped": null,
        "bareValue": null, "shared": "hi"})");
    EXPECT_EQ(JSONValue(AppScope::defaults(app)), expected);
}

TEST(AppScopeRoots, FixedRootsFollowTheStateKeys)
{
    const JSONValue app = json(R"({
        "sources": {"weather": {}, "news": {}},
        "actions": {"refresh": {}, "export": {"steps": []}}})");
    // "gone" is no source of the document, yet its entry is kept; "news" is a source without an
    // entry and gets an idle one.
    const JSONObject meta = object(R"({"weather": {"updated": 5, "error": null, "status": "ok"},
                                       "gone": {"status": "ok"}})");
    // "elsewhere" is in the running set but is no action, so it must not appear under running.
    const JSONObject roots =
        AppScope::roots(app, object(R"({"count": 3, "weather": {"t": 1}})"), object(R"({"site": "x"})"), meta,
                        QSet<QString>{"refresh", "elsewhere"}, std::nullopt);
    EXPECT_EQ(JSONValue(roots), json(R"({
        "count": 3,
        "weather": {"t": 1},
        "settings": {"site": "x"},
        "meta": {"weather": {"updated": 5, "error": null, "status": "ok"}, "gone": {"status": "ok"},
                 "news": {"updated": null, "error": null, "status": "idle"}},
        "running": {"refresh": true, "export": false}})"));
    // Key order is part of the result: state keys first, then the fixed roots.
    EXPECT_EQ(roots.keys(), (QStringList{"count", "weather", "settings", "meta", "running"}));
}

TEST(AppScopeRoots, EmptyDocumentStillHasTheFixedObjects)
{
    // A running name without an action and a job value without job actions both leave no trace.
    const JSONObject roots =
        AppScope::roots(json("{}"), {}, {}, object(R"({"old": {"status": "ok"}})"), {"x"}, JSONValue("ignored"));
    EXPECT_EQ(JSONValue(roots), json(R"({"settings": {}, "meta": {"old": {"status": "ok"}}, "running": {}})"));
}

TEST(AppScopeRoots, JobRootOnlyForAppsWithJobActions)
{
    // The text "true" is not the boolean, so this action is no job.
    const JSONValue noJobs = json(R"({"actions": {"a": {"job": "true"}}})");
    EXPECT_FALSE(AppScope::roots(noJobs, {}, {}, {}, {}, std::nullopt).contains("job"));
    EXPECT_FALSE(AppScope::roots(noJobs, {}, {}, {}, {}, JSONValue{{"a", 1}}).contains("job"));

    const JSONValue jobs = json(R"({"actions": {"sync": {"job": true}, "plain": {}, "backup": {"job": true}}})");
    EXPECT_EQ(AppScope::roots(jobs, {}, {}, {}, {}, std::nullopt).value("job"),
              (JSONValue{{"backup", idleJob}, {"sync", idleJob}}));
    // A given value replaces the idle entries as a whole: "backup" is not filled in beside "sync".
    // A given null also counts as given, unlike nullopt.
    const JSONValue given{{"sync", JSONValue{{"status", "running"}}}};
    EXPECT_EQ(AppScope::roots(jobs, {}, {}, {}, {}, given).value("job"), given);
    // A given value stands as it is, whatever its shape.
    EXPECT_EQ(AppScope::roots(jobs, {}, {}, {}, {}, JSONValue()).value("job"), JSONValue());
}

TEST(AppScopeRoots, EveryFixedRootHidesTheStateKeyOfItsName)
{
    // These names are taken: a state key using one can't be read through the roots.
    const QStringList fixedRoots{"settings", "meta", "running", "job"};
    const JSONValue app = json(R"({"actions": {"sync": {"job": true}}})");
    JSONObject state;
    for (const QString& name : fixedRoots)
        state.insert(name, "from state");
    state.insert("kept", "from state");
    const JSONObject roots = AppScope::roots(app, state, {}, {}, {}, std::nullopt);
    for (const QString& name : fixedRoots)
        EXPECT_NE(roots.value(name), JSONValue("from state")) << name.toStdString();
    EXPECT_EQ(roots.value("kept"), JSONValue("from state"));
    EXPECT_EQ(roots.value("job"), (JSONValue{{"sync", idleJob}}));

    // Without job actions there is no job root, so the state key shows through.
    EXPECT_EQ(AppScope::roots(json("{}"), state, {}, {}, {}, std::nullopt).value("job"), JSONValue("from state"));
}

TEST(AppScopeRoots, RunningMatchesCanonicallyEquivalentNames)
{
    // "café" composed in the document, decomposed in the running set.
    const JSONValue app = json(R"({"actions": {"caf\u00e9": {}}})");
    // The two spellings differ in code points, e with U+0301 against U+00E9, so a plain comparison
    // would report the action as not running.
    const JSONObject roots = AppScope::roots(app, {}, {}, {}, {QString::fromUtf8("cafe\u0301")}, std::nullopt);
    EXPECT_EQ(roots.value("running"), (JSONValue{{QString::fromUtf8("caf\u00e9"), true}}));
}
} // namespace merrowby
