#pragma once

// The one way a link leaves an app: every host that opens an app's links (its card in any
// window, and the running app's own opener behind them) hands the link to this opener, which
// lets through only web and mail links of an app that may open links. Hosts that show a card
// without an app behind it (the question panel, a card drawn to a picture) open nothing.

#include "core/grants/GrantRecord.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace merrowby {

namespace LinkOpener {

// The schemes a link may have, compared lower-cased: Grants::openSchemes().
const QStringList& schemes(); // "https", "http", "mailto"

// The URL to open for a link text: Grants::checkOpen, the one check of a link. Passes when the
// app declares and was granted "open:url" and the text, trimmed of spaces and tabs, is a URL
// whose scheme is one of schemes(), with no user or password, and with a host unless it is a
// mail link. Throws GrantDenied otherwise (logged as "permission.denied"); the refusal names the
// text as given, a password in it masked.
QUrl check(const GrantSubject& app, const QString& link);

// An opener of the app's links: a link that passes check() goes to `open` (the desktop's
// opener); a refusal (or any failure of the check) goes to `refused` with its sentence and
// opens nothing.
std::function<void(const QUrl&)> forApp(GrantSubject app, std::function<void(const QUrl&)> open,
                                        std::function<void(const QString& sentence)> refused);

} // namespace LinkOpener
} // namespace merrowby
