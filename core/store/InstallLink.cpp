/*
 * Checks the address inside an install link before a download starts, and again at a redirect,
 * returning a verdict and touching no network. Both entry points share one test of scheme and
 * login details and compare a lowercased host with the caller's set. They differ in that the first
 * gives a reason for refusing.
 */
#include "core/store/InstallLink.h"

#include <QStringList>
#include <QUrlQuery>

#include <algorithm>

namespace merrowby {

namespace {

bool safeHTTPS(const QUrl& url)
{
    return url.scheme().toLower() == u"https" && url.userName().isEmpty() && url.password().isEmpty();
}

} // namespace

Result<QUrl> InstallLink::target(const QUrl& link, const QSet<QString>& allowedHosts)
{
    const QString notALink =
        QStringLiteral("This isn't a Merrowby install link (merrowby://install?url=https://\u2026)");
    if (link.scheme().toLower() != u"merrowby" || link.host().toLower() != u"install")
        return failed(notALink);
    // The first "url" item counts, and only one with a value.
    const QList<std::pair<QString, QString>> items = QUrlQuery(link).queryItems(QUrl::FullyDecoded);
    const auto item = std::find_if(items.cbegin(), items.cend(), [](const auto& pair) { return pair.first == u"url"; });
    if (item == items.cend() || item->second.isEmpty())
        return failed(notALink);
    // Strict parsing makes a malformed address invalid, where the tolerant mode would try to
    // repair it.
    const QUrl url(item->second, QUrl::StrictMode);
    if (!url.isValid())
        return failed(notALink);
    if (!safeHTTPS(url) || url.host().isEmpty())
        return failed(QStringLiteral("Install links must point at an https:// address"));
    const QString host = url.host().toLower();
    if (!allowedHosts.contains(host)) {
        // A set has no fixed order, so sorting keeps the message the same from run to run.
        QStringList hosts = allowedHosts.values();
        hosts.sort();
        return failed(QStringLiteral("Apps can be installed by link only from ") + hosts.join(QStringLiteral(", "))
                      + QStringLiteral("; ") + host
                      + QStringLiteral(" isn't one of them. Download the file and open it instead"));
    }
    return url;
}

bool InstallLink::allowsRedirect(const QUrl& url, const QSet<QString>& allowedHosts)
{
    return safeHTTPS(url) && allowedHosts.contains(url.host().toLower());
}

} // namespace merrowby
