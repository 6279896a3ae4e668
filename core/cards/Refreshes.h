#pragma once

// The sources a card's lists ask to be refreshed: the "refresh" key of every list part (a part
// with both "list" and "item") anywhere in a layout. A list never runs its source itself; the
// host that offers a refresh of the card runs the sources named here.

#include "core/json/JSONValue.h"

#include <QStringList>

namespace merrowby {

namespace Refreshes {

// Each name once, in the order first met: arrays in order, an object's members in ascending
// order of their keys. A "refresh" that is not a text is no name; the empty text is one.
QStringList sources(const JSONValue* layout);

} // namespace Refreshes
} // namespace merrowby
