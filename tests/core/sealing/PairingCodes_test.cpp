/*
 * Checks the text form of a pairing secret and the two values derived from it. The secret is
 * written as symbols of five bits in hyphenated groups of four, and its QR text is that code
 * behind a prefix. Reading typed text forgives case, grouping and lookalike characters, while
 * recognising a QR code demands the prefix. The pair id and the pair key are recomputed from their
 * ingredients, so a change in either derivation shows up here.
 */
#include "core/sealing/PairingCodes.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace merrowby {
namespace {

QByteArray bytesOf(const E2E::Key& key)
{
    return key.bytes().toByteArray();
}

// False both when the text reads and when it fails with another kind, so a true answer means
// exactly BadCode.
bool refused(const QString& text)
{
    try {
        E2E::secretFromCode(text);
    } catch (const E2E::Failure& failure) {
        return failure.kind == E2E::Failure::Kind::BadCode;
    }
    return false;
}

TEST(PairingCodes, ACodeAndItsQRTextReadBackToTheSecret)
{
    for (int round = 0; round < 20; ++round) {
        const QByteArray secret = bytesOf(E2E::newPairingSecret());
        ASSERT_EQ(secret.size(), E2E::secretBytes);
        const QString code = E2E::code(secret);
        // 20 bytes are 160 bits, or 32 symbols of five bits: eight groups of four. The letters i,
        // l, o and u don't occur.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-hjkmnp-tv-z]{4}(-[0-9a-hjkmnp-tv-z]{4}){7}$"))
                        .match(code)
                        .hasMatch())
            << code.toStdString();
        EXPECT_EQ(bytesOf(E2E::secretFromCode(code)), secret);
        EXPECT_EQ(E2E::qr(secret), QStringLiteral("merrowby-pair:") + code);
        EXPECT_EQ(bytesOf(E2E::secretFromCode(E2E::qr(secret))), secret);
        EXPECT_EQ(E2E::codeFromQR(E2E::qr(secret)), code);
    }
}

TEST(PairingCodes, BitsGoOutMostSignificantFirstAndLeftoversAreDropped)
{
    EXPECT_EQ(E2E::code(QByteArray(20, '\0')), QStringLiteral("0000-0000-0000-0000-0000-0000-0000-0000"));
    EXPECT_EQ(E2E::code(QByteArray(20, '\xff')), QStringLiteral("zzzz-zzzz-zzzz-zzzz-zzzz-zzzz-zzzz-zzzz"));
    // 0xf8 is 11111 000: one symbol, 31, and three bits dropped.
    EXPECT_EQ(E2E::code(QByteArray(1, '\xf8')), QStringLiteral("z"));
    // 0x07 is 00000 111: the symbol for 0, and the three set bits are lost.
    EXPECT_EQ(E2E::code(QByteArray(1, '\x07')), QStringLiteral("0"));
    // 0x00 0x44 0x32: 00000 00001 00010 00011 0010 -> "0123", the last four bits dropped.
    EXPECT_EQ(E2E::code(QByteArray::fromHex("004432")), QStringLiteral("0123"));
    // 40 bits fill eight symbols with nothing left over; the hyphen stands between groups and not
    // after the last.
    EXPECT_EQ(E2E::code(QByteArray::fromHex("00443214c7")), QStringLiteral("0123-4567"));
    EXPECT_EQ(E2E::code({}), QString());
}

TEST(PairingCodes, TypedCodesReadWhateverTheirGroupingAndCase)
{
    const QByteArray secret = QByteArray::fromHex("0043a9ee27cac30cf22d2409fad0a0b16829e420");
    const QString code = E2E::code(secret);
    // Without a 0 and a 1 in the code, the replacements below would change nothing and their rows
    // would prove nothing.
    ASSERT_TRUE(code.contains(u'0') && code.contains(u'1'));
    QString lookalikes = code;
    lookalikes.replace(u'0', u'o');
    QString ones = code;
    ones.replace(u'1', u'l');
    QString capitalI = code;
    capitalI.replace(u'1', u'I');
    // QString(code) makes a copy first, because remove, replace and insert change the string
    // they're called on.
    const QString forms[] = {
        code.toUpper(),
        QString(code).remove(u'-'),
        QString(code).replace(u'-', u' '),
        QString(code).replace(u'-', u'\t'),
        QStringLiteral("  \n") + code + QStringLiteral("\r\n"),
        lookalikes,
        ones,
        capitalI,
        QString(code).remove(u'-').insert(3, u'-').insert(10, QStringLiteral("  ")),
        QStringLiteral("merrowby-pair:") + code.toUpper(),
    };
    for (const QString& form : forms)
        EXPECT_EQ(bytesOf(E2E::secretFromCode(form)), secret) << form.toStdString();
}

TEST(PairingCodes, RefusesWhatIsntACode)
{
    const QString code = E2E::code(QByteArray(20, '\x5a'));
    const QString bare = QString(code).remove(u'-');
    // 31 symbols carry only 155 bits and 33 are one too many. A line break is trimmed at the ends
    // but refused between groups, unlike a space or tab. The prefix is taken once and in lower
    // case only.
    const QString cases[] = {
        bare.left(31),
        bare + u'0',
        QString(code).replace(0, 1, u'u'),
        QString(code).replace(0, 1, u'!'),
        QString(code).replace(4, 1, u'\n'),
        QString(code).replace(4, 1, u'_'),
        QString(code).replace(0, 1, QChar(0x00e9)),
        QStringLiteral("MERROWBY-PAIR:") + code,
        QStringLiteral("merrowby-pair: merrowby-pair:") + code,
        QString(),
    };
    for (const QString& text : cases)
        EXPECT_TRUE(refused(text)) << text.toStdString();
}

TEST(PairingCodes, OnlyAPrefixedTextThatReadsIsAQRCode)
{
    const QString code = E2E::code(QByteArray(20, '\x11'));
    EXPECT_EQ(E2E::codeFromQR(QStringLiteral("merrowby-pair:") + code + u'\n'), code);
    // Taken as scanned, not re-grouped or lower-cased.
    EXPECT_EQ(E2E::codeFromQR(QStringLiteral(" merrowby-pair:") + code.toUpper()), code.toUpper());
    // A bare code is fine when typed, but as scanned text it isn't a pairing code.
    EXPECT_EQ(E2E::codeFromQR(code), std::nullopt);
    EXPECT_EQ(E2E::codeFromQR(QStringLiteral("MERROWBY-PAIR:") + code), std::nullopt);
    // The prefix isn't enough: 20 characters with their hyphens hold just 16 symbols, so the rest
    // doesn't read.
    EXPECT_EQ(E2E::codeFromQR(QStringLiteral("merrowby-pair:") + code.left(20)), std::nullopt);
    EXPECT_EQ(E2E::codeFromQR(QStringLiteral("https://example.com/")), std::nullopt);
}

TEST(PairingCodes, ThePairIDAndKeyAreSeparateDerivationsOfTheSecret)
{
    const QByteArray secret = bytesOf(E2E::newPairingSecret());
    const QString id = E2E::pairID(secret);
    // 16 bytes take 22 characters of base64url without padding.
    EXPECT_EQ(id.size(), 22);
    EXPECT_EQ(E2E::unb64(id)->size(), 16);
    const E2E::Key key = E2E::pairKey(secret);
    EXPECT_TRUE(key.is256());
    // The id must not give away the start of the key, which it would if both were cut from the
    // same derived bytes.
    EXPECT_NE(E2E::unb64(id), key.bytes().first(16).toByteArray());
    EXPECT_EQ(E2E::pairID(secret), id);
    EXPECT_EQ(E2E::pairKey(secret), key);

    QByteArray other = secret;
    // One flipped bit in the last of the 20 bytes has to change both values, so the end of the
    // secret counts too.
    other[19] = char(other[19] ^ 1);
    EXPECT_NE(E2E::pairID(other), id);
    EXPECT_NE(E2E::pairKey(other), key);

    // The digest is over "<label> pair-id" then the secret, the key's info "<label> pair".
    QByteArray input = QByteArrayLiteral("merrowby-e2e-v1 pair-id");
    input += secret;
    EXPECT_EQ(id, E2E::b64(E2E::sha256(input).first(16)));
    EXPECT_EQ(key, E2E::hkdf(E2E::Key(secret), {}, QStringLiteral("merrowby-e2e-v1 pair")));
}

} // namespace
} // namespace merrowby
