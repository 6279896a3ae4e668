// The zip container of bundles, over libzip. What libzip reads is checked against the bundle's
// own limits from its entry records first (names, sizes, methods, encryption, and that the
// entries' data can't overlap), so no byte is inflated for an archive that would be refused,
// and an entry is read only up to one byte past its declared size.

#include "core/base/Error.h"
#include "core/store/AppFiles.h"
#include "core/store/Bundles.h"
#include "core/store/StorePaths_p.h"

#include <QDir>
#include <QFileInfo>
#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

#include <memory>

namespace merrowby {

namespace {

QString notZip()
{
    return QStringLiteral("This file isn't a zip, so it isn't a .quillet");
}

QString damaged()
{
    return QStringLiteral("This .quillet is damaged");
}

QString notUnpacked()
{
    return QStringLiteral("A file in this .quillet couldn't be unpacked");
}

// What the zip format fixes and the writer relies on.
constexpr quint32 localSignature = 0x04034b50;
constexpr quint32 centralSignature = 0x02014b50;
constexpr quint32 endSignature = 0x06054b50;
constexpr qsizetype localHeaderSize = 30;
constexpr qsizetype centralHeaderSize = 46;
constexpr qsizetype endRecordSize = 22;
constexpr quint16 versionWritten = 20;
constexpr quint16 utf8NameFlag = 0x0800;
constexpr quint16 januaryFirst1980 = 0x0021;

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

struct EntryCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

// The archive opened over the bytes (which must outlive it), or the sentence why not, with
// libzip's code.
Result<Archive> openWith(const QByteArray& bytes, int flags)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        return failed(damaged());
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | flags, &error);
    const int code = zip_error_code_zip(&error);
    zip_error_fini(&error);
    if (!archive) {
        zip_source_free(source);
        return failed(code == ZIP_ER_NOZIP ? notZip() : damaged());
    }
    return Archive(archive);
}

// The archive opened over the bytes. libzip's own consistency check (ZIP_CHECKCONS) is not asked
// for: it refuses two entries of one name, which a bundle allows (the later wins), and the local
// headers of common tools that write data descriptors. Each entry's bytes are still held to
// their directory record's sizes and CRC-32 when read.
Result<Archive> open(const QByteArray& bytes)
{
    if (bytes.size() < endRecordSize)
        return failed(notZip());
    return openWith(bytes, 0);
}

// Names are always read as UTF-8, whatever the entry's flag says.
QString nameAt(zip_t* archive, zip_uint64_t index)
{
    return QString::fromUtf8(zip_get_name(archive, index, ZIP_FL_ENC_RAW));
}

qsizetype rawNameLength(zip_t* archive, zip_uint64_t index)
{
    const char* raw = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
    return raw ? qsizetype(qstrlen(raw)) : 0;
}

// One entry's record as libzip read it from the central directory.
struct Record {
    zip_uint64_t index = 0;
    QString name;
    quint64 nameLength = 0;
    zip_stat_t stat{};
    quint32 localOffset = 0;
};

// The records of every entry as libzip read them from the central directory.
Result<std::vector<Record>> records(zip_t* archive)
{
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0)
        return failed(damaged());
    std::vector<Record> list;
    list.reserve(size_t(count));
    for (zip_uint64_t index = 0; index < zip_uint64_t(count); ++index) {
        Record record;
        record.index = index;
        zip_stat_init(&record.stat);
        if (zip_stat_index(archive, index, ZIP_FL_ENC_RAW, &record.stat) != 0)
            return failed(damaged());
        record.name = nameAt(archive, index);
        record.nameLength = quint64(rawNameLength(archive, index));
        list.push_back(std::move(record));
    }
    return list;
}

// Whether every entry's data and the directory could fit in the archive without overlapping
// (entries sharing data are how a small archive inflates to a large one).
bool fitsWithoutOverlap(const std::vector<Record>& list, qsizetype archiveSize)
{
    quint64 needed = endRecordSize;
    for (const Record& record : list) {
        // Sizes of 4 GiB and more can't be summed safely and never fit a bundle anyway.
        if (record.stat.comp_size >= (quint64(1) << 32))
            return false;
        needed += localHeaderSize + centralHeaderSize + 2 * record.nameLength + record.stat.comp_size;
    }
    return needed <= quint64(archiveSize);
}

void put16(QByteArray& bytes, qsizetype at, quint16 value)
{
    bytes[at] = char(value & 0xff);
    bytes[at + 1] = char(value >> 8);
}

quint16 get16(const QByteArray& bytes, qsizetype at)
{
    return quint16(quint8(bytes[at]) | (quint8(bytes[at + 1]) << 8));
}

quint32 get32(const QByteArray& bytes, qsizetype at)
{
    return quint32(get16(bytes, at)) | (quint32(get16(bytes, at + 2)) << 16);
}

// Each central directory record's local header offset, walked from the end record the plain way
// (found from the back, past at most the longest comment). libzip doesn't give the offsets, nor
// checks that a local header carries its signature; a bundle's must.
Result<std::vector<quint32>> localOffsets(const QByteArray& bytes)
{
    constexpr qsizetype longestComment = 65535;
    qsizetype end = -1;
    for (qsizetype at = bytes.size() - endRecordSize;
         at >= qMax<qsizetype>(0, bytes.size() - endRecordSize - longestComment); --at) {
        if (get32(bytes, at) == endSignature) {
            end = at;
            break;
        }
    }
    if (end < 0)
        return failed(notZip());
    std::vector<quint32> offsets;
    const quint16 count = get16(bytes, end + 10);
    qsizetype at = get32(bytes, end + 16);
    for (quint16 index = 0; index < count; ++index) {
        if (at + centralHeaderSize > bytes.size() || get32(bytes, at) != centralSignature)
            return failed(damaged());
        offsets.push_back(get32(bytes, at + 42));
        at += centralHeaderSize + get16(bytes, at + 28) + get16(bytes, at + 30) + get16(bytes, at + 32);
        if (at > bytes.size())
            return failed(damaged());
    }
    return offsets;
}

// Whether the entry's local header carries its signature and its data ends within the archive.
bool localHeaderHolds(const QByteArray& bytes, const Record& record)
{
    const qsizetype at = record.localOffset;
    if (at + localHeaderSize > bytes.size() || get32(bytes, at) != localSignature)
        return false;
    const quint64 dataEnd =
        quint64(at) + localHeaderSize + get16(bytes, at + 26) + get16(bytes, at + 28) + record.stat.comp_size;
    return dataEnd <= quint64(bytes.size());
}

bool isLink(zip_t* archive, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
        return false;
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// The refusal, if any, of one wanted entry from its directory record and local header, before
// any of its data is read.
std::optional<QString> recordProblem(zip_t* archive, const Record& record, qsizetype maxSize, const QByteArray& bytes)
{
    // A bundle holds files only; a link could point anywhere once unpacked.
    if (isLink(archive, record.index))
        return record.name + QStringLiteral(" is a link, and a .quillet holds only files");
    const bool encrypted =
        (record.stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && record.stat.encryption_method != ZIP_EM_NONE;
    if (encrypted)
        return record.name + QStringLiteral(" is encrypted");
    if (record.stat.size > quint64(maxSize) || record.stat.comp_size > quint64(maxSize))
        return record.name + QStringLiteral(" is too large");
    if (!localHeaderHolds(bytes, record))
        return damaged();
    if (record.stat.comp_method != ZIP_CM_STORE && record.stat.comp_method != ZIP_CM_DEFLATE)
        return record.name + QStringLiteral(" uses a zip compression Merrowby can't read");
    return std::nullopt;
}

// The sentence for a libzip failure met while opening or reading one entry.
QString entryFailure(const QString& name, int code)
{
    switch (code) {
    case ZIP_ER_CRC:
    case ZIP_ER_INCONS:
        return name + QStringLiteral(" is damaged");
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
        return name + QStringLiteral(" is encrypted");
    case ZIP_ER_COMPNOTSUPP:
        return name + QStringLiteral(" uses a zip compression Merrowby can't read");
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA:
    case ZIP_ER_EOF:
        return notUnpacked();
    default:
        return damaged();
    }
}

// The entry's bytes, read to the end so that libzip checks its CRC-32, and never more than one
// byte past its declared size.
Result<QByteArray> readEntry(zip_t* archive, const Record& record)
{
    const qsizetype size = qsizetype(record.stat.size);
    if (size == 0) {
        if ((record.stat.valid & ZIP_STAT_CRC) && record.stat.crc != 0)
            return failed(record.name + QStringLiteral(" is damaged"));
        return QByteArray();
    }
    Entry file(zip_fopen_index(archive, record.index, 0));
    if (!file)
        return failed(entryFailure(record.name, zip_error_code_zip(zip_get_error(archive))));
    QByteArray bytes(size + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const zip_int64_t got = zip_fread(file.get(), bytes.data() + filled, zip_uint64_t(bytes.size() - filled));
        if (got < 0)
            return failed(entryFailure(record.name, zip_error_code_zip(zip_file_get_error(file.get()))));
        if (got == 0)
            break;
        filled += qsizetype(got);
    }
    if (filled != size)
        return failed(filled < size && record.stat.comp_method == ZIP_CM_DEFLATE
                          ? notUnpacked()
                          : record.name + QStringLiteral(" is damaged"));
    bytes.truncate(size);
    return bytes;
}

bool setAside(const QString& name)
{
    if (name.endsWith(u'/') || name.contains(QStringLiteral("__MACOSX")))
        return true;
    return name.mid(name.lastIndexOf(u'/') + 1).startsWith(u'.');
}

// libzip picks the versions and the UTF-8 flag by itself (version made by 63, version 10 for a
// stored entry, the flag only on names beyond ASCII); a bundle is written with version 20 and
// the flag on every name, so those fields are set over what it wrote. The walk trusts the
// layout libzip was asked for (stored, no extra fields) and checks each signature on the way.
void setWrittenFields(QByteArray& bytes, const std::vector<std::pair<QString, QByteArray>>& entries)
{
    auto fault = [] {
        throw Error(QStringLiteral("The zip writer laid out a bundle differently from what was asked"));
    };
    qsizetype at = 0;
    for (const auto& [name, data] : entries) {
        if (at + localHeaderSize > bytes.size() || get32(bytes, at) != localSignature || get16(bytes, at + 28) != 0)
            fault();
        put16(bytes, at + 4, versionWritten);
        put16(bytes, at + 6, utf8NameFlag);
        at += localHeaderSize + get16(bytes, at + 26) + data.size();
    }
    for (size_t index = 0; index < entries.size(); ++index) {
        if (at + centralHeaderSize > bytes.size() || get32(bytes, at) != centralSignature)
            fault();
        put16(bytes, at + 4, versionWritten);
        put16(bytes, at + 6, versionWritten);
        put16(bytes, at + 8, utf8NameFlag);
        at += centralHeaderSize + get16(bytes, at + 28) + get16(bytes, at + 30) + get16(bytes, at + 32);
    }
}

} // namespace

quint32 Bundles::crc32(QByteArrayView bytes)
{
    uLong crc = ::crc32(0L, Z_NULL, 0);
    const auto* data = reinterpret_cast<const Bytef*>(bytes.data());
    for (qsizetype left = bytes.size(); left > 0;) {
        const uInt chunk = uInt(qMin<qsizetype>(left, 1 << 30));
        crc = ::crc32(crc, data, chunk);
        data += chunk;
        left -= chunk;
    }
    return quint32(crc);
}

QByteArray Bundles::archive(const std::vector<std::pair<QString, QByteArray>>& entries)
{
    if (entries.empty())
        return QByteArray("PK\x05\x06", 4) + QByteArray(endRecordSize - 4, '\0');
    auto fault = [](const QString& what) { throw Error(QStringLiteral("Couldn't write a bundle: ") + what); };
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_error_fini(&error);
    if (!buffer)
        fault(QStringLiteral("out of memory"));
    zip_source_keep(buffer);
    std::unique_ptr<zip_source_t, decltype(&zip_source_free)> keep(buffer, &zip_source_free);
    zip_t* writer = zip_open_from_source(buffer, ZIP_TRUNCATE, nullptr);
    if (!writer)
        fault(QStringLiteral("the archive couldn't be opened"));
    Archive closeOnFailure(writer);
    for (const auto& [name, data] : entries) {
        // The bytes are copied in at once: the entries outlive no caller's buffer.
        const QByteArray utf8 = name.toUtf8();
        void* copy = ::malloc(size_t(qMax<qsizetype>(data.size(), 1)));
        if (!copy)
            fault(QStringLiteral("out of memory"));
        ::memcpy(copy, data.constData(), size_t(data.size()));
        zip_source_t* source = zip_source_buffer(writer, copy, zip_uint64_t(data.size()), 1);
        if (!source) {
            ::free(copy);
            fault(QString::fromUtf8(zip_strerror(writer)));
        }
        const zip_int64_t index = zip_file_add(writer, utf8.constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            fault(QString::fromUtf8(zip_strerror(writer)));
        }
        if (zip_set_file_compression(writer, zip_uint64_t(index), ZIP_CM_STORE, 0) != 0
            || zip_file_set_dostime(writer, zip_uint64_t(index), 0, januaryFirst1980, 0) != 0
            || zip_file_set_external_attributes(writer, zip_uint64_t(index), 0, ZIP_OPSYS_DOS, 0) != 0)
            fault(QString::fromUtf8(zip_strerror(writer)));
    }
    if (zip_close(writer) != 0)
        fault(QString::fromUtf8(zip_strerror(writer)));
    (void)closeOnFailure.release();
    zip_stat_t stat;
    if (zip_source_stat(buffer, &stat) != 0 || zip_source_open(buffer) != 0)
        fault(QStringLiteral("the archive couldn't be read back"));
    QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
    const zip_int64_t got = zip_source_read(buffer, bytes.data(), stat.size);
    zip_source_close(buffer);
    if (got != zip_int64_t(stat.size))
        fault(QStringLiteral("the archive couldn't be read back"));
    setWrittenFields(bytes, entries);
    return bytes;
}

Result<QByteArray> Bundles::inflate(const QByteArray& deflated, qint64 size)
{
    if (size <= 0)
        return QByteArray();
    if (size > maxBundle)
        return failed(notUnpacked());
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return failed(notUnpacked());
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.constData()));
    stream.avail_in = uInt(deflated.size());
    stream.next_out = reinterpret_cast<Bytef*>(bytes.data());
    stream.avail_out = uInt(bytes.size());
    ::inflate(&stream, Z_FINISH);
    const bool filled = stream.avail_out == 0;
    inflateEnd(&stream);
    if (!filled)
        return failed(notUnpacked());
    return bytes;
}

QByteArray Bundles::zip(const Files& files, const QString& folderName)
{
    std::vector<std::pair<QString, QByteArray>> entries;
    entries.reserve(size_t(files.size()));
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        entries.emplace_back(folderName + u'/' + it.key(), it.value());
    return archive(entries);
}

Result<QStringList> Bundles::entryNames(const QByteArray& bytes)
{
    auto archive = open(bytes);
    if (!archive)
        return failed(archive.error());
    const zip_int64_t count = zip_get_num_entries(archive->get(), 0);
    QStringList names;
    for (zip_int64_t index = 0; index < count; ++index)
        names.append(nameAt(archive->get(), zip_uint64_t(index)));
    return names;
}

Result<Bundles::Files> Bundles::extract(const QByteArray& bytes, const QSet<QString>& names, qint64 maxSize)
{
    auto archive = open(bytes);
    if (!archive)
        return failed(archive.error());
    auto all = records(archive->get());
    if (!all)
        return failed(all.error());
    auto offsets = localOffsets(bytes);
    if (!offsets)
        return failed(offsets.error());
    if (offsets->size() != all->size())
        return failed(damaged());
    // Each wanted record is judged in directory order, as the records alone allow, before any
    // byte is read; whether all of them fit the archive without sharing data comes last.
    std::vector<const Record*> wanted;
    for (Record& record : *all) {
        record.localOffset = (*offsets)[size_t(record.index)];
        if (!names.contains(record.name))
            continue;
        if (auto problem = recordProblem(archive->get(), record, qsizetype(maxSize), bytes))
            return failed(*problem);
        wanted.push_back(&record);
    }
    if (!fitsWithoutOverlap(*all, bytes.size()))
        return failed(damaged());
    Files files;
    for (const Record* record : wanted) {
        auto data = readEntry(archive->get(), *record);
        if (!data)
            return failed(data.error());
        files.insert(record->name, *data);
    }
    return files;
}

Result<Bundles::Files> Bundles::unzip(const QByteArray& bytes, qint64 maxSize, int maxFiles)
{
    auto names = entryNames(bytes);
    if (!names)
        return failed(names.error());
    QSet<QString> kept;
    qsizetype count = 0;
    for (const QString& name : *names) {
        if (setAside(name))
            continue;
        ++count;
        kept.insert(name);
    }
    if (count > maxFiles)
        return failed(QStringLiteral("This .quillet has too many files"));
    return extract(bytes, kept, maxSize);
}

Result<> Bundles::write(const Files& files, const QString& folder)
{
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString& path = it.key();
        if (path == u"app.json" || path == u"manifest.json" || path == u"README.md")
            continue;
        if (auto problem = AppFiles::pathProblem(path))
            return failed(path + QStringLiteral(" can't be written into an app folder: ") + *problem);
    }
    const QString target = StorePaths::clean(QDir(folder).absolutePath());
    const QString parent = QFileInfo(target).path();
    if (StorePaths::kindOf(target) != StorePaths::Kind::None)
        return failed(target + QStringLiteral(" is there already"));
    if (!QDir().mkpath(parent))
        return failed(QStringLiteral("Couldn't make the folder ") + parent);
    if (::mkdir(QFile::encodeName(target).constData(), 0700) != 0)
        return failed(QStringLiteral("Couldn't make the folder ") + target + QStringLiteral(": ")
                      + StorePaths::systemError());
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        auto written = StorePaths::writeAtomically(target, target + u'/' + it.key(), it.value());
        if (!written) {
            StorePaths::remove(target);
            return failed(written.error());
        }
    }
    return {};
}

} // namespace merrowby
