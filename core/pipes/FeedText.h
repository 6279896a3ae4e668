#pragma once

// News feeds (RSS and its RDF form, Atom, JSON Feed) read into a list of items, each an object
// of title, link, date (seconds since 1970, or null), summary and id. Anything that is no feed
// reads as null; the reader never fails. The parse pipe hands it a binding's text, a fetch
// whose output is "feed" its response body (core/network's Parse::output, for a fetch's or a
// command's output).
//
// XML goes through Qt's streaming reader. A document type that declares anything is refused, so
// no entity expands and nothing outside the document is read. In a document that names an
// outside DTD and isn't standalone, an entity that DTD may declare is kept as its reference
// text; elsewhere an undeclared entity ends the reading.

#include "core/json/JSONValue.h"
#include "core/time/Instant.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace merrowby {

namespace FeedText {

// The most items one feed yields, and the longest summary in user-perceived characters, so the
// result stays small whatever the feed's size.
inline constexpr qsizetype maxItems = 200;
inline constexpr qsizetype maxSummary = 500;

// The list of the feed's items (empty for a feed without any), or null for anything else. The
// bytes are read as UTF-8, ill-formed sequences as U+FFFD; the text form reads the same.
JSONValue parse(QByteArrayView bytes);
JSONValue parse(const QString& text);

// The steps the reader is made of, for its tests.
// The text of a summary without markup, references decoded, white space collapsed, cut to
// maxSummary characters with a closing ellipsis.
QString summary(const QString& text);
// The date an RSS or Atom element gives: anything the document language reads as a moment,
// else an internet-message date such as "Tue, 10 Jun 2003 04:00:00 GMT".
std::optional<Instant> date(const QString& text);
// The last colon-separated piece of an element name ("content:encoded" gives "encoded").
QStringView localName(QStringView name);

} // namespace FeedText
} // namespace merrowby
