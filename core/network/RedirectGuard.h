#pragma once

// The redirect decision of one HTTP request made for an app or with a key. The session asks it
// about each redirect target; it follows those its rule allows and refuses the first one it
// doesn't, remembering it so that the caller can tell a refused redirect from an ordinary
// answer. Made for one request and not reused.

#include <QList>
#include <QUrl>

#include <functional>
#include <mutex>
#include <optional>

namespace merrowby {

class RedirectGuard {
public:
    // The rule may be called from any thread.
    explicit RedirectGuard(std::function<bool(const QUrl& target)> allow);

    // A guard that follows only targets of the same origin as `url`.
    static RedirectGuard sameOrigin(const QUrl& url);
    // Same scheme and host (both ignoring case) and the same port as written; an absent part
    // equals only an absent part, so "https://h" and "https://h:443" differ.
    static bool sameOrigin(const QUrl& a, const QUrl& b);
    // Whether the final answer came from an origin that neither the request nor the last
    // followed target had: a redirect the guard never saw.
    static bool missed(const QUrl& requested, const std::optional<QUrl>& final, const QList<QUrl>& followed);

    // Asks about one redirect; true to follow. An invalid target is refused with no target kept.
    bool decide(const QUrl& target);

    // The refused target (none also when the refused target was invalid).
    std::optional<QUrl> refused() const;
    QList<QUrl> followed() const;

private:
    std::function<bool(const QUrl&)> m_allow;
    mutable std::mutex m_lock;
    std::optional<QUrl> m_target;
    QList<QUrl> m_hops;
};

} // namespace merrowby
