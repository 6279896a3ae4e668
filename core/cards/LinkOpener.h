#pragma once

// The one way a link leaves an app: every host (card, step, panel) hands the link to this
// opener, which lets through only web and mail links of an app that may open links.

#include "core/grants/GrantRecord.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace merrowby {

namespace LinkOpener {

// The schemes a link may have, compared lower-cased.
const QStringList& schemes(); // "https", "http", "mailto"

// The URL to open for a link text. Passes when the app declares and was granted "open:url" and
// the text, trimmed, is a URL whose scheme is one of schemes(), with no user or password, and
// with a host unless it is a mail link. Throws GrantDenied otherwise; the refusal of a link names
// the text as given.
QUrl check(const GrantSubject& app, const QString& link);

// The card context's onOpenURL for one app: a link that passes check() goes to `open` (the
// system's opener); a refusal goes to `refused` with its sentence and opens nothing.
std::function<void(const QUrl&)> forApp(GrantSubject app, std::function<void(const QUrl&)> open,
                                        std::function<void(const QString& sentence)> refused);

} // namespace LinkOpener
} // namespace merrowby
