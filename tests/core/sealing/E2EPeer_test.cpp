// The envelope, keyring and sealed-file formats against an independent reading of them on npm's
// @noble packages (tests/peers/e2e-peer.mjs): it opens what this code seals, and this code opens
// what it seals, key wraps included. Runs as ctest e2e_peer, which installs the packages first.

#include "core/json/JSONValue.h"
#include "core/sealing/FileSealing.h"
#include "core/sealing/KeyWraps.h"
#include "core/sealing/Keyring.h"
#include "tests/core/sealing/NodePeer.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

// Whole seconds in UTC, because the time goes to the peer as epoch seconds and must compare equal
// when it comes back.
const QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(9, 30), Qt::UTC);

class E2EPeer : public NodePeer {
protected:
    E2EPeer() : NodePeer(QStringLiteral("e2e-peer.mjs"), QStringLiteral("e2e_peer")) {}
};

// A missing or non-string field reads as empty text, so an answer without an "error" matches none
// of the expected reasons.
QString text(const JSONValue& value, const char* key)
{
    return value[key].stringValue().value_or(QString());
}

// Text that does not decode becomes a marker that equals none of the values expected here, so a
// bad answer fails its comparison and shows up readably in the output.
QByteArray bytes(const JSONValue& value, const char* key)
{
    return E2E::unb64(text(value, key)).value_or(QByteArray("(not base64url)"));
}

// One set of associated data in two forms that must describe the same fields. The peer builds its
// own bytes from the named form, so a mismatch between the two builders shows up as a failed tag.
struct AADCase {
    JSONValue named; // as the peer names it
    // Used on this side of each seal or open, and never sent to the peer.
    QByteArray bytes;
};

// The associated data of each use as the peer names it and as this code builds it.
QList<AADCase> aadCases()
{
    // An absent "to" pairs with std::nullopt, and an empty "to" in the app case with a null
    // QString. The second entry also carries a non-ASCII app and an empty inbox. Order matters:
    // the refusal test seals with entry 0 and takes entry 1 as the wrong data.
    return {
        {JSONValue{{"kind", "body"}, {"app", "notes.app"}, {"inbox", "in"}, {"from", "dev_abc234"}, {"msgID", "m1"}},
         E2E::bodyAAD("notes.app", "in", "dev_abc234", std::nullopt, "m1")},
        {JSONValue{{"kind", "body"}, {"app", "é"}, {"inbox", ""}, {"from", "f"}, {"to", "dev_xyz789"}, {"msgID", "m"}},
         E2E::bodyAAD("é", "", "f", QStringLiteral("dev_xyz789"), "m")},
        {JSONValue{{"kind", "app"},
                   {"app", "a"},
                   {"inbox", "i"},
                   {"fromApp", "b"},
                   {"from", "f"},
                   {"to", ""},
                   {"msgID", "m"},
                   {"hops", 2}},
         E2E::appAAD("a", "i", "b", "f", QString(), "m", 2)},
        {JSONValue{{"kind", "bundle"}, {"app", "a"}, {"from", "f"}, {"hash", "h"}}, E2E::bundleAAD("a", "f", "h")},
    };
}

// Holds epochs 1 and 2, made three days apart. The result of adding is the new keyring, so it has
// to be kept each time, and the second call to next must be made on the ring that already has
// epoch 1.
E2E::Keyring twoEpochs()
{
    E2E::Keyring keyring;
    keyring = keyring.adding(keyring.next(now.addDays(-3)));
    return keyring.adding(keyring.next(now));
}

TEST_F(E2EPeer, OpensWhatWeSealForEveryPurposeAndUse)
{
    const E2E::Keyring keyring = twoEpochs();
    const QString keyringJSON = QString::fromUtf8(keyring.json());
    JSONArray cases;
    QList<QByteArray> plaintexts;
    // Five purposes, four uses and two epochs make forty envelopes, all sent to the peer in one
    // batch.
    for (const E2E::Purpose purpose : E2E::purposes()) {
        for (const AADCase& use : aadCases()) {
            for (const qint64 epoch : {qint64(1), qint64(2)}) {
                // Naming the purpose and epoch in the plaintext makes an answer that belongs to
                // another purpose or epoch fail the comparison.
                const QByteArray plaintext =
                    (E2E::rawValue(purpose) + " sealed under " + QString::number(epoch)).toUtf8();
                // Sealed under the purpose's subkey and not the epoch key. The peer gets only the
                // keyring and the purpose's name, so it opens the envelope only if it derives the
                // same subkey.
                const QString envelope =
                    E2E::seal(plaintext, E2E::subkey(*keyring.key(epoch), purpose), epoch, use.bytes);
                cases.push_back(JSONValue{{"op", "open"},
                                          {"envelope", envelope},
                                          {"keyring", keyringJSON},
                                          {"purpose", E2E::rawValue(purpose)},
                                          {"aad", use.named}});
                // Appended in step with cases, since answers are matched to plaintexts by position
                // alone.
                plaintexts << plaintext;
            }
        }
    }
    const JSONArray results = ask(cases);
    for (size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(bytes(results[i], "plaintext"), plaintexts[qsizetype(i)]) << results[i].encoded().toStdString();
}

// Each row is tried on both sides, the peer's answer first and then this code's, and both must
// give the same reason word.
TEST_F(E2EPeer, RefusesOurBadEnvelopesWithTheSameReasons)
{
    const E2E::Keyring keyring = twoEpochs();
    const QString keyringJSON = QString::fromUtf8(keyring.json());
    const AADCase use = aadCases().front();
    const QString good = E2E::seal("v", E2E::subkey(*keyring.key(2), E2E::Purpose::Body), 2, use.bytes);
    QStringList fields = good.split(u'.');
    QByteArray sealed = *E2E::unb64(fields[3]);
    // Flipping one bit of the ciphertext leaves the length and the encoding valid, so only the tag
    // check can refuse it.
    sealed[0] = char(sealed[0] ^ 1);
    // The rows fall into three groups: well-formed envelopes whose key or data does not match
    // (bad_tag), an epoch the ring lacks (7, where it holds 1 and 2), and text that breaks the
    // format. "02" would read as epoch 2 if leading zeros were let through.
    const struct {
        const char* what;
        QString envelope;
        QString purpose;
        JSONValue aad;
        const char* reason;
    } cases[] = {
        {"changed", QStringList{fields[0], fields[1], fields[2], E2E::b64(sealed)}.join(u'.'), "body", use.named,
         "bad_tag"},
        {"another purpose", good, "list", use.named, "bad_tag"},
        {"other data", good, "body", aadCases()[1].named, "bad_tag"},
        {"unknown epoch", QStringList{fields[0], "7", fields[2], fields[3]}.join(u'.'), "body", use.named,
         "unknown_epoch"},
        {"leading zero", QStringList{fields[0], "02", fields[2], fields[3]}.join(u'.'), "body", use.named, "malformed"},
        {"padded", good + "=", "body", use.named, "malformed"},
        {"a fifth piece", good + ".x", "body", use.named, "malformed"},
    };
    JSONArray asked;
    for (const auto& row : cases)
        asked.push_back(JSONValue{{"op", "open"},
                                  {"envelope", row.envelope},
                                  {"keyring", keyringJSON},
                                  {"purpose", row.purpose},
                                  {"aad", row.aad}});
    const JSONArray results = ask(asked);
    for (size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(text(results[i], "error"), QString::fromLatin1(cases[i].reason));
        // A row holds its associated data only as the peer names it, so the matching bytes are
        // picked by comparison. Anything other than the first use is taken to be entry 1; a row
        // with a third kind of data would need this choice extended.
        try {
            (void)E2E::open(cases[i].envelope, keyring, *E2E::purpose(cases[i].purpose),
                            cases[i].aad == use.named ? use.bytes : aadCases()[1].bytes);
            // Reached only when open returns; the failure is recorded and the remaining rows still
            // run.
            ADD_FAILURE() << "opened";
        } catch (const E2E::Failure& failure) {
            EXPECT_EQ(failure.reason(), QString::fromLatin1(cases[i].reason));
        }
    }
}

TEST_F(E2EPeer, WeOpenWhatItSealsUnderItsOwnKeyring)
{
    // The peer makes a ring of three epochs, so epoch 3 is the current one and the one it is
    // expected to seal under below.
    const JSONArray made =
        ask({JSONValue{{"op", "newKeyring"}, {"count", 3}, {"now", qint64(now.toSecsSinceEpoch())}}});
    const QString keyringJSON = text(made[0], "json");
    const std::optional<E2E::Keyring> keyring = E2E::Keyring::fromJSON(keyringJSON.toUtf8());
    // Stops the test here, because the lines below dereference the keyring.
    ASSERT_TRUE(keyring.has_value()) << keyringJSON.toStdString();
    EXPECT_EQ(keyring->current()->epoch, 3);
    EXPECT_EQ(keyring->current()->createdAt, now);
    // Both write the same keyring to the same bytes.
    EXPECT_EQ(QString::fromUtf8(keyring->json()), keyringJSON);

    JSONArray cases;
    // Remembers what each question used, in the order asked. The plaintext needs no place here, as
    // it is the purpose's own raw name.
    QList<std::pair<E2E::Purpose, AADCase>> expected;
    for (const E2E::Purpose purpose : E2E::purposes())
        for (const AADCase& use : aadCases()) {
            cases.push_back(JSONValue{{"op", "seal"},
                                      {"plaintext", E2E::b64(E2E::rawValue(purpose).toUtf8())},
                                      {"keyring", keyringJSON},
                                      {"purpose", E2E::rawValue(purpose)},
                                      {"aad", use.named}});
            expected.append({purpose, use});
        }
    const JSONArray results = ask(cases);
    for (size_t i = 0; i < results.size(); ++i) {
        const QString envelope = text(results[i], "envelope");
        const auto& [purpose, use] = expected[qsizetype(i)];
        // The question names no epoch, so this shows that the peer chose the current one itself.
        EXPECT_EQ(E2E::epoch(envelope), 3);
        EXPECT_EQ(E2E::open(envelope, *keyring, purpose, use.bytes), E2E::rawValue(purpose).toUtf8());
    }
}

TEST_F(E2EPeer, ReadsOurKeyringAndDerivesTheSameSubkeys)
{
    // Epoch 9 goes in before epoch 4, and epoch 4 has a key of 31 bytes, one short of 256 bits.
    // Both sides must still write the same JSON and take 9 as current.
    const E2E::Keyring keyring = twoEpochs()
                                     .adding(E2E::Epoch{9, E2E::b64(E2E::newKey().bytes()), now.addSecs(1)})
                                     .adding(E2E::Epoch{4, E2E::b64(QByteArray(31, 'x')), now});
    const JSONArray results = ask({JSONValue{{"op", "keyring"}, {"keyring", QString::fromUtf8(keyring.json())}}});
    // Compares the whole text, so field order, number format and the handling of the short key
    // must all agree.
    EXPECT_EQ(text(results[0], "json").toUtf8(), keyring.json());
    EXPECT_EQ(results[0]["current"].intValue(), 9);
    for (const E2E::Purpose purpose : E2E::purposes())
        EXPECT_EQ(bytes(results[0]["subkeys"], E2E::rawValue(purpose).toUtf8().constData()),
                  E2E::subkey(*keyring.key(9), purpose).bytes().toByteArray());
}

TEST_F(E2EPeer, FilesAndKeptChunksOpenBothWays)
{
    const E2E::Key key = E2E::newKey();
    const QString keyText = E2E::b64(key.bytes());
    const QString id = QStringLiteral("f_abcdefghijklmnopqrst");
    const QByteArray file(70001, 'q');
    const QByteArray chunk("a kept chunk");
    // Questions 0 to 4 have the peer open, or refuse, what is given; 5 and 6 have it seal. The
    // checks below read the answers by these positions, so a question put in the middle shifts
    // them all.
    JSONArray cases{
        JSONValue{{"op", "openFile"}, {"sealed", E2E::b64(E2E::sealFile(file, key))}, {"key", keyText}},
        JSONValue{{"op", "openFile"}, {"sealed", E2E::b64(E2E::sealFile({}, key))}, {"key", keyText}},
        JSONValue{{"op", "openKept"},
                  {"sealed", E2E::b64(E2E::sealKeptChunk(chunk, key, id, 1, 3))},
                  {"key", keyText},
                  {"id", id},
                  {"index", 1},
                  {"count", 3}},
        // Moved to another index, it opens nowhere.
        JSONValue{{"op", "openKept"},
                  {"sealed", E2E::b64(E2E::sealKeptChunk(chunk, key, id, 1, 3))},
                  {"key", keyText},
                  {"id", id},
                  {"index", 2},
                  {"count", 3}},
        JSONValue{{"op", "openFile"}, {"sealed", E2E::b64(QByteArray(27, 'n'))}, {"key", keyText}},
        JSONValue{{"op", "sealFile"}, {"plaintext", E2E::b64(file)}, {"key", keyText}},
        JSONValue{{"op", "sealKept"},
                  {"plaintext", E2E::b64(chunk)},
                  {"key", keyText},
                  {"id", id},
                  {"index", 0},
                  {"count", 1}},
    };
    const JSONArray results = ask(cases);
    EXPECT_EQ(bytes(results[0], "plaintext"), file);
    EXPECT_EQ(bytes(results[1], "plaintext"), QByteArray());
    EXPECT_EQ(bytes(results[2], "plaintext"), chunk);
    // The chunk was sealed as index 1 of 3 and asked for as index 2. The refusal comes from the
    // tag, so a chunk's place is bound into the seal.
    EXPECT_EQ(text(results[3], "error"), "bad_tag");
    // The 27 bytes are one fewer than a 12-byte nonce and a 16-byte tag together, so the refusal
    // is for form, before any tag is checked.
    EXPECT_EQ(text(results[4], "error"), "malformed");
    EXPECT_EQ(E2E::openFile(bytes(results[5], "sealed"), key), file);
    EXPECT_EQ(E2E::openKeptChunk(bytes(results[6], "sealed"), key, id, 0, 1), chunk);
}

TEST_F(E2EPeer, AgreesOnX25519AndHMAC)
{
    const E2E::KeyPair own = E2E::newKeyPair();
    const E2E::KeyPair peer = E2E::newKeyPair();
    // The peer combines its private key with our public key, and this side does the reverse. Equal
    // secrets, along with an equal public key derived from the same private key, show that both
    // compute the same function.
    const JSONArray results = ask({
        JSONValue{
            {"op", "x25519"}, {"privateKey", E2E::b64(peer.privateKey.bytes())}, {"peer", E2E::b64(own.publicKey)}},
        JSONValue{{"op", "hmac"}, {"key", E2E::b64("key")}, {"message", E2E::b64("message")}},
    });
    EXPECT_EQ(bytes(results[0], "publicKey"), peer.publicKey);
    EXPECT_EQ(bytes(results[0], "shared"), E2E::sharedSecret(own.privateKey, peer.publicKey).bytes().toByteArray());
    EXPECT_EQ(bytes(results[1], "mac"), E2E::hmacSHA256("key", "message"));
}

TEST_F(E2EPeer, KeyWrapsOpenBothWaysAndOnlyForTheirDeviceAndEpoch)
{
    const E2E::KeyPair ours = E2E::newKeyPair();
    const E2E::KeyPair theirs = E2E::newKeyPair();
    const E2E::Key key = E2E::newKey();
    const QString id = QStringLiteral("dev_abc234");
    const QString forThem = E2E::wrap(key, theirs.publicKey, id, 5);
    // Builds one unwrap question, so that each refused case below differs from the good one in a
    // single argument.
    const auto unwrapCase = [&](const QString& wrapped, const E2E::KeyPair& with, const QString& publicID,
                                qint64 epoch) {
        return JSONValue{{"op", "unwrap"},
                         {"wrapped", wrapped},
                         {"privateKey", E2E::b64(with.privateKey.bytes())},
                         {"publicID", publicID},
                         {"epoch", epoch}};
    };
    // Only the first question has the right key, device and epoch. The next three change the
    // epoch, one character of the ID and the private key, and each fails at the tag. The fifth
    // swaps the five-character prefix, which is refused as form before any key is used.
    const JSONArray results = ask({
        unwrapCase(forThem, theirs, id, 5),
        unwrapCase(forThem, theirs, id, 6),
        unwrapCase(forThem, theirs, QStringLiteral("dev_abc235"), 5),
        unwrapCase(forThem, ours, id, 5),
        unwrapCase(QStringLiteral("wrap2") + forThem.mid(5), theirs, id, 5),
        JSONValue{{"op", "wrap"},
                  {"key", E2E::b64(key.bytes())},
                  {"publicKey", E2E::b64(ours.publicKey)},
                  {"publicID", id},
                  {"epoch", 9}},
    });
    EXPECT_EQ(bytes(results[0], "key"), key.bytes().toByteArray());
    EXPECT_EQ(text(results[1], "error"), QStringLiteral("bad_tag"));
    EXPECT_EQ(text(results[2], "error"), QStringLiteral("bad_tag"));
    EXPECT_EQ(text(results[3], "error"), QStringLiteral("bad_tag"));
    EXPECT_EQ(text(results[4], "error"), QStringLiteral("malformed"));

    const QString fromThem = text(results[5], "wrapped");
    EXPECT_EQ(fromThem.size(), 131);
    EXPECT_EQ(E2E::unwrap(fromThem, ours.privateKey, id, 9), key);
    // Epoch 8 against a wrap made for 9: the epoch passed in must match the one bound at wrapping.
    EXPECT_THROW(E2E::unwrap(fromThem, ours.privateKey, id, 8), E2E::Failure);
}

} // namespace
} // namespace merrowby
