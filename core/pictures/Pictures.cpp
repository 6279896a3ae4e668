#include "core/pictures/Pictures.h"
#include "core/pictures/Jpeg.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <cmath>
#include <list>
#include <mutex>

namespace merrowby::Pictures {

namespace {

using RemoteImages::Picture;

// Decoded pictures by key, the least recently used dropped first once either limit is passed.
class Cache {
public:
    std::optional<Picture> find(const QString& key)
    {
        const std::lock_guard<std::mutex> held(m_lock);
        const auto found = m_index.constFind(key);
        if (found == m_index.cend())
            return std::nullopt;
        m_order.splice(m_order.begin(), m_order, *found);
        return m_order.front().picture;
    }

    void insert(const QString& key, const Picture& picture)
    {
        const std::lock_guard<std::mutex> held(m_lock);
        if (const auto found = m_index.constFind(key); found != m_index.cend())
            drop(*found);
        m_order.push_front(Entry{key, picture, RemoteImages::byteCount(picture.frames)});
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

// The frames of the picture the reader is open on, sampled and sized by the plan.
std::optional<Picture> decodeFrames(QImageReader& reader, int limit)
{
    if (!reader.canRead())
        return std::nullopt;
    const std::optional<QSize> size = saneSize(reader.size());
    if (!size)
        return std::nullopt;
    const int count = std::max(1, reader.imageCount());
    const Plan chosen = plan(count, size->width(), size->height(), limit);
    const int longSide = std::max(size->width(), size->height());
    QSize scaled;
    if (longSide > chosen.side) {
        const double scale = double(chosen.side) / longSide;
        scaled = QSize(std::max(1, int(std::lround(size->width() * scale))),
                       std::max(1, int(std::lround(size->height() * scale))));
    }
    reader.setAutoTransform(true);

    QList<QImage> frames;
    QList<double> delays;
    for (int index = 0; index < count; ++index) {
        const bool kept = index % chosen.step == 0;
        // Frames passed over are read only for their delays, at their own size.
        reader.setScaledSize(kept ? scaled : QSize());
        QImage image;
        if (!reader.read(&image) || image.isNull())
            break;
        double delay = reader.nextImageDelay() / 1000.0;
        if (!(delay >= shortestDelay))
            delay = defaultDelay;
        if (kept) {
            frames.append(image);
            delays.append(delay);
        } else if (!delays.isEmpty()) {
            // A kept frame shows as long as the frames passed over after it together.
            delays.last() += delay;
        }
    }
    if (frames.isEmpty())
        return std::nullopt;
    if (frames.size() < 2)
        delays.clear();
    return Picture(std::move(frames), std::move(delays));
}

} // namespace

std::optional<QSize> pixelSize(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!reader.canRead())
        return std::nullopt;
    return saneSize(reader.size());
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
    QImageReader reader(&buffer);
    std::optional<Picture> picture = decodeFrames(reader, maxPixels);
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
