/*
 * Checks the PKCE verifier and its S256 challenge against a published example and for shape.
 */
#include "core/network/Relay.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

TEST(Relay, VerifiersAndChallengesAreTheS256Transformation)
{
    // The example of RFC 7636, appendix B.
    EXPECT_EQ(Relay::challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    const QString first = Relay::newVerifier();
    const QString second = Relay::newVerifier();
    // Unpadded base64url carries 6 bits a character, so a 32-byte SHA-256 digest takes 43
    // characters (256 / 6, rounded up).
    const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    EXPECT_TRUE(shape.match(first).hasMatch()) << first.toStdString();
    EXPECT_TRUE(shape.match(Relay::challenge(first)).hasMatch());
    EXPECT_NE(first, second);
}

} // namespace
} // namespace merrowby
