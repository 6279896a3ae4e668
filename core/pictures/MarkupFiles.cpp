// A canvas's files in the app's drawings folder: saved (the picture, the drawing's JSON and the
// kept copy of its background), loaded back from the bound value, and cleared.

#include "core/messaging/DeviceFiles.h"
#include "core/pictures/ImageCompose.h"
#include "core/pictures/ImageComposeLoad.h"
#include "core/pictures/Markup.h"
#include "core/pictures/MarkupPaint.h"
#include "core/store/FileOps.h"
#include "core/store/TempFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <system_error>

namespace merrowby {

namespace Markup {

namespace {

namespace fs = std::filesystem;

// Qt's PNG quality is its compression turned round: 80 is zlib's fastest level, which spends a
// fraction of the default's time on a drawing's flat colours for files little larger.
constexpr int pngQuality = 80;

// Goes through Qt's own file name encoding, so std::filesystem and QFile mean the same file when a
// name has characters outside ASCII.
fs::path native(const QString& path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

QString reason(const std::error_code& error)
{
    return QString::fromLocal8Bit(error.message());
}

[[noreturn]] void fail(const QString& sentence)
{
    throw CapabilityFailure(sentence);
}

// A folder that already exists is no error, so this can be called before every save; missing
// parents are created too.
void makeFolder(const QString& folder)
{
    std::error_code error;
    fs::create_directories(native(folder), error);
    if (error)
        fail(reason(error));
}

QString originalsFolder(const QString& folder)
{
    return QDir::cleanPath(folder) + u'/' + originals();
}

// Removes every kept background copy of the id, but the one named `keep`; failures ignored.
void removeOriginals(const QString& id, const QString& folder, const QString& keep = QString())
{
    const QDir kept(originalsFolder(folder));
    // Hidden and System widen the listing to dot files and to entries such as broken links, which
    // a plain Files filter would leave behind.
    const QFileInfoList entries = kept.entryInfoList(QDir::Files | QDir::System | QDir::Hidden, QDir::NoSort);
    for (const QFileInfo& entry : entries)
        if (entry.completeBaseName() == id && entry.fileName() != keep)
            QFile::remove(entry.filePath());
}

// What isCurrent compares: the length in bytes and the modification time in seconds, fractions
// included.
struct Facts {
    qint64 size = -1;
    std::optional<double> modified;
};

std::optional<Facts> facts(const QString& path)
{
    struct stat status {};
    // stat follows links, so the facts are those of the file a link leads to.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return Facts{qint64(status.st_size), double(status.st_mtim.tv_sec) + double(status.st_mtim.tv_nsec) / 1e9};
}

// Whether the copy at `copy` still stands for the picture: the same file, or the same size and
// changed no later than the copy.
bool isCurrent(const QString& picture, const QString& copy)
{
    // Compares cleaned path texts, without resolving links. A picture that is itself the kept copy
    // needs only to exist.
    if (QDir::cleanPath(picture) == QDir::cleanPath(copy))
        return QFileInfo::exists(copy);
    const std::optional<Facts> source = facts(picture);
    const std::optional<Facts> kept = facts(copy);
    if (!source || !kept || !source->modified || !kept->modified)
        return false;
    // Both tests are needed: a picture edited after the copy fails on time even at the same
    // length, and an older picture of another length fails on size. Equal times count as current.
    return source->size == kept->size && *source->modified <= *kept->modified;
}

// Copies the picture to `dest` through a temporary name beside it, so the kept copy is replaced
// whole or not at all.
void keepCopy(const QString& picture, const QString& dest)
{
    // The temporary name is 64 random bits as 16 hex digits, padded with zeros. It has to be in
    // the folder of dest, since a rename replaces a file in one step only within one file system.
    const QString temporary =
        QFileInfo(dest).path()
        + QStringLiteral("/.copy-%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    std::error_code error;
    // With no copy options an existing file is an error rather than overwritten, so two copies
    // can't write to the same temporary file.
    fs::copy_file(native(picture), native(temporary), fs::copy_options::none, error);
    if (!error)
        fs::rename(native(temporary), native(dest), error);
    if (error) {
        // A second error code keeps the removal from overwriting the reason that is about to be
        // reported.
        std::error_code ignored;
        fs::remove(native(temporary), ignored);
        fail(reason(error));
    }
}

// Turns the error that writePrivate returns into the exception the rest of save uses.
void write(const QString& path, const QByteArray& bytes)
{
    const QFileInfo target(path);
    const Result<QString> written = TempFiles::writePrivate(target.path(), target.fileName(), bytes);
    if (!written)
        fail(written.error());
}

} // namespace

Files files(const QString& id, const QString& folder)
{
    const QString base = QDir::cleanPath(folder) + u'/' + id;
    return {base + QStringLiteral(".png"), base + QStringLiteral(".json")};
}

// Has the same keys as the value save builds for a drawing with items, so readers of the state key
// needn't tell the two apart first. A time of 1999 ms gives an "at" of 1.
JSONValue emptyValue(const QDateTime& now)
{
    return JSONObject{{QStringLiteral("path"), QString()},
                      {QStringLiteral("items"), QString()},
                      {QStringLiteral("width"), 0},
                      {QStringLiteral("height"), 0},
                      {QStringLiteral("count"), 0},
                      {QStringLiteral("empty"), true},
                      {QStringLiteral("at"), double(std::floor(double(now.toMSecsSinceEpoch()) / 1000))}};
}

Saved save(const Drawing& drawing, const QString& id, const QString& paper, const std::optional<QString>& picture,
           const QString& folder, const QDateTime& now)
{
    // Must come first: the id becomes part of every path below, including those of the files
    // removed for an empty drawing.
    if (!isID(id))
        fail(QStringLiteral("'") + id + QStringLiteral("' isn't a canvas id"));
    const Files paths = files(id, folder);
    if (drawing.items.empty()) {
        QFile::remove(paths.png);
        QFile::remove(paths.items);
        removeOriginals(id, folder);
        Drawing stored = drawing;
        stored.picture = std::nullopt;
        return {emptyValue(now), std::move(stored)};
    }
    // A drawing that can't be rendered changes nothing, the kept background included.
    const double width = std::round(drawing.width), height = std::round(drawing.height);
    // The rounded sides are tested because render makes the image from them: 4096.4 passes as
    // 4096, and 0.4 is refused as 0. The negated form also refuses NaN. Render repeats this test,
    // but by then the background copy could already have been replaced.
    if (!(width >= 1 && width <= maxPixels && height >= 1 && height <= maxPixels))
        fail(QStringLiteral("Couldn't save the drawing"));
    makeFolder(folder);

    Drawing stored = drawing;
    // The picture name passed in is not trusted to carry over; it is set again below only when
    // this save has a background.
    stored.picture = std::nullopt;
    std::optional<QImage> background;
    if (picture) {
        // For the id "sketch", "Photo.JPG" is kept as ".originals/sketch.jpg", and a file without
        // an extension as ".originals/sketch.png". The extension only names the copy; its bytes
        // stay as they are.
        const QString extension = QFileInfo(*picture).suffix().toLower();
        const QString name = id + u'.' + (extension.isEmpty() ? QStringLiteral("png") : extension);
        const QString relative = originals() + u'/' + name;
        const QString dest = originalsFolder(folder) + u'/' + name;
        // Size and time are consulted only when the drawing already names this copy. Otherwise a
        // file left by an earlier background could pass for the new picture.
        const bool current = drawing.picture == relative && isCurrent(*picture, dest);
        // The second test keeps the copy from being copied onto itself when the drawing is saved
        // on its own kept background.
        if (!current && QDir::cleanPath(*picture) != QDir::cleanPath(dest)) {
            makeFolder(originalsFolder(folder));
            keepCopy(*picture, dest);
            // Runs after the new copy is in place, so a failed copy leaves the old background. It
            // clears copies under other extensions, such as sketch.png once sketch.jpg is kept.
            removeOriginals(id, folder, name);
        }
        stored.picture = relative;
        // Reads the kept copy rather than the picture passed in, so the rendering shows the
        // background that the stored drawing names.
        background = ImageCompose::load(dest, maxPixels);
    }

    const std::optional<QImage> rendered = render(stored, paper, background);
    // The PNG is encoded in memory first, so a failure to render or encode leaves both saved files
    // as they were.
    QByteArray png;
    QBuffer buffer(&png);
    if (!rendered || !buffer.open(QIODevice::WriteOnly) || !rendered->save(&buffer, "PNG", pngQuality))
        fail(QStringLiteral("Couldn't save the drawing"));
    write(paths.png, png);
    write(paths.items, json(stored).encoded());
    // Here "at" keeps its fraction, so 1500 ms gives 1.5, where emptyValue would give 1. The paths
    // are references with the "drawings/" prefix, which load turns back into files through
    // resolve.
    JSONValue value = JSONObject{{QStringLiteral("path"), prefix() + id + QStringLiteral(".png")},
                                 {QStringLiteral("items"), prefix() + id + QStringLiteral(".json")},
                                 {QStringLiteral("width"), stored.width},
                                 {QStringLiteral("height"), stored.height},
                                 {QStringLiteral("count"), double(stored.items.size())},
                                 {QStringLiteral("empty"), false},
                                 {QStringLiteral("at"), double(now.toMSecsSinceEpoch()) / 1000}};
    return {std::move(value), std::move(stored)};
}

std::optional<Drawing> load(const std::optional<JSONValue>& value, const std::optional<QString>& folder)
{
    const std::optional<QString> items = value ? (*value)[QStringLiteral("items")].stringValue() : std::nullopt;
    // The reference comes from state, so it goes through resolve instead of being joined to the
    // folder directly.
    const std::optional<QString> file = items ? resolve(*items, folder) : std::nullopt;
    if (!file)
        return std::nullopt;
    QFile source(*file);
    if (!source.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<JSONValue> parsed = JSONValue::parse(source.readAll());
    return parsed ? drawing(*parsed) : std::nullopt;
}

void clear(const QString& id, const QString& folder)
{
    // Without this test a text such as "../other" would be joined into a path outside the folder
    // and removed.
    if (!isID(id))
        return;
    const Files paths = files(id, folder);
    QFile::remove(paths.png);
    QFile::remove(paths.items);
    removeOriginals(id, folder);
}

std::optional<QString> pictureFile(const std::optional<Drawing>& drawing, const std::optional<QString>& folder)
{
    if (!drawing || !folder || !drawing->picture)
        return std::nullopt;
    const QString start = originals() + u'/';
    if (!drawing->picture->startsWith(start))
        return std::nullopt;
    // Only the part after ".originals/" is looked up, with the originals folder as the root, so
    // the name is held to that folder and not just to the drawings folder.
    return DeviceFiles::plainFile(drawing->picture->mid(start.size()), originalsFolder(*folder));
}

} // namespace Markup
} // namespace merrowby
