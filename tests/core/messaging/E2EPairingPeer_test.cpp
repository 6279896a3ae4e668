// Pairing codes, pairing boxes and the sealed roster against an independent reading of them on
// npm's @noble packages (tests/peers/e2e-pairing-peer.mjs): both sides derive the same code, pair
// id and pairing key from a secret, and each opens the boxes and rosters the other seals. Runs
// as ctest e2e_pairing_peer, which installs the packages first.

#include "core/messaging/E2EPairing.h"
#include "core/messaging/E2ERoster.h"
#include "core/sealing/PairingCodes.h"
#include "tests/core/sealing/NodePeer.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

const QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(9, 30), Qt::UTC);

class E2EPairingPeer : public NodePeer {
protected:
    // The script to talk to, and the ctest name from the note above.
    E2EPairingPeer() : NodePeer(QStringLiteral("e2e-pairing-peer.mjs"), QStringLiteral("e2e_pairing_peer")) {}

    // New in each test and run, so agreement between the two sides doesn't hang on one lucky
    // value.
    QByteArray secret = E2E::newPairingSecret().bytes().toByteArray();
    E2E::Keyring keyring = E2E::Keyring({E2E::Epoch{2, E2E::b64(E2E::newKey().bytes()), now.addDays(-3)},
                                         E2E::Epoch{3, E2E::b64(E2E::newKey().bytes()), now}});
};

// A missing or non-text answer becomes an empty string, so it fails as a mismatch that names the
// expected text rather than as a crash.
QString text(const JSONValue& value, const char* key)
{
    return value[key].stringValue().value_or(QString());
}

TEST_F(E2EPairingPeer, DerivesTheSameCodePairIDAndKeyFromASecret)
{
    // A fixed edge case beside the random secret: an encoder that drops leading zeros would give a
    // different code here.
    const QByteArray zeros(20, '\0');
    const QString code = E2E::code(secret);
    // Answers are read by position, so a new question belongs at the end. A full code is 39
    // characters, 8 groups of 4 and 7 dashes, so keeping 38 loses just the last one. The final
    // question swaps the first character for u, which codes don't use.
    const JSONArray results = ask({
        JSONValue{{"op", "pairing"}, {"secret", E2E::b64(secret)}},
        JSONValue{{"op", "pairing"}, {"secret", E2E::b64(zeros)}},
        JSONValue{{"op", "secretFromCode"}, {"code", code.toUpper().replace(u'-', u' ')}},
        JSONValue{{"op", "secretFromCode"}, {"code", E2E::qr(secret) + u'\n'}},
        JSONValue{{"op", "secretFromCode"}, {"code", code.left(38)}},
        JSONValue{{"op", "secretFromCode"}, {"code", QString(code).replace(0, 1, u'u')}},
    });
    EXPECT_EQ(text(results[0], "code"), code);
    EXPECT_EQ(text(results[0], "qr"), E2E::qr(secret));
    EXPECT_EQ(text(results[0], "pairID"), E2E::pairID(secret));
    EXPECT_EQ(text(results[0], "pairKey"), E2E::b64(E2E::pairKey(secret).bytes()));
    EXPECT_EQ(text(results[1], "code"), E2E::code(zeros));
    EXPECT_EQ(text(results[1], "pairID"), E2E::pairID(zeros));
    // Capitals with spaces and the QR text with a line break must both lead back to the same
    // secret.
    EXPECT_EQ(text(results[2], "secret"), E2E::b64(secret));
    EXPECT_EQ(text(results[3], "secret"), E2E::b64(secret));
    EXPECT_EQ(text(results[4], "error"), QStringLiteral("bad_code"));
    EXPECT_EQ(text(results[5], "error"), QStringLiteral("bad_code"));
}

TEST_F(E2EPairingPeer, BoxesOpenBothWaysOnlyAsTheirKind)
{
    const QString id = E2E::pairID(secret);
    const E2E::Key key = E2E::pairKey(secret);
    // The curly quotes in the name aren't ASCII, so both sides must also agree on how text is
    // encoded.
    const E2ESync::PairRequest request{QStringLiteral("dev_abc234"), QStringLiteral("Laptop ‘work’"),
                                       E2E::b64(E2E::newKeyPair().publicKey)};
    const E2ESync::PairReply reply{keyring, E2ESync::Roster{2, {}}};
    // Sealed once and opened by the peer under both kinds, so only the kind can explain the second
    // question's failure.
    const QString ourReply = E2ESync::sealPairing(reply.value(), E2ESync::replyKind, id, key);
    const JSONArray results = ask({
        JSONValue{
            {"op", "sealBox"}, {"secret", E2E::b64(secret)}, {"kind", "pair-request"}, {"value", request.value()}},
        JSONValue{{"op", "openBox"}, {"secret", E2E::b64(secret)}, {"kind", "pair-reply"}, {"box", ourReply}},
        JSONValue{{"op", "openBox"}, {"secret", E2E::b64(secret)}, {"kind", "pair-request"}, {"box", ourReply}},
    });
    const JSONValue theirs = E2ESync::openPairing(text(results[0], "box"), E2ESync::requestKind, id, key);
    EXPECT_EQ(E2ESync::PairRequest::fromValue(theirs), request);
    // The box that just opened as a request must not open as a reply, although pair id and key are
    // the same.
    EXPECT_THROW(E2ESync::openPairing(text(results[0], "box"), E2ESync::replyKind, id, key), E2E::Failure);
    EXPECT_EQ(E2ESync::PairReply::fromValue(results[1]["value"]), reply);
    EXPECT_EQ(text(results[2], "error"), QStringLiteral("bad_tag"));
}

TEST_F(E2EPairingPeer, RostersOpenBothWaysOnlyUnderTheirVersion)
{
    const E2ESync::Roster roster{
        4,
        {E2ESync::RosterDevice{QStringLiteral("dev_abc234"), QStringLiteral("Desk"), E2E::b64(QByteArray(32, 'p')),
                               QStringLiteral("2026-03-01T09:30:00Z"), QStringLiteral("dev_abc234")}}};
    // The peer takes the keyring as JSON text inside a string, not as a nested object.
    const QString keyringJSON = QString::fromUtf8(keyring.json());
    const QString ours = E2ESync::sealRoster(roster, keyring);
    // The same blob is asked for under versions 4 and 5. It was sealed as 4, and because the
    // version is bound into the seal, claiming 5 gives bad_tag instead of a roster with the wrong
    // number.
    const JSONArray results = ask({
        JSONValue{{"op", "openRoster"}, {"blob", ours}, {"version", 4}, {"keyring", keyringJSON}},
        JSONValue{{"op", "openRoster"}, {"blob", ours}, {"version", 5}, {"keyring", keyringJSON}},
        JSONValue{{"op", "sealRoster"}, {"roster", roster.value()}, {"keyring", keyringJSON}},
    });
    EXPECT_EQ(E2ESync::Roster::fromValue(results[0]["roster"]), roster);
    EXPECT_EQ(text(results[1], "error"), QStringLiteral("bad_tag"));
    // The other direction: the version isn't passed beside the roster when the peer seals, so it
    // has to take 4 from the roster itself.
    EXPECT_EQ(E2ESync::openRoster(text(results[2], "blob"), 4, keyring), roster);
}

} // namespace
} // namespace merrowby
