// Catching up on events sealed under an epoch this device doesn't hold, against the fake relay
// with a simulated device (fake-relay-e2e.mjs): the forced key maintenance picks the epoch up
// and the event is delivered in the same catch-up; an epoch that never comes (its sender was
// removed from the account and sealed on alone) is given up, its event dropped once and logged,
// and the inbox moves on. Runs in ctest relay_fake.

#include "app/inbox/InboxEndpoint.h"
#include "core/async/BootClock.h"
#include "core/grants/EventLog.h"
#include "tests/app/relay/FakeRelay.h"

#include <QSettings>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

class RelayFakeCatchUpKeys : public FakeRelayE2ETest {
protected:
    void SetUp() override
    {
        FakeRelayE2ETest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        signIn();
        if (HasFatalFailure())
            return;
        client().keyWait = [](double) -> QCoro::Task<void> { co_await BootClock::sleep(0.02, CancelToken()); };
        client().deliverEvent = [this](const InboxDelivery& delivery) -> std::optional<Refusal> {
            delivered.push_back(delivery.payload);
            vias.push_back(delivery.via.text());
            return std::nullopt;
        };
        // The tablet turns encryption on and this device pairs with it.
        tablet = simulated(QStringLiteral("Tablet"));
        sim(QStringLiteral("turn-on"), tablet);
        const QString code = sim(QStringLiteral("show"), tablet)["code"].stringValue().value_or(QString());
        TestLoop::wait(client().pair(code), 30000);
        ASSERT_TRUE(client().encrypted());
    }

    E2E::Keyring tabletKeyring()
    {
        return E2E::Keyring::fromJSON(held(tablet)["keyring"].stringValue().value_or(QString()).toUtf8())
            .value_or(E2E::Keyring());
    }
    // What the tablet sends this device, sealed under the newest epoch of `keyring`: its sequence.
    std::int64_t sealedFromTablet(const E2E::Keyring& keyring, const JSONValue& value)
    {
        const E2ESync::Keys keys = E2ESync::Keys::make(tablet, std::nullopt, keyring);
        const QDateTime at = QDateTime::currentDateTimeUtc();
        const std::optional<JSONValue> record =
            JSONValue::parse(E2ESync::sendBody(keys, QStringLiteral("notes"), QStringLiteral("in"), value, std::nullopt,
                                               std::nullopt, std::nullopt, E2ESync::newMsgID(at), std::nullopt, 0, at));
        EXPECT_TRUE(record);
        return relay->inject(JSONValue{{QStringLiteral("app_id"), QStringLiteral("notes")},
                                       {QStringLiteral("inbox"), QStringLiteral("in")},
                                       {QStringLiteral("payload"), (*record)["body"]},
                                       {QStringLiteral("from"), QStringLiteral("Tablet")},
                                       {QStringLiteral("from_id"), tablet},
                                       {QStringLiteral("msg_id"), (*record)["msg_id"]}},
                             client().deviceID());
    }
    std::int64_t storedCursor() const
    {
        return QSettings(settingsPath(), QSettings::IniFormat)
            .value(QStringLiteral("relayCursor.") + host())
            .toLongLong();
    }
    QStringList undecryptable() const
    {
        QStringList reasons;
        for (const JSONValue& line :
             EventLog(folder.filePath(QStringLiteral("events"))).read(QDateTime::currentDateTimeUtc()))
            if (line["type"].stringValue() == QStringLiteral("device.undecryptable"))
                reasons.append(line["data"]["reason"].stringValue().value_or(QString()));
        return reasons;
    }

    QString tablet;
    std::vector<QByteArray> delivered;
    std::vector<QString> vias;
};

TEST_F(RelayFakeCatchUpKeys, AnEventUnderAnEpochNotYetHeldIsDeliveredOnceTheKeyIsPickedUp)
{
    // The tablet rotates; this device hasn't read its profile since, so it lacks epoch 2.
    ASSERT_EQ(sim(QStringLiteral("rotate"), tablet)["epoch"].intValue(), 2);
    ASSERT_FALSE(client().e2eKeys()->keyring.key(2));
    const std::int64_t sequence = sealedFromTablet(tabletKeyring(), JSONValue{{QStringLiteral("n"), 1}});

    TestLoop::wait(client().requestCatchUp(), 30000);
    EXPECT_EQ(delivered, std::vector<QByteArray>{R"({"n":1})"});
    // Opened from its seal, it comes from one of the person's own devices.
    EXPECT_EQ(vias, std::vector<QString>{QStringLiteral("device")});
    ASSERT_TRUE(client().e2eKeys());
    EXPECT_TRUE(client().e2eKeys()->keyring.key(2));
    EXPECT_EQ(storedCursor(), sequence);
    EXPECT_TRUE(client().gaveUpEpochs.isEmpty());
    EXPECT_TRUE(undecryptable().isEmpty());
}

TEST_F(RelayFakeCatchUpKeys, AnEpochThisDeviceIsNeverGivenIsGivenUpAndItsEventDroppedOnce)
{
    // The tablet leaves the account, then seals on under an epoch of its own that no device is
    // ever given; this device's plain event behind it must not wait on it.
    const E2E::Keyring before = tabletKeyring();
    sim(QStringLiteral("remove"), tablet);
    const E2E::Keyring alone = before.adding(before.next(QDateTime::currentDateTimeUtc()));
    const std::int64_t lost = sealedFromTablet(alone, JSONValue{{QStringLiteral("n"), 1}});
    const std::int64_t after = sealedFromTablet(before, JSONValue{{QStringLiteral("n"), 2}});
    ASSERT_GT(after, lost);

    TestLoop::wait(client().requestCatchUp(), 30000);
    // The event it sealed while still on the account opens; the one under the lone epoch is
    // dropped as an unknown epoch, once, and the cursor passes both.
    EXPECT_EQ(delivered, std::vector<QByteArray>{R"({"n":2})"});
    EXPECT_EQ(undecryptable(), QStringList{QStringLiteral("unknown_epoch")});
    EXPECT_TRUE(client().gaveUpEpochs.contains(alone.current()->epoch));
    EXPECT_EQ(storedCursor(), after);

    TestLoop::wait(client().requestCatchUp(), 30000);
    EXPECT_EQ(delivered.size(), 1u);
    EXPECT_EQ(undecryptable().size(), 1);
}

} // namespace
} // namespace merrowby
