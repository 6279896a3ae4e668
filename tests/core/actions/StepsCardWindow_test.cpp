#include "core/actions/ActionRunner.h"

#include "core/grants/EventLog.h"
#include "core/platform/Availability.h"
#include "core/services/WindowService.h"
#include "tests/core/actions/HostFixture.h"
#include "tests/core/async/TestLoop.h"

#include "tests/core/TestJson.h"
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

class RecordingToasts : public WindowService {
public:
    std::vector<ToastNote> shown;
    QCoro::Task<void> toast(ToastNote note) override
    {
        shown.push_back(std::move(note));
        co_return;
    }
};

// A note app whose "clear" empties the note and offers to put it back.
const char* const clearing = R"({"app": "notes", "actions": {
    "clear": {"steps": [
        {"toast": {"text": "Cleared '{$note}'", "undo": "restore", "args": {"note": "$note"}}},
        {"set": {"note": ""}}]},
    "restore": {"steps": [{"set": {"note": "$args.note"}}]}}})";

struct ToastRun {
    QTemporaryDir dir;
    EventLog log{dir.filePath("events")};
    std::shared_ptr<RecordingToasts> windows = std::make_shared<RecordingToasts>();
    std::shared_ptr<RecordingState> state = std::make_shared<RecordingState>();

    ActionHost host(std::optional<Origin> via = Origin::user(), bool logs = true)
    {
        ActionHost made = makeHost(json(clearing), state, logs ? std::optional<EventLog>(log) : std::nullopt,
                                   {{"note", JSONValue("Buy milk")}}, std::move(via));
        made.windows = windows;
        return made;
    }

    void run(const QString& action, JSONObject args, const ActionHost& host)
    {
        TestLoop::run([&] { return ActionRunner::run(action, args, host, true); });
    }

    std::vector<JSONValue> skips()
    {
        std::vector<JSONValue> found;
        for (const JSONValue& record : loggedToday(log))
            if (record["type"].stringValue() == u"toast.skipped")
                found.push_back(record);
        return found;
    }
};

} // namespace

TEST(ToastStep, AClickShowsTheResolvedNoteAndItsUndoPutsTheStateBack)
{
    ToastRun run;
    const ActionHost host = run.host();
    run.run("clear", {}, host);
    ASSERT_EQ(run.windows->shown.size(), 1u);
    const ToastNote& note = run.windows->shown[0];
    EXPECT_EQ(note.text, "Cleared 'Buy milk'");
    EXPECT_EQ(note.undo, QStringLiteral("restore"));
    EXPECT_EQ(note.args, (JSONObject{{"note", "Buy milk"}}));
    EXPECT_TRUE(run.skips().empty());

    // What the overlay's Undo does: the named action with the note's arguments.
    run.run(*note.undo, note.args, host);
    ASSERT_EQ(run.state->writes.size(), 2u);
    EXPECT_EQ(run.state->writes[0], (std::pair<QString, JSONValue>{"note", JSONValue("")}));
    EXPECT_EQ(run.state->writes[1], (std::pair<QString, JSONValue>{"note", JSONValue("Buy milk")}));
}

TEST(ToastStep, ARunNobodyClickedShowsNothingAndRecordsTheSkip)
{
    for (const Origin& via : {Origin::timer(), Origin::agent("claude"), Origin::source("feed"), Origin::device()}) {
        SCOPED_TRACE(via.text().toStdString());
        ToastRun run;
        run.run("clear", {}, run.host(via));
        EXPECT_TRUE(run.windows->shown.empty());
        // The rest of the action still ran.
        ASSERT_EQ(run.state->writes.size(), 1u);
        const std::vector<JSONValue> skips = run.skips();
        ASSERT_EQ(skips.size(), 1u);
        EXPECT_EQ(skips[0]["data"], json(R"({"reason": "not_from_a_tap"})"));
        EXPECT_EQ(skips[0]["via"].stringValue(), via.text());
        EXPECT_TRUE(skips[0]["name"].isNull());
    }

    // Without a log nothing is recorded, and nothing fails.
    ToastRun quiet;
    quiet.run("clear", {}, quiet.host(Origin::timer(), false));
    EXPECT_TRUE(quiet.windows->shown.empty());
    EXPECT_TRUE(loggedToday(quiet.log).empty());
}
TEST(ToastStep, RunsInThisBuildSoTheCatalogueNoLongerListsItAsMissing)
{
    // Kept here: the array lives in this value.
    const JSONValue stepsList = Availability::summary()["steps"];
    const JSONArray* missing = stepsList.arrayValue();
    ASSERT_TRUE(missing);
    EXPECT_TRUE(Availability::runsStep("toast"));
    EXPECT_TRUE(Availability::steps().contains("toast"));
    EXPECT_EQ(std::count(missing->begin(), missing->end(), JSONValue("toast")), 0);
}

} // namespace merrowby
