// The exposed actions of the installed apps as entities: which apps offer them, in what order,
// resolving ids, running one with its failures and results, and the parameter list that tells
// the system of a change only when it changed.

#include "app/library/CardActionIntent.h"
#include "app/library/LibraryGrants.h"
#include "app/runtime/RunningApp.h"
#include "tests/app/library/LibraryOpsFixture.h"
#include "tests/core/grants/HeldKeyring.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

using namespace LibraryOps;

QByteArray exposing(const QString& id, const QString& actions, const QString& extra = {})
{
    return document(
        id,
        QStringLiteral(
            R"("state": {"n": {"type": "number", "default": 0}, "zero": {"type": "number", "default": 0}}, "actions": {%1})")
                .arg(actions)
            + (extra.isEmpty() ? QString() : QStringLiteral(", ") + extra));
}

std::vector<QString> entityIDs(const std::vector<CardActionEntity>& entities)
{
    std::vector<QString> found;
    for (const CardActionEntity& entity : entities)
        found.push_back(entity.id);
    return found;
}

class CardActionIntentTest : public Fixture {
protected:
    CardActionIntentTest() { MerrowbyShortcuts::resetParameters(); }
    ~CardActionIntentTest() override { MerrowbyShortcuts::resetParameters(); }

    // The run's text, or the failure's message after "failed: ".
    QString perform(const QString& id)
    {
        try {
            return TestLoop::wait(RunCardAction::perform(library.get(), CardActionEntity{id, {}}), 10000);
        } catch (const CardIntentFailure& failure) {
            return QStringLiteral("failed: ") + failure.message;
        }
    }
};

TEST_F(CardActionIntentTest, EntitiesComeFromReadyTurnedOnAppsInLibraryOrder)
{
    EXPECT_TRUE(CardActionQuery::allEntities(nullptr).empty());

    put("bravo", exposing("bravo", R"("zap": {"expose": true, "steps": [{"set": {"n": 0}}]},
                                      "add": {"expose": true, "steps": [{"increment": {"n": 1}}]},
                                      "quiet": {"steps": [{"set": {"n": 1}}]})"));
    put("alpha", exposing("alpha", R"("go": {"expose": true, "steps": [{"set": {"n": 2}}]})"));
    put("off", exposing("off", R"("go": {"expose": true, "steps": [{"set": {"n": 2}}]})"));
    // Installed but not approved: its actions would be refused, so none is offered.
    store.install("unapproved", exposing("unapproved", R"("go": {"expose": true, "steps": [{"set": {"n": 1}}]})"), {},
                  false);
    Library& lib = open();
    lib.reload();
    lib.turn(*lib.app("off"), false);

    const std::vector<CardActionEntity> all = CardActionQuery::allEntities(&lib);
    // Apps in the library's order, each app's actions in the order of their keys.
    std::vector<QString> inLibraryOrder;
    for (RunningApp* app : lib.turnedOnApps()) {
        if (app->id() == "alpha")
            inLibraryOrder.push_back("alpha/go");
        if (app->id() == "bravo")
            inLibraryOrder.insert(inLibraryOrder.end(), {"bravo/add", "bravo/zap"});
    }
    EXPECT_EQ(entityIDs(all), inLibraryOrder);
    EXPECT_EQ(all.size(), 3u);
    const auto zap =
        std::find_if(all.begin(), all.end(), [](const CardActionEntity& e) { return e.id == "bravo/zap"; });
    ASSERT_NE(zap, all.end());
    EXPECT_EQ(zap->title, "Zap in App bravo");
    EXPECT_EQ(RunCardAction::summary(*zap), "Run Zap in App bravo");
    EXPECT_EQ(MerrowbyShortcuts::phrases(zap->title, "Merrowby"),
              (QStringList{"Run Zap in App bravo in Merrowby", "Merrowby Zap in App bravo"}));
    EXPECT_EQ(entityIDs(CardActionQuery::suggestedEntities(&lib)), entityIDs(all));

    // Resolving keeps the order asked and leaves out ids that name nothing offered.
    const std::vector<QString> resolved{"bravo/zap", "alpha/go"};
    EXPECT_EQ(entityIDs(CardActionQuery::entities(&lib, {"bravo/zap", "off/go", "bravo/quiet", "alpha/go", "gone/x"})),
              resolved);
}

TEST_F(CardActionIntentTest, ARunAnswersWithItsResultOrTheSentenceOfItsFailure)
{
    put("tally", exposing("tally", R"("count": {"expose": true, "steps": [{"increment": {"n": 1}}]},
                                      "long": {"expose": true, "steps": [{"random": "text", "length": 1024, "as": "t"}]},
                                      "broken": {"expose": true, "steps": [{"random": "text", "length": "$zero", "as": "t"}]},
                                      "quiet": {"steps": [{"set": {"n": 1}}]})"));
    put("later", exposing("later", R"("go": {"expose": true, "steps": [{"set": {"n": 1}}]})"));
    Library& lib = open();
    lib.reload();

    EXPECT_EQ(perform("tally/count"), "Done");
    EXPECT_EQ(lib.app("tally")->state().values().value("n"), JSONValue(1));
    EXPECT_EQ(perform("tally/long").size(), RunCardAction::maxResult);
    EXPECT_EQ(perform("tally/broken"), "failed: random's 'length' must be a whole number from 1 to 1024, not 0");

    lib.turn(*lib.app("later"), false);
    const struct {
        const char* id;
        const char* answer;
    } refused[] = {
        {"later/go", "failed: That card isn't in Merrowby any more"}, // turned off after the shortcut was made
        {"gone/go", "failed: That card isn't in Merrowby any more"},
        {"tally", "failed: That card isn't in Merrowby any more"},
        {"/tally/count", "failed: That card isn't in Merrowby any more"},
        {"tally/", "failed: That card isn't in Merrowby any more"},
        {"tally/quiet", "failed: App tally doesn't offer that action any more"},
        {"tally/count/more", "failed: App tally doesn't offer that action any more"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(perform(c.id), c.answer);
    }
    EXPECT_EQ(lib.app("tally")->state().values().value("n"), JSONValue(1));
    try {
        TestLoop::wait(RunCardAction::perform(nullptr, CardActionEntity{"tally/count", {}}), 10000);
        ADD_FAILURE() << "a run before the library is there";
    } catch (const CardIntentFailure& failure) {
        EXPECT_EQ(failure.message, "That card isn't in Merrowby any more");
    }
}

// Right after a start the approval is read once the keyring gives its key: a run asked before
// that waits for it and runs, instead of saying the app waits for the keyring or isn't approved.
TEST_F(CardActionIntentTest, ARunRightAfterAStartWaitsForTheGrantsThenRuns)
{
    put("tally", exposing("tally", R"("count": {"expose": true, "steps": [{"increment": {"n": 1}}]})"));
    const QByteArray key = store.integrity.cachedKey().value_or(QByteArray());
    ASSERT_FALSE(key.isEmpty());
    const HeldKeyring keyring(key);
    store = StoreFiles(store.root, keyring.integrity());
    Library& lib = open();
    lib.reload();
    ASSERT_TRUE(lib.grants().waitsForKeyring());

    // The app it would find now has no readable approval: the run waits for the key.
    QCoro::Task<QString> run = RunCardAction::perform(&lib, CardActionEntity{"tally/count", {}});
    keyring.open();
    EXPECT_EQ(TestLoop::wait(std::move(run), 30000), "Done");
    EXPECT_FALSE(lib.grants().waitsForKeyring());
    EXPECT_EQ(lib.app("tally")->state().values().value("n"), JSONValue(1));
}

TEST_F(CardActionIntentTest, TheParameterListIsToldOnlyWhenItChanges)
{
    int updates = 0;
    const MerrowbyShortcuts::Update count = [&updates] { ++updates; };
    // Nothing offered yet: the empty list is no change.
    EXPECT_FALSE(MerrowbyShortcuts::refreshParameters(nullptr, count));

    put("city", exposing("city", R"("go": {"expose": true, "steps": [{"set": {"n": 1}}]})",
                         R"("settings": {"where": {"type": "text", "label": "Where", "required": true}})"));
    Library& lib = open();
    lib.reload();
    // A required setting without a value: the app offers nothing until it is filled.
    EXPECT_FALSE(MerrowbyShortcuts::refreshParameters(&lib, count));
    EXPECT_EQ(updates, 0);
    lib.app("city")->setup().setSettings(JSONObject{{"where", "Oslo"}});
    EXPECT_TRUE(MerrowbyShortcuts::refreshParameters(&lib, count));
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(MerrowbyShortcuts::lastParameters(), QStringList{"city/go\nGo in App city"});
    EXPECT_FALSE(MerrowbyShortcuts::refreshParameters(&lib, count));
    EXPECT_EQ(updates, 1);

    // A changed title (the app's new name) is one more update.
    const QByteArray renamed =
        exposing("city", R"("go": {"expose": true, "steps": [{"set": {"n": 1}}]})",
                 R"("settings": {"where": {"type": "text", "label": "Where", "required": true}})")
            .replace("\"App city\"", "\"City\"");
    store.install("city", renamed, {}, false);
    store.saveGrants("city", approval(renamed));
    lib.reloadApp("city");
    lib.app("city")->setup().setSettings(JSONObject{{"where", "Oslo"}});
    EXPECT_TRUE(MerrowbyShortcuts::refreshParameters(&lib, count));
    EXPECT_FALSE(MerrowbyShortcuts::refreshParameters(&lib, count));
    EXPECT_EQ(updates, 2);
    EXPECT_EQ(MerrowbyShortcuts::lastParameters(), QStringList{"city/go\nGo in City"});

    // Without a service to tell, the list is still followed.
    lib.turn(*lib.app("city"), false);
    EXPECT_TRUE(MerrowbyShortcuts::refreshParameters(&lib));
    EXPECT_TRUE(MerrowbyShortcuts::lastParameters().isEmpty());
}

} // namespace
} // namespace merrowby
