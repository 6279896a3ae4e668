/*
 * Checks how the store brings the behaviour fingerprint pinned in an app's grant record up to
 * date. pinLegacyBehaviour() fills in a missing pin, while repinBehaviour() swaps an older-form
 * pin for the current form once it recognises the document behind it. Tests set the scene with
 * install() and saveGrants(), sometimes editing "app.json" directly, then read the record back.
 * Where nothing may change, they compare the raw bytes of "grants.json".
 */
#include "core/grants/GrantRecord.h"
#include "core/review/AppDiff.h"
#include "core/review/TrustKey.h"
#include "core/store/StoreFiles.h"
#include "tests/core/store/StoreTestSupport.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using StoreTestSupport::contents;
using StoreTestSupport::keyed;
using StoreTestSupport::put;
using StoreTestSupport::StoreTest;

// Text that doesn't parse becomes a default value instead of stopping the test, so the documents
// passed in need to be valid JSON.
JSONValue parsed(const QByteArray& json)
{
    return JSONValue::parse(json).value_or(JSONValue());
}

// A document whose older fingerprint differs from the current one (alarms only count now).
const QByteArray withAlarms = R"({"app":"notes","alarms":[{"at":"9:00"}]})";

class RepinTest : public StoreTest {
protected:
    RepinTest() : StoreTest(keyed()) {}

    const QString id = QStringLiteral("notes");
    const QMap<QString, QString> files{{QStringLiteral("scripts/run.sh"), QStringLiteral("aa")}};

    // Saves a fresh record over any earlier one, so a test can call this repeatedly to start again
    // from a known pin and trust key. Without `trusted`, the record has no trust key.
    void installWithRecord(const QByteArray& document, std::optional<QString> behaviour,
                           std::optional<QString> trusted = std::nullopt)
    {
        store.install(id, document, {}, false);
        GrantRecord record({QStringLiteral("notify")}, 1.0);
        record.files = files;
        record.behaviour = std::move(behaviour);
        record.trusted = std::move(trusted);
        store.saveGrants(id, record);
    }

    std::optional<QByteArray> grantsBytes() const { return contents(path(QStringLiteral("apps/notes/grants.json"))); }
};

TEST_F(RepinTest, LegacyRecordsGetTheNewestVersionsBehaviourPinned)
{
    store.install(id, R"({"app":"notes"})", {}, false);
    EXPECT_FALSE(store.pinLegacyBehaviour(id)) << "no record";

    // The record is saved between two installs, so the pin expected below can come only from the
    // second document, not from the one in place when the grant was given.
    store.saveGrants(id, GrantRecord({QStringLiteral("notify")}, 1.0));
    store.install(id, withAlarms, {}, false);
    EXPECT_TRUE(store.pinLegacyBehaviour(id));
    const auto record = store.grants(id);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->behaviour, AppDiff::fingerprint(parsed(withAlarms)));
    EXPECT_EQ(record->granted, QStringList{QStringLiteral("notify")});

    // A pinned record is left as it is, byte for byte.
    const auto before = grantsBytes();
    // A newer version with other behaviour is installed first; pinning again would then change the
    // stored bytes.
    store.install(id, R"({"app":"notes","permissions":["notify"]})", {}, false);
    EXPECT_FALSE(store.pinLegacyBehaviour(id));
    EXPECT_EQ(grantsBytes(), before);
}

TEST_F(RepinTest, AnOlderPinIsReplacedAndItsTrustKeyMovesAlong)
{
    const JSONValue document = parsed(withAlarms);
    const QString legacy = AppDiff::legacyFingerprint(document);
    const QString current = AppDiff::fingerprint(document);
    // The trust key is made from the pin and the file hashes together, so moving the pin alone
    // would leave a key that no longer matches.
    installWithRecord(withAlarms, legacy, Sandbox::trustKey(legacy, files));

    EXPECT_TRUE(store.repinBehaviour(id));
    auto record = store.grants(id);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->behaviour, current);
    EXPECT_EQ(record->trusted, Sandbox::trustKey(document, files));
    EXPECT_EQ(record->files, files);
    EXPECT_FALSE(store.repinBehaviour(id)) << "already current";

    // A trust key that wasn't made from the old pin is kept as it is, so it still lapses.
    installWithRecord(withAlarms, legacy, QStringLiteral("other"));
    EXPECT_TRUE(store.repinBehaviour(id));
    record = store.grants(id);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->behaviour, current);
    EXPECT_EQ(record->trusted, QStringLiteral("other"));

    // With no trust key before, moving the pin must not grant one.
    installWithRecord(withAlarms, legacy);
    EXPECT_TRUE(store.repinBehaviour(id));
    EXPECT_FALSE(store.grants(id)->trusted) << "no key is made up";
}

TEST_F(RepinTest, NothingChangesUnlessAnOlderPinIsRecognised)
{
    struct Case {
        const char* what;
        QByteArray document;
        std::optional<QString> behaviour;
    };
    const QByteArray plain = R"({"app":"notes","cards":[{"button":"Go","action":"go"}]})";
    // The second pin comes from `plain` while the installed document is `withAlarms`, so nothing
    // matches it. In the third case the older and current fingerprints are equal, which leaves
    // nothing to replace.
    const Case cases[] = {
        {"no pin", withAlarms, std::nullopt},
        {"a pin of no candidate", withAlarms, AppDiff::legacyFingerprint(parsed(plain))},
        {"both forms agree", plain, AppDiff::legacyFingerprint(parsed(plain))},
    };
    for (const Case& c : cases) {
        installWithRecord(c.document, c.behaviour, QStringLiteral("key"));
        const auto before = grantsBytes();
        EXPECT_FALSE(store.repinBehaviour(id)) << c.what;
        EXPECT_EQ(grantsBytes(), before) << c.what;
    }
    EXPECT_FALSE(store.repinBehaviour(QStringLiteral("absent"))) << "no record";
}

TEST_F(RepinTest, TheCurrentDocumentIsTriedAfterTheNewestVersion)
{
    // "app.json" changed behind the store's back: its older pin is still recognised, and the
    // pin moves to that document's current fingerprint.
    const QByteArray edited = R"({"app":"notes","on_sync":"merge","permissions":["notify"]})";
    // The newest installed version is still `withAlarms`, which doesn't match this pin, so only
    // the edited file written next can.
    installWithRecord(withAlarms, AppDiff::legacyFingerprint(parsed(edited)));
    put(path(QStringLiteral("apps/notes/app.json")), edited);

    EXPECT_TRUE(store.repinBehaviour(id));
    EXPECT_EQ(store.grants(id)->behaviour, AppDiff::fingerprint(parsed(edited)));

    // An unreadable "app.json" is left out.
    installWithRecord(withAlarms, AppDiff::legacyFingerprint(parsed(edited)));
    put(path(QStringLiteral("apps/notes/app.json")), "{not json");
    EXPECT_FALSE(store.repinBehaviour(id));
}

} // namespace
} // namespace merrowby
