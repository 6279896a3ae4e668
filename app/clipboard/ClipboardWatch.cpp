#include "app/clipboard/ClipboardWatch.h"

#include "core/network/Secrets.h"
#include "core/store/FileOps.h"
#include "core/system/ClipboardPrivacy.h"
#include "core/system/ClipboardRead.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>

namespace merrowby {

namespace {

// The picture types read, in order of preference.
const QStringList& imageTypes()
{
    static const QStringList types{"image/png", "image/tiff", "image/jpeg", "image/heic"};
    return types;
}

ClipboardSnapshot hiddenSnapshot(qint64 change)
{
    ClipboardSnapshot snapshot;
    snapshot.change = change;
    snapshot.hidden = true;
    return snapshot;
}

// The clipboard service of the action host and of each clipboard source: both go through the
// one watch, which outlives them on the main thread.
class WatchService : public ClipboardService {
public:
    WatchService(ClipboardWatch* watch, bool forSource, QStringList ignoring)
        : m_watch(watch),
          m_forSource(forSource),
          m_ignoring(std::move(ignoring))
    {}

    QCoro::Task<void> write(ClipboardItem item) override
    {
        m_watch->write(item);
        co_return;
    }

    QCoro::Task<ClipboardSnapshot> read(QStringList kinds) override
    {
        co_return m_watch->read(kinds, m_forSource, m_ignoring);
    }

private:
    ClipboardWatch* m_watch;
    bool m_forSource;
    QStringList m_ignoring;
};

} // namespace

ClipboardWatch::ClipboardWatch(std::shared_ptr<Pasteboard> pasteboard, std::function<FrontApp()> front,
                               std::function<QStringList()> secrets)
    : m_pasteboard(std::move(pasteboard)),
      m_front(std::move(front)),
      m_secrets(std::move(secrets))
{
    if (!m_secrets)
        m_secrets = [] { return SeenSecrets::all(); };
    m_timer.setInterval(pollMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
}

QString ClipboardWatch::ownID()
{
    return QStringLiteral("merrowby");
}

QString ClipboardWatch::ownName()
{
    return QStringLiteral("Merrowby");
}

Subscription ClipboardWatch::subscribe(std::function<void()> callback)
{
    Subscription subscription = m_subscribers.add(std::move(callback));
    start();
    return subscription;
}

void ClipboardWatch::start()
{
    if (m_timer.isActive())
        return;
    // What was copied before the watch started keeps no origin.
    m_last = m_pasteboard->changeCount();
    m_timer.start();
}

void ClipboardWatch::tick()
{
    const qint64 count = m_pasteboard->changeCount();
    if (count == m_last)
        return;
    m_last = count;
    // An origin already recorded for this count is the program's own write.
    if (!m_origin || m_origin->change != count) {
        const FrontApp front = frontNow();
        m_origin = Origin{count, front.id, front.name};
    }
    m_subscribers.notify();
}

void ClipboardWatch::noteOwnWrite(qint64 change)
{
    if (!m_timer.isActive())
        return;
    m_origin = Origin{change, ownID(), ownName()};
}

FrontApp ClipboardWatch::frontNow() const
{
    return m_front ? m_front() : FrontApp{};
}

ClipboardSnapshot ClipboardWatch::read(const QStringList& kinds, bool forSource, const QStringList& ignoring)
{
    const qint64 change = m_pasteboard->changeCount();
    const QStringList types = m_pasteboard->types();
    std::optional<Origin> origin;
    if (m_origin && m_origin->change == change)
        origin = m_origin;

    if (!forSource) {
        std::optional<QString> privacyID = origin ? origin->id : std::nullopt;
        if (!privacyID)
            privacyID = frontNow().id;
        return build(kinds, change, types, std::nullopt, privacyID);
    }
    if (!origin)
        return hiddenSnapshot(change);
    if (ClipboardRead::isIgnored(origin->id, ignoring))
        return hiddenSnapshot(change);
    if (m_lastRead && m_lastRead->change == change && m_lastRead->kinds == kinds)
        return m_lastRead->snapshot;
    ClipboardSnapshot snapshot = build(kinds, change, types, origin, origin->id);
    m_lastRead = LastRead{change, kinds, snapshot};
    return snapshot;
}

ClipboardSnapshot ClipboardWatch::build(const QStringList& kinds, qint64 change, const QStringList& types,
                                        const std::optional<Origin>& origin, const std::optional<QString>& privacyID)
{
    if (ClipboardRead::isPrivate(types, privacyID))
        return hiddenSnapshot(change);
    // Password managers here mark a secret copy with a hint instead of a type of its own.
    const QString hint = ClipboardRead::passwordHintType();
    if (types.contains(hint) && ClipboardRead::isSecretHint(m_pasteboard->data(hint)))
        return hiddenSnapshot(change);

    ClipboardSnapshot snapshot;
    snapshot.change = change;
    if (origin) {
        snapshot.from = origin->name;
        snapshot.fromID = origin->id;
    }
    QStringList files;
    if (kinds.contains(QStringLiteral("files")) || kinds.contains(QStringLiteral("image")))
        files = m_pasteboard->files();
    if (kinds.contains(QStringLiteral("files")))
        snapshot.files = files.mid(0, ClipboardRead::maxCopiedFiles);
    if (kinds.contains(QStringLiteral("text"))) {
        snapshot.text = m_pasteboard->text();
        if (snapshot.text && ClipboardPrivacy::isStoredSecret(*snapshot.text, m_secrets()))
            return hiddenSnapshot(change);
    }
    // A copied file or text never also gives a picture.
    if (kinds.contains(QStringLiteral("image")) && (!snapshot.text || snapshot.text->isEmpty()) && files.isEmpty())
        snapshot.image = image(types);
    return snapshot;
}

std::optional<QByteArray> ClipboardWatch::image(const QStringList& types)
{
    QString type;
    for (const QString& candidate : imageTypes())
        if (types.contains(candidate)) {
            type = candidate;
            break;
        }
    if (type.isEmpty())
        return std::nullopt;
    const QByteArray data = m_pasteboard->data(type);
    if (data.isEmpty() || data.size() > ClipboardRead::maxImageBytes)
        return std::nullopt;
    if (type == QLatin1String("image/png"))
        return data;
    const QImage picture = QImage::fromData(data);
    if (picture.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG") || png.isEmpty() || png.size() > ClipboardRead::maxImageBytes)
        return std::nullopt;
    return png;
}

void ClipboardWatch::write(const ClipboardItem& item)
{
    if (const auto* text = std::get_if<ClipboardItem::Text>(&item.value)) {
        m_pasteboard->writeText(text->text);
    } else if (const auto* image = std::get_if<ClipboardItem::Image>(&item.value)) {
        const QImage picture(image->file);
        if (picture.isNull())
            throw CapabilityFailure(QStringLiteral("'") + QFileInfo(image->file).fileName()
                                    + QStringLiteral("' isn't an image"));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        m_pasteboard->writeImage(png);
    } else if (const auto* files = std::get_if<ClipboardItem::Files>(&item.value)) {
        m_pasteboard->writeFiles(files->files);
    }
    noteOwnWrite(m_pasteboard->changeCount());
}

std::shared_ptr<ClipboardService> ClipboardWatch::stepService()
{
    return std::make_shared<WatchService>(this, false, QStringList());
}

std::shared_ptr<ClipboardService> ClipboardWatch::sourceReader(QStringList ignoring)
{
    return std::make_shared<WatchService>(this, true, std::move(ignoring));
}

} // namespace merrowby
