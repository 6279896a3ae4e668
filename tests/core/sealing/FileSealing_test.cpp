/*
 * Checks two ways of sealing bytes under a key, whole files and kept chunks, by round trips and by
 * refusals. Each refusal runs through failureKindOf, whose answer is compared with an expected
 * kind: Malformed for input ruled out by its shape, BadTag for input of a possible shape that
 * doesn't authenticate. A kept chunk is also bound to a file id, an index and a count, so the
 * tests change one of these at a time.
 */
#include "core/sealing/FileSealing.h"
#include "tests/core/sealing/SealingFailures.h"

#include <gtest/gtest.h>

#include <functional>

namespace merrowby {
namespace {

using Kind = E2E::Failure::Kind;
using SealingTest::failureKindOf;

const QString id = QStringLiteral("f_abcdefghijklmnopqrst");

TEST(E2EFileSealing, AFileSealsTwentyEightBytesLongerAndOpensBack)
{
    const E2E::Key key = E2E::newKey();
    // The empty file matters too: it still seals to 28 bytes, a 12-byte nonce and a 16-byte tag
    // around nothing.
    for (const QByteArray& file : {QByteArray(), QByteArray("x"), QByteArray(100000, 'f')}) {
        const QByteArray sealed = E2E::sealFile(file, key);
        EXPECT_EQ(sealed.size(), file.size() + 28);
        EXPECT_EQ(E2E::openFile(sealed, key), file);
    }
    // The first 12 bytes are the nonce, which must be fresh for each seal, since repeating one
    // under the same key breaks the encryption.
    EXPECT_NE(E2E::sealFile("same", key).left(12), E2E::sealFile("same", key).left(12));
}

TEST(E2EFileSealing, RefusesShortInputOtherKeysAndChangedBytes)
{
    const E2E::Key key = E2E::newKey();
    const QByteArray sealed = E2E::sealFile("a file", key);
    // 27 bytes are one short of the smallest sealed file and fail by length; 28 have the shape of
    // a sealed empty file, so they get as far as the tag.
    const struct {
        const char* what;
        std::function<void()> operation;
        Kind kind;
    } cases[] = {
        {"27 bytes", [&] { (void)E2E::openFile(QByteArray(27, 'n'), key); }, Kind::Malformed},
        {"28 bytes of noise", [&] { (void)E2E::openFile(QByteArray(28, 'n'), key); }, Kind::BadTag},
        {"another key", [&] { (void)E2E::openFile(sealed, E2E::newKey()); }, Kind::BadTag},
        {"a 128-bit key sealing", [&] { (void)E2E::sealFile("x", E2E::Key(QByteArray(16, 'k'))); }, Kind::Malformed},
        {"a 128-bit key opening", [&] { (void)E2E::openFile(sealed, E2E::Key(QByteArray(16, 'k'))); }, Kind::Malformed},
        {"a kept chunk is no file", [&] { (void)E2E::openFile(E2E::sealKeptChunk("a file", key, id, 0, 1), key); },
         Kind::BadTag},
    };
    for (const auto& row : cases)
        EXPECT_EQ(failureKindOf(row.operation), row.kind) << row.what;
    // Flips the lowest bit of each of the 34 bytes in turn, so the nonce, the ciphertext and the
    // tag are all covered.
    for (qsizetype at = 0; at < sealed.size(); ++at) {
        QByteArray changed = sealed;
        changed[at] = char(changed[at] ^ 0x01);
        EXPECT_EQ(failureKindOf([&] { (void)E2E::openFile(changed, key); }), Kind::BadTag) << "byte " << at;
    }
}

TEST(E2EKeptChunk, OpensOnlyAtThePlaceItWasSealedFor)
{
    const E2E::Key key = E2E::newKey();
    const QByteArray sealed = E2E::sealKeptChunk("chunk", key, id, 0, 3);
    EXPECT_EQ(sealed.size(), 5 + 28);
    EXPECT_EQ(E2E::openKeptChunk(sealed, key, id, 0, 3), QByteArray("chunk"));
    EXPECT_EQ(E2E::openKeptChunk(E2E::sealKeptChunk({}, key, id, 6, 7), key, id, 6, 7), QByteArray());
    // These places are all possible ones, such as index 1 of 3, so it's the tag that refuses them
    // and not the check of the arguments.
    const struct {
        const char* what;
        QString id;
        qint64 index;
        qint64 count;
    } moved[] = {
        {"another index", id, 1, 3},
        {"another count", id, 0, 4},
        {"another file", QStringLiteral("f_bbcdefghijklmnopqrst"), 0, 3},
    };
    for (const auto& row : moved)
        EXPECT_EQ(failureKindOf([&] { (void)E2E::openKeptChunk(sealed, key, row.id, row.index, row.count); }),
                  Kind::BadTag)
            << row.what;
    EXPECT_EQ(failureKindOf([&] { (void)E2E::openKeptChunk(sealed, E2E::newKey(), id, 0, 3); }), Kind::BadTag);
    EXPECT_EQ(failureKindOf([&] { (void)E2E::openKeptChunk(E2E::sealFile("chunk", key), key, id, 0, 3); }),
              Kind::BadTag);
}

TEST(E2EKeptChunk, RefusesBadPlacesKeysAndIdsOnBothSides)
{
    const E2E::Key key = E2E::newKey();
    const QByteArray sealed = E2E::sealKeptChunk("chunk", key, id, 0, 3);
    // Indexes count from zero: with 3 chunks the last is 2, and 3 is already out of range.
    const struct {
        const char* what;
        E2E::Key key;
        QString id;
        qint64 index;
        qint64 count;
    } cases[] = {
        {"index -1", key, id, -1, 3},
        {"index equal to the count", key, id, 3, 3},
        {"no chunks", key, id, 0, 0},
        {"a bar in the id", key, "f_a|b", 0, 3},
        {"a 31-byte key", E2E::Key(QByteArray(31, 'k')), id, 0, 3},
    };
    // The sealed chunk is intact, so Malformed on opening, where a tag check would give BadTag,
    // shows that the arguments are looked at first.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(failureKindOf([&] { (void)E2E::sealKeptChunk("chunk", row.key, row.id, row.index, row.count); }),
                  Kind::Malformed);
        EXPECT_EQ(failureKindOf([&] { (void)E2E::openKeptChunk(sealed, row.key, row.id, row.index, row.count); }),
                  Kind::Malformed);
    }
    EXPECT_EQ(failureKindOf([&] { (void)E2E::openKeptChunk(sealed.left(27), key, id, 0, 3); }), Kind::Malformed);
    EXPECT_EQ(failureKindOf([&] { (void)E2E::openKeptChunk(QByteArray(28, 'n'), key, id, 0, 3); }), Kind::BadTag);
}

} // namespace
} // namespace merrowby
