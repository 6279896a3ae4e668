#pragma once

// Pictures cards load from the web: only over https, from hosts the app declares.

#include <QString>

#include <optional>

namespace merrowby {

namespace RemoteImages {

// The lower-cased host of a text that begins with "https://" (any letter case): the characters
// after it up to the first "/", "?" or "#", when they are not empty, hold neither "{" nor "$"
// (a host built at run time) and read as a URL's host. None otherwise.
std::optional<QString> hostOfPrefix(const QString& text);

} // namespace RemoteImages
} // namespace merrowby
