// The library's shared small steps: the sync flag saved into an app's approval (and handed to
// its live object), catch-ups coalesced while one runs, nothing asked of a relay that isn't
// connected, and publishing that waits for the next turn of the event loop.

#include "app/runtime/SourceLoop.h"
#include "tests/app/library/LibraryOpsFixture.h"

#include <QFile>

namespace merrowby {
namespace {

using namespace LibraryOps;

class LibrarySupport : public Fixture {};

TEST_F(LibrarySupport, SaveSyncWritesTheApprovalAndTheLiveObjectsGrants)
{
    put(QStringLiteral("synced"), document(QStringLiteral("synced")));
    store.install(QStringLiteral("unapproved"), document(QStringLiteral("unapproved")), {}, false);
    Library& lib = open();
    lib.reload();

    lib.saveSync(QStringLiteral("synced"), true);
    EXPECT_TRUE(store.grants(QStringLiteral("synced"))->sync);
    EXPECT_EQ(lib.app(QStringLiteral("synced"))->approval().grants(), store.grants(QStringLiteral("synced")));

    lib.saveSync(QStringLiteral("unapproved"), true);
    EXPECT_FALSE(store.grants(QStringLiteral("unapproved")));
    EXPECT_FALSE(QFile::exists(store.root + QStringLiteral("/apps/unapproved/grants.json")));
}

TEST_F(LibrarySupport, CatchUpsAskedWhileOneRunsMakeExactlyOneMore)
{
    Library& lib = open();
    relay->holdCatchUps = true;
    lib.catchUpRelay();
    ASSERT_EQ(relay->asked, QStringList{QStringLiteral("catchup")});
    EXPECT_TRUE(relay->catchingUp);
    for (int i = 0; i < 3; ++i)
        lib.catchUpRelay();
    EXPECT_EQ(relay->asked.size(), 1);
    EXPECT_TRUE(relay->catchUpAgain);

    relay->gates.at(0).fire();
    ASSERT_TRUE(spinUntil([&] { return relay->asked.size() == 2; }));
    relay->gates.at(1).fire();
    ASSERT_TRUE(spinUntil([&] { return !relay->catchingUp; }));
    settle();
    EXPECT_EQ(relay->asked.size(), 2);
    EXPECT_FALSE(relay->catchUpAgain);

    relay->connected = false;
    relay->asked.clear();
    lib.catchUpRelay();
    EXPECT_TRUE(relay->asked.isEmpty());
    EXPECT_FALSE(relay->catchingUp);
    EXPECT_FALSE(relay->catchUpAgain);
}

TEST_F(LibrarySupport, PublishingRunsLaterAndScreenRecordingsEndInTheBackground)
{
    put(QStringLiteral("pub"), document(QStringLiteral("pub")));
    Library& lib = open();
    lib.reload();
    settle();
    relay->asked.clear();
    screenStops.clear();

    lib.publishInBackground(*lib.app(QStringLiteral("pub")));
    lib.stopScreenRecording(QStringLiteral("pub"));
    lib.cancelScreenRecording(QStringLiteral("pub"), QStringLiteral("/tmp/where"));
    EXPECT_TRUE(relay->asked.isEmpty());
    EXPECT_TRUE(screenStops.isEmpty());
    settle();
    EXPECT_EQ(relay->asked, QStringList{QStringLiteral("publish:pub")});
    EXPECT_EQ(screenStops, QStringList{QStringLiteral("pub:off")});
    EXPECT_EQ(screenCancels, QStringList{QStringLiteral("pub:/tmp/where")});
}

TEST_F(LibrarySupport, InboxRegistrationsStopFirstAndARefusedStartDoesNotEndTheRest)
{
    Library& lib = open();
    relay->refused = {QStringLiteral("a")};
    lib.updateInboxSync(QStringLiteral("app"), {QStringLiteral("b"), QStringLiteral("a")},
                        {QStringLiteral("d"), QStringLiteral("c")});
    ASSERT_TRUE(spinUntil([&] { return relay->asked.size() == 4; }));
    EXPECT_EQ(relay->asked, (QStringList{QStringLiteral("stop:app/c"), QStringLiteral("stop:app/d"),
                                         QStringLiteral("start:app/a"), QStringLiteral("start:app/b")}));
}

TEST_F(LibrarySupport, TheSourceLoopsVisibilityAnswersFalseOnceTheLibraryIsGone)
{
    runtime.makeSources = [](RunningApp& app) { return makeSourceLoop(app); };
    put(QStringLiteral("seen"), document(QStringLiteral("seen")));
    Library& lib = open();
    lib.reload();
    auto* loop = dynamic_cast<SourceLoop*>(lib.app(QStringLiteral("seen"))->sources().loop());
    ASSERT_TRUE(loop);
    const std::function<bool()> visible = loop->isVisible;
    EXPECT_FALSE(visible());
    lib.setMenuIsOpen(true);
    EXPECT_TRUE(visible());

    library.reset();
    EXPECT_FALSE(visible());
}

} // namespace
} // namespace merrowby
