#pragma once

// Icons agents give their apps: the "icon_image" argument of a create or update (the picture's
// bytes in base64, or an https address to fetch it from) checked into findings, a remote
// picture fetched, any accepted picture turned into a PNG of at most 256 pixels, and a short
// fingerprint of icon bytes. The store keeps the result as the app's "icon.png".

#include "core/catalogue/Issue.h"
#include "core/json/JSONValue.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

namespace merrowby {

class HTTPSession;

namespace IconImage {

// The largest picture taken, before and after fetching.
inline constexpr qint64 maxBytes = 1048576;
// The longest side of a stored icon.
inline constexpr int pixels = 256;
// The whole fetch, and the longest wait for a byte of it.
inline constexpr int fetchSeconds = 10;

// A checked argument: the decoded picture bytes, or an https address.
struct Input {
    enum class Kind { bytes, url };
    Kind kind = Kind::bytes;
    QByteArray bytes;
    QUrl url;
    friend bool operator==(const Input&, const Input&) = default;
};

struct Checked {
    std::optional<Input> input; // only when there is no issue
    std::vector<Issue> issues;  // at most one
};
// Checks the argument; an absent or null one gives neither an input nor an issue.
Checked input(const std::optional<JSONValue>& argument);

// PNG bytes of the picture (PNG, JPEG, HEIC, GIF or TIFF by its content, at most maxBytes), made
// from the full image with its orientation applied and at most `pixels` on its longer side.
// Throws CapabilityFailure.
QByteArray normalize(const QByteArray& bytes);

// Fetches the picture (no cookies, no cache, no redirect away from https, none to an address
// with a user or password) and normalises it. With no session a fresh one is used. Throws
// TransportError when no answer came, CapabilityFailure otherwise.
QCoro::Task<QByteArray> fetch(QUrl url, std::shared_ptr<HTTPSession> session = nullptr);

// The first 6 bytes of the SHA-256 of the bytes, as 12 lower-case hexadecimal digits.
QString hash(const QByteArray& bytes);

} // namespace IconImage
} // namespace merrowby
