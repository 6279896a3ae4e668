/*
 * Decides whether a redirect may be followed and records the outcome. `decide` asks the caller's
 * rule about each target, then stores it under the lock as a followed hop or as the refused one,
 * which `refused` and `followed` return as copies.
 */
#include "core/network/RedirectGuard.h"

namespace merrowby {

RedirectGuard::RedirectGuard(std::function<bool(const QUrl&)> allow) : m_allow(std::move(allow)) {}

namespace {

bool samePart(const QString& a, const QString& b)
{
    if (a.isEmpty() != b.isEmpty())
        return false;
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString originText(const QUrl& url)
{
    return url.scheme().toLower() + QStringLiteral("://") + url.host().toLower() + QLatin1Char(':')
           + QString::number(url.port(-1));
}

} // namespace

bool RedirectGuard::sameOrigin(const QUrl& a, const QUrl& b)
{
    return samePart(a.scheme(), b.scheme()) && samePart(a.host(), b.host()) && a.port(-1) == b.port(-1);
}

RedirectGuard RedirectGuard::sameOrigin(const QUrl& url)
{
    return RedirectGuard([url](const QUrl& target) { return sameOrigin(url, target); });
}

bool RedirectGuard::missed(const QUrl& requested, const std::optional<QUrl>& final, const QList<QUrl>& followed)
{
    if (!final)
        return false;
    // The answer is expected from the last hop followed, or from the requested URL when there was
    // none.
    const QUrl& expected = followed.isEmpty() ? requested : followed.last();
    return originText(expected) != originText(*final);
}

bool RedirectGuard::decide(const QUrl& target)
{
    if (!target.isValid() || target.isEmpty()) {
        // The rule isn't asked about an unusable target, and `refused` then gives nothing although
        // the answer is no.
        std::lock_guard<std::mutex> hold(m_lock);
        m_target.reset();
        return false;
    }
    // Called before the lock is taken, so the rule may itself read `followed` or `refused` without
    // a deadlock.
    const bool allowed = m_allow(target);
    std::lock_guard<std::mutex> hold(m_lock);
    if (allowed)
        m_hops.append(target);
    else
        m_target = target;
    return allowed;
}

std::optional<QUrl> RedirectGuard::refused() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_target;
}

QList<QUrl> RedirectGuard::followed() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_hops;
}

} // namespace merrowby
