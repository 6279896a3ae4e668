#include "core/store/IconImage.h"

#include "core/network/HTTPSession.h"
#include "core/network/RedirectGuard.h"
#include "core/review/SHA256Digest.h"
#include "core/store/FileOps.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

namespace merrowby {

namespace IconImage {

namespace {

const QStringList allowedKeys{QStringLiteral("png_base64"), QStringLiteral("url")};

Checked issue(const QString& path, const QString& code, const QString& message,
              std::optional<QStringList> allowed = std::nullopt)
{
    return Checked{std::nullopt, {Issue(path, code, message, std::move(allowed))}};
}

bool inAlphabet(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/'
           || c == '=';
}

// The bytes of base64 text, skipping characters outside the alphabet (line breaks, spaces).
std::optional<QByteArray> decodeBase64(const QString& text)
{
    QByteArray kept;
    const QByteArray utf8 = text.toUtf8();
    kept.reserve(utf8.size());
    for (char c : utf8) {
        if (inAlphabet(c))
            kept.append(c);
    }
    // Whole groups of four only: unpadded text is not base64 here.
    if (kept.size() % 4 != 0)
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(kept, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

bool isHTTPS(const QUrl& url)
{
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

// An address that carries no credentials to a host.
bool plainHTTPS(const QUrl& url)
{
    return url.isValid() && isHTTPS(url) && !url.host().isEmpty() && url.userName().isEmpty()
           && url.password().isEmpty();
}

const QString notAPicture = QStringLiteral("The icon isn't a PNG, JPEG, HEIC, GIF or TIFF image under 1 MB");

} // namespace

Checked input(const std::optional<JSONValue>& argument)
{
    if (!argument || argument->isNull())
        return {};
    const JSONObject* object = argument->objectValue();
    if (!object || object->size() != 1)
        return issue(QStringLiteral("icon_image"), QStringLiteral("invalid_value"),
                     QStringLiteral("icon_image is { \"png_base64\": \"…\" } or { \"url\": \"https://…\" }"),
                     allowedKeys);
    const auto& member = object->members().front();
    const std::optional<QString> text = member.value.stringValue();
    if (member.key == u"png_base64" && text) {
        const auto bytes = decodeBase64(*text);
        if (!bytes)
            return issue(QStringLiteral("icon_image.png_base64"), QStringLiteral("invalid_value"),
                         QStringLiteral("Not valid base64"));
        if (bytes->size() > maxBytes)
            return issue(QStringLiteral("icon_image.png_base64"), QStringLiteral("too_large"),
                         QStringLiteral("The icon is ") + QString::number(bytes->size() / 1024)
                             + QStringLiteral(" KB; the limit is 1 MB"));
        return Checked{Input{Input::Kind::bytes, *bytes, {}}, {}};
    }
    if (member.key == u"url" && text) {
        const QUrl url(*text, QUrl::StrictMode);
        if (!plainHTTPS(url))
            return issue(QStringLiteral("icon_image.url"), QStringLiteral("invalid_value"),
                         QStringLiteral("The icon URL must be https:// with a plain host"));
        return Checked{Input{Input::Kind::url, {}, url}, {}};
    }
    return issue(QStringLiteral("icon_image"), QStringLiteral("invalid_value"),
                 QStringLiteral("icon_image needs 'png_base64' or 'url'"), allowedKeys);
}

QByteArray normalize(const QByteArray& bytes)
{
    if (bytes.size() > maxBytes)
        throw CapabilityFailure(notAPicture);
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    reader.setDecideFormatFromContent(true);
    static const QList<QByteArray> accepted{"png", "jpeg", "gif", "tiff", "heic", "heif"};
    if (!reader.canRead() || !accepted.contains(reader.format().toLower()))
        throw CapabilityFailure(notAPicture);
    // The full image with its orientation applied; an embedded thumbnail is never used.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        throw CapabilityFailure(QStringLiteral("The icon couldn't be decoded"));
    if (image.width() > pixels || image.height() > pixels) {
        // A very long, thin picture keeps at least one pixel across.
        const QSize size = image.size().scaled(pixels, pixels, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (image.isNull())
        throw CapabilityFailure(QStringLiteral("The icon couldn't be decoded"));

    QByteArray png;
    QBuffer target(&png);
    target.open(QIODevice::WriteOnly);
    QImageWriter writer(&target, "png");
    if (!writer.write(image) || png.isEmpty())
        throw CapabilityFailure(QStringLiteral("The icon couldn't be re-encoded"));
    return png;
}

QCoro::Task<QByteArray> fetch(QUrl url, std::shared_ptr<HTTPSession> session)
{
    if (!session)
        session = std::make_shared<HTTPSession>();
    HTTPRequest request;
    request.url = url;
    request.timeoutSeconds = fetchSeconds;
    request.totalSeconds = fetchSeconds;
    request.maxBody = maxBytes;
    request.cookies = false;
    // Every hop stays on https and carries no credentials of its own.
    RedirectGuard guard([](const QUrl& target) { return plainHTTPS(target); });
    const HTTPAnswer answer = co_await session->send(request, guard);
    if (guard.refused()
        || (answer.status >= 300 && answer.status <= 399 && answer.header("Location")
            && !plainHTTPS(url.resolved(QUrl::fromEncoded(*answer.header("Location"))))))
        throw CapabilityFailure(QStringLiteral("The icon URL redirected away from https"));
    if (answer.status < 200 || answer.status > 299)
        throw CapabilityFailure(QStringLiteral("The icon URL answered ") + QString::number(answer.status));
    if (!isHTTPS(answer.url))
        throw CapabilityFailure(QStringLiteral("The icon URL redirected away from https"));
    if (answer.over || answer.body.size() > maxBytes)
        throw CapabilityFailure(QStringLiteral("The icon is over 1 MB"));
    co_return normalize(answer.body);
}

QString hash(const QByteArray& bytes)
{
    return SHA256Digest::hexPairs(bytes).left(12);
}

} // namespace IconImage
} // namespace merrowby
