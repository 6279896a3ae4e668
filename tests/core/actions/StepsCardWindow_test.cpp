/*
 * Runs the steps that reach the app's windows (toast, open_card, close_card, pop_out) against
 * services that only record what they are handed. ToastRun and CardRun each hold a real event log
 * in a temporary folder, a recording state and such a service, and build a host around them for a
 * chosen origin. The tests send actions or step lists through ActionRunner and then compare the
 * recorded calls, state writes and log records. Both groups keep one rule: a run that no tap
 * started shows nothing, logs the skip and goes on with its later steps.
 */
#include "core/actions/ActionRunner.h"
#include "core/async/ActionErrors.h"
#include "core/grants/EventLog.h"
#include "core/platform/Availability.h"
#include "core/services/WindowService.h"
#include "tests/core/TestJson.h"
#include "tests/core/actions/HostFixture.h"
#include "tests/core/async/TestLoop.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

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

// The service and the state are shared pointers, so what a run does through a host can be read
// here afterwards. `dir` comes before `log`, which lies inside it.
struct ToastRun {
    QTemporaryDir dir;
    EventLog log{dir.filePath("events")};
    std::shared_ptr<RecordingToasts> windows = std::make_shared<RecordingToasts>();
    std::shared_ptr<RecordingState> state = std::make_shared<RecordingState>();

    // With `logs` false the host gets no log, but this struct still has its own, so a test can
    // read that one and find it empty.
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

    // Picks the toast skips out of today's records, so other records in the log don't disturb the
    // counts.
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

// The toast comes before the set in "clear", so its text and arguments are resolved while the note
// is still "Buy milk". The arguments travel with the toast as values, which is why the undo can
// bring the note back after the state was emptied.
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
    // One write from each action, in order: "clear" empties the note, then "restore" puts the old
    // text back.
    ASSERT_EQ(run.state->writes.size(), 2u);
    EXPECT_EQ(run.state->writes[0], (std::pair<QString, JSONValue>{"note", JSONValue("")}));
    EXPECT_EQ(run.state->writes[1], (std::pair<QString, JSONValue>{"note", JSONValue("Buy milk")}));
}

TEST(ToastStep, ARunNobodyClickedShowsNothingAndRecordsTheSkip)
{
    // Each origin gets a fresh ToastRun, so the counts of one and the log records start from
    // nothing every time.
    for (const Origin& via : {Origin::timer(), Origin::agent("claude"), Origin::source("feed"), Origin::device()}) {
        SCOPED_TRACE(via.text().toStdString());
        ToastRun run;
        run.run("clear", {}, run.host(via));
        EXPECT_TRUE(run.windows->shown.empty());
        // The rest of the action still ran.
        ASSERT_EQ(run.state->writes.size(), 1u);
        const std::vector<JSONValue> skips = run.skips();
        ASSERT_EQ(skips.size(), 1u);
        // The skip record says why and carries the run's origin as text in "via"; its "name" stays
        // null.
        EXPECT_EQ(skips[0]["data"], json(R"({"reason": "not_from_a_tap"})"));
        EXPECT_EQ(skips[0]["via"].stringValue(), via.text());
        EXPECT_TRUE(skips[0]["name"].isNull());
    }

    // Without a log nothing is recorded, and nothing fails.
    ToastRun quiet;
    // The origin would cause a skip, but the host has no log to write it to. The run must still
    // finish without an exception.
    quiet.run("clear", {}, quiet.host(Origin::timer(), false));
    EXPECT_TRUE(quiet.windows->shown.empty());
    EXPECT_TRUE(loggedToday(quiet.log).empty());
}
// Three answers have to agree for each kind: runsStep says yes, the set of steps contains it, and
// the summary's list of missing steps has no entry for it.
TEST(ToastStep, RunsInThisBuildSoTheCatalogueNoLongerListsItAsMissing)
{
    // Held: the list points into it.
    const JSONValue summary = Availability::summary();
    const JSONArray* missing = summary["steps"].arrayValue();
    ASSERT_TRUE(missing);
    for (const char* kind : {"toast", "open_card", "close_card", "pop_out", "canvas.clear"}) {
        SCOPED_TRACE(kind);
        EXPECT_TRUE(Availability::runsStep(kind));
        EXPECT_TRUE(Availability::steps().contains(kind));
        EXPECT_EQ(std::count(missing->begin(), missing->end(), JSONValue(kind)), 0);
    }
}

namespace {

// What reached the windows: card screens pushed, pops, pop-out requests.
class RecordingCards : public WindowService {
public:
    std::vector<CardScreen> opened;
    int closed = 0;
    // One entry for each request, with three possible values: true opens, false closes, and an
    // empty optional asks for a toggle.
    std::vector<std::optional<bool>> popOuts;

    QCoro::Task<void> openCard(CardScreen screen) override
    {
        opened.push_back(std::move(screen));
        co_return;
    }
    QCoro::Task<void> closeCard() override
    {
        ++closed;
        co_return;
    }
    QCoro::Task<void> popOut(std::optional<bool> open) override
    {
        popOuts.push_back(open);
        co_return;
    }
};

// The counterpart of ToastRun for the card steps. It runs bare step lists, so a case can be a
// single step without an action written around it.
struct CardRun {
    QTemporaryDir dir;
    EventLog log{dir.filePath("events")};
    std::shared_ptr<RecordingCards> windows = std::make_shared<RecordingCards>();
    std::shared_ptr<RecordingState> state = std::make_shared<RecordingState>();

    // `picked` and `shown` are there for the steps to refer to. The app has no cards at all, so
    // open_card hands a name on without looking it up there.
    ActionHost host(std::optional<Origin> via = Origin::user())
    {
        ActionHost made =
            makeHost(json(R"({"app": "notes"})"), state, log,
                     {{"picked", json(R"({"id": 7, "title": "Milk"})")}, {"shown", JSONValue(false)}}, std::move(via));
        made.windows = windows;
        return made;
    }

    // Runs the steps as an action "go" of the host's app.
    void run(const char* steps, const ActionHost& host, JSONObject args = {})
    {
        // The arguments go into the scope under "args", where an expression such as $args.card
        // finds them.
        Scope scope = host.scope.with({{"args", JSONValue(std::move(args))}});
        TestLoop::run([&] { return ActionRunner::runSteps(*json(steps).arrayValue(), scope, host, {}); });
    }
};

} // namespace

TEST(CardSteps, OpenCardPushesTheNamedScreenWithItsResolvedParams)
{
    struct Case {
        const char* step;
        const char* card;
        const char* params;
    };
    // In the first row the lone expression keeps its type, so the id stays the number 7, while the
    // title has text around its expression and becomes the text "Milk!".
    const Case cases[] = {
        {R"({"open_card": "detail", "args": {"id": "$picked.id", "title": "{$picked.title}!"}})", "detail",
         R"({"id": 7, "title": "Milk!"})"},
        // The name is taken as written, never evaluated.
        {R"({"open_card": "$args.card"})", "$args.card", "{}"},
        // A name that isn't a text is the empty name.
        {R"({"open_card": 3})", "", "{}"},
        {R"({"open_card": "detail"})", "detail", "{}"},
        // Arguments that don't come to an object are no arguments.
        {R"({"open_card": "detail", "args": "$picked.title"})", "detail", "{}"},
        {R"({"open_card": "detail", "args": ["a"]})", "detail", "{}"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.step);
        CardRun run;
        // `card` is set to "detail" for all rows, so the second row would open "detail" if the
        // name were evaluated. The test expects the literal "$args.card".
        run.run((std::string("[") + test.step + "]").c_str(), run.host(), {{"card", "detail"}});
        ASSERT_EQ(run.windows->opened.size(), 1u);
        const CardScreen& screen = run.windows->opened[0];
        EXPECT_EQ(screen.card, test.card);
        EXPECT_EQ(JSONValue(screen.params), json(test.params));
        EXPECT_FALSE(screen.id.isNull());
        // A step that runs leaves no record; the log is for the skips.
        EXPECT_TRUE(loggedToday(run.log).empty());
    }

    // Every push is a screen of its own.
    CardRun twice;
    twice.run(R"([{"open_card": "detail"}, {"open_card": "detail"}, {"close_card": true}])", twice.host());
    ASSERT_EQ(twice.windows->opened.size(), 2u);
    // The same card twice gives two screens with different ids, so the id and not the name tells
    // them apart.
    EXPECT_NE(twice.windows->opened[0].id, twice.windows->opened[1].id);
    EXPECT_EQ(twice.windows->closed, 1);
}

TEST(CardSteps, PopOutTogglesOpensOrClosesAndRefusesAnythingElse)
{
    struct Case {
        const char* value; // as JSON
        // Two layers: the outer one is empty when a refusal is expected, and the inner one is the
        // request itself, empty for a toggle. So `std::optional<bool>()` in the table means "asks
        // for a toggle" and `std::nullopt` means "asks for nothing".
        std::optional<std::optional<bool>> asked;
        const char* error;
    };
    // Case doesn't matter for the word toggle, "off" counts as false, and "$shown" is evaluated to
    // the false in the scope. The number 1 isn't taken for true. Null and the empty text are both
    // called "nothing" in the message, and an expression is named by its result, Milk, not as
    // written.
    const Case cases[] = {
        {R"("toggle")", std::optional<bool>(), nullptr},
        {R"("TOGGLE")", std::optional<bool>(), nullptr},
        {"true", true, nullptr},
        {"false", false, nullptr},
        {R"("off")", false, nullptr},
        {R"("$shown")", false, nullptr},
        {R"("")", std::nullopt, "pop_out takes true, false or \"toggle\", not nothing"},
        {"null", std::nullopt, "pop_out takes true, false or \"toggle\", not nothing"},
        {"1", std::nullopt, "pop_out takes true, false or \"toggle\", not 1"},
        {R"("open")", std::nullopt, "pop_out takes true, false or \"toggle\", not open"},
        {R"("{$picked.title}")", std::nullopt, "pop_out takes true, false or \"toggle\", not Milk"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.value);
        CardRun run;
        const std::string steps = std::string(R"([{"pop_out": )") + test.value + "}]";
        if (test.error) {
            try {
                run.run(steps.c_str(), run.host());
                // Reached when the step threw nothing. Without it, a value wrongly accepted would
                // slip past the message check.
                ADD_FAILURE() << "no failure";
            } catch (const ActionFailure& failure) {
                EXPECT_EQ(failure.message, test.error);
            }
            EXPECT_TRUE(run.windows->popOuts.empty());
            continue;
        }
        run.run(steps.c_str(), run.host());
        ASSERT_EQ(run.windows->popOuts.size(), 1u);
        // The star takes off the outer layer alone, so an empty inner optional is still compared
        // as a toggle.
        EXPECT_EQ(run.windows->popOuts[0], *test.asked);
    }
}

// Tries the three card steps in one list from a timer, with a set at the end to show that a skip
// doesn't end the run.
TEST(CardSteps, ARunNobodyClickedChangesNoScreenAndRecordsEachSkip)
{
    CardRun run;
    // Not even evaluated: a value pop_out would refuse is only skipped.
    run.run(R"([{"open_card": "detail", "args": {"id": 1}}, {"close_card": true}, {"pop_out": "open"},
                {"set": {"after": true}}])",
            run.host(Origin::timer()));
    EXPECT_TRUE(run.windows->opened.empty());
    EXPECT_EQ(run.windows->closed, 0);
    EXPECT_TRUE(run.windows->popOuts.empty());
    // The one write comes from the set after the three skipped steps.
    ASSERT_EQ(run.state->writes.size(), 1u);

    const std::vector<JSONValue> logged = loggedToday(run.log);
    // Three records for four steps: each skipped step logs its own, in the order of the list, and
    // the set adds none.
    ASSERT_EQ(logged.size(), 3u);
    const char* const types[] = {"open_card.skipped", "close_card.skipped", "pop_out.skipped"};
    for (size_t index = 0; index < logged.size(); ++index) {
        EXPECT_EQ(logged[index]["type"], JSONValue(types[index]));
        EXPECT_EQ(logged[index]["data"], json(R"({"reason": "not_from_a_tap"})"));
        EXPECT_EQ(logged[index]["via"], JSONValue(Origin::timer().text()));
        EXPECT_TRUE(logged[index]["name"].isNull());
    }
}

} // namespace merrowby
