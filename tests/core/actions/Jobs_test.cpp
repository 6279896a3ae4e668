/*
 * Checks how background jobs are recognised in an app's JSON. The listing and the single lookup
 * must agree that an action is a job only when its "job" is the boolean true, and both must answer
 * quietly, with an empty list or false, when "actions" has the wrong shape. The idle record is
 * checked for its content and its identity.
 */
#include "core/actions/Jobs.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

} // namespace

TEST(JobsNames, OnlyActionsWithJobTrueInCodePointOrder)
{
    // Eleven actions, six of them jobs: the string "true", the number 1, an empty object and an
    // array are all left out.
    const JSONValue app = json(R"({"actions": {
        "sync": {"job": true}, "b": {"job": "true"}, "c": {"job": 1}, "d": {"job": false},
        "e": {}, "f": [], "Zip": {"job": true}, "\uD83D\uDE00": {"job": true}, "\uFF5E": {"job": true},
        "apply": {"job": true}, "e\u0301t": {"job": true}}})");
    // U+FF5E sorts before U+1F600 by code point although its UTF-16 unit is larger; a decomposed
    // "ét" sorts as its composed form, after "sync" rather than before it.
    EXPECT_EQ(Jobs::names(app), (QStringList{"Zip", "apply", "sync", QString::fromUtf8("e\u0301t"),
                                             QString::fromUtf8("\uFF5E"), QString::fromUtf8("\U0001F600")}));
}

TEST(JobsNames, EmptyWithoutAnActionsObject)
{
    for (const char* text : {R"({})", R"({"actions": [{"job": true}]})", R"({"actions": "x"})", R"([1])", "null"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(Jobs::names(json(text)).isEmpty());
    }
}

TEST(JobsIdle, IsTheSharedIdleRecord)
{
    EXPECT_EQ(Jobs::idle(), json(R"({"status": "idle", "progress": null, "done": 0, "total": 0,
                                     "started": null, "ended": null, "error": null})"));
    // Compares addresses, not content: each call must return the same object rather than an equal
    // copy.
    EXPECT_EQ(&Jobs::idle(), &Jobs::idle());
}

TEST(JobsIsJob, OnlyTheBooleanTrueUnderTheNamedAction)
{
    const JSONValue app = json(R"({"actions": {
        "sync": {"job": true}, "text": {"job": "true"}, "one": {"job": 1}, "off": {"job": false},
        "plain": {}, "list": [{"job": true}]}})");
    // "list" holds an array whose element has a true "job", which doesn't count, and "Sync" shows
    // that names match by case.
    const struct {
        const char* action;
        bool job;
    } cases[] = {{"sync", true},   {"text", false}, {"one", false},     {"off", false},
                 {"plain", false}, {"list", false}, {"missing", false}, {"Sync", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        EXPECT_EQ(Jobs::isJob(app, QString::fromUtf8(c.action)), c.job);
    }

    for (const char* text : {R"({})", R"({"actions": [{"job": true}]})", R"([{"sync": {"job": true}}])", "null"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Jobs::isJob(json(text), QStringLiteral("sync")));
    }
}
} // namespace merrowby
