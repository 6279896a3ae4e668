/*
 * Checks the sealing primitives against published vectors, Qt's own encoder and round trips, and
 * fixes which failure each kind of bad input gives. Calls meant to fail run inside failureOf,
 * whose result holds the Failure thrown, if there was one, so that its kind, reason and epoch can
 * be compared. The tests climb from base64url, digests and key agreement to associated data, and
 * then to envelopes, which rest on all of these. Keys from newKey differ on each call, so tests
 * that use them compare results with one another or check sizes, while fixed keys go with fixed
 * vectors.
 */
#include "core/sealing/E2E.h"
#include "core/sealing/Keyring.h"
#include "tests/core/sealing/SealingFailures.h"

#include <QFile>
#include <gtest/gtest.h>

#include <functional>

namespace merrowby {
namespace {

using E2E::Failure;
using Kind = E2E::Failure::Kind;
using SealingTest::failureOf;

// QByteArray::fromHex skips characters that are not hex digits, so a slip in a vector gives
// shorter or different bytes and not an error.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// Sixty-four hex characters make a 32-byte key. Key itself takes other lengths too; the operations
// under test are what refuse them.
E2E::Key keyOf(const char* hexText)
{
    return E2E::Key(hex(hexText));
}

// A lookup that knows a single epoch. It captures the key by value, so it stays valid when the
// argument was a temporary, as in only(5, E2E::newKey()).
E2E::KeyLookup only(qint64 epoch, const E2E::Key& key)
{
    return [epoch, key](qint64 asked) { return asked == epoch ? std::optional<E2E::Key>(key) : std::nullopt; };
}

TEST(E2EBase64, WritesTheRFC4648VectorsInTheURLAlphabetWithoutPadding)
{
    // "f" is 01100110: its first six bits are 25, "Z", and the last two, filled up with zeros, are
    // 32, "g". The bytes fb ff split into 62, 63 and 60, giving "-_8" with both characters that
    // differ from the standard alphabet.
    const struct {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"", ""},
        {"f", "Zg"},
        {"fo", "Zm8"},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg"},
        {"fooba", "Zm9vYmE"},
        {"foobar", "Zm9vYmFy"},
        {hex("fbff"), "-_8"},
        {hex("fbefbe"), "----"},
        {hex("ffffff"), "____"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text.toStdString());
        EXPECT_EQ(E2E::b64(row.bytes), row.text);
        // Empty text decodes to empty bytes and not to nullopt, so callers can tell an empty value
        // from a bad one.
        EXPECT_EQ(E2E::unb64(row.text), std::optional<QByteArray>(row.bytes));
    }
}

// Every byte value in each of the three places of a group, at every length of remainder, against
// Qt's own base64url as the reference.
TEST(E2EBase64, AgreesWithQtsEncoderOnEveryByteAndRemainder)
{
    // Lengths 0 to 8 meet each remainder of three bytes with none, one and two full groups before
    // it.
    for (int length = 0; length < 9; ++length) {
        for (int value = 0; value < 256; ++value) {
            // Each place takes every value once over the loop, each place offset from the last.
            QByteArray bytes(length, Qt::Uninitialized);
            // The bytes start uninitialized, so each one must be written here. The sum wraps at
            // 256: for value 200, the byte at place 1 is 285, stored as 29.
            for (qsizetype at = 0; at < bytes.size(); ++at)
                bytes[at] = char(value + 85 * int(at));
            const QString text = E2E::b64(bytes);
            ASSERT_EQ(text, QString::fromLatin1(
                                bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)))
                << length << " " << value;
            ASSERT_EQ(E2E::unb64(text), std::optional<QByteArray>(bytes)) << length << " " << value;
        }
    }
}

TEST(E2EBase64, RefusesPaddingTheStandardAlphabetAndImpossibleLengths)
{
    // One character left over from groups of four carries six bits, less than a byte, so "Z",
    // "Zm9vY" and "Zm9vYmFy0" can come from no input. The last entry becomes four characters once
    // read as UTF-8, so its length is fine and the "é" alone condemns it.
    for (const char* text :
         {"Zg==", "Zm8=", "+_8", "-/8", "Z", "Zm9vY", "Zm9vYmFy0", "Zm 9v", "Zm9v\n", "Zm9\xc3\xa9"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(E2E::unb64(QString::fromUtf8(text)), std::nullopt);
    }
}

TEST(E2EPurpose, ReadsExactlyItsFiveRawValuesInOrder)
{
    QStringList raws;
    for (const E2E::Purpose each : E2E::purposes()) {
        raws << E2E::rawValue(each);
        EXPECT_EQ(E2E::purpose(E2E::rawValue(each)), each);
    }
    // The raw values go into subkey derivation, so changing a word would change that purpose's
    // subkey and close its existing envelopes.
    EXPECT_EQ(raws, (QStringList{"body", "bundle", "list", "roster", "name"}));
    // Case and spaces are not forgiven, and "kept" and "file" belong to uses of associated data,
    // not to purposes.
    for (const char* other : {"Body", "body ", "", "kept", "file"})
        EXPECT_EQ(E2E::purpose(QString::fromLatin1(other)), std::nullopt) << other;
}

// The reason is the word compared with the peer's answers, so it has to keep this spelling; the
// name is the same case in camel case.
TEST(E2EFailure, GivesItsReasonWordAndCaseName)
{
    const struct {
        Failure failure;
        const char* reason;
        const char* name;
    } cases[] = {
        {Failure::unknownEpoch(7), "unknown_epoch", "unknownEpoch"},
        {Failure::malformed(), "malformed", "malformed"},
        {Failure::badTag(), "bad_tag", "badTag"},
        {Failure::badCode(), "bad_code", "badCode"},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(row.failure.reason(), QString::fromLatin1(row.reason));
        EXPECT_EQ(row.failure.name(), QString::fromLatin1(row.name));
    }
    EXPECT_EQ(Failure::unknownEpoch(7).epoch, 7);
}

TEST(E2ELabel, IsFifteenLowerCaseCharactersOfLettersDigitsAndHyphens)
{
    const QString label(E2E::label);
    EXPECT_EQ(label.size(), 15);
    for (const QChar c : label)
        EXPECT_TRUE((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-') << label.toStdString();
    const QStringList words{E2E::Use::body, E2E::Use::app,  E2E::Use::bundle,
                            E2E::Use::file, E2E::Use::kept, E2E::Use::wrap};
    // A set drops duplicates, so equal sizes mean the words are all different. Two uses with
    // identical fields then still give different associated data.
    EXPECT_EQ(QSet<QString>(words.begin(), words.end()).size(), words.size());
    // The bar separates the fields, so a word that held one could be read as a word and a field.
    for (const QString& word : words)
        EXPECT_FALSE(word.contains(u'|'));
}

TEST(E2EDigests, MatchRFC4231AndRFC5869)
{
    // The 131-byte keys are longer than SHA-256's 64-byte block, so HMAC hashes them first; the
    // shorter ones are padded with zeros. Both paths need a vector.
    const struct {
        QByteArray key;
        QByteArray data;
        const char* mac;
    } hmacs[] = {
        {QByteArray(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {QByteArray(20, '\xaa'), QByteArray(50, '\xdd'),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {hex("0102030405060708090a0b0c0d0e0f10111213141516171819"), QByteArray(50, '\xcd'),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {QByteArray(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {QByteArray(131, '\xaa'),
         "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
         "hashed before being used by the HMAC algorithm.",
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const auto& row : hmacs)
        EXPECT_EQ(E2E::hmacSHA256(row.key, row.data).toHex(), QByteArray(row.mac)) << row.data.left(20).data();
    // RFC 4231 case 5 is truncated to 128 bits.
    EXPECT_EQ(E2E::hmacSHA256(QByteArray(20, '\x0c'), "Test With Truncation").left(16).toHex(),
              QByteArray("a3b6167473100ee06e0c796c2955552b"));

    // RFC 5869 case 3: no salt, no info; the first 32 bytes of its 42.
    EXPECT_EQ(E2E::hkdf(E2E::Key(QByteArray(22, '\x0b')), {}, QString()).bytes().toByteArray().toHex(),
              QByteArray("8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d"));
    EXPECT_EQ(E2E::sha256("abc").toHex(),
              QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

TEST(E2ESubkey, IsHKDFOverTheLabelAndPurposeDifferentPerPurposeAndEpochKey)
{
    const E2E::Key epochKey = keyOf("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    QSet<QByteArray> seen;
    for (const E2E::Purpose each : E2E::purposes()) {
        const E2E::Key sub = E2E::subkey(epochKey, each);
        EXPECT_TRUE(sub.is256());
        // Spells out the derivation: no salt, and the label, a space and the purpose's word as
        // info. Envelopes already sealed depend on this exact text.
        EXPECT_EQ(sub, E2E::hkdf(epochKey, {}, QString(E2E::label) + u' ' + E2E::rawValue(each)));
        seen.insert(sub.bytes().toByteArray());
    }
    // Equal sizes mean that no two purposes share a subkey.
    EXPECT_EQ(seen.size(), E2E::purposes().size());
    // Fifteen characters of label, a space and the four of "body" make 20 bytes, with no
    // terminator counted.
    EXPECT_EQ((QString(E2E::label) + QStringLiteral(" body")).toUtf8().size(), 20);
    EXPECT_FALSE(E2E::subkey(E2E::newKey(), E2E::Purpose::Body) == E2E::subkey(epochKey, E2E::Purpose::Body));
    EXPECT_FALSE(E2E::newKey() == E2E::newKey());
}

TEST(E2EX25519, MatchesRFC7748)
{
    // Section 5.2: the function on given scalars and u-coordinates.
    const struct {
        const char* scalar;
        const char* u;
        const char* out;
    } cases[] = {
        {"a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4",
         "e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c",
         "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552"},
        {"4b66e9d4d1b4673c5ad22691957d6af5c11b6421e0ea01d42ca4169e7918ba0d",
         "e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a493",
         "95cbde9476e8907d7aade45cb4b873f88b595a68799fa152e6f8f7647aac7957"},
    };
    // The scalars are used just as the standard prints them, so sharedSecret must take any 32
    // bytes as a private key and do the bit clamping itself.
    for (const auto& row : cases)
        EXPECT_EQ(E2E::sharedSecret(keyOf(row.scalar), hex(row.u)).bytes().toByteArray().toHex(), QByteArray(row.out));

    // Section 5.2's iteration, 1 and 1000 times.
    QByteArray k = hex("0900000000000000000000000000000000000000000000000000000000000000");
    // The scalar and the u-coordinate both start as 9 in little-endian form, which is also the
    // curve's base point.
    QByteArray u = k;
    for (int i = 1; i <= 1000; ++i) {
        // Computed before either input changes: u then takes the old scalar and k the new result.
        // Assigning k first would lose the value u needs.
        QByteArray next = E2E::sharedSecret(E2E::Key(k), u).bytes().toByteArray();
        u = k;
        k = next;
        if (i == 1) {
            EXPECT_EQ(k.toHex(), QByteArray("422c8e7a6227d7bca1350b3e2bb7279f7897b87bb6854b783c60e80311ae3079"));
        }
    }
    EXPECT_EQ(k.toHex(), QByteArray("684cf59ba83309552800ef566f2f4d3c1c3887c49360e3875f2eb94d99532c51"));

    // Section 6.1: both sides' public keys and their one shared secret.
    const E2E::Key alice = keyOf("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
    const E2E::Key bob = keyOf("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
    EXPECT_EQ(E2E::publicKey(alice).toHex(),
              QByteArray("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a"));
    EXPECT_EQ(E2E::publicKey(bob).toHex(),
              QByteArray("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f"));
    // Hex text and not raw bytes, so it is compared with toHex output.
    const QByteArray shared("4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
    // Each side combines its own private key with the other's public key, and both must reach the
    // same secret.
    EXPECT_EQ(E2E::sharedSecret(alice, E2E::publicKey(bob)).bytes().toByteArray().toHex(), shared);
    EXPECT_EQ(E2E::sharedSecret(bob, E2E::publicKey(alice)).bytes().toByteArray().toHex(), shared);
}

TEST(E2EX25519, NewPairsAgreeAndWrongShapesAreMalformed)
{
    const E2E::KeyPair one = E2E::newKeyPair();
    const E2E::KeyPair two = E2E::newKeyPair();
    EXPECT_EQ(E2E::sharedSecret(one.privateKey, two.publicKey), E2E::sharedSecret(two.privateKey, one.publicKey));
    // The lambdas refer to the pairs above by reference, which works because they run before the
    // test ends.
    const std::function<void()> bad[] = {
        [] { (void)E2E::publicKey(E2E::Key(QByteArray(31, 'k'))); },
        [&] { (void)E2E::sharedSecret(one.privateKey, QByteArray(31, 'p')); },
        [&] { (void)E2E::sharedSecret(E2E::Key(QByteArray(16, 'k')), two.publicKey); },
        // A point of small order gives an all-zero secret, which no key may come from.
        [&] { (void)E2E::sharedSecret(one.privateKey, QByteArray(32, '\0')); },
    };
    // A call that does not throw falls back to BadTag, so it fails the comparison and no empty
    // optional is dereferenced.
    for (const auto& operation : bad)
        EXPECT_EQ(failureOf(operation).value_or(Failure::badTag()).kind, Kind::Malformed);
}

TEST(E2EAAD, JoinsTheLabelUseAndFieldsWithBars)
{
    const QString label(E2E::label);
    EXPECT_EQ(E2E::aad(QStringLiteral("kept"), {"f_a", "0", "3"}), (label + "|kept|f_a|0|3").toUtf8());
    EXPECT_EQ(E2E::aad(QStringLiteral("file"), {}), (label + "|file").toUtf8());
    // Each field adds a bar and then itself, so two empty fields leave two trailing bars and
    // differ from one empty field or none.
    EXPECT_EQ(E2E::aad(QStringLiteral("x"), {"", ""}), (label + "|x||").toUtf8());
    // A bar in the use word passes unchecked; only the fields are tested for it, which is why the
    // label test checks the words.
    EXPECT_EQ(E2E::aad(QStringLiteral("a|b"), {"é"}), (label + "|a|b|é").toUtf8());
    // Let through, "no|t" would read as two fields, and different field lists could then give the
    // same bytes.
    EXPECT_EQ(failureOf([] { (void)E2E::aad(QStringLiteral("x"), {"ok", "no|t"}); })->kind, Kind::Malformed);

    EXPECT_EQ(E2E::bodyAAD("app.one", "in", "dev_abc234", std::nullopt, "m1"),
              (label + "|" + E2E::Use::body + "|app.one|in|dev_abc234|*|m1").toUtf8());
    // A null QString counts as no receiver and becomes "*", just as std::nullopt does.
    EXPECT_EQ(E2E::bodyAAD("a", "i", "f", QString(), "m"), E2E::bodyAAD("a", "i", "f", std::nullopt, "m"));
    EXPECT_EQ(E2E::bodyAAD("a", "i", "f", QStringLiteral("dev_x"), "m"),
              (label + "|" + E2E::Use::body + "|a|i|f|dev_x|m").toUtf8());
    EXPECT_EQ(E2E::appAAD("a", "i", "b", "f", std::nullopt, "m", -2),
              (label + "|" + E2E::Use::app + "|a|i|b|f|*|m|-2").toUtf8());
    EXPECT_EQ(E2E::bundleAAD("a", "f", "h"), (label + "|" + E2E::Use::bundle + "|a|f|h").toUtf8());
    // The named builders refuse a bar in their fields as well.
    EXPECT_EQ(failureOf([] { (void)E2E::bodyAAD("a|b", "i", "f", std::nullopt, "m"); })->kind, Kind::Malformed);
}

TEST(E2EEnvelope, SealsToFourFieldsAndOpensWithTheSameKeyAndData)
{
    const E2E::Key key = E2E::newKey();
    const QByteArray aad = E2E::bodyAAD("a", "i", "f", std::nullopt, "m");
    // An empty text, a short one and one of 70000 bytes; epoch 0 is a valid epoch for all three.
    for (const QByteArray& plaintext : {QByteArray(), QByteArray("hello"), QByteArray(70000, 'x')}) {
        const QString envelope = E2E::seal(plaintext, key, 0, aad);
        const QStringList fields = envelope.split(u'.');
        ASSERT_EQ(fields.size(), 4);
        EXPECT_EQ(fields[0], "enc1");
        EXPECT_EQ(fields[1], "0");
        // A 12-byte nonce is 96 bits, which make 16 characters.
        EXPECT_EQ(fields[2].size(), 16);
        // The ciphertext is as long as the plaintext and is followed by a 16-byte tag, so an empty
        // plaintext still gives 16 bytes.
        EXPECT_EQ(E2E::unb64(fields[3])->size(), plaintext.size() + 16);
        EXPECT_EQ(E2E::open(envelope, only(0, key), aad), plaintext);
        EXPECT_TRUE(E2E::isEnvelope(envelope));
    }
    // With nothing to encrypt only the tag remains: 128 bits need 22 characters without padding.
    EXPECT_EQ(E2E::seal({}, key, 3, {}).split(u'.')[3].size(), 22);
    // The same text under the same key must not repeat an envelope, since each seal takes a new
    // nonce; with GCM, reusing one under the same key breaks its protection.
    EXPECT_NE(E2E::seal("same", key, 1, {}), E2E::seal("same", key, 1, {}));
    // The number is 2^53 + 1, the first whole number a double cannot hold. An epoch that passed
    // through a double would come back as 9007199254740992.
    EXPECT_EQ(E2E::epoch(E2E::seal("x", key, 9007199254740993, {})), 9007199254740993);
}

TEST(E2EEnvelope, RefusesToSealWithANegativeEpochOrAShortKey)
{
    // A negative epoch, a 16-byte key and an empty key are all refused as malformed, so no
    // envelope is made that open would have to reject.
    EXPECT_EQ(failureOf([] { (void)E2E::seal("x", E2E::newKey(), -1, {}); })->kind, Kind::Malformed);
    EXPECT_EQ(failureOf([] { (void)E2E::seal("x", E2E::Key(QByteArray(16, 'k')), 1, {}); })->kind, Kind::Malformed);
    EXPECT_EQ(failureOf([] { (void)E2E::seal("x", E2E::Key(), 1, {}); })->kind, Kind::Malformed);
}

// Every bad envelope is refused with its reason and opens to nothing.
TEST(E2EEnvelope, RefusesTamperedTruncatedWrongEpochAndMalformedEnvelopes)
{
    const E2E::Key key = E2E::newKey();
    const QByteArray aad = E2E::bodyAAD("a", "i", "f", std::nullopt, "m");
    const QString good = E2E::seal("secret value", key, 5, aad);
    const QStringList fields = good.split(u'.');
    // Swaps one field in a copy, so each case starts from the same good envelope.
    const auto with = [&](int index, const QString& text) {
        QStringList changed = fields;
        changed[index] = text;
        return changed.join(u'.');
    };
    QByteArray sealed = *E2E::unb64(fields[3]);
    QByteArray flipped = sealed;
    flipped[0] = char(flipped[0] ^ 1);
    QByteArray tagFlipped = sealed;
    // The tag sits at the end, so the last byte belongs to it, while the first byte belongs to the
    // ciphertext.
    tagFlipped[tagFlipped.size() - 1] = char(tagFlipped.back() ^ 0x80);
    QByteArray nonce = *E2E::unb64(fields[2]);
    nonce[3] = char(nonce[3] ^ 4);

    // The reasons show the order of the checks: the format first, then the key for the epoch, then
    // the tag. "secret value" seals to 28 bytes, so losing one leaves a well-formed field that
    // fails its tag, while 15 bytes cannot even hold a tag. Cutting 30 of the last field's 38
    // characters leaves 6 bytes, malformed for the same reason.
    const struct {
        const char* what;
        // Epochs must be plain decimal within qint64: "05", "+5" and " 5" are refused although a
        // lenient parser would read 5, and 9223372036854775808 is one past the largest value.
        QString envelope;
        // An empty lookup acts as one that knows no epoch, and a key of the wrong length is
        // malformed even when the envelope is good.
        E2E::KeyLookup lookup;
        QByteArray aad;
        const char* reason;
    } cases[] = {
        {"ciphertext changed", with(3, E2E::b64(flipped)), only(5, key), aad, "bad_tag"},
        {"tag changed", with(3, E2E::b64(tagFlipped)), only(5, key), aad, "bad_tag"},
        {"nonce changed", with(2, E2E::b64(nonce)), only(5, key), aad, "bad_tag"},
        {"truncated by a byte", with(3, E2E::b64(sealed.chopped(1))), only(5, key), aad, "bad_tag"},
        {"truncated below a tag", with(3, E2E::b64(sealed.left(15))), only(5, key), aad, "malformed"},
        {"cut short", good.left(good.size() - 30), only(5, key), aad, "malformed"},
        {"other data", good, only(5, key), E2E::bodyAAD("a", "i", "f", "dev_x", "m"), "bad_tag"},
        {"other key", good, only(5, E2E::newKey()), aad, "bad_tag"},
        {"no key for its epoch", good, only(4, key), aad, "unknown_epoch"},
        {"epoch changed", with(1, "6"), only(5, key), aad, "unknown_epoch"},
        {"epoch changed to another key's", with(1, "4"), only(4, E2E::newKey()), aad, "bad_tag"},
        {"short key", good, only(5, E2E::Key(QByteArray(16, 'k'))), aad, "malformed"},
        {"leading zero", with(1, "05"), only(5, key), aad, "malformed"},
        {"plus sign", with(1, "+5"), only(5, key), aad, "malformed"},
        {"minus sign", with(1, "-5"), only(5, key), aad, "malformed"},
        {"space", with(1, " 5"), only(5, key), aad, "malformed"},
        {"too large", with(1, "9223372036854775808"), only(5, key), aad, "malformed"},
        {"capitals", with(0, "ENC1"), only(5, key), aad, "malformed"},
        {"other version", with(0, "enc2"), only(5, key), aad, "malformed"},
        {"a fifth piece", good + ".x", only(5, key), aad, "malformed"},
        {"three pieces", fields.mid(0, 3).join(u'.'), only(5, key), aad, "malformed"},
        {"an empty piece", with(2, ""), only(5, key), aad, "malformed"},
        {"11-byte nonce", with(2, E2E::b64(QByteArray(11, 'n'))), only(5, key), aad, "malformed"},
        {"13-byte nonce", with(2, E2E::b64(QByteArray(13, 'n'))), only(5, key), aad, "malformed"},
        {"padded", with(3, fields[3] + "=="), only(5, key), aad, "malformed"},
        {"standard alphabet", with(2, "++++++++++++++++"), only(5, key), aad, "malformed"},
        {"no lookup", good, E2E::KeyLookup(), aad, "unknown_epoch"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        // Assigned only when open returns, so it stays empty if open throws.
        std::optional<QByteArray> opened;
        const std::optional<Failure> failure =
            failureOf([&] { opened = E2E::open(row.envelope, row.lookup, row.aad); });
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->reason(), QString::fromLatin1(row.reason));
        EXPECT_FALSE(opened.has_value());
        // Messages may end up in logs, so they must carry neither the plaintext nor the key.
        EXPECT_FALSE(failure->message.contains("secret value"));
        EXPECT_FALSE(failure->message.toUtf8().contains(key.bytes().toByteArray().toHex()));
    }
    // The failure carries the epoch the envelope asked for, 6, and not the 5 that the lookup
    // holds.
    EXPECT_EQ(failureOf([&] { (void)E2E::open(with(1, "6"), only(5, key), aad); })->epoch, 6);
}

TEST(E2EEnvelope, ParsesOnlyWholeEnvelopesAndTellsThemByTheirPrefix)
{
    const QString good = E2E::seal("x", E2E::newKey(), 0, {});
    EXPECT_EQ(E2E::epoch(good), 0);
    const E2E::EnvelopeParts parts = E2E::envelopeParts(good);
    EXPECT_EQ(parts.nonce.size(), 12);
    // One byte of text and a 16-byte tag.
    EXPECT_EQ(parts.sealed.size(), 17);
    QStringList damaged = good.split(u'.');
    // "AAAA" is valid base64url but only 3 bytes, too short for a nonce. Reading the epoch still
    // fails, though its own field is untouched, because the whole envelope is parsed first.
    damaged[2] = "AAAA";
    EXPECT_EQ(failureOf([&] { (void)E2E::epoch(damaged.join(u'.')); })->kind, Kind::Malformed);
    // Only the prefix "enc1." with its dot is looked at, so text with five pieces passes too. A
    // true result tells how to treat the text and does not promise that it parses.
    for (const char* text : {"enc1.", "enc1.x", "enc1.0.a.b.c"})
        EXPECT_TRUE(E2E::isEnvelope(QString::fromLatin1(text))) << text;
    for (const char* text : {"", "enc1", "ENC1.0", " enc1.0", "enc2.0"})
        EXPECT_FALSE(E2E::isEnvelope(QString::fromLatin1(text))) << text;
}

TEST(E2EEnvelope, OpensThroughAKeyringsPurposeSubkey)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1772357400, Qt::UTC);
    E2E::Keyring keyring;
    keyring = keyring.adding(keyring.next(now));
    // Called on the ring that already holds epoch 1, next gives epoch 2, even at the same time.
    keyring = keyring.adding(keyring.next(now));
    const E2E::Key epochKey = *keyring.key(2);
    const QString envelope = E2E::seal("v", E2E::subkey(epochKey, E2E::Purpose::Roster), 2, "d");
    EXPECT_EQ(E2E::open(envelope, keyring, E2E::Purpose::Roster, "d"), QByteArray("v"));
    // The List subkey comes from the same epoch key but differs, so the epoch is found and the tag
    // fails.
    EXPECT_EQ(failureOf([&] { (void)E2E::open(envelope, keyring, E2E::Purpose::List, "d"); })->kind, Kind::BadTag);
    // The epoch key itself is no subkey.
    EXPECT_EQ(
        failureOf([&] { (void)E2E::open(E2E::seal("v", epochKey, 2, "d"), keyring, E2E::Purpose::Roster, "d"); })->kind,
        Kind::BadTag);
    // Adding epoch 2 keeps the key of epoch 1, so older envelopes still open.
    const QString older = E2E::seal("v", E2E::subkey(*keyring.key(1), E2E::Purpose::Roster), 1, "d");
    EXPECT_EQ(E2E::open(older, keyring, E2E::Purpose::Roster, "d"), QByteArray("v"));
    EXPECT_EQ(failureOf([&] { (void)E2E::open(older, E2E::Keyring(), E2E::Purpose::Roster, "d"); })->kind,
              Kind::UnknownEpoch);
}

// NIST's GCM decryption vectors for 256-bit keys, 96-bit nonces and full tags, the failing ones too.
TEST(E2EGCM, OpensNISTDecryptVectors)
{
    QFile file("/usr/lib/python3/dist-packages/cryptography_vectors/ciphers/AES/GCM/gcmDecrypt256.rsp");
    // A missing file fails the test and does not skip it, so the vectors cannot drop out
    // unnoticed.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "python3-cryptography-vectors holds the NIST GCM files";
    // Holds the values from bracketed lines. It is never cleared: each such line replaces its own
    // entry, and the rest stay in force for the vectors that follow.
    QHash<QByteArray, QByteArray> header;
    QHash<QByteArray, QByteArray> fields;
    int checked = 0;
    int refused = 0;
    // The shapes the vectors reached: empty and non-empty plaintext and associated data.
    QSet<std::pair<bool, bool>> shapes;
    // Checks the vector gathered so far. A vector has no end mark, so this is called when the next
    // one or a new section starts, and once more after the last line.
    const auto run = [&] {
        // Also returns when nothing has been gathered yet, as at the first line, and passes over
        // nonce and tag sizes that the envelope does not use.
        if (!fields.contains("Tag") || header.value("IVlen") != "96" || header.value("Taglen") != "128")
            return;
        // openCombined takes the nonce, ciphertext and tag as one run of bytes in this order.
        const QByteArray sealed = QByteArray::fromHex(fields.value("IV") + fields.value("CT") + fields.value("Tag"));
        const E2E::Key key(QByteArray::fromHex(fields.value("Key")));
        const QByteArray aad = QByteArray::fromHex(fields.value("AAD"));
        SCOPED_TRACE(("Count " + fields.value("Count") + " PTlen " + header.value("PTlen")).toStdString());
        std::optional<QByteArray> opened;
        const std::optional<Failure> failure = failureOf([&] { opened = E2E::openCombined(sealed, key, aad); });
        if (fields.contains("FAIL")) {
            // If a vector marked FAIL opened, there is no failure and the fallback Malformed makes
            // the check fail.
            EXPECT_EQ(failure.value_or(Failure::malformed()).kind, Kind::BadTag);
            ++refused;
        } else {
            // If the call threw, "(none)" stands in for the result, so even a vector with an empty
            // plaintext cannot pass by mistake.
            EXPECT_EQ(opened.value_or("(none)").toHex(), fields.value("PT"));
        }
        // In GCM the ciphertext is as long as the plaintext, so an empty one means an empty
        // plaintext.
        shapes.insert({fields.value("CT").isEmpty(), aad.isEmpty()});
        ++checked;
    };
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith('[')) {
            // Must come before the header changes, since the gathered vector belongs to the old
            // section. Clearing the fields afterwards keeps the Count line that follows from
            // checking it twice.
            run();
            fields.clear();
            // A line such as "[IVlen = 96]" loses its brackets and splits into "IVlen" and "96".
            const QList<QByteArray> pair = line.mid(1, line.size() - 2).split('=');
            header[pair[0].trimmed()] = pair.value(1).trimmed();
        } else if (line.startsWith("Count")) {
            run();
            fields.clear();
            fields["Count"] = line.split('=').value(1).trimmed();
        } else if (line == "FAIL") {
            // Only the presence of the key matters, as the line has no value.
            fields["FAIL"] = {};
        } else if (line.contains('=')) {
            // A line with nothing after the "=" still stores its name with an empty value, which
            // is how empty plaintexts and data arrive.
            const qsizetype at = line.indexOf('=');
            fields[line.left(at).trimmed()] = line.mid(at + 1).trimmed();
        }
    }
    run();
    // Guards against a parse that matches nothing and so passes without a check. Some vectors must
    // be refused, others must open, and all four shapes must have been met.
    EXPECT_GT(refused, 0);
    EXPECT_GT(checked, refused);
    EXPECT_EQ(shapes.size(), 4) << checked << " vectors checked";
}

TEST(E2EKey, CopiesCompareAndMovesLeaveNothingBehind)
{
    E2E::Key key(QByteArray(32, 'k'));
    const E2E::Key copy = key;
    EXPECT_EQ(copy, key);
    E2E::Key moved = std::move(key);
    EXPECT_EQ(moved, copy);
    EXPECT_EQ(key.size(), 0); // NOLINT(bugprone-use-after-move): a moved-from key holds no bytes
    // Assignment replaces the bytes and the length too, so the 32-byte key leaves a 16-byte one
    // that is256 rejects.
    moved = E2E::Key(QByteArray(16, 'j'));
    EXPECT_FALSE(moved.is256());
    EXPECT_FALSE(moved == copy);
}

} // namespace
} // namespace merrowby
