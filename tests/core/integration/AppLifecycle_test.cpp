// An app's life in the store, end to end, against the real keyring that
// tests/scripts/keyring-session.sh starts (skipped elsewhere): installed and versioned in a
// temporary XDG_DATA_HOME, its settings signed with a key kept in the Secret Service, its
// action run by the engine with each changed key saved, and everything read back.

#include "core/actions/ActionHost.h"
#include "core/actions/ActionRunner.h"
#include "core/grants/Integrity.h"
#include "core/network/Secrets.h"
#include "core/services/StateService.h"
#include "core/store/StoreFiles.h"
#include "tests/core/actions/HostFixture.h"
#include "tests/core/async/TestLoop.h"

#include <QFile>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

Integrity keyringIntegrity()
{
    return Integrity::keychain(
        [](const QString& service, const QString& account) {
            const Secrets::KeychainValue value = Secrets::keychainRead(service, account);
            switch (value.kind) {
            case Secrets::KeychainValue::Kind::text:
                return Integrity::Lookup::found(value.text.toUtf8());
            case Secrets::KeychainValue::Kind::missing:
                return Integrity::Lookup::missing();
            case Secrets::KeychainValue::Kind::unreadable:
                break;
            }
            return Integrity::Lookup::unavailable();
        },
        [](const QString& service, const QString& account, const QString& value, const QString& label) {
            try {
                Secrets::keychainWrite(service, account, value, label, Secrets::Accessibility::afterFirstUnlock);
                return true;
            } catch (const ConnectionFailure&) {
                return false;
            }
        });
}

QByteArray version(int n)
{
    return QStringLiteral(R"({"schema":"merrowby/v0","app":"laps","name":"Laps %1","permissions":[],
        "settings":{"goal":{"type":"number","default":10}},
        "state":{"laps":{"type":"list"},"count":{"type":"number"}},
        "actions":{"lap":{"steps":[{"push":{"laps":"$args.at"},"max":3},{"increment":{"count":1}}],
                          "args":{"at":"text"}}},
        "cards":[{"id":"main","layout":{"text":"{$count} laps"}}]})")
        .arg(n)
        .toUtf8();
}

// The app's state as the runtime keeps it: each changed key is saved to the store at once.
class SavedState : public StateService {
public:
    SavedState(const StoreFiles& store, JSONObject& state) : m_store(store), m_state(state) {}

    QCoro::Task<void> set(QString key, JSONValue value) override
    {
        m_state.insert(key, value);
        m_store.saveState(QStringLiteral("laps"), m_state);
        co_return;
    }

    QCoro::Task<void> refresh(QString) override { co_return; }

private:
    const StoreFiles& m_store;
    JSONObject& m_state;
};

TEST(KeyringSessionApp, IsInstalledVersionedSignedRunAndReadBack)
{
    if (qgetenv("MERROWBY_KEYRING_TEST") != "session")
        GTEST_SKIP() << "needs tests/scripts/keyring-session.sh session";

    StoreFiles store(StoreFiles::defaultRoot(), keyringIntegrity());
    ASSERT_TRUE(store.root.startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
    for (int n = 1; n <= 22; ++n)
        store.install(QStringLiteral("laps"), version(n), {}, false);
    EXPECT_EQ(store.versionNumbers(QStringLiteral("laps")).size(), size_t(StoreFiles::keptVersions));
    EXPECT_EQ(JSONValue::parse(*store.document(QStringLiteral("laps")))->operator[]("name"), JSONValue("Laps 22"));

    // Settings are signed with the key the keyring now holds; a fresh store over the same
    // folder verifies them, and a hand edit is refused.
    ASSERT_TRUE(store.integrity.makeKey());
    store.saveSettings(QStringLiteral("laps"), JSONObject{{QStringLiteral("goal"), 12}});
    EXPECT_EQ(Secrets::keychainRead(QString(Integrity::service), QString(Integrity::account)).kind,
              Secrets::KeychainValue::Kind::text);
    const StoreFiles reopened(StoreFiles::defaultRoot(), keyringIntegrity());
    ASSERT_TRUE(reopened.settings(QStringLiteral("laps")).has_value());
    EXPECT_EQ(reopened.settings(QStringLiteral("laps"))->value(QStringLiteral("goal")), JSONValue(12));
    QFile settingsFile(*reopened.folder(QStringLiteral("laps")) + QStringLiteral("/settings.json"));
    ASSERT_TRUE(settingsFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    settingsFile.write(R"({"goal":99})");
    settingsFile.close();
    EXPECT_FALSE(reopened.settings(QStringLiteral("laps")).has_value());

    // The action runs against the stored document and state; each changed key is saved.
    const JSONValue document = *JSONValue::parse(*reopened.document(QStringLiteral("laps")));
    JSONObject state =
        reopened.state(QStringLiteral("laps"))
            .value_or(JSONObject{{QStringLiteral("laps"), JSONValue::array({})}, {QStringLiteral("count"), 0}});
    // Each run starts from the state as it stands, the way the runtime builds a host per run.
    for (const char* at : {"a", "b", "c", "d"}) {
        ActionHost host(document, GrantSubject(QStringLiteral("laps"), {}, {}, reopened.events(), Origin::user()),
                        Scope(state, QLocale::c(), QTimeZone::utc(), QDateTime::currentDateTimeUtc()),
                        std::make_shared<SavedState>(reopened, state), std::make_shared<RecordingNotifications>(),
                        nullptr, std::nullopt);
        TestLoop::wait(ActionRunner::run(QStringLiteral("lap"), JSONObject{{QStringLiteral("at"), at}}, host, false));
    }

    const StoreFiles third(StoreFiles::defaultRoot(), keyringIntegrity());
    const std::optional<JSONObject> saved = third.state(QStringLiteral("laps"));
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->value(QStringLiteral("count")), JSONValue(4));
    EXPECT_EQ(saved->value(QStringLiteral("laps")), JSONValue::array({"d", "c", "b"}))
        << "push adds at the front and keeps the newest 3";
}

} // namespace
} // namespace merrowby
