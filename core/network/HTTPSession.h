#pragma once

// The HTTP client that fetches and sign-ins go through. One session belongs to one app: its
// cookies stay with it, so no app sees another's. Every request skips any local cache, follows
// redirects only as its guard allows (the client itself never follows one), stops keeping a
// body once it passes the caller's cap, and gives up after its idle time-out.

#include "core/async/Cancellation.h"
#include "core/base/Error.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QUrl>

#include <memory>
#include <optional>

namespace merrowby {

class RedirectGuard;

using HTTPHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HTTPRequest {
    QUrl url;
    QByteArray method = "GET";
    HTTPHeaders headers;             // sent in order; names as given
    std::optional<QByteArray> body;  // sent whatever the method
    std::optional<QString> bodyFile; // sent instead of `body`, streamed from the file as it goes
    int timeoutSeconds = 30;         // the longest wait for the next byte
    int totalSeconds = 0;            // the longest wait for the whole answer, redirects included; 0: none
    qint64 maxBody = -1;             // bytes kept of the body; -1 keeps all
    // A body announced past maxBody is still read up to it (its start shown), not dropped unread.
    bool keepsStart = false;
    bool cookies = true; // false: the session's cookies are neither sent nor kept
    // Cancelled: the request is abandoned and `send` throws TaskCancelled.
    CancelToken cancel{};

    // Sets a header, replacing any of the same name (names compared without regard to case).
    void setHeader(const QByteArray& name, const QByteArray& value);
    bool hasHeader(const QByteArray& name) const;
};

struct HTTPAnswer {
    int status = 0;
    HTTPHeaders headers;
    QByteArray body;   // at most maxBody + 1 bytes
    bool over = false; // the body was longer than maxBody and was not read to its end
    QUrl url;          // where the answer came from

    // The first header of the name (compared without regard to case).
    std::optional<QByteArray> header(const QByteArray& name) const;
};

// A request that got no HTTP answer.
class TransportError : public Error {
public:
    enum class Kind { timedOut, hostNotFound, cannotConnect, offline, connectionLost, tls, other };

    TransportError(Kind kind, QString description) : Error(std::move(description)), kind(kind) {}

    Kind kind;
};

class HTTPSession {
public:
    HTTPSession();
    ~HTTPSession();
    HTTPSession(const HTTPSession&) = delete;
    HTTPSession& operator=(const HTTPSession&) = delete;

    // Trusts the PEM certificates as authorities too, for this session only.
    void addCertificateAuthorities(const QByteArray& pem);

    // Sends the request and follows the redirects the guard allows. A refused redirect ends with
    // the redirect answer itself. Throws TransportError when no answer came, TaskCancelled when
    // the request's token was cancelled first.
    QCoro::Task<HTTPAnswer> send(HTTPRequest request, RedirectGuard& guard);

    // The program's own User-Agent, for the servers that ask callers to name themselves:
    // "Merrowby/" and the version, or "Merrowby" without one.
    static QByteArray userAgent();

    // Redirects followed at most in one request.
    static constexpr int maxRedirects = 16;
    static constexpr qint64 cappedPiece = 65536; // bytes read at a time of a body with a cap

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace merrowby
