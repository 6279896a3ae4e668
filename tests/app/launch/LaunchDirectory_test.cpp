// The Directory's flows as the launch wires them, through the real relay client to the fake
// relay: a submission carries the app's single-JSON bundle, the sender word and the trimmed note
// and keeps the status the site gives; an agent's request is answered "submit" or "decline", and
// an answer the site refuses for a request it still lists is told.

#include "app/launch/LaunchDirectory_p.h"
#include "app/program/Program.h"
#include "app/relay/RelayClient.h"
#include "tests/app/library/LibraryOpsFixture.h"
#include "tests/app/relay/FakeRelay.h"

#include <deque>

namespace merrowby {
namespace {

using Alert = InstallServices::Alert;
using AlertAnswer = InstallServices::AlertAnswer;

class RelayFakeDirectory : public FakeRelayTest {
protected:
    void SetUp() override
    {
        FakeRelayTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        signIn(false);
        relay->clearLog();
        Integrity integrity = Integrity::memory();
        ASSERT_TRUE(integrity.makeKey());
        store.emplace(folder.filePath(QStringLiteral("data")), integrity);
        const QByteArray tea = LibraryOps::document(QStringLiteral("tea"));
        store->install(QStringLiteral("tea"), tea, {}, false);
        store->saveGrants(QStringLiteral("tea"),
                          GrantRecord({}, double(QDateTime::currentSecsSinceEpoch()), QStringLiteral("user"), {}, {},
                                      {}, false, AppDiff::fingerprint(*JSONValue::parse(tea))));
        runtime.makeSources = [](RunningApp&) { return std::make_unique<LibraryOps::CountingSources>(); };
        library =
            std::make_unique<Library>(*store, runtime, LibraryServices(),
                                      Library::Defaults{folder.filePath("library.ini"), folder.filePath("former.ini"),
                                                        folder.filePath("former")});
        library->reload();
        program.library = library.get();
        program.install.alert = [this](Alert alert) -> QCoro::Task<AlertAnswer> {
            alerts << alert.title;
            AlertAnswer answer;
            if (!answers.empty()) {
                answer = answers.front();
                answers.pop_front();
            } else {
                answer.button = 0;
            }
            co_return answer;
        };
        services = directoryServices(client(), nullptr, [this] { return library.get(); });
    }
    void TearDown() override
    {
        program.library = nullptr;
        library.reset();
        QCoreApplication::sendPostedEvents();
    }
    JSONValue directory() { return relay->control("GET", QStringLiteral("directory")); }
    void waiting(const QByteArray& list)
    {
        relay->control("POST", QStringLiteral("directory/requests"),
                       JSONValue{{QStringLiteral("requests"), *JSONValue::parse(list)}});
    }

    std::optional<StoreFiles> store;
    RuntimeServices runtime;
    std::unique_ptr<Library> library;
    Program program;
    std::shared_ptr<const DirectoryCards::Services> services;
    QStringList alerts;
    std::deque<AlertAnswer> answers;
};

TEST_F(RelayFakeDirectory, ASubmissionReachesTheSiteAndKeepsItsStatus)
{
    answers = {AlertAnswer{0, QStringLiteral("  Please have a look\n")}};
    TestLoop::wait(DirectoryCards::submitToDirectory(program, services, QStringLiteral("tea")), 30000);
    const JSONValue site = directory();
    const JSONValue submissions = site["submissions"];
    const JSONArray* sent = submissions.arrayValue();
    ASSERT_TRUE(sent && sent->size() == 1) << site.encoded().toStdString();
    const JSONValue& body = (*sent)[0]["body"];
    EXPECT_EQ((*sent)[0]["app"], JSONValue("tea"));
    EXPECT_EQ(body["from"], JSONValue("mac"));
    EXPECT_EQ(body["note"], JSONValue("Please have a look"));
    EXPECT_EQ((*JSONValue::parse(body["bundle"].plainText()))["app"]["app"], JSONValue("tea"));
    ASSERT_TRUE(client().directory.contains("tea"));
    EXPECT_EQ(client().directory.value("tea").label(), "In review for the Directory");
    EXPECT_EQ(alerts, (QStringList{"Submit App tea to the Merrowby Directory?", "Submitted App tea"}));
}

TEST_F(RelayFakeDirectory, RequestsAreAnsweredAndARefusalForOneStillWaitingIsTold)
{
    waiting(R"([{"id": 5, "app_id": "tea", "name": "Tea", "from": "Hazel"},
                {"id": 6, "app_id": "tea", "name": "Tea", "from": "Hazel"}])");
    const std::vector<DirectorySubmit::Request> listed = TestLoop::wait(client().directoryRequests(), 30000);
    ASSERT_EQ(listed.size(), 2u);

    answers = {AlertAnswer{2, {}}};
    EXPECT_TRUE(TestLoop::wait(DirectoryCards::answerSubmitRequest(program, services, listed[0]), 30000));
    answers = {AlertAnswer{0, {}}};
    EXPECT_TRUE(TestLoop::wait(DirectoryCards::answerSubmitRequest(program, services, listed[1]), 30000));
    EXPECT_EQ(directory()["answers"],
              LibraryOps::json(R"([{"id": 5, "answer": "decline"}, {"id": 6, "answer": "submit"}])"));

    // The site fails the answer while it still lists the request: told, and asked again later.
    waiting(R"([{"id": 7, "app_id": "tea", "name": "Tea", "from": "Hazel"}])");
    relay->fail(QStringLiteral("POST"), QStringLiteral("devices/directory/requests/7"),
                {{QStringLiteral("status"), 500}});
    alerts.clear();
    answers = {AlertAnswer{0, {}}};
    const DirectorySubmit::Request seven{7, "tea", "Tea", "Hazel", std::nullopt, std::nullopt};
    EXPECT_FALSE(TestLoop::wait(DirectoryCards::answerSubmitRequest(program, services, seven), 30000));
    EXPECT_EQ(alerts, (QStringList{"Submit Tea to the Merrowby Directory?", "Couldn't answer about Tea"}));
}

} // namespace
} // namespace merrowby
