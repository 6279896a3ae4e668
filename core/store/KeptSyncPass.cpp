#include "core/sealing/FileSealing.h"
#include "core/store/FileOps.h"
#include "core/store/KeptFiles.h"
#include "core/store/StorePaths_p.h"

#include <QDir>
#include <fcntl.h>
#include <sys/stat.h>

namespace merrowby {

namespace {

QString filePath(const QString& id)
{
    return QStringLiteral("devices/kept/") + id;
}

QString chunkPath(const QString& id, qint64 index)
{
    return filePath(id) + u'/' + QString::number(index);
}

// The text a failure line gives for an error: a sealing failure by its case's name, every other
// by its own message.
QString describe(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const E2E::Failure& failure) {
        return failure.name();
    } catch (const Error& failure) {
        return failure.message;
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return QStringLiteral("failed");
    }
}

JSONValue parsed(const QByteArray& bytes)
{
    JSONParseError error;
    std::optional<JSONValue> value = JSONValue::parse(bytes, &error);
    if (!value)
        throw Error(error.message);
    return std::move(*value);
}

// {"ids": [...]}, built outside the coroutines: GCC 12 can't keep an initializer list across a
// suspension.
QByteArray checkBody(JSONArray ids)
{
    return JSONValue{{QStringLiteral("ids"), JSONValue(std::move(ids))}}.encoded();
}

void changeLedger(const QString& folder, const std::function<void(KeptSync::Ledger&)>& change)
{
    KeptSync::Ledger ledger = KeptSync::ledger(folder);
    change(ledger);
    KeptSync::save(ledger, folder);
}

// The file as it lies in the folder, within the size a kept file may have.
QByteArray readLocal(const QString& path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        throw CapabilityFailure(StorePaths::systemError());
    if (S_ISREG(status.st_mode) && (status.st_size < 1 || status.st_size > KeptFiles::maxFileBytes))
        throw CapabilityFailure(QStringLiteral("size"));
    std::optional<QByteArray> bytes = StorePaths::readRegular(AT_FDCWD, path, KeptFiles::maxFileBytes);
    if (!bytes)
        throw CapabilityFailure(QStringLiteral("The kept file can't be read"));
    if (bytes->isEmpty())
        throw CapabilityFailure(QStringLiteral("size"));
    return std::move(*bytes);
}

QCoro::Task<void> uploadFile(const KeptSync::Ref& ref, const QString& local, const KeptSync::Transport& transport)
{
    const QByteArray bytes = readLocal(local);
    const qint64 count = KeptSync::chunks(bytes.size());

    QSet<qint64> held;
    std::optional<JSONValue> status;
    try {
        status = parsed(co_await transport.get(filePath(ref.id)));
    } catch (...) {
        // An unknown status costs only a full resend.
    }
    const std::optional<int64_t> chunks = status ? (*status)["chunks"].intValue() : std::nullopt;
    if (chunks && *chunks == count) {
        if ((*status)["complete"] == JSONValue(true))
            co_return;
        if (const JSONArray* received = (*status)["received"].arrayValue())
            for (const JSONValue& index : *received)
                if (const std::optional<int64_t> whole = index.intValue())
                    held.insert(*whole);
    }

    const E2E::Key key(ref.key);
    for (qint64 index = 0; index < count; ++index) {
        if (held.contains(index))
            continue;
        const QByteArrayView chunk = QByteArrayView(bytes).sliced(
            index * KeptSync::chunkSize,
            std::min<qint64>(KeptSync::chunkSize, bytes.size() - index * KeptSync::chunkSize));
        co_await transport.put(chunkPath(ref.id, index) + QString::fromLatin1("?count=") + QString::number(count),
                               E2E::sealKeptChunk(chunk, key, ref.id, index, count));
    }
}

QCoro::Task<void> downloadFile(const KeptSync::Ref& ref, const QString& folder, const QString& local,
                               const KeptSync::Transport& transport)
{
    const JSONValue status = parsed(co_await transport.get(filePath(ref.id)));
    const std::optional<int64_t> chunks = status["chunks"].intValue();
    if (status["complete"] != JSONValue(true) || !chunks || *chunks < 1 || *chunks > KeptSync::maxChunks)
        throw CapabilityFailure(QString::fromLatin1("not uploaded yet"));

    const E2E::Key key(ref.key);
    QByteArray file;
    for (qint64 index = 0; index < *chunks; ++index) {
        const QByteArray sealed = co_await transport.get(chunkPath(ref.id, index));
        file += E2E::openKeptChunk(sealed, key, ref.id, index, *chunks);
        if (file.size() > KeptFiles::maxFileBytes)
            throw CapabilityFailure(QString::fromLatin1("too big"));
    }

    if (!QDir().mkpath(folder))
        throw CapabilityFailure(StorePaths::systemError());
    const QString temporary = folder + QString::fromLatin1("/.download-") + ref.id;
    if (const Result<> written = StorePaths::writeAtomically(folder, temporary, file); !written)
        throw CapabilityFailure(written.error());
    if (StorePaths::kindOf(local) != StorePaths::Kind::None) {
        (void)StorePaths::remove(temporary);
        co_return;
    }
    if (const Result<> moved = StorePaths::moveNew(temporary, local); !moved)
        throw CapabilityFailure(moved.error());
}

QCoro::Task<void> owedDeletions(const QString& folder, const KeptSync::Transport& transport, KeptSync::Pass& result)
{
    for (const QString& id : KeptSync::ledger(folder).deletes) {
        // Only a kept file's id may become a path on the site; anything else in a damaged ledger
        // can never be deleted there and is dropped.
        if (!KeptFiles::isID(id)) {
            changeLedger(folder, [&](KeptSync::Ledger& ledger) { ledger.deletes.removeAll(id); });
            continue;
        }
        std::exception_ptr error;
        try {
            co_await transport.remove(filePath(id));
        } catch (...) {
            error = std::current_exception();
        }
        if (error) {
            result.failures << QString::fromLatin1("delete: ") + describe(error);
            continue;
        }
        changeLedger(folder, [&](KeptSync::Ledger& ledger) { ledger.deletes.removeAll(id); });
        ++result.deleted;
    }
}

QCoro::Task<void> check(const QList<KeptSync::Ref>& refs, const QString& folder, const KeptSync::Transport& transport,
                        KeptSync::Pass& result)
{
    const KeptSync::Ledger ledger = KeptSync::ledger(folder);
    JSONArray ids;
    for (const KeptSync::Ref& ref : refs)
        if (ledger.uploaded.contains(ref.id) && ids.size() < size_t(KeptSync::maxCheckIDs))
            ids.push_back(ref.id);
    if (ids.empty())
        co_return;
    QStringList missing;
    std::exception_ptr error;
    try {
        const QByteArray body = checkBody(std::move(ids));
        const JSONValue answer = parsed(co_await transport.post(QString::fromLatin1("devices/kept/check"), body));
        if (const JSONArray* listed = answer["missing"].arrayValue())
            for (const JSONValue& id : *listed)
                if (const std::optional<QString> text = id.stringValue())
                    missing << *text;
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        result.failures << QString::fromLatin1("check: ") + describe(error);
        co_return;
    }
    if (!missing.isEmpty())
        changeLedger(folder, [&](KeptSync::Ledger& ledger) {
            for (const QString& id : missing)
                ledger.uploaded.removeAll(id);
        });
}

} // namespace

QCoro::Task<KeptSync::Pass> KeptSync::pass(QList<JSONValue> values, QString folder, bool upload, bool download,
                                           Transport transport)
{
    Pass result;
    co_await owedDeletions(folder, transport, result);

    QList<Ref> refs;
    for (const JSONValue& value : values)
        refs << KeptSync::refs(value);

    if (upload && download)
        co_await check(refs, folder, transport, result);

    for (const Ref& ref : refs) {
        const Ledger ledger = KeptSync::ledger(folder);
        if (ledger.dropped.contains(ref.id) || ledger.deletes.contains(ref.id))
            continue;
        const QString local = folder + u'/' + ref.name;
        const QString trashed = folder + u'/' + KeptFiles::trashName + u'/' + ref.name;
        if (StorePaths::kindOf(local) == StorePaths::Kind::None && StorePaths::kindOf(trashed) != StorePaths::Kind::None
            && StorePaths::moveNew(trashed, local))
            ++result.restored;

        const bool present = StorePaths::kindOf(local) != StorePaths::Kind::None;
        if (present && (!upload || ledger.uploaded.contains(ref.id)))
            continue;
        if (!present && !download)
            continue;
        std::exception_ptr error;
        try {
            if (present)
                co_await uploadFile(ref, local, transport);
            else
                co_await downloadFile(ref, folder, local, transport);
        } catch (...) {
            error = std::current_exception();
        }
        if (error) {
            result.failures << (present ? QString::fromLatin1("upload: ") : QString::fromLatin1("download: "))
                                   + describe(error);
            continue;
        }
        changeLedger(folder, [&](Ledger& changed) { changed.uploaded << ref.id; });
        ++(present ? result.uploaded : result.downloaded);
    }
    co_return result;
}

} // namespace merrowby
