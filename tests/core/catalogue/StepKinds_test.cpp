// The step kinds' table: one row per kind, the lists that keep an older order, and each row's
// family and check reached through the engine's and the validator's own entries.

#include "core/actions/ActionRunner.h"
#include "core/catalogue/Catalogue.h"
#include "core/catalogue/StepKinds.h"
#include "core/platform/Availability.h"
#include "core/platform/SystemControls.h"
#include "core/validate/Validator.h"
#include "tests/core/actions/HostFixture.h"
#include "tests/core/async/TestLoop.h"

#include <QSet>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

JSONValue example(const StepKind& kind)
{
    return JSONValue::parse(QByteArray(kind.example)).value_or(JSONValue());
}

// The places the rows hold in one list, which must be 1 to n, each once.
void expectPlacesOneToN(int StepKind::*place, const char* list, bool everyRow)
{
    SCOPED_TRACE(list);
    QList<int> places;
    for (const StepKind& kind : StepKinds::all()) {
        if (kind.*place > 0)
            places << kind.*place;
        else
            EXPECT_FALSE(everyRow) << kind.name.toStdString() << " has no place";
    }
    std::sort(places.begin(), places.end());
    QList<int> oneToN;
    for (qsizetype i = 1; i <= places.size(); ++i)
        oneToN << int(i);
    EXPECT_EQ(places, oneToN) << "places run from 1 without gaps or repeats";
}

} // namespace

TEST(StepKinds, OneRowPerKindAndTheListsFollowTheRows)
{
    QSet<QString> names;
    for (const StepKind& kind : StepKinds::all()) {
        SCOPED_TRACE(kind.name.toStdString());
        EXPECT_FALSE(names.contains(kind.name)) << "listed twice";
        names.insert(kind.name);
        EXPECT_EQ(StepKinds::find(kind.name), &kind);
        if (kind.isSystemControl()) {
            EXPECT_EQ(kind.permissions.size(), 1) << "a system control needs exactly its control permission";
        }
    }
    EXPECT_EQ(StepKinds::find(QStringLiteral("Set")), nullptr);

    // The lists read in catalogue order are the rows in table order.
    EXPECT_EQ(Catalogue::stepOrder(), StepKinds::names());
    QStringList built, controls;
    for (const StepKind& kind : StepKinds::all()) {
        if (kind.built)
            built << kind.name;
        if (kind.isSystemControl())
            controls << kind.name;
    }
    EXPECT_EQ(Availability::steps(), built);
    EXPECT_EQ(SystemControls::steps(), controls);
}

TEST(StepKinds, ListsOlderThanTheTableKeepTheirOrder)
{
    // The engine names every kind it knows, in the order they joined it; the tap-only and
    // not-in-each lists keep theirs. A new kind takes the next place.
    expectPlacesOneToN(&StepKind::engineOrder, "engineOrder", true);
    expectPlacesOneToN(&StepKind::interactive, "interactive", false);
    expectPlacesOneToN(&StepKind::notInEach, "notInEach", false);
    EXPECT_EQ(ActionRunner::supportedSteps().size(), qsizetype(StepKinds::all().size()));
    EXPECT_EQ(ActionRunner::supportedSteps().mid(0, 3), (QStringList{"set", "push", "increment"}));
    EXPECT_EQ(Catalogue::interactiveSteps().first(), "ask");
    EXPECT_EQ(Catalogue::notInEach().last(), "each");
}

// A step of every kind, written as the catalogue's example, goes to its family: a kind this
// build runs never fails as an unknown step or with the not-in-this-build sentence, and a kind
// it lacks fails with exactly that sentence.
TEST(StepKinds, EveryKindRunsThroughItsFamilyOrIsRefusedWithTheSentence)
{
    const ActionHost host = makeHost(JSONValue{{"app", "notes"}}, std::make_shared<RecordingState>());
    for (const StepKind& kind : StepKinds::all()) {
        SCOPED_TRACE(kind.name.toStdString());
        QString failure;
        try {
            Scope scope = host.scope;
            TestLoop::run([&] { return ActionRunner::runStep(example(kind), scope, host, {}); });
        } catch (const Error& error) {
            failure = error.message;
        }
        const std::string refusal = ActionRunner::notInThisBuild(kind.name).message.toStdString();
        if (kind.built) {
            EXPECT_FALSE(failure.startsWith(QStringLiteral("Unknown step"))) << failure.toStdString();
            EXPECT_NE(failure.toStdString(), refusal);
        } else {
            EXPECT_EQ(failure.toStdString(), refusal);
        }
    }
}

// The validator knows every row: a step of every kind, as the catalogue writes it, is one step
// of that kind with keys the kind takes.
TEST(StepKinds, TheValidatorKnowsEveryKind)
{
    for (const StepKind& kind : StepKinds::all()) {
        SCOPED_TRACE(kind.name.toStdString());
        const JSONValue document{{"schema", "merrowby/v0"},
                                 {"app", "every-step"},
                                 {"name", "Every step"},
                                 {"permissions", JSONArray()},
                                 {"actions", JSONValue{{"run", JSONValue{{"steps", JSONArray{example(kind)}}}}}},
                                 {"cards", JSONArray{JSONValue{{"id", "main"}, {"layout", JSONValue{{"text", "x"}}}}}}};
        for (const Issue& issue : Validator::check(document, {}).errors) {
            EXPECT_NE(issue.code, QStringLiteral("unknown_step")) << issue.message.toStdString();
            EXPECT_NE(issue.code, QStringLiteral("ambiguous_step")) << issue.message.toStdString();
            EXPECT_NE(issue.code, QStringLiteral("unknown_key")) << issue.message.toStdString();
        }
    }
}

} // namespace merrowby
