// The General settings' site, devices and encryption sections over a real relay client signed in
// to the fake relay, with simulated devices (tests/peers/fake-relay-e2e.mjs) on the other side
// of each pairing. The sections are read and pressed as a person would through the view tree;
// the questions are answered by the test. Runs in ctest relay_fake.

#include "app/windows/RelaySettingsPanes.h"
#include "core/async/BootClock.h"
#include "core/grants/EventLog.h"
#include "core/view/Inspect.h"
#include "tests/app/relay/FakeRelay.h"

#include <gtest/gtest.h>

#include <deque>

namespace merrowby {
namespace {

using view::Inspector;

class RelayFakeSettingsPanes : public FakeRelayE2ETest {
protected:
    void SetUp() override
    {
        FakeRelayE2ETest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        signIn();
        if (HasFatalFailure())
            return;
        // The pauses of the pairing waits pass quickly, in real time, for the simulated side.
        client().sleep = [](double, CancelToken cancel) { return BootClock::sleep(0.02, std::move(cancel)); };
        client().keyWait = [](double) { return BootClock::sleep(0.02, CancelToken()); };
        RelaySettingsPanes::Hooks hooks;
        hooks.ask = [this](ConnectionsAlert alert, CancelToken) -> QCoro::Task<std::optional<int>> {
            asked << alert.message;
            std::optional<int> answer;
            if (!answers.empty()) {
                answer = answers.front();
                answers.pop_front();
            }
            co_return answer;
        };
        hooks.openURL = [this](const QUrl& page) { opened.push_back(page); };
        panes = std::make_unique<RelaySettingsPanes>(client(), std::move(hooks));
        redraws = panes->observe([this] { ++changes; });
    }
    void TearDown() override
    {
        panes.reset();
        FakeRelayE2ETest::TearDown();
    }

    // The code the devices section shows while it waits for the new device.
    QString shownCode()
    {
        const auto& row = panes->addDeviceModel();
        return row->showing ? row->showing->code() : QString();
    }
    bool idle() { return !panes->addDeviceModel()->adding; }
    QStringList loggedTypes()
    {
        QStringList types;
        for (const JSONValue& line :
             EventLog(folder.filePath(QStringLiteral("events"))).read(QDateTime::currentDateTimeUtc()))
            if (line["type"].stringValue().value_or(QString()).startsWith(QStringLiteral("e2e.")))
                types << *line["type"].stringValue();
        return types;
    }

    std::unique_ptr<RelaySettingsPanes> panes;
    Subscription redraws;
    int changes = 0;
    std::deque<std::optional<int>> answers;
    QStringList asked;
};

TEST_F(RelayFakeSettingsPanes, AddingADeviceTurnsEncryptionOnShowsTheCodeAndSaysAddedOnceItIsPaired)
{
    const QString tablet = simulated(QStringLiteral("Tablet"));
    TestLoop::wait(client().reloadProfile(), 30000);
    // Encryption off: the encryption section offers to turn it on, the list names this computer.
    EXPECT_TRUE(Inspector(panes->encryption()).button("Turn On…"));
    Inspector list(panes->devices());
    EXPECT_EQ(list.texts().mid(0, 3), QStringList({"Desk", client().deviceID().value_or(QString()), "This computer"}));
    EXPECT_TRUE(list.texts().contains("Tablet"));
    EXPECT_FALSE(list.texts().contains("Paired"));

    answers = {0, 0}; // turn on and continue; add the tablet
    ASSERT_TRUE(list.press("Add a Device…"));
    ASSERT_TRUE(TestLoop::spinUntil([&] { return !shownCode().isEmpty(); }, 30000))
        << panes->addDeviceModel()->problem.value_or(QString()).toStdString();
    EXPECT_TRUE(client().encrypted());
    const QString code = shownCode();
    Inspector showing(panes->devices());
    EXPECT_TRUE(showing.texts().contains(code));
    EXPECT_TRUE(showing.texts().contains("Waiting for the new device…"));

    ASSERT_EQ(sim(QStringLiteral("join"), tablet, {{QStringLiteral("code"), code}})["ok"].boolValue(), true);
    ASSERT_TRUE(TestLoop::spinUntil([&] { return idle(); }, 60000));
    EXPECT_EQ(asked, QStringList({"Turn on end-to-end encryption?", "Add Tablet to your encrypted devices?"}));
    EXPECT_EQ(panes->addDeviceModel()->problem, std::nullopt);
    EXPECT_EQ(panes->addDeviceModel()->note, "Tablet is added.");
    EXPECT_EQ(held(tablet)["paired"].boolValue(), true);

    // The list now badges the tablet, and the section says this computer is paired.
    const QStringList after = Inspector(panes->devices()).texts();
    EXPECT_EQ(after.mid(after.indexOf("Tablet"), 3), QStringList({"Tablet", tablet, "Paired"}));
    EXPECT_TRUE(after.contains("Tablet is added."));
    EXPECT_EQ(Inspector(panes->encryption()).texts().mid(0, 2),
              QStringList({"This computer", "Paired: sends and receives end-to-end encrypted"}));
    EXPECT_EQ(loggedTypes(), QStringList({"e2e.turned_on", "e2e.device_added"}));
    // Nothing logged carries the code.
    for (const JSONValue& line :
         EventLog(folder.filePath(QStringLiteral("events"))).read(QDateTime::currentDateTimeUtc()))
        EXPECT_FALSE(line.encoded().contains(code.toUtf8()));
    EXPECT_GT(changes, 0);
}

TEST_F(RelayFakeSettingsPanes, DontAddLeavesTheNewDeviceOutAndAnExpiredCodeSaysSo)
{
    TestLoop::wait(client().turnOnEncryption(), 30000);
    const QString tablet = simulated(QStringLiteral("Tablet"));
    TestLoop::wait(client().reloadProfile(), 30000);

    answers = {1}; // don't add
    ASSERT_TRUE(Inspector(panes->devices()).press("Add a Device…"));
    ASSERT_TRUE(TestLoop::spinUntil([&] { return !shownCode().isEmpty(); }, 30000));
    EXPECT_TRUE(asked.isEmpty()); // paired already: straight to the code
    sim(QStringLiteral("join"), tablet, {{QStringLiteral("code"), shownCode()}});
    ASSERT_TRUE(TestLoop::spinUntil([&] { return idle(); }, 60000));
    EXPECT_EQ(panes->addDeviceModel()->note, "Not added.");
    EXPECT_NE(held(tablet)["paired"].boolValue(), true);
    EXPECT_TRUE(Inspector(panes->devices()).button("Add a Device…")->enabled);

    // The next code: the site forgets every exchange, and the row says the code expired.
    ASSERT_TRUE(Inspector(panes->devices()).press("Add a Device…"));
    ASSERT_TRUE(TestLoop::spinUntil([&] { return !shownCode().isEmpty(); }, 30000));
    relay->control("POST", QStringLiteral("e2e/expire"));
    ASSERT_TRUE(TestLoop::spinUntil([&] { return idle(); }, 30000));
    EXPECT_EQ(panes->addDeviceModel()->problem, "The pairing code expired. Make a new one and try again.");
    EXPECT_TRUE(
        Inspector(panes->devices()).texts().contains("The pairing code expired. Make a new one and try again."));
    EXPECT_EQ(loggedTypes(), QStringList{"e2e.turned_on"});
}

TEST_F(RelayFakeSettingsPanes, ThisComputerPairsWithAnotherDevicesCodeAndDisconnectingThenAsksFirst)
{
    const QString tablet = simulated(QStringLiteral("Tablet"));
    sim(QStringLiteral("turn-on"), tablet);
    TestLoop::wait(client().reloadProfile(), 30000);
    // On for the account, this computer not paired: no add row, the pairing field instead.
    EXPECT_FALSE(Inspector(panes->devices()).button("Add a Device…"));
    const std::shared_ptr<EncryptionSettings> section = panes->encryptionModel();
    EXPECT_FALSE(Inspector(panes->encryption()).button("Pair")->enabled);

    // A wrong code first: the site's sentence, and the typed code stays.
    section->setCode(QStringLiteral("abcd"));
    ASSERT_TRUE(Inspector(panes->encryption()).press("Pair"));
    ASSERT_TRUE(TestLoop::spinUntil([&] { return !section->working; }, 30000));
    EXPECT_EQ(section->problem, "That isn't a pairing code: it's 8 groups of 4 letters and digits");
    EXPECT_EQ(section->code, "abcd");

    const QString code = sim(QStringLiteral("show"), tablet)["code"].stringValue().value_or(QString());
    section->setCode(u' ' + code + u' ');
    ASSERT_TRUE(Inspector(panes->encryption()).press("Pair"));
    ASSERT_TRUE(TestLoop::spinUntil([&] { return !section->working; }, 60000));
    EXPECT_EQ(section->problem, std::nullopt);
    EXPECT_EQ(section->code, QString());
    EXPECT_TRUE(client().encrypted());
    EXPECT_EQ(Inspector(panes->encryption()).texts().first(), "This computer");

    // Encrypted now, so Disconnect asks; Cancel keeps the connection and the keys.
    answers = {1, 0};
    Inspector site(panes->site());
    ASSERT_TRUE(site.press("Disconnect"));
    ASSERT_TRUE(TestLoop::spinUntil([&] { return asked.size() == 1; }));
    EXPECT_EQ(asked.back(), "Disconnect from the Merrowby site?");
    EXPECT_TRUE(client().isConnected());
    EXPECT_TRUE(panes->connected());
    ASSERT_TRUE(site.press("Disconnect"));
    ASSERT_TRUE(TestLoop::spinUntil([&] { return !client().isConnected(); }));
    EXPECT_FALSE(panes->connected());
    EXPECT_EQ(E2ESync::load(secrets, host(), std::nullopt), std::nullopt);
    EXPECT_EQ(Inspector(panes->site()).texts().last(), "Connect to Merrowby…");
    // The encryption section starts afresh for the next connection.
    EXPECT_EQ(panes->encryptionModel()->code, QString());
    EXPECT_NE(panes->encryptionModel(), section);
}

TEST_F(RelayFakeSettingsPanes, ResetAfterAskingMakesThisComputerTheFirstDeviceOfANewKey)
{
    const QString tablet = simulated(QStringLiteral("Tablet"));
    sim(QStringLiteral("turn-on"), tablet);
    TestLoop::wait(client().reloadProfile(), 30000);
    ASSERT_FALSE(client().encrypted());

    // Cancel changes nothing; Reset runs the client's reset.
    answers = {1, 0};
    ASSERT_TRUE(Inspector(panes->encryption()).press("Reset Encryption…"));
    ASSERT_TRUE(TestLoop::spinUntil([&] { return asked.size() == 1; }));
    EXPECT_EQ(asked.back(), "Reset end-to-end encryption?");
    EXPECT_FALSE(panes->encryptionModel()->working);
    EXPECT_FALSE(client().encrypted());
    ASSERT_TRUE(Inspector(panes->encryption()).press("Reset Encryption…"));
    ASSERT_TRUE(TestLoop::spinUntil([&] { return asked.size() == 2 && !panes->encryptionModel()->working; }, 60000));
    EXPECT_EQ(panes->encryptionModel()->problem, std::nullopt);
    EXPECT_TRUE(client().encrypted());
    EXPECT_EQ(Inspector(panes->encryption()).texts().mid(0, 2),
              QStringList({"This computer", "Paired: sends and receives end-to-end encrypted"}));
    // The tablet held the old key: it must pair again, and the list says so.
    const QStringList listed = Inspector(panes->devices()).texts();
    EXPECT_EQ(listed.mid(listed.indexOf("Tablet"), 3), QStringList({"Tablet", tablet, "Not paired"}));
    EXPECT_TRUE(Inspector(panes->devices()).button("Add a Device…"));
    EXPECT_EQ(loggedTypes(), QStringList{"e2e.reset"});
}

TEST_F(RelayFakeSettingsPanes, DisconnectingAComputerThatIsntEncryptedAsksNothingAndOpensTheDevicePage)
{
    Inspector site(panes->site());
    EXPECT_EQ(site.texts().mid(0, 2), QStringList({"Connected", "127.0.0.1"}));
    ASSERT_TRUE(site.press("Devices & Inboxes on the Site"));
    EXPECT_EQ(opened.back(), QUrl(relay->origin() + QStringLiteral("/devices")));
    ASSERT_TRUE(site.press("Disconnect"));
    EXPECT_FALSE(client().isConnected());
    EXPECT_TRUE(asked.isEmpty());
}

} // namespace
} // namespace merrowby
