#include "core/network/HTTPSession.h"

#include "core/network/RedirectGuard.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QDeadlineTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

#include <memory>
#include <optional>

namespace merrowby {

void HTTPRequest::setHeader(const QByteArray& name, const QByteArray& value)
{
    headers.removeIf([&](const auto& header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
    headers.append({name, value});
}

bool HTTPRequest::hasHeader(const QByteArray& name) const
{
    for (const auto& header : headers)
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

std::optional<QByteArray> HTTPAnswer::header(const QByteArray& name) const
{
    for (const auto& header : headers)
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    return std::nullopt;
}

struct HTTPSession::Private {
    // Deleted through the event loop, after the replies it still holds are gone: deleting it
    // while one waits for its own deferred deletion races the client's worker thread.
    QNetworkAccessManager* manager = new QNetworkAccessManager;
    // Made at the first HTTPS request or added authority: reading the default loads the TLS
    // backend and starts OpenSSL, which a program whose apps fetch nothing never needs.
    std::optional<QSslConfiguration> tls;

    QSslConfiguration& tlsConfiguration()
    {
        if (!tls) {
            tls = QSslConfiguration::defaultConfiguration();
            trustCertificateFile(*tls);
        }
        return *tls;
    }

    // The extra trust file that OpenSSL's own programs take from SSL_CERT_FILE, read when the
    // session first needs its authorities; its certificates are trusted beside the system's.
    static void trustCertificateFile(QSslConfiguration& configuration)
    {
        const QString path = qEnvironmentVariable("SSL_CERT_FILE");
        if (path.isEmpty())
            return;
        const QList<QSslCertificate> extra = QSslCertificate::fromPath(path, QSsl::Pem);
        if (extra.isEmpty())
            return;
        // Listing authorities ends Qt's loading of the system's on demand, so they are listed too.
        configuration.setCaCertificates(QSslConfiguration::systemCaCertificates() + configuration.caCertificates()
                                        + extra);
    }

    // The request as the client sends it: never from or into a cache, redirects left to the
    // session, the session's cookies only when the request takes them.
    QNetworkRequest wireRequest(const HTTPRequest& request)
    {
        QNetworkRequest wire(request.url);
        wire.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        wire.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        wire.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        if (!request.cookies) {
            wire.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
            wire.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        }
        if (request.url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
            wire.setSslConfiguration(tlsConfiguration());
        for (const auto& [name, value] : request.headers)
            wire.setRawHeader(name, value);
        return wire;
    }

    QNetworkReply* start(QNetworkRequest& wire, const HTTPRequest& request)
    {
        // A file is read a piece at a time as the client sends it, never whole; it lives as long
        // as the reply that reads it.
        std::unique_ptr<QFile> upload;
        if (request.bodyFile) {
            upload = std::make_unique<QFile>(*request.bodyFile);
            if (!upload->open(QIODevice::ReadOnly))
                throw TransportError(TransportError::Kind::other, QStringLiteral("Couldn't read ") + *request.bodyFile
                                                                      + QStringLiteral(": ") + upload->errorString());
            wire.setHeader(QNetworkRequest::ContentLengthHeader, upload->size());
        }
        // A HEAD goes as the client's own: as a custom verb, its answer's announced length would
        // be awaited as a body that never comes.
        QNetworkReply* reply = upload         ? manager->sendCustomRequest(wire, request.method, upload.get())
                               : request.body ? manager->sendCustomRequest(wire, request.method, *request.body)
                               : request.method == "HEAD" ? manager->head(wire)
                                                          : manager->sendCustomRequest(wire, request.method);
        if (upload)
            upload.release()->setParent(reply);
        return reply;
    }

    ~Private() { manager->deleteLater(); }
};

HTTPSession::HTTPSession() : d(std::make_unique<Private>())
{
    // Cookies live and die with this session, never in a jar another app reads.
    d->manager->setCookieJar(new QNetworkCookieJar(d->manager));
    d->manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HTTPSession::~HTTPSession() = default;

void HTTPSession::addCertificateAuthorities(const QByteArray& pem)
{
    d->tlsConfiguration().addCaCertificates(QSslCertificate::fromData(pem, QSsl::Pem));
}

namespace {

TransportError transportError(QNetworkReply::NetworkError code, const QString& text)
{
    using K = TransportError::Kind;
    switch (code) {
    case QNetworkReply::TimeoutError:
        return {K::timedOut, text};
    case QNetworkReply::HostNotFoundError:
        return {K::hostNotFound, text};
    case QNetworkReply::ConnectionRefusedError:
        return {K::cannotConnect, text};
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return {K::offline, text};
    case QNetworkReply::RemoteHostClosedError:
        return {K::connectionLost, text};
    case QNetworkReply::SslHandshakeFailedError:
        return {K::tls, text};
    default:
        return {K::other, text};
    }
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct Hop {
    HTTPAnswer answer;
    std::optional<TransportError> error;
};

// The client writes header lines as given: a line break inside one would start a header, or
// a request, that nobody declared.
void refuseLineBreaks(const HTTPHeaders& headers)
{
    for (const auto& [name, value] : headers)
        if (name.contains('\r') || name.contains('\n') || name.contains('\0') || value.contains('\r')
            || value.contains('\n') || value.contains('\0'))
            throw TransportError(TransportError::Kind::other,
                                 QStringLiteral("The header ") + QString::fromUtf8(name).simplified()
                                     + QStringLiteral(" holds a line break, so the request wasn't sent"));
}

// Keeps what has come of the body, a capped one up to a piece past its cap.
void takeBody(QNetworkReply& reply, HTTPAnswer& answer, qint64 cap, QTimer& idle)
{
    if (answer.over || !reply.isOpen())
        return;
    if (cap < 0) {
        answer.body += reply.readAll();
        return;
    }
    while (reply.bytesAvailable() > 0 && answer.body.size() <= cap) {
        const QByteArray piece = reply.read(std::min<qint64>(HTTPSession::cappedPiece, cap + 1 - answer.body.size()));
        if (piece.isEmpty())
            break;
        answer.body += piece;
    }
    if (answer.body.size() > cap) {
        // Past the cap nothing more is kept, so nothing more is read.
        answer.body.truncate(cap + 1);
        answer.over = true;
        idle.stop();
        reply.abort();
    }
}

// The head has come: one buffer for the whole body, when its length is announced.
void weighAnnouncedBody(QNetworkReply& reply, HTTPAnswer& answer, const HTTPRequest& request, QTimer& idle)
{
    const qint64 cap = request.maxBody;
    const qint64 announced = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong();
    // A body announced past the cap would be over it: nothing of it is read.
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (cap >= 0 && announced > cap && !request.keepsStart && request.method != "HEAD" && status >= 200 && status != 204
        && status != 304) {
        answer.over = true;
        idle.stop();
        reply.abort();
        return;
    }
    // Only up to the cap: the announced length is the peer's word, not a promise.
    if (announced > 0 && cap >= 0)
        answer.body.reserve(qsizetype(std::min(announced, cap + 1)));
}

// Whoever cancels, the reply is stopped on its own thread; gone before the reply is.
CancelToken::Registration stopOnCancel(const CancelToken& cancel, QNetworkReply* reply,
                                       const std::shared_ptr<bool>& cancelled)
{
    const QPointer<QNetworkReply> stoppable(reply);
    return cancel.onCancel([stoppable, cancelled] {
        if (!stoppable)
            return;
        QMetaObject::invokeMethod(stoppable, [stoppable, cancelled] {
            if (!stoppable)
                return;
            *cancelled = true;
            stoppable->abort();
        });
    });
}

// The status of a finished reply; one that timed out, got no status or lost its connection
// throws instead.
int finishedStatus(QNetworkReply& reply, const HTTPAnswer& answer, bool timedOut)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (timedOut)
        throw TransportError(TransportError::Kind::timedOut, QStringLiteral("The request timed out."));
    if (!status.isValid()) {
        if (reply.error() != QNetworkReply::NoError)
            throw transportError(reply.error(), reply.errorString());
        throw TransportError(TransportError::Kind::other, QStringLiteral("No answer came."));
    }
    if (!answer.over && reply.error() != QNetworkReply::NoError && reply.error() < QNetworkReply::ContentAccessDenied
        && reply.error() != QNetworkReply::OperationCanceledError)
        throw transportError(reply.error(), reply.errorString());
    return status.toInt();
}

// The answer of one hop, read to its end: the idle time-out starts again at every sign of
// life, the deadline holds for the whole request.
QCoro::Task<HTTPAnswer> receive(QNetworkReply* reply, const HTTPRequest& request, const QDeadlineTimer& deadline)
{
    HTTPAnswer answer;
    bool timedOut = false;
    QTimer idle;
    idle.setSingleShot(true);
    idle.setInterval(std::max(1, request.timeoutSeconds) * 1000);
    QObject::connect(&idle, &QTimer::timeout, reply, [&] {
        timedOut = true;
        reply->abort();
    });
    const qint64 cap = request.maxBody;
    // A capped body is read a piece at a time, and Qt holds at most a piece for it, so
    // however fast the peer sends, no more than the cap and a piece is ever in memory.
    if (cap >= 0)
        reply->setReadBufferSize(HTTPSession::cappedPiece);
    const auto take = [&] { takeBody(*reply, answer, cap, idle); };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        idle.start();
        take();
    });
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [&] { idle.start(); });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
        idle.start();
        weighAnnouncedBody(*reply, answer, request, idle);
    });
    QTimer whole;
    whole.setSingleShot(true);
    QObject::connect(&whole, &QTimer::timeout, reply, [&] {
        timedOut = true;
        reply->abort();
    });
    if (!deadline.isForever())
        whole.start(int(std::max<qint64>(1, deadline.remainingTime())));
    idle.start();
    const auto cancelled = std::make_shared<bool>(false);
    const CancelToken::Registration stop = stopOnCancel(request.cancel, reply, cancelled);
    if (!reply->isFinished())
        co_await qCoro(reply, &QNetworkReply::finished);
    idle.stop();
    whole.stop();
    if (*cancelled || request.cancel.isCancelled())
        throw TaskCancelled();
    take();
    reply->disconnect();

    answer.status = finishedStatus(*reply, answer, timedOut);
    answer.url = request.url;
    for (const auto& pair : reply->rawHeaderPairs())
        answer.headers.append(pair);
    co_return answer;
}

// A 303, and a 301 or 302 after a POST, go on as a GET without the body.
void redirect(HTTPRequest& request, int status, const QUrl& target)
{
    if (status == 303 || ((status == 301 || status == 302) && request.method == "POST")) {
        request.method = "GET";
        request.body.reset();
        request.headers.removeIf(
            [](const auto& header) { return header.first.compare("Content-Type", Qt::CaseInsensitive) == 0; });
    }
    request.url = target;
}

} // namespace

QByteArray HTTPSession::userAgent()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QByteArray("Merrowby") : "Merrowby/" + version.toUtf8();
}

QCoro::Task<HTTPAnswer> HTTPSession::send(HTTPRequest request, RedirectGuard& guard)
{
    refuseLineBreaks(request.headers);
    const QDeadlineTimer deadline =
        request.totalSeconds > 0 ? QDeadlineTimer(qint64(request.totalSeconds) * 1000) : QDeadlineTimer::Forever;
    for (int hop = 0;; ++hop) {
        request.cancel.throwIfCancelled();
        QNetworkRequest wire = d->wireRequest(request);
        QNetworkReply* reply = d->start(wire, request);
        const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(
            reply, [](QNetworkReply* r) { r->deleteLater(); });
        HTTPAnswer answer = co_await receive(reply, request, deadline);

        const std::optional<QByteArray> location = answer.header("Location");
        if (!isRedirect(answer.status) || !location)
            co_return answer;
        const QUrl target = request.url.resolved(QUrl::fromEncoded(*location));
        if (!guard.decide(target))
            co_return answer;
        if (hop >= maxRedirects)
            throw TransportError(TransportError::Kind::other, QStringLiteral("Too many redirects"));
        redirect(request, answer.status, target);
    }
}

} // namespace merrowby
