/*
 * Turns a relative path, a method and an optional JSON body into one authorised request to the
 * site, and its error answers into failures. Each call checks address, origin, token and scheme in
 * turn before the request is built, so a refused call sends nothing. The answer comes back with
 * its status untouched; a flow that treats some statuses as data, such as a 409, looks at them
 * first and then passes the rest to the status check.
 */
#include "core/messaging/E2ESite.h"

#include "core/messaging/Inbox.h"
#include "core/network/HTTPSession.h"
#include "core/network/RedirectGuard.h"

namespace merrowby::E2ESync {

namespace {

// https, or plain http to the loopback only: the token goes in every request.
bool secure(const QUrl& url)
{
    if (url.scheme() == u"https")
        return true;
    return url.scheme() == u"http" && Inbox::loopbackNames().contains(url.host().toLower());
}

Failure insecure()
{
    return Failure(QStringLiteral("The Merrowby site's address isn't https, so nothing was sent to it"),
                   QStringLiteral("insecure_site"));
}

} // namespace

Failure notConnected()
{
    return Failure(QStringLiteral("This device isn't connected to the Merrowby site"), std::nullopt);
}

SiteCaller httpAPI(std::shared_ptr<HTTPSession> session, std::optional<QUrl> base, std::optional<QString> token)
{
    // The captures live in the closure, not in the coroutine's frame, so whoever calls it must
    // keep the closure alive until the returned task finishes.
    return [session = std::move(session), base = std::move(base), token = std::move(token)](
               QString path, QString method, std::optional<JSONValue> body) -> QCoro::Task<SiteAnswer> {
        if (!base || !base->isValid())
            throw notConnected();
        // URL resolution replaces whatever follows the base path's last slash: devices/me against
        // /api/ gives /api/devices/me, but against /api it gives /devices/me.
        const QUrl url = base->resolved(QUrl(path, QUrl::StrictMode));
        // A path that reaches past the base (another host, scheme or port) would carry the token
        // somewhere else.
        if (!url.isValid() || path.isEmpty() || !RedirectGuard::sameOrigin(url, *base))
            throw notConnected();
        if (!token || token->isEmpty())
            throw notConnected();
        // The address already shares the base's origin here, so this judges the base's scheme and
        // host too.
        if (!secure(url))
            throw insecure();

        HTTPRequest request;
        request.url = url;
        request.method = method.toLatin1();
        request.timeoutSeconds = siteTimeout;
        request.totalSeconds = siteTimeout;
        request.maxBody = siteAnswerLimit;
        request.cookies = false;
        request.setHeader("Accept", "application/json");
        request.setHeader("Authorization", "Bearer " + token->toUtf8());
        if (body) {
            request.body = body->encoded();
            request.setHeader("Content-Type", "application/json");
        }
        RedirectGuard guard = RedirectGuard::sameOrigin(url);
        const HTTPAnswer answer = co_await session->send(std::move(request), guard);

        // Read as no JSON, an answer past the cap would pass for an empty roster or key list.
        if (answer.over)
            throw Failure(QStringLiteral("The Merrowby site's answer was longer than %1 MB, so it wasn't read")
                              .arg(siteAnswerLimit / (1024 * 1024)),
                          QStringLiteral("answer_too_long"));
        SiteAnswer out;
        out.status = answer.status;
        // A body that isn't JSON becomes JSON null and keeps its status, so an HTML error page
        // still reaches the status check.
        out.json = JSONValue::parse(answer.body).value_or(JSONValue());
        co_return out;
    };
}

void checkStatus(int status, const JSONValue& json)
{
    if (status >= 200 && status <= 299)
        return;
    // Must come before the general case, which would show the site's own message; a 403 with
    // another code falls through to it.
    if (status == 403 && json["code"].stringValue() == QStringLiteral("not_paired"))
        throw Failure::notPaired();
    if (status == 401)
        throw Failure(QStringLiteral("The site no longer knows this device (removed on its Devices page?). Connect "
                                     "again in Settings"),
                      QStringLiteral("unauthorized"));
    // A 500 without a message text reads "The site said HTTP 500".
    const QString message =
        json["message"].stringValue().value_or(QStringLiteral("The site said HTTP ") + QString::number(status));
    throw Failure(message, json["code"].stringValue());
}

} // namespace merrowby::E2ESync
