/*
 * Checks the rules for scratch apps: which ones are stale, which access entries are new and which
 * are shown. The staleness test goes through the store, where last uses are kept in scratch.json
 * files and measured against one fixed time. The rule tests pass plain lists and need no store.
 */
#include "core/store/Scratch.h"
#include "tests/core/store/StoreTestSupport.h"

namespace merrowby {

namespace {

using StoreTestSupport::put;

class ScratchTest : public StoreTestSupport::StoreTest {
protected:
    void install(const QString& id, bool scratch)
    {
        store.install(id, QByteArray(R"({"app": ")") + id.toUtf8() + R"("})", {}, scratch);
    }
};

const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

TEST_F(ScratchTest, StaleAfterADayUnused)
{
    install("kept", false);
    install("fresh", true);
    install("edge", true);
    install("old", true);
    // This one is never touched, so it has no last use, and stale leaves it out.
    install("never", true);
    install("odd", true);
    store.touch("kept", now.addSecs(-900000)); // not scratch: nothing written
    store.touch("fresh", now.addSecs(-10));
    // Exactly 86400 seconds is still fresh; 86401 is stale.
    store.touch("edge", now.addSecs(-86400));
    store.touch("old", now.addSecs(-86401));
    put(path("scratch/odd/scratch.json"), R"({"last_used": "long ago"})");

    EXPECT_FALSE(QFile::exists(path("apps/kept/scratch.json")));
    EXPECT_EQ(store.lastUsed("old"), double(1'800'000'000 - 86401));
    EXPECT_EQ(store.lastUsed("never"), std::nullopt);
    EXPECT_EQ(store.lastUsed("odd"), std::nullopt);
    EXPECT_EQ(Scratch::stale(store, now), QStringList{"old"});
    EXPECT_EQ(StoreTestSupport::contents(path("scratch/old/scratch.json")),
              QByteArray("{\n  \"last_used\": 1799913599\n}"));
}

TEST(ScratchRules, NewAccessKeepsScriptsAndWhatIsNotHeld)
{
    // Held entries drop out, as notify does, but script:backup stays although it is held.
    EXPECT_EQ(Scratch::newAccess({"script:backup", "notify", "camera"}, {"github"}, {"script:backup", "notify"}),
              (QStringList{"script:backup", "camera", "connection:github"}));
    EXPECT_EQ(Scratch::newAccess({"notify", "notify"}, {}, {}), (QStringList{"notify", "notify"}));
    // A connection counts as held only under its prefixed name, connection:github.
    EXPECT_EQ(Scratch::newAccess({"notify"}, {"github"}, {"notify", "connection:github"}), QStringList());
}

TEST(ScratchRules, ShownEntries)
{
    const QStringList declared{"notify", "camera"};
    // While the first flag is true, the second list is the answer, even when empty.
    EXPECT_EQ(Scratch::shown(true, {}, true, declared, {"gh"}, {"camera"}, {}), QStringList());
    EXPECT_EQ(Scratch::shown(true, {"notify"}, false, declared, {"gh"}, {"camera"}, {}), QStringList{"notify"});
    EXPECT_EQ(Scratch::shown(false, {"x"}, true, declared, {"gh"}, {"camera"}, {}),
              (QStringList{"notify", "camera", "connection:gh"}));
    // With both flags false, only the last two lists count.
    EXPECT_EQ(Scratch::shown(false, {"x"}, false, declared, {"gh"}, {"camera"}, {"gh"}),
              (QStringList{"camera", "connection:gh"}));
}

} // namespace
} // namespace merrowby
