#include "app/cardsources/GalleryCatalog.h"

#include "core/messaging/RelayDevices.h"

#include <QPointer>

#include <exception>

namespace merrowby {

GalleryCatalog::GalleryCatalog(QObject* parent) : QObject(parent) {}

GalleryCatalog::GalleryCatalog(Services services, QObject* parent) : QObject(parent), m_services(std::move(services)) {}

GalleryCatalog::~GalleryCatalog() = default;

GalleryCatalog& GalleryCatalog::shared()
{
    static GalleryCatalog* catalog = new GalleryCatalog();
    return *catalog;
}

void GalleryCatalog::setServices(Services services)
{
    m_services = std::move(services);
}

QUrl GalleryCatalog::requestURL(const QUrl& site)
{
    // The base's path is "/", so the catalogue's path goes under it as relay requests do.
    return Relay::apiBase(site).resolved(QUrl(QStringLiteral("gallery/apps.json")));
}

std::optional<QUrl> GalleryCatalog::installLink(const Gallery::Listing& listing)
{
    // Every character outside the unreserved set is escaped, so "&", "=", "+" and "#" of the
    // document's address stay inside the one value, and its own escapes come back as they were.
    const QByteArray value = QUrl::toPercentEncoding(listing.json.toString(QUrl::FullyEncoded));
    QUrl link;
    link.setScheme(QStringLiteral("merrowby"));
    link.setHost(QStringLiteral("install"));
    link.setQuery(QStringLiteral("url=") + QString::fromLatin1(value), QUrl::StrictMode);
    if (!link.isValid())
        return std::nullopt;
    return link;
}

void GalleryCatalog::setApps(std::vector<Gallery::Listing> apps)
{
    if (apps == m_apps)
        return;
    m_apps = std::move(apps);
    m_observers.notify();
}

void GalleryCatalog::refresh()
{
    if (!m_services.site)
        return;
    const QUrl site = m_services.site();
    // Another site's listings never show, not even while its fetch is still under way.
    if (m_fetchedFrom != std::optional<QUrl>(site)) {
        setApps({});
        m_fetched.reset();
    }
    if (m_fetching)
        return;
    // Fresh up to and including 300 seconds, and while the clock stands before the answer's time.
    if (m_fetched && m_fetched->msecsTo(m_services.now()) <= qint64(freshSeconds * 1000))
        return;
    if (!m_services.send)
        return;
    m_fetching = true;
    (void)fetch(requestURL(site), site);
}

QCoro::Task<void> GalleryCatalog::fetch(QUrl url, QUrl site)
{
    const QPointer<GalleryCatalog> self(this);
    HTTPRequest request;
    request.url = std::move(url);
    request.method = "GET";
    request.setHeader("Accept", "application/json");
    request.timeoutSeconds = timeoutSeconds;
    request.totalSeconds = timeoutSeconds;
    request.cookies = false;
    std::optional<HTTPAnswer> answer;
    try {
        answer = co_await m_services.send(std::move(request));
    } catch (const std::exception&) {
        // No network, a time-out, a refused address: the catalog stays as it was.
    }
    if (!self)
        co_return;
    m_fetching = false;
    // An answer for a site that is no longer the current one is dropped, and so sets no time:
    // the next refresh fetches from the new site.
    if (!answer || answer->status != 200 || !m_services.site || m_services.site() != site)
        co_return;
    // A body that doesn't read empties the list and still counts as a fetch.
    setApps(Gallery::listings(answer->body));
    m_fetched = m_services.now();
    m_fetchedFrom = site;
}

void GalleryCatalog::install(const Gallery::Listing& listing)
{
    const std::optional<QUrl> link = installLink(listing);
    if (!link || !m_services.installFromLink)
        return;
    const QString text = link->toString(QUrl::FullyEncoded);
    (void)m_services.installFromLink(text);
}

} // namespace merrowby
