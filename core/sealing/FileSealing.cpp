/*
 * Seals and opens whole files and single chunks by pairing sealCombined and openCombined with
 * associated data. Sealing and opening build that data in the same helper, so both sides agree
 * byte for byte.
 */
#include "core/sealing/FileSealing.h"

namespace merrowby::E2E {

namespace {

QByteArray fileAAD()
{
    return aad(Use::file, {});
}

QByteArray chunkAAD(const QString& id, qint64 index, qint64 count)
{
    // With a count of 3 the indexes 0 to 2 pass; a count of zero refuses every index.
    if (index < 0 || index >= count)
        throw Failure::malformed();
    return aad(Use::kept, {id, QString::number(index), QString::number(count)});
}

} // namespace

QByteArray sealFile(QByteArrayView file, const Key& key)
{
    return sealCombined(file, key, fileAAD());
}

QByteArray openFile(QByteArrayView sealed, const Key& key)
{
    return openCombined(sealed, key, fileAAD());
}

QByteArray sealKeptChunk(QByteArrayView chunk, const Key& key, const QString& id, qint64 index, qint64 count)
{
    if (!key.is256())
        throw Failure::malformed();
    return sealCombined(chunk, key, chunkAAD(id, index, count));
}

QByteArray openKeptChunk(QByteArrayView sealed, const Key& key, const QString& id, qint64 index, qint64 count)
{
    // Exactly 28 bytes passes: that is an empty chunk sealed.
    if (!key.is256() || sealed.size() < sealedOverhead)
        throw Failure::malformed();
    return openCombined(sealed, key, chunkAAD(id, index, count));
}

} // namespace merrowby::E2E
