/*
 * Checks the static helpers of the action runner without running an action: the time budget worked
 * out from an action's steps, the recognition of step kinds against the catalogue, and the small
 * readers that turn loose JSON into numbers, texts, paths and names. Most tests feed parsed JSON
 * to one helper and compare the result, so each table row is a rule the helper keeps. Malformed
 * input mostly gives an empty optional, a fallback or the value unchanged. File removal is the
 * exception: it works on a real temporary folder and throws on failure.
 */
#include "core/actions/ActionRunner.h"
#include "core/catalogue/Catalogue.h"
#include "tests/core/TestJson.h"
#include "tests/core/catalogue/KindPins.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

} // namespace

TEST(ActionBudget, AddsStepTimeoutsRepeatBoundsAndInteractiveAllowance)
{
    struct Case {
        const char* action;
        double budget;
    };
    // The base is the action's numeric "timeout", or 120 without one; the string "30" counts as
    // none. Step time doesn't add to the base, the larger wins: a 300 second fetch gives 300, not
    // 420. Each interactive step then adds 900, so 30 with one "ask" gives 930. A loop multiplies
    // its body by "max": 50 times 5 is 250. Without a whole "max" it counts 200 passes, so 5
    // seconds become 1000, and a "max" of 5000 gives 5000 seconds rather than 25000.
    const std::vector<Case> cases{
        {R"({"steps": [{"set": {}}]})", 120},
        {R"({})", 120},
        {R"({"steps": [{"files.pick": {}}, {"set": {}}]})", 1020},
        {R"({"timeout": 30, "steps": [{"ask": {}}]})", 930},
        {R"({"timeout": 0, "steps": [{"set": {}}]})", 0},
        {R"({"timeout": -5})", -5},
        {R"({"timeout": 0, "steps": [{"ask": {}}]})", 900},
        {R"({"timeout": "30", "steps": [{"fetch": {}, "timeout": 300}]})", 300},
        {R"({"steps": [{"each": [1], "max": 50, "do": [{"fetch": {}, "timeout": 5}]}]})", 250},
        {R"({"steps": [{"each": [1], "max": 5000, "do": [{"fetch": {}, "timeout": 5}]}]})", 5000},
        {R"({"steps": [{"each": [1], "do": [{"fetch": {}, "timeout": 5}]}]})", 1000},
        {R"({"steps": [{"each": [1], "max": 2.5, "do": [{"fetch": {}, "timeout": 1}]}]})", 200},
        // Interactive steps count inside "then" and "else", never inside "do".
        {R"({"timeout": 0, "steps": [{"if": true, "then": [{"scan.code": {}}], "else": [{"ask": {}}]}]})", 1800},
        {R"({"timeout": 0, "steps": [{"each": [1], "do": [{"scan.code": {}}]}]})", 0},
        {R"({"steps": [{"if": true, "then": [{"set": {}, "timeout": 200}], "else": "no"}]})", 200},
        {R"({"steps": "not a list"})", 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        EXPECT_EQ(ActionRunner::timeout(json(c.action)), c.budget);
    }
}

TEST(ActionRunnerKinds, SupportedStepsAreTheCatalogueKindsInBuildOrder)
{
    // Order matters here as well as membership, so a kind added, dropped or moved shows up in the
    // size, in the two ends or in the neighbours at 56 and 57.
    const QStringList& kinds = ActionRunner::supportedSteps();
    // Asserted, not just expected, because first() and last() need a non-empty list.
    ASSERT_EQ(kinds.size(), 74) << KindPins::message;
    EXPECT_EQ(kinds.first(), "set");
    EXPECT_EQ(kinds.last(), "media.seek") << KindPins::message;
    EXPECT_EQ(kinds.indexOf("random"), 56);
    EXPECT_EQ(kinds.indexOf("audio.volume.set"), 57);
    // A set drops duplicates, so an equal size proves that no kind is listed twice.
    EXPECT_EQ(QSet<QString>(kinds.begin(), kinds.end()).size(), 74);
    for (const QString& kind : kinds) {
        SCOPED_TRACE(kind.toStdString());
        EXPECT_TRUE(Catalogue::steps().contains(kind));
    }
}

TEST(ActionRunnerKinds, KindIsTheFirstCatalogueKeyOfAnObject)
{
    // "title" stands before "notify" but is no step kind, so it is passed over. A near miss such
    // as "sett" gives nothing at all.
    EXPECT_EQ(ActionRunner::kind(json(R"({"title": "x", "notify": {}, "as": "n"})")), "notify");
    EXPECT_EQ(ActionRunner::kind(json(R"({"each": "$items", "do": [], "max": 3})")), "each");
    EXPECT_EQ(ActionRunner::kind(json(R"({"sett": {}})")), std::nullopt);
    for (const char* value : {"{}", "\"set\"", "3", "[{\"set\": {}}]", "null"}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(ActionRunner::kind(json(value)), std::nullopt);
    }
}

TEST(ActionRunnerHelpers, WholeNumbersOfListEdits)
{
    struct Case {
        const char* value;
        std::optional<qint64> number;
    };
    // Strings are trimmed and may carry an empty fraction: " -3 " gives -3 and "2.0" gives 2,
    // while "1e3" is refused although 1000 would fit. 999999999 is accepted and 1e9, just one
    // more, is not; the same holds below zero. A boolean isn't read as 0 or 1.
    const std::vector<Case> cases{
        {"12", 12},
        {"\"12\"", 12},
        {"\" -3 \"", -3},
        {"-0", 0},
        {"999999999", 999999999},
        {"3.5", std::nullopt},
        {"1e9", std::nullopt},
        {"-1e9", std::nullopt},
        {"\"2.0\"", 2},
        {"\"1e3\"", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"[1]", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const JSONValue value = json(c.value);
        EXPECT_EQ(ActionRunner::wholeNumber(&value), c.number);
    }
    // A null pointer stands for an absent value and reads like any other non-number.
    EXPECT_EQ(ActionRunner::wholeNumber(nullptr), std::nullopt);
}

TEST(ActionRunnerHelpers, ListAndObjectReaders)
{
    // Takes plain strings and the string "path" of objects, in order, and skips the rest. The
    // pointer from arrayValue() reaches into the temporary that json() returns, which lives until
    // the end of the whole expression, so the two can't be split into separate statements without
    // keeping the value.
    EXPECT_EQ(ActionRunner::filePaths(
                  *json(R"(["/a", {"path": "/b", "name": "b"}, {"path": 3}, 4, null, "/c"])").arrayValue()),
              QStringList({"/a", "/b", "/c"}));

    const std::vector<Relay::Device> devices{
        {"Mac", "dev_abc234"}, {"Old phone", std::nullopt}, {"iPad", "dev_xyz567"}};
    EXPECT_EQ(ActionRunner::deviceIDs(devices), QStringList({"dev_abc234", "dev_xyz567"}));
    // An id finds its device's name, and an unknown id is shown as itself. No id means the first
    // device that has none, here "Old phone"; if each device has one, or there is no list, the
    // name is "?".
    EXPECT_EQ(ActionRunner::deviceName(QString("dev_xyz567"), devices), "iPad");
    EXPECT_EQ(ActionRunner::deviceName(std::nullopt, devices), "Old phone");
    EXPECT_EQ(ActionRunner::deviceName(QString("dev_gone22"), devices), "dev_gone22");
    EXPECT_EQ(ActionRunner::deviceName(std::nullopt, std::vector<Relay::Device>{{"Mac", "dev_abc234"}}), "?");
    EXPECT_EQ(ActionRunner::deviceName(std::nullopt, std::nullopt), "?");

    const JSONValue parts = json(R"([{"text": "a"}, {"canvas": "sketch", "n": 1}, {"canvas": "sketch", "n": 2}])");
    // Two parts carry the canvas "sketch"; the first one wins.
    EXPECT_EQ(ActionRunner::canvasPart(*parts.arrayValue(), "sketch"), json(R"({"canvas": "sketch", "n": 1})"));
    EXPECT_EQ(ActionRunner::canvasPart(*parts.arrayValue(), "other"), std::nullopt);

    const JSONObject set{{"done", true}, {"n", 2}};
    // Fields from the second object win, so "n" goes from 1 to 2, "t" survives and "done" is
    // added. A base that isn't an object comes back unchanged.
    EXPECT_EQ(ActionRunner::mergeObject(json(R"({"n": 1, "t": "x"})"), set),
              json(R"({"n": 2, "t": "x", "done": true})"));
    EXPECT_EQ(ActionRunner::mergeObject(JSONValue("text"), set), JSONValue("text"));

    // Paths are replaced by their count, so they don't reach the log. A "files" that isn't a list
    // counts 0 and its text is still withheld, and without "files" no count is made up.
    EXPECT_EQ(JSONValue(ActionRunner::loggedArgs(*json(R"({"files": ["/a", "/b", "/c"], "n": 1})").objectValue())),
              json(R"({"files": {"count": 3}, "n": 1})"));
    EXPECT_EQ(JSONValue(ActionRunner::loggedArgs(*json(R"({"files": "/a"})").objectValue())),
              json(R"({"files": {"count": 0}})"));
    EXPECT_EQ(JSONValue(ActionRunner::loggedArgs(*json(R"({"n": 1})").objectValue())), json(R"({"n": 1})"));
}

TEST(ActionRunnerHelpers, TextOptionsAndTrimmedTexts)
{
    // The option is trimmed of newlines as well as spaces and tabs, a number becomes its text, and
    // a value blank after trimming counts as absent, as null does.
    const JSONValue step = json(R"({"notify": "x", "title": " \n Hi \t", "blank": " \n ", "n": 5, "none": null})");
    EXPECT_EQ(ActionRunner::textOption("title", step), "Hi");
    EXPECT_EQ(ActionRunner::textOption("n", step), "5");
    EXPECT_EQ(ActionRunner::textOption("blank", step), std::nullopt);
    EXPECT_EQ(ActionRunner::textOption("none", step), std::nullopt);
    EXPECT_EQ(ActionRunner::textOption("missing", step), std::nullopt);
    EXPECT_EQ(ActionRunner::textOption("title", JSONValue("title")), std::nullopt);

    struct Case {
        JSONValue value;
        std::optional<QString> text;
    };
    // Unlike textOption, only spaces and tabs are cut from the ends: " \tHi\n" keeps its newline,
    // and so does "\nHi ".
    const std::vector<Case> cases{
        {JSONValue(" \tHi\n"), QString("Hi\n")}, {JSONValue("\nHi "), QString("\nHi")},
        {JSONValue("   "), std::nullopt},        {JSONValue(), std::nullopt},
        {JSONValue(true), QString("true")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.plainText().toStdString());
        EXPECT_EQ(ActionRunner::trimmedText(&c.value), c.text);
    }
    EXPECT_EQ(ActionRunner::trimmedText(nullptr), std::nullopt);
}

TEST(ActionRunnerHelpers, FoldersAndFileRemoval)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("clip.png");
    const QString folder = dir.filePath("frames");
    // Opening for writing creates an empty file, and the temporary QFile closes it at the end of
    // the statement.
    QFile(file).open(QIODevice::WriteOnly);
    QDir(dir.path()).mkdir("frames");
    // Comes after mkdir, since opening a file doesn't create its folder. It also leaves "frames"
    // non-empty, so the removal below has to take the content along.
    QFile(folder + "/1.png").open(QIODevice::WriteOnly);

    // A path that doesn't exist is no folder, and no error either.
    EXPECT_FALSE(ActionRunner::anyFolder({file, dir.filePath("missing")}));
    EXPECT_TRUE(ActionRunner::anyFolder({file, folder}));

    ActionRunner::removeFile(file);
    ActionRunner::removeFile(folder);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(QFile::exists(folder));
    // The file is already gone, so this call must throw. The message names only the file, not the
    // temporary folder it was in.
    try {
        ActionRunner::removeFile(file);
        ADD_FAILURE() << "removing a missing file succeeded";
    } catch (const ActionFailure& failure) {
        EXPECT_EQ(failure.message, "Couldn't remove 'clip.png'");
    }
}
} // namespace merrowby
