/*
 * Pins the exact text a trust key digests and which changes give a new key. That text is a
 * fingerprint, a newline, then one name=value line per file in sorted order, hashed with SHA-256
 * and written as hex. One test rebuilds the text by hand, one holds a literal key, and one
 * compares keys of inputs that differ in a single respect.
 */
#include "core/json/JSONValue.h"
#include "core/review/AppDiff.h"
#include "core/review/TrustKey.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

// Hashes the UTF-8 bytes without going through trustKey, so the expected values stand apart from
// the code under test.
QString sha256(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

TEST(TrustKey, DigestsTheFingerprintAndTheSortedFileLines)
{
    const QString fp = QStringLiteral("abc");
    // With no files the newline after the fingerprint stays, while with files the last line ends
    // without one.
    EXPECT_EQ(Sandbox::trustKey(fp, {}), sha256(QStringLiteral("abc\n")));
    EXPECT_EQ(Sandbox::trustKey(fp, {{QStringLiteral("scripts/b.sh"), QStringLiteral("2")},
                                     {QStringLiteral("assets/a.png"), QStringLiteral("1")}}),
              sha256(QStringLiteral("abc\nassets/a.png=1\nscripts/b.sh=2")));

    // Names sort by the code points of their composed form, not by UTF-16 unit: a decomposed
    // "é" sorts after "f", and U+FF21 before a character beyond the basic plane.
    const QString decomposed = QStringLiteral("e\u0301");
    const QString fullwidth = QString(QChar(0xFF21));
    // In UTF-16 this starts with the unit 0xD83D, below 0xFF21, so sorting by unit would put it
    // before the fullwidth letter; by code point 0x1F600 comes after.
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    // The composed é is 0xE9, above "f" at 0x66, yet the digested line keeps the decomposed
    // spelling: composing decides the order and not the text.
    EXPECT_EQ(Sandbox::trustKey(fp, {{decomposed, QStringLiteral("1")},
                                     {QStringLiteral("f"), QStringLiteral("2")},
                                     {emoji, QStringLiteral("3")},
                                     {fullwidth, QStringLiteral("4")}}),
              sha256(fp + QStringLiteral("\nf=2\n") + decomposed + QStringLiteral("=1\n") + fullwidth
                     + QStringLiteral("=4\n") + emoji + QStringLiteral("=3")));
}

TEST(TrustKey, KeysOfStoredChoicesNeverChange)
{
    // Computed before any later change: a different key would drop every stored choice.
    const auto document = JSONValue::parse(QByteArray(
        R"({"permissions":["cli:jq"],"scripts":{"a.sh":"echo a"},"cards":[{"button":"Go","action":"go"}]})"));
    ASSERT_TRUE(document);
    EXPECT_EQ(Sandbox::trustKey(*document, {{QStringLiteral("scripts/a.sh"), QStringLiteral("0123")},
                                            {QStringLiteral("assets/d\u00e9.png"), QStringLiteral("4567")}})
                  .toStdString(),
              "3ddb2b324ca443f4452dc77d85cdedade5fd7c5b01104d4b127c2a754557c23f");
}

TEST(TrustKey, LapsesWithAnyChangeOfBehaviourOrFiles)
{
    const auto parse = [](const char* json) { return JSONValue::parse(QByteArray(json)).value(); };
    const JSONValue document = parse(R"({"cards":[{"button":"Go","action":"go"}]})");
    const QMap<QString, QString> files{{QStringLiteral("scripts/run.sh"), QStringLiteral("aa")}};
    const QString key = Sandbox::trustKey(document, files);
    // Passing a document equals passing its AppDiff fingerprint, so whatever the fingerprint
    // ignores cannot change the key.
    EXPECT_EQ(key, Sandbox::trustKey(AppDiff::fingerprint(document), files));
    EXPECT_EQ(key.size(), 64);

    EXPECT_EQ(Sandbox::trustKey(parse(R"({"cards":[{"button":"Go","action":"go","hue":"red"}]})"), files), key)
        << "a change of looks keeps the key";
    EXPECT_NE(Sandbox::trustKey(parse(R"({"cards":[{"button":"Go","action":"stop"}]})"), files), key);
    EXPECT_NE(Sandbox::trustKey(document, {{QStringLiteral("scripts/run.sh"), QStringLiteral("ab")}}), key);
    EXPECT_NE(Sandbox::trustKey(document, {}), key);
    auto more = files;
    more.insert(QStringLiteral("scripts/other.sh"), QStringLiteral("cc"));
    EXPECT_NE(Sandbox::trustKey(document, more), key);
}

} // namespace
} // namespace merrowby
