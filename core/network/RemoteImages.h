#pragma once

// Pictures cards load from the web: only over https, from hosts the app declares.

#include <QSet>
#include <QString>

#include <optional>

namespace merrowby {

class JSONValue;

namespace RemoteImages {

// Whether a card's picture reference is one to load from the web: it begins with "https://" in
// any letter case. Plain http is never loaded.
bool isRemote(const QString& text);

// The lower-cased host of a text that begins with "https://" (any letter case): the characters
// after it up to the first "/", "?" or "#", when they are not empty, hold neither "{" nor "$"
// (a host built at run time) and read as a URL's host. None otherwise.
std::optional<QString> hostOfPrefix(const QString& text);

// The hosts of the pictures a document's cards load: texts under "image", "avatar", "thumb" and
// "media" anywhere below its "cards".
QSet<QString> imageHosts(const JSONValue& document);
// The hosts its sources and actions fetch from: texts under "fetch" anywhere below them.
QSet<QString> fetchHosts(const JSONValue& document);

} // namespace RemoteImages
} // namespace merrowby
