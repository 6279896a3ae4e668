/*
 * Seals app bundles and opens them again in one process, over keyrings with fixed epoch keys. The
 * helpers turn epoch numbers into a ring, wrap a ring as one device's keys, and reduce a thrown
 * failure to its reason code so that tables can compare outcomes as strings. Sealed text comes
 * from bundleText or sealBundle and goes back through openBundle under another device id that
 * shares the ring. The tests cover what an envelope is bound to, which check refuses first, and
 * when a bundle is sent as plain text.
 */
#include "core/messaging/E2EBundles.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

const QDateTime made = QDateTime::fromSecsSinceEpoch(1772184600, Qt::UTC);
const QString sender = QStringLiteral("dev_abcdef");
// This isn't the digest of the bundle below, yet the bundle opens: sealing and opening bind the
// hash as given text and leave comparing it with the content to others.
const QString hash = QStringLiteral("9f2c");
const QByteArray bundle = R"({"app":{"app":"tea","name":"Tea"},"files":{},"quillet":2})";

// Each key is 32 bytes holding the epoch's number, so separately built rings agree on the epochs
// they share: {1, 2} and {1, 2, 3} have the same keys for 1 and 2.
E2E::Keyring keyring(std::initializer_list<qint64> epochs = {1, 2})
{
    QList<E2E::Epoch> list;
    for (qint64 epoch : epochs)
        list.push_back(E2E::Epoch{epoch, E2E::b64(QByteArray(32, char(epoch))), made});
    return E2E::Keyring(list);
}

// With no device key passed, each call makes a new one. Two calls with the same id therefore share
// the ring but not the private key.
E2ESync::Keys keys(const QString& id, E2E::Keyring ring = keyring())
{
    return E2ESync::Keys::make(id, std::nullopt, std::move(ring));
}

// One character of the ciphertext changed.
QString tampered(QString envelope)
{
    // Ten characters from the end stays clear of the last character, which in base64 can carry
    // unused bits. Swapping A for B, or anything else for A, guarantees a real change.
    const qsizetype at = envelope.size() - 10;
    envelope[at] = envelope[at] == u'A' ? u'B' : u'A';
    return envelope;
}

// The code of the failure `open` throws, its message checked against the table of refusals.
QString refusal(const QString& text, const std::optional<E2ESync::Keys>& with, bool strict, const QString& app,
                const std::optional<QString>& from, const std::optional<QString>& withHash)
{
    try {
        E2ESync::openBundle(text, with, strict, app, from, withHash);
    } catch (const E2ESync::Failure& failure) {
        const QString code = failure.reason.value_or(QString());
        // One code can come with two messages: "malformed" covers both a missing sender or hash
        // and a broken envelope. The message's opening therefore picks which wording to expect.
        if (code == u"not_paired")
            EXPECT_EQ(failure, E2ESync::Failure::notPaired());
        else if (code == u"not_encrypted")
            EXPECT_EQ(failure.message, "This wasn't sent end-to-end encrypted, so it can't be trusted to come from "
                                       "your device. Send it again from there.");
        else if (failure.message.startsWith(u"The site"))
            EXPECT_EQ(failure.message, "The site didn't say which device sent this. Send it again from there.");
        else
            EXPECT_EQ(failure.message, "This couldn't be opened with your devices' key (" + code
                                           + "), so it wasn't added. Send it again from your device.");
        return code;
    }
    // Success shares the return type with the codes, so a table row can expect either.
    return QStringLiteral("opened");
}

TEST(E2EBundlesTest, ASealedBundleOpensOnlyForItsAppSenderAndHash)
{
    const QString sealed = E2ESync::bundleText(bundle, keys(sender), true, "tea", hash);
    // The number after the prefix is the sealing epoch, here 2, the newest in the default ring.
    ASSERT_TRUE(sealed.startsWith(u"enc1.2."));
    EXPECT_EQ(E2ESync::openBundle(sealed, keys("dev_7k2m9q"), true, "tea", sender, hash), bundle);

    struct Case {
        const char* name;
        QString app;
        QString from;
        QString hash;
    };
    // Each row changes just one of app, sender and hash, so a bad_tag can be put down to that one
    // value.
    const Case cases[] = {
        {"another app", "coffee", sender, hash},
        {"another sender", "tea", "dev_2m3n4p", hash},
        {"another hash", "tea", sender, "9f2d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal(sealed, keys("dev_7k2m9q"), true, c.app, c.from, c.hash), "bad_tag");
    }
}

TEST(E2EBundlesTest, TheRefusalsOfAReceivingDevice)
{
    const QString sealed = E2ESync::sealBundle(bundle, keys(sender), "tea", hash);
    // Sealed under epoch 3, the newest of this ring, while the reading device holds only 1 and 2.
    const QString sealedLater = E2ESync::sealBundle(bundle, keys(sender, keyring({1, 2, 3})), "tea", hash);
    const QString plain = QString::fromUtf8(bundle);
    // Keys that exist over an empty ring count as unpaired, and get the same refusal as no keys at
    // all.
    const E2ESync::Keys unpaired = keys("dev_7k2m9q", E2E::Keyring());
    struct Case {
        const char* name;
        QString text;
        std::optional<E2ESync::Keys> keys;
        bool strict;
        std::optional<QString> from;
        std::optional<QString> hash;
        QString code;
    };
    // The strict flag matters only for plain text: a sealed bundle without its sender is refused
    // even when not strict, while a plain one then opens with no keys, sender or hash.
    const Case cases[] = {
        // Keys are looked at before the sender and hash are.
        {"sealed, no keys", sealed, std::nullopt, false, std::nullopt, std::nullopt, "not_paired"},
        {"sealed, keys unpaired", sealed, unpaired, true, std::nullopt, hash, "not_paired"},
        {"sealed, no hash", sealed, keys("dev_7k2m9q"), true, sender, std::nullopt, "malformed"},
        {"sealed, no sender", sealed, keys("dev_7k2m9q"), false, std::nullopt, hash, "malformed"},
        {"an epoch not held", sealedLater, keys("dev_7k2m9q"), true, sender, hash, "unknown_epoch"},
        {"not an envelope", "enc1.2.nonce", keys("dev_7k2m9q"), true, sender, hash, "malformed"},
        {"a tampered envelope", tampered(sealed), keys("dev_7k2m9q"), true, sender, hash, "bad_tag"},
        {"plain where sealed is required", plain, keys("dev_7k2m9q"), true, sender, hash, "not_encrypted"},
        {"plain, not strict, paired keys", plain, keys("dev_7k2m9q"), false, sender, hash, "opened"},
        {"plain, not strict, no keys", plain, std::nullopt, false, std::nullopt, std::nullopt, "opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal(c.text, c.keys, c.strict, "tea", c.from, c.hash), c.code);
    }
    // The table only shows that plain text is accepted; this checks that its bytes come back
    // unchanged.
    EXPECT_EQ(E2ESync::openBundle(plain, std::nullopt, false, "tea", std::nullopt, std::nullopt), bundle);
}

TEST(E2EBundlesTest, TheTextToSendIsSealedOnlyWhenStrict)
{
    // Paired keys are not a reason to seal on their own.
    EXPECT_EQ(E2ESync::bundleText(bundle, keys(sender), false, "tea", hash), QString::fromUtf8(bundle));
    // Plain sending goes through UTF-8 text, so a byte that isn't valid there, such as 0xff,
    // becomes U+FFFD and can't be recovered.
    EXPECT_EQ(E2ESync::bundleText("caf\xff", std::nullopt, false, "tea", hash), QStringLiteral("caf\uFFFD"));
    // The braces passed here make an empty ring; leaving the argument out would give the default
    // ring with epochs 1 and 2.
    for (const std::optional<E2ESync::Keys>& none : {std::optional<E2ESync::Keys>(), std::optional(keys(sender, {}))}) {
        try {
            E2ESync::bundleText(bundle, none, true, "tea", hash);
            ADD_FAILURE() << "sealed without paired keys";
        } catch (const E2ESync::Failure& failure) {
            EXPECT_EQ(failure, E2ESync::Failure::notPaired());
        }
    }
    // A bar in the app's id is refused while sealing, with E2E::Failure and not the
    // E2ESync::Failure that the refusal helper catches.
    EXPECT_THROW(E2ESync::sealBundle(bundle, keys(sender), "te|a", hash), E2E::Failure);
}

} // namespace
} // namespace merrowby
