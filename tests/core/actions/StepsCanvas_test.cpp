// The canvas.clear step: the canvas found anywhere in the cards, its files removed, its state
// key given the empty drawing's value.

#include "core/actions/ActionRunner.h"
#include "core/async/ActionErrors.h"
#include "core/grants/Origin.h"
#include "tests/core/TestJson.h"
#include "tests/core/actions/HostFixture.h"
#include "tests/core/async/TestLoop.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

// Canvas "sketch" sits two containers deep, in a tab inside the column, and is bound to the plain
// state key `drawing`. "plan" is bound to a path below a key and "loose" to nothing, so those two
// serve as the refused cases.
const char* const sketches = R"({"app": "notes", "cards": [{"id": "main", "layout": {"column": [
    {"text": "Draw"},
    {"tabs": [{"title": "A", "children": [{"canvas": "sketch", "bind": "$drawing"}]}]},
    {"canvas": "plan", "bind": "$plan.drawing"},
    {"canvas": "loose"}]}}]})";

// Members are built in the order they are declared: `drawings` needs `dir`, and `host` takes
// `state`. Moving one above what it reads would use it before it exists.
struct CanvasRun {
    QTemporaryDir dir;
    QString drawings = dir.filePath("drawings");
    std::shared_ptr<RecordingState> state = std::make_shared<RecordingState>();
    ActionHost host = makeHost(json(sketches), state, std::nullopt, {{"drawing", JSONValue("kept")}}, Origin::timer());

    CanvasRun()
    {
        // One mkpath makes both folders. It has to come first, because opening a QFile for writing
        // creates the file but not the folders above it.
        QDir().mkpath(drawings + "/.originals");
        for (const char* name : {"sketch.png", "sketch.json", ".originals/sketch.jpg", "plan.png"})
            QFile(drawings + "/" + name).open(QIODevice::WriteOnly);
        host.drawingsFolder = drawings;
    }

    Scope run(const char* step)
    {
        // The step works on a copy of the host's scope, and that copy is returned so a test can
        // see whether the step changed it.
        Scope scope = host.scope;
        const JSONValue value = json(step);
        TestLoop::run([&]() -> QCoro::Task<void> { co_await ActionRunner::runStep(value, scope, host, {}); });
        return scope;
    }

    // Gives the failure's sentence, or "ran" when there was none. Another kind of exception passes
    // through and fails the test.
    QString failure(const char* step)
    {
        try {
            run(step);
        } catch (const ActionFailure& error) {
            return error.message;
        }
        return "ran";
    }
};

TEST(CanvasClearStep, EmptiesTheCanvasWhoeverStartedTheRun)
{
    CanvasRun at;
    // Whole seconds, rounded down and read before the run, so a correct "at" can't be smaller.
    const double before = double(QDateTime::currentSecsSinceEpoch());
    const Scope scope = at.run(R"({"canvas.clear": "sketch"})");
    // The listing takes plain files, so what was in .originals needs the check of its own below.
    EXPECT_EQ(QDir(at.drawings).entryList(QDir::Files), QStringList{"plan.png"});
    EXPECT_TRUE(QDir(at.drawings + "/.originals").isEmpty());
    ASSERT_EQ(at.state->writes.size(), 1u);
    EXPECT_EQ(at.state->writes[0].first, "drawing");
    const JSONValue& value = at.state->writes[0].second;
    EXPECT_EQ(value["empty"], JSONValue(true));
    EXPECT_EQ(value["path"], JSONValue(""));
    EXPECT_GE(*value["at"].numberValue(), before);
    // The run's scope keeps what it had.
    ASSERT_TRUE(scope.root("drawing"));
    EXPECT_EQ(*scope.root("drawing"), JSONValue("kept"));

    // Without a drawings folder only the state changes.
    at.host.drawingsFolder = std::nullopt;
    at.run(R"({"canvas.clear": "sketch"})");
    EXPECT_EQ(at.state->writes.size(), 2u);
}

TEST(CanvasClearStep, NamesACanvasThatIsntThere)
{
    CanvasRun at;
    const struct {
        const char* step;
        const char* sentence;
    } cases[] = {
        {R"({"canvas.clear": "sketchy"})", "No canvas called 'sketchy'"},
        {R"({"canvas.clear": "$which"})", "No canvas called '$which'"}, // written out, never evaluated
        {R"({"canvas.clear": 3})", "No canvas called '3'"},
        {R"({"canvas.clear": "plan"})", "No canvas called 'plan'"},   // bound to a path, not a key
        {R"({"canvas.clear": "loose"})", "No canvas called 'loose'"}, // bound to nothing
    };
    for (const auto& c : cases)
        EXPECT_EQ(at.failure(c.step), c.sentence) << c.step;
    // A refusal comes before any change. The three files are sketch.png, sketch.json and plan.png;
    // the one in .originals isn't in this listing.
    EXPECT_TRUE(at.state->writes.empty());
    EXPECT_EQ(QDir(at.drawings).entryList(QDir::Files).size(), 3);
}

} // namespace
} // namespace merrowby
