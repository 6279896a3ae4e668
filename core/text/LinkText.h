#pragma once

// Web and mail addresses found in free text: "https://x.org/a", "www.x.org", "x.org/page",
// "me@x.org" and "mailto:me@x.org", each with the address it opens.
//
//   for (const LinkText::Found& found : LinkText::find(text))
//       text.mid(found.start, found.length); // found.url, found.scheme()
//
// Every address written with a scheme is found ("ftp://x.org" too): which schemes may open is
// the caller's rule. Bare domains count only under a known top-level domain, so "node.js" or
// "image.jpg" stay text; bare numeric addresses, "//x.org" and "localhost" need a scheme.

#include <QString>
#include <QStringView>

#include <vector>

namespace merrowby {

namespace LinkText {

// Text beyond this many UTF-16 units is not searched; an address is at most this long.
constexpr qsizetype maxText = 200'000;
constexpr qsizetype maxAddress = 2'048;

struct Found {
    qsizetype start = 0;    // UTF-16 units into the text
    qsizetype length = 0;   // UTF-16 units
    QString url;            // the text as written, "http://" before a bare domain, "mailto:" before a bare mail
    QString scheme() const; // lower case; empty when the url has none
    friend bool operator==(const Found&, const Found&) = default;
};

// The addresses of a text, in order, never overlapping.
std::vector<Found> find(QStringView text);

} // namespace LinkText
} // namespace merrowby
