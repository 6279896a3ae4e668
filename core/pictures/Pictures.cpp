#include "core/pictures/Pictures.h"

#include "core/messaging/DeviceFiles.h"
#include "core/pictures/FrameSampling_p.h"
#include "core/pictures/GIFFrames_p.h"
#include "core/pictures/Jpeg.h"
#include "core/pictures/Markup.h"
#include "core/pictures/PNGThumbnail_p.h"
#include "core/pictures/WebPFrames_p.h"
#include "core/store/AppFiles.h"
#include "core/store/KeptFiles.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageIOHandler>
#include <QImageReader>
#include <QPainter>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <list>
#include <mutex>

namespace merrowby::Pictures {

namespace {

using RemoteImages::Picture;

// Decoded pictures by key, the least recently used dropped first once either limit is passed.
// An entry is complete when it holds every frame an animated request would get; a still
// request of an animation keeps only its first frame.
class Cache {
public:
    std::optional<Picture> find(const QString& key, bool needsEveryFrame = false)
    {
        const std::lock_guard<std::mutex> held(m_lock);
        const auto found = m_index.constFind(key);
        if (found == m_index.cend() || (needsEveryFrame && !(*found)->complete))
            return std::nullopt;
        m_order.splice(m_order.begin(), m_order, *found);
        return m_order.front().picture;
    }

    void insert(const QString& key, const Picture& picture, bool complete = true)
    {
        const std::lock_guard<std::mutex> held(m_lock);
        if (const auto found = m_index.constFind(key); found != m_index.cend())
            drop(*found);
        m_order.push_front(Entry{key, picture, RemoteImages::byteCount(picture.frames), complete});
        m_index.insert(key, m_order.begin());
        m_cost += m_order.front().cost;
        while (!m_order.empty() && (m_order.size() > size_t(cachedPictures) || m_cost > cacheBytes))
            drop(std::prev(m_order.end()));
    }

private:
    struct Entry {
        QString key;
        Picture picture;
        qint64 cost = 0;
        bool complete = true;
    };
    using Iterator = std::list<Entry>::iterator;

    void drop(Iterator entry)
    {
        m_cost -= entry->cost;
        m_index.remove(entry->key);
        m_order.erase(entry);
    }

    std::mutex m_lock;
    std::list<Entry> m_order; // most recently used first
    QHash<QString, Iterator> m_index;
    qint64 m_cost = 0;
};

Cache& cache()
{
    static Cache shared;
    return shared;
}

std::optional<QSize> saneSize(const QSize& size)
{
    if (size.width() <= 0 || size.height() <= 0 || qint64(size.width()) * size.height() > largestPicture)
        return std::nullopt;
    return size;
}

// What a reader may allocate for one image, in MiB: the largest picture at four bytes a pixel.
// A header that claims more than it says (or a decoder asked for more) stops there.
constexpr int readerMegabytes = int((largestPicture * 4 + 1048575) / 1048576);

// A reader whose allocations stay within the largest picture's.
void bound(QImageReader& reader)
{
    reader.setAllocationLimit(readerMegabytes);
}

// The size of the whole picture the reader is open on. A GIF's frames are drawn on its logical
// screen (bytes 6-9 of the header, little-endian), which the first frame's size doesn't show.
QSize canvasSize(QImageReader& reader)
{
    const QSize first = reader.size();
    if (reader.format() != "gif" || !reader.device())
        return first;
    const QByteArray head = reader.device()->peek(10);
    if (head.size() < 10)
        return first;
    const auto word = [&](int at) { return int(uchar(head[at])) | int(uchar(head[at + 1])) << 8; };
    return first.expandedTo(QSize(word(6), word(8)));
}

// A decoded frame held to the plan whatever size the decoder gave it (a GIF's frame may reach
// past its canvas): its long side at most `side` and its area at most `area`.
QImage fitted(QImage image, int side, double area)
{
    const QSize shown = FrameSampling::shownSize(image.size(), side, area);
    if (shown == image.size())
        return image;
    return image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The pixels an animation of `frames` frames to decode may give each one.
double frameArea(int frames)
{
    return frames >= 2 ? double(animationBudget) / frames : double(std::numeric_limits<qint64>::max());
}

enum class Format { GIF, WebP, PNG, Other };

Format formatOf(QIODevice& device)
{
    const QByteArray head = device.peek(12);
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return Format::GIF;
    if (head.size() == 12 && head.startsWith("RIFF") && head.endsWith("WEBP"))
        return Format::WebP;
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        return Format::PNG;
    return Format::Other;
}

// The frames of a picture whose reader decodes at the shown size (GIF, WebP): its layout, read
// without decoding a pixel, must pass the size test; then the frames are sampled and sized by
// the plan and decoded straight into that size.
template <typename Read>
std::optional<Picture> sampled(const std::optional<FrameSampling::Layout>& layout, int limit, bool animated,
                               int* frameCount, const Read& read)
{
    if (!layout || !saneSize(layout->canvas))
        return std::nullopt;
    if (frameCount)
        *frameCount = layout->count;
    const QSize canvas = layout->canvas;
    const Plan chosen = plan(animated ? layout->count : 1, canvas.width(), canvas.height(), limit);
    FrameSampling::Frames kept(layout->count, chosen.step, animated);
    read(FrameSampling::shownSize(canvas, chosen.side, frameArea(kept.keeping())), kept);
    return kept.picture();
}

// The whole of what the device holds from its start, at most a local file's largest.
QByteArray everything(QIODevice& device)
{
    if (auto* buffer = qobject_cast<QBuffer*>(&device))
        return buffer->data();
    if (!device.seek(0))
        return {};
    QByteArray bytes = device.read(largestFile + 1);
    return bytes.size() > largestFile ? QByteArray() : bytes;
}

// The frames of the picture on the device (from its start), sampled and sized by the plan; only
// the first frame unless `animated`. `frameCount` is set to the file's number of frames.
std::optional<Picture> decodeFrames(QIODevice& device, int limit, bool animated = true, int* frameCount = nullptr)
{
    const Format format = formatOf(device);
    if (format == Format::GIF) {
        const std::optional<FrameSampling::Layout> layout = GIFFrames::layout(device);
        return sampled(layout, limit, animated, frameCount, [&](QSize shown, FrameSampling::Frames& kept) {
            GIFFrames::read(device, *layout, shown, kept);
        });
    }
    if (format == Format::WebP) {
        const QByteArray bytes = everything(device);
        const WebPFrames::Reader reader(bytes);
        return sampled(reader.layout(), limit, animated, frameCount,
                       [&](QSize shown, FrameSampling::Frames& kept) { reader.read(shown, kept); });
    }

    QImageReader reader(&device);
    bound(reader);
    if (!reader.canRead())
        return std::nullopt;
    const std::optional<QSize> size = saneSize(canvasSize(reader));
    if (!size)
        return std::nullopt;
    const int count = std::max(1, reader.imageCount());
    if (frameCount)
        *frameCount = count;
    const Plan chosen = plan(animated ? count : 1, size->width(), size->height(), limit);
    const QSize scaled = FrameSampling::shownSize(*size, chosen.side, frameArea(1));

    // A PNG is read straight into its thumbnail, never whole.
    if (format == Format::PNG && device.seek(0)) {
        std::optional<QImage> image = PNGThumbnail::read(device, scaled);
        if (!image)
            return std::nullopt;
        return Picture(std::move(*image));
    }

    // Every frame is held to the plan: within `side`, and an animation's frames together within
    // the budget.
    FrameSampling::Frames kept(count, chosen.step, animated);
    const double area = frameArea(kept.keeping());
    // A reader that scales only after decoding would stretch a frame of another shape than the
    // canvas: such frames are read at their own size and fitted here.
    const bool readsScaled = reader.supportsOption(QImageIOHandler::ScaledSize);
    reader.setAutoTransform(true);

    for (int index = 0; index < count; ++index) {
        const bool keeps = kept.keeps(index);
        // A frame passed over is jumped where the format can; else it is read only for its
        // delay, at its own size, since scaling it would cost more than the read.
        if (!keeps && reader.jumpToNextImage()) {
            kept.pass(reader.nextImageDelay() / 1000.0);
            continue;
        }
        reader.setScaledSize(keeps && readsScaled && scaled != *size ? scaled : QSize());
        QImage image;
        if (!reader.read(&image) || image.isNull())
            break;
        const double delay = reader.nextImageDelay() / 1000.0;
        if (keeps)
            kept.keep(fitted(std::move(image), chosen.side, area), delay);
        else
            kept.pass(delay);
        if (kept.done(index))
            break;
    }
    return kept.picture();
}

// The resolved path of the file inside `base`, links resolved and standardised: none unless it
// lies strictly inside. The file need not exist, so only the folder must resolve.
std::optional<QString> inside(const QString& base, const QString& relative)
{
    const QString root = QFileInfo(base).canonicalFilePath();
    if (root.isEmpty())
        return std::nullopt;
    QString path = QDir::cleanPath(root + u'/' + relative);
    // Links along the way are resolved as far as the path exists.
    QString existing = path;
    QString rest;
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const qsizetype slash = existing.lastIndexOf(u'/');
        if (slash <= 0)
            return std::nullopt;
        rest.prepend(existing.mid(slash));
        existing.truncate(slash);
    }
    const QString real = QFileInfo(existing).canonicalFilePath();
    if (real.isEmpty())
        return std::nullopt;
    path = QDir::cleanPath(real + rest);
    if (!path.startsWith(root + u'/'))
        return std::nullopt;
    return path;
}

struct FileFacts {
    bool regular = false;
    qint64 size = 0;
    double modified = 0; // seconds since 1970, with their fraction
};

std::optional<FileFacts> facts(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return FileFacts{S_ISREG(status.st_mode), qint64(status.st_size),
                     double(status.st_mtim.tv_sec) + double(status.st_mtim.tv_nsec) / 1e9};
}

} // namespace

const QStringList& assetTypes()
{
    static const QStringList types{"png", "jpg", "jpeg", "gif", "webp"};
    return types;
}

bool isAsset(const QString& text)
{
    return text.startsWith(QLatin1String("assets/"));
}

bool animates(bool visible, bool reduceMotion, bool lowPower)
{
    return visible && !reduceMotion && !lowPower;
}

std::optional<QString> file(const QString& reference, const Places& places)
{
    if (DeviceFiles::isReceived(reference))
        return DeviceFiles::resolve(reference, places.received);
    if (Markup::isDrawing(reference))
        return Markup::resolve(reference, places.drawings);
    if (reference.startsWith(QLatin1String("files/")))
        return KeptFiles::resolve(reference, places.kept);
    if (isAsset(reference)) {
        if (!places.app || AppFiles::pathProblem(reference)
            || !assetTypes().contains(QFileInfo(reference).suffix().toLower()))
            return std::nullopt;
        return inside(*places.app, reference);
    }
    const bool fileURL = reference.startsWith(QLatin1String("file://"), Qt::CaseInsensitive);
    if (reference.isEmpty() || (!fileURL && reference.contains(QLatin1String("://"))))
        return std::nullopt;
    QString path = fileURL ? reference.mid(7) : reference;
    if (path == u'~' || path.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + path.mid(1);
    // Outside the app's folders only what the app may read is shown.
    if (!places.canRead || !places.canRead(path))
        return std::nullopt;
    return path;
}

Places settled(const QString& reference, const Places& places)
{
    Places fixed = places;
    fixed.canRead = nullptr;
    // Only a plain or file:// path asks; its answer is kept as the one readable path.
    if (places.canRead && !file(reference, fixed))
        if (const std::optional<QString> allowed = file(reference, places))
            fixed.canRead = [allowed = *allowed](const QString& path) { return path == allowed; };
    return fixed;
}

std::optional<double> version(const QString& reference, const Places& places)
{
    const std::optional<QString> path = file(reference, places);
    const std::optional<FileFacts> found = path ? facts(*path) : std::nullopt;
    if (!found)
        return std::nullopt;
    return found->modified;
}

std::optional<RemoteImages::Picture> local(const QString& reference, const Places& places, int maxPixels, bool animated)
{
    const std::optional<QString> path = file(reference, places);
    const std::optional<FileFacts> found = path ? facts(*path) : std::nullopt;
    if (!found || !found->regular || found->size > largestFile)
        return std::nullopt;
    const QString key = *path + u'|' + QString::number(maxPixels) + u'|' + QString::number(found->modified, 'f', 9);
    if (std::optional<Picture> cached = cache().find(key, animated))
        return cached;
    QFile source(*path);
    if (!source.open(QIODevice::ReadOnly))
        return std::nullopt;
    int count = 1;
    std::optional<Picture> picture = decodeFrames(source, maxPixels, animated, &count);
    if (picture)
        cache().insert(key, *picture, animated || count == 1);
    return picture;
}

std::optional<QSize> pixelSize(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    bound(reader);
    if (!reader.canRead())
        return std::nullopt;
    return saneSize(canvasSize(reader));
}

bool opens(const QByteArray& bytes)
{
    const std::optional<QSize> size = pixelSize(bytes);
    if (!size)
        return false;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return decodeFrames(buffer, smallestSampledSide, false).has_value();
}

Plan plan(int count, int width, int height, int limit)
{
    Plan made;
    made.step = count > mostFrames ? (count + mostFrames - 1) / mostFrames : 1;
    const int frames = (count + made.step - 1) / made.step;
    const int longSide = std::max(width, height);
    made.side = std::max(1, std::min(limit, longSide));
    if (frames >= 2 && longSide > 0) {
        const double ratio = double(made.side) / longSide;
        const double area = double(width) * double(height) * ratio * ratio;
        const double share = double(animationBudget) / frames;
        if (area > share)
            made.side = std::max(smallestSampledSide, int(std::floor(made.side * std::sqrt(share / area))));
    }
    return made;
}

std::optional<RemoteImages::Picture> decode(const QByteArray& bytes, int maxPixels)
{
    const QString key = QStringLiteral("bytes|")
                        + QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())
                        + u'|' + QString::number(maxPixels);
    if (std::optional<Picture> cached = cache().find(key))
        return cached;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    std::optional<Picture> picture = decodeFrames(buffer, maxPixels);
    if (picture)
        cache().insert(key, *picture);
    return picture;
}

std::optional<QByteArray> jpeg(const QByteArray& bytes, int maxPixels)
{
    if (!pixelSize(bytes))
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    bound(reader);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    const int limit = std::max(maxPixels, 1);
    if (std::max(image.width(), image.height()) > limit)
        image = image.scaled(limit, limit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // JPEG has no transparency: what was see-through becomes white, not black.
    if (image.hasAlphaChannel()) {
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        image = std::move(flat);
    }
    QByteArray out;
    QBuffer written(&out);
    written.open(QIODevice::WriteOnly);
    if (!image.save(&written, "JPEG", jpegQuality))
        return std::nullopt;
    return out;
}

} // namespace merrowby::Pictures
