#pragma once

// The suites that run two programs on one machine against the one fake relay: "Desk" and
// "Laptop", each a `Computer` of the suite's own made over a folder, settings and keyring of its
// own, signed in, and paired by code so that the account seals.

#include "app/relay/RelayClient.h"
#include "app/runtime/RunningSources.h"
#include "core/async/BootClock.h"
#include "core/grants/Integrity.h"
#include "core/messaging/E2EPairing.h"
#include "tests/app/relay/FakeRelay.h"

#include <QDir>

#include <memory>

namespace merrowby {

// A program's store key, made in memory.
inline Integrity keyedIntegrity()
{
    Integrity integrity = Integrity::memory();
    EXPECT_TRUE(integrity.makeKey());
    return integrity;
}

// Sources that never fetch: what an app shows comes from the test's own steps.
class SilentSources : public AppSources {
public:
    void start() override {}
    void stop() override {}
    QCoro::Task<void> runNow(QString) override { co_return; }
    void replanAlarms() override {}
};

// `Computer` is made from its folder and the relay client's services.
template <class Computer>
class TwoProgramsTest : public FakeRelayTest {
protected:
    // Makes the desk and the laptop and signs both in; the caller stops on a fatal failure.
    void makeBoth()
    {
        desk = make(QStringLiteral("Desk"), deskKeys, QStringLiteral("machine-desk"));
        laptop = make(QStringLiteral("Laptop"), laptopKeys, QStringLiteral("machine-laptop"));
        for (Computer* computer : {desk.get(), laptop.get()}) {
            signIn(*computer->relay);
            if (HasFatalFailure())
                return;
        }
    }

    std::unique_ptr<Computer> make(const QString& name, const Secrets& keyring, const QString& machineID)
    {
        const QString root = folder.filePath(name);
        EXPECT_TRUE(QDir().mkpath(root));
        machine = machineID;
        RelayClient::Services made = services(root + QStringLiteral("/settings.ini"), keyring);
        made.computerName = name;
        auto computer = std::make_unique<Computer>(root, std::move(made));
        // The pairing's polls pass a little real time for the other side.
        computer->relay->keyWait = [](double) -> QCoro::Task<void> { co_await BootClock::sleep(0.02, CancelToken()); };
        return computer;
    }

    // The desk turns encryption on and shows a code; the laptop types it while the desk waits
    // for its request and answers it, as the two settings windows would.
    void pairByCode()
    {
        RelayClient& shows = *desk->relay;
        RelayClient& types = *laptop->relay;
        TestLoop::wait(shows.turnOnEncryption(), 30000);
        const E2ESync::Showing showing = TestLoop::wait(shows.showPairingCode(), 15000);
        QCoro::Task<void> joining = types.pair(showing.code());
        const E2ESync::PairRequest request =
            TestLoop::wait(E2ESync::awaitRequest(shows.e2eAPI(), showing, shows.keyWait), 30000);
        TestLoop::wait(shows.addDevice(showing, request), 15000);
        TestLoop::wait(std::move(joining), 30000);
        // Both read the account afresh, as their next profile read would.
        now = now.addSecs(120);
        TestLoop::wait(shows.reloadProfile(), 15000);
        TestLoop::wait(types.reloadProfile(), 15000);
        ASSERT_TRUE(shows.encrypted());
        ASSERT_TRUE(types.encrypted());
    }

    Secrets deskKeys = Secrets::memory();
    Secrets laptopKeys = Secrets::memory();
    std::unique_ptr<Computer> desk;
    std::unique_ptr<Computer> laptop;
};

} // namespace merrowby
