#include "core/surfaces/WidgetActions.h"
#include "core/view/Inspect.h"
#include "tests/core/TestJson.h"
#include "tests/core/async/TestLoop.h"
#include "widgets/buttons/CardButtons.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <limits>

namespace merrowby::widgets {

namespace {

// The program's part, played in the test: what it took from the folder at each notice, and
// whether it answers with the done mark, at once or a little later.
struct FakeProgram {
    QString folder;
    std::optional<int> answerAfterMs = 0;
    int notices = 0;
    std::vector<WidgetActions::Request> taken{};

    ClickRoute route()
    {
        return ClickRoute{
            folder, [this] {
                ++notices;
                for (WidgetActions::Request& request : WidgetActions::take(folder, QDateTime::currentDateTime())) {
                    if (answerAfterMs)
                        QTimer::singleShot(*answerAfterMs,
                                           [folder = folder, id = request.id] { WidgetActions::markDone(id, folder); });
                    taken.push_back(std::move(request));
                }
            }};
    }
};

TEST(CardButtonsTest, ClickValuesAreCompactJSONText)
{
    EXPECT_EQ(ButtonClick::make("tally", "add", JSONObject()).args, "{}");
    const ButtonClick click =
        ButtonClick::make("tally", "add", *TestJson::json(R"({"by": 2, "who": "Ann"})").objectValue());
    EXPECT_EQ(click.app, "tally");
    EXPECT_EQ(click.action, "add");
    EXPECT_EQ(TestJson::json(click.args.toUtf8().constData()), TestJson::json(R"({"by": 2, "who": "Ann"})"));
    EXPECT_FALSE(click.args.contains(u'\n'));
    EXPECT_EQ(ButtonClick::make("tally", "add", JSONObject{{"n", std::numeric_limits<double>::infinity()}}).args, "{}");
}

TEST(CardButtonsTest, AClickLeavesItsRequestAndEndsOnTheDoneMark)
{
    TestLoop::ensureApp();
    struct Case {
        const char* name;
        const char* app;
        QString args;
        const char* sent;
        bool clickNoted;
    };
    const Case cases[] = {
        {"values", "tally", R"({"by":2})", R"({"by": 2})", true},
        {"not JSON", "tally", "by=2", "{}", true},
        {"not an object", "tally", "[1,2]", "{}", true},
        // An id the click time can't be kept under: the request still goes.
        {"odd app id", "Tally", "{}", "{}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir temp;
        FakeProgram program{temp.filePath("group/widget-actions")};
        program.answerAfterMs = 20;
        const ClickEnd end = TestLoop::wait(perform(ButtonClick{c.app, "add", c.args}, program.route()), 10000);
        EXPECT_EQ(end.kind, ClickEnd::Kind::Done);
        EXPECT_EQ(program.notices, 1);
        ASSERT_EQ(program.taken.size(), 1u);
        const WidgetActions::Request& request = program.taken.front();
        EXPECT_EQ(request.id, end.id);
        EXPECT_EQ(request.id, request.id.toUpper());
        EXPECT_TRUE(WidgetActions::isRequestID(request.id));
        EXPECT_EQ(request.app, c.app);
        EXPECT_EQ(request.action, "add");
        EXPECT_EQ(JSONValue(request.args), TestJson::json(c.sent));
        EXPECT_EQ(WidgetActions::clickedRecently(c.app, program.folder, QDateTime::currentDateTime()), c.clickNoted);
        // The mark was taken with the answer.
        EXPECT_FALSE(QFileInfo::exists(program.folder + "/" + request.id + ".done"));
    }
}

TEST(CardButtonsTest, AProgramThatDoesntAnswer)
{
    TestLoop::ensureApp();
    QTemporaryDir temp;
    // Nobody takes the request: it stays for the program's next take.
    ClickRoute route{temp.filePath("widget-actions"), [] {}};
    const ClickEnd end = TestLoop::wait(perform(ButtonClick{"tally", "add", "{}"}, route), 10000);
    EXPECT_EQ(end.kind, ClickEnd::Kind::NoAnswer);
    EXPECT_GE(end.waitedMs, 3000);
    EXPECT_TRUE(QFileInfo::exists(*route.folder + "/" + end.id + ".json"));
    // A mark that comes after the wait stays in the folder.
    WidgetActions::markDone(end.id, *route.folder);
    EXPECT_TRUE(QFileInfo::exists(*route.folder + "/" + end.id + ".done"));

    // The wait ends on its clock's deadline, not the wall clock's: a clock that runs a second per
    // look ends the wait after three looks, long before three real seconds.
    double seconds = 0;
    ClickRoute fast{*route.folder, [] {}, [&seconds] { return seconds += 1; }};
    const ClickEnd quick = TestLoop::wait(perform(ButtonClick{"tally", "add", "{}"}, fast), 2000);
    EXPECT_EQ(quick.kind, ClickEnd::Kind::NoAnswer);
    EXPECT_GE(quick.waitedMs, 3000);
    EXPECT_LE(seconds, 6);

    // A cancelled wait ends at once, unanswered.
    CancelToken cancel;
    ClickRoute cancelling{*route.folder, [cancel] { QTimer::singleShot(10, [cancel] { cancel.cancel(); }); }};
    EXPECT_EQ(TestLoop::wait(perform(ButtonClick{"tally", "add", "{}"}, cancelling, cancel), 10000).kind,
              ClickEnd::Kind::NoAnswer);
}

TEST(CardButtonsTest, ClicksThatGoNowhere)
{
    TestLoop::ensureApp();
    int notices = 0;
    const auto count = [&notices] { ++notices; };
    const ClickEnd dropped =
        TestLoop::wait(perform(ButtonClick{"tally", "add", "{}"}, ClickRoute{std::nullopt, count}));
    EXPECT_EQ(dropped.kind, ClickEnd::Kind::NoFolder);

    // A file where the folder should be: nothing can be left, and the program isn't told.
    QTemporaryDir temp;
    QFile blocker(temp.filePath("widget-actions"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const ClickEnd unwritten =
        TestLoop::wait(perform(ButtonClick{"tally", "add", "{}"}, ClickRoute{blocker.fileName(), count}));
    EXPECT_EQ(unwritten.kind, ClickEnd::Kind::NotLeft);
    EXPECT_EQ(notices, 0);
}

TEST(CardButtonsTest, ClicksWaitEachOnTheirOwn)
{
    TestLoop::ensureApp();
    QTemporaryDir temp;
    FakeProgram program{temp.filePath("widget-actions")};
    program.answerAfterMs = 40;
    QCoro::Task<ClickEnd> first = perform(ButtonClick{"tally", "add", R"({"by":1})"}, program.route());
    QCoro::Task<ClickEnd> second = perform(ButtonClick{"tally", "add", R"({"by":2})"}, program.route());
    const ClickEnd one = TestLoop::wait(std::move(first), 10000);
    const ClickEnd two = TestLoop::wait(std::move(second), 10000);
    EXPECT_EQ(one.kind, ClickEnd::Kind::Done);
    EXPECT_EQ(two.kind, ClickEnd::Kind::Done);
    EXPECT_NE(one.id, two.id);
    EXPECT_EQ(program.notices, 2);
    EXPECT_EQ(program.taken.size(), 2u);
}

TEST(CardButtonsTest, TheBuiltButtonKeepsItsLabelAndClicks)
{
    TestLoop::ensureApp();
    QTemporaryDir temp;
    FakeProgram program{temp.filePath("widget-actions")};
    int ended = 0;
    const auto build = buttonBuilder(
        "tally", [&program] { return program.route(); }, [&ended] { ++ended; });
    view::Inspector card(build("add", JSONObject{{"by", 3}}, view::text("Add three")));
    ASSERT_TRUE(card.press("Add three"));
    // The request is left before the click first waits.
    ASSERT_EQ(program.taken.size(), 1u);
    EXPECT_EQ(program.taken.front().app, "tally");
    EXPECT_EQ(JSONValue(program.taken.front().args), TestJson::json(R"({"by": 3})"));
    // The widgets are asked to read their files again once the click has ended, not before.
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(TestLoop::spinUntil([&] { return ended == 1; }));
    EXPECT_TRUE(QDir(program.folder).entryList({"*.done"}, QDir::Files).isEmpty());
}

} // namespace
} // namespace merrowby::widgets
