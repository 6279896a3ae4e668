/*
 * Checks which texts pass as a nonce, which digest a token and nonce come to, and which proofs are
 * accepted. One fixed nonce serves the three tests, so the digest can be compared with a constant.
 */
#include "core/messaging/LoopbackProof.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

const QString nonce = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

TEST(LoopbackProof, NonceForm)
{
    struct Case {
        QString text;
        bool isNonce;
    };
    // The good nonce has 64 digits. The others miss by one thing: a digit too few, one too many,
    // an uppercase A, a letter past f, or no text.
    const Case cases[] = {
        {nonce, true},
        {nonce.left(63), false},
        {nonce + u'a', false},
        {nonce.left(63) + u'A', false},
        {nonce.left(63) + u'g', false},
        {QString(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoopbackProof::isNonce(c.text), c.isNonce) << c.text.toStdString();

    const QString fresh = LoopbackProof::newNonce();
    EXPECT_TRUE(LoopbackProof::isNonce(fresh)) << fresh.toStdString();
    EXPECT_NE(fresh, LoopbackProof::newNonce());
}

TEST(LoopbackProof, ProofIsTheKeyedDigestOfLabelAndNonce)
{
    // HMAC-SHA256(key "secret-token", "merrowby-loopback-v1\n" + nonce), worked out apart from
    // this code: the bridge, the hook forwarder and the program must agree on every byte.
    const QString expected = QStringLiteral("e783a2961b987d3ac903cdb645011d59202b8bf6eb708210b7b94bf6853c25f1");
    EXPECT_EQ(LoopbackProof::proof(QStringLiteral("secret-token"), nonce), expected);
    // One changed letter in the token, or another nonce, must give another digest.
    EXPECT_NE(LoopbackProof::proof(QStringLiteral("secret-tokem"), nonce), expected);
    EXPECT_NE(LoopbackProof::proof(QStringLiteral("secret-token"), LoopbackProof::newNonce()), expected);
}

TEST(LoopbackProof, CheckAcceptsOnlyTheExactProof)
{
    const QString token = QStringLiteral("secret-token");
    const QString right = LoopbackProof::proof(token, nonce);
    QString oneDigitWrong = right;
    // Puts in a digit that surely differs: the 9 at index 10 becomes 0, and a 0 would become 1.
    oneDigitWrong[10] = oneDigitWrong[10] == u'0' ? u'1' : u'0';

    EXPECT_TRUE(LoopbackProof::check(right, token, nonce));
    EXPECT_FALSE(LoopbackProof::check(oneDigitWrong, token, nonce));
    EXPECT_FALSE(LoopbackProof::check(right.toUpper(), token, nonce));
    EXPECT_FALSE(LoopbackProof::check(right.left(63), token, nonce));
    EXPECT_FALSE(LoopbackProof::check(right, QStringLiteral("other"), nonce));
}

} // namespace
} // namespace merrowby
