#pragma once

// Install links: "merrowby://install?url=<https address of a bundle>", opened from a browser or
// the file manager. Only https addresses on allowed hosts are taken, and a download follows a
// redirect only to such an address (give allowsRedirect to a RedirectGuard). Nothing here
// fetches or writes.

#include "core/base/Result.h"

#include <QSet>
#include <QString>
#include <QUrl>

namespace merrowby {

namespace InstallLink {

// The largest bundle downloaded from a link.
inline constexpr qint64 maxBytes = 5242880;

// The https address the link names, when it is an install link to an allowed host (lowercase
// names); otherwise the sentence that says what is wrong.
Result<QUrl> target(const QUrl& link, const QSet<QString>& allowedHosts);

// Whether a download may follow a redirect to the address: https, no user name or password, and
// an allowed host.
bool allowsRedirect(const QUrl& url, const QSet<QString>& allowedHosts);

} // namespace InstallLink
} // namespace merrowby
