#pragma once

// The signed reads of the store's protected files kept in memory: a source run asks for the
// connections and an app's approval again and again, and checking them costs two opened files,
// an HMAC and a parse each time. A kept answer is used again only while the file and its side
// file are the very files it was made from: a watch on their folder drops it at any change
// there, and at each use a status of both (device, inode, size, modification and change times)
// must still equal the one taken before the answer was made, so a change the watch missed is
// caught too. Nothing is kept while there is no key in memory, and an answer made under another
// key is never used. Internal to the store.

#include "core/grants/Integrity.h"

#include <QString>

#include <functional>

namespace merrowby {

namespace SignedReads {

// The answer of `check` (the full signed read of `file` under `scope` by `integrity`), or the
// kept one when neither file changed since it was made under the same key.
Integrity::Lookup lookup(const QString& file, const QString& scope, const Integrity& integrity,
                         const std::function<Integrity::Lookup()>& check);

} // namespace SignedReads
} // namespace merrowby
