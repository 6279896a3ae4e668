/*
 * Checks that an epoch key wrapped for a device's public key comes back only with that device's
 * private key, public id and epoch number. A wrap is text of four pieces joined by dots: version,
 * ephemeral public key, nonce, and ciphertext with its tag. The tests take good wraps apart and
 * spoil one piece at a time, and build wraps of plaintexts that wrapping itself would refuse.
 */
#include "core/sealing/KeyWraps.h"
#include "tests/core/sealing/SealingFailures.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace merrowby {
namespace {

using Kind = E2E::Failure::Kind;
using SealingTest::failureKindOf;

// A wrap of any plaintext, made the way a wrap is, so that the plaintext's length is checked
// on opening and not only on wrapping.
QString wrapBytes(QByteArrayView plaintext, QByteArrayView recipient, const QString& publicID, qint64 epoch)
{
    // A new pair for each wrap; its public half travels in the text, so the recipient can reach
    // the same shared secret with the private key.
    const E2E::KeyPair ephemeral = E2E::newKeyPair();
    const E2E::Key shared = E2E::sharedSecret(ephemeral.privateKey, recipient);
    // Both public keys go into the derivation, so the key belongs to this one pairing of sender
    // and recipient.
    const E2E::Key key =
        E2E::hkdf(shared, ephemeral.publicKey + recipient.toByteArray(), QString(E2E::label) + u' ' + E2E::wrapKeyWord);
    // The id and epoch are authenticated but not written in the wrap, so whoever opens it has to
    // supply the same two.
    const QByteArray sealed =
        E2E::sealCombined(plaintext, key, E2E::aad(E2E::Use::wrap, {publicID, QString::number(epoch)}));
    return QStringLiteral("wrap1.") + E2E::b64(ephemeral.publicKey) + u'.' + E2E::b64(sealed.first(12)) + u'.'
           + E2E::b64(sealed.sliced(12));
}

// GoogleTest builds a new fixture for each test, so no keys are shared between tests.
class KeyWraps : public ::testing::Test {
protected:
    E2E::KeyPair device = E2E::newKeyPair();
    E2E::Key epochKey = E2E::newKey();
    QString id = QStringLiteral("dev_a2b3c4");
};

TEST_F(KeyWraps, OpensOnlyForTheDeviceIdAndEpochItWasMadeFor)
{
    const QString wrapped = E2E::wrap(epochKey, device.publicKey, id, 7);
    // 5 for the version, 3 dots, 43 for the 32-byte key, 16 for the 12-byte nonce and 64 for the
    // 48 bytes of sealed key and tag: 131.
    EXPECT_EQ(wrapped.size(), 131);
    EXPECT_TRUE(wrapped.startsWith(u"wrap1."));
    EXPECT_EQ(E2E::unwrap(wrapped, device.privateKey, id, 7), epochKey);

    const E2E::KeyPair other = E2E::newKeyPair();
    EXPECT_EQ(failureKindOf([&] { E2E::unwrap(wrapped, device.privateKey, id, 8); }), Kind::BadTag);
    EXPECT_EQ(failureKindOf([&] { E2E::unwrap(wrapped, device.privateKey, QStringLiteral("dev_a2b3c5"), 7); }),
              Kind::BadTag);
    EXPECT_EQ(failureKindOf([&] { E2E::unwrap(wrapped, other.privateKey, id, 7); }), Kind::BadTag);
    // A private key no agreement takes can't be the one the wrap was made for either.
    EXPECT_EQ(failureKindOf([&] { E2E::unwrap(wrapped, E2E::Key(QByteArray(31, 'k')), id, 7); }), Kind::BadTag);

    // A changed character anywhere in the sealed part is caught.
    QString changed = wrapped;
    // The last piece starts at 67, so 100 is inside it. Choosing between A and B makes sure the
    // character really changes.
    changed[100] = changed[100] == u'A' ? u'B' : u'A';
    EXPECT_EQ(failureKindOf([&] { E2E::unwrap(changed, device.privateKey, id, 7); }), Kind::BadTag);
}

TEST_F(KeyWraps, TwoWrapsOfOneKeyShareOnlyTheirVersion)
{
    const QStringList first = E2E::wrap(epochKey, device.publicKey, id, 1).split(u'.');
    const QStringList second = E2E::wrap(epochKey, device.publicKey, id, 1).split(u'.');
    ASSERT_EQ(first.size(), 4);
    ASSERT_EQ(second.size(), 4);
    EXPECT_EQ(first[0], second[0]);
    // The ephemeral key, the nonce and the sealed part must all differ, though key, recipient, id
    // and epoch are the same.
    for (int i = 1; i < 4; ++i)
        EXPECT_NE(first[i], second[i]) << i;
}

TEST_F(KeyWraps, RefusesWhatCantBeAWrap)
{
    const QString good = E2E::wrap(epochKey, device.publicKey, id, 3);
    const QStringList pieces = good.split(u'.');
    const auto with = [&](int index, const QString& piece) {
        QStringList changed = pieces;
        changed[index] = piece;
        return changed.join(u'.');
    };
    // The last two rows are properly sealed for this device, id and epoch, so nothing but the
    // plaintext's length can refuse them. The 15-byte last piece is shorter than a tag alone.
    const struct {
        const char* name;
        QString text;
    } cases[] = {
        {"another version", with(0, QStringLiteral("wrap2"))},
        {"no version", with(0, QString())},
        {"a fifth piece", good + QStringLiteral(".AAAA")},
        {"three pieces", pieces.mid(0, 3).join(u'.')},
        {"an 11-byte nonce", with(2, E2E::b64(QByteArray(11, 'n')))},
        {"a 15-byte last piece", with(3, E2E::b64(QByteArray(15, 'c')))},
        {"a 31-byte public key", with(1, E2E::b64(QByteArray(31, 'k')))},
        {"padding in the key", with(1, pieces[1] + u'=')},
        {"a 16-byte plaintext", wrapBytes(QByteArray(16, 'p'), device.publicKey, id, 3)},
        {"a 48-byte plaintext", wrapBytes(QByteArray(48, 'p'), device.publicKey, id, 3)},
    };
    for (const auto& each : cases)
        EXPECT_EQ(failureKindOf([&] { E2E::unwrap(each.text, device.privateKey, id, 3); }), Kind::Malformed)
            << each.name;

    // A public id that can't be bound in is refused on both sides.
    EXPECT_EQ(failureKindOf([&] { E2E::unwrap(good, device.privateKey, QStringLiteral("dev|x"), 3); }),
              Kind::Malformed);
    EXPECT_EQ(failureKindOf([&] { E2E::wrap(epochKey, device.publicKey, QStringLiteral("dev|x"), 3); }),
              Kind::Malformed);
}

TEST_F(KeyWraps, WrapsOnlyWhole256BitKeysForWholePublicKeys)
{
    EXPECT_EQ(failureKindOf([&] { E2E::wrap(E2E::Key(QByteArray(16, 'k')), device.publicKey, id, 1); }),
              Kind::Malformed);
    // One byte short of the 32 a public key has.
    EXPECT_EQ(failureKindOf([&] { E2E::wrap(epochKey, device.publicKey.first(31), id, 1); }), Kind::Malformed);
    // A small-order point agrees on an all-zero secret, which the agreement refuses.
    EXPECT_EQ(failureKindOf([&] { E2E::wrap(epochKey, QByteArray(32, '\0'), id, 1); }), Kind::Malformed);
}

} // namespace
} // namespace merrowby
