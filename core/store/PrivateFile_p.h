#pragma once

// Files of the store that hold secrets (the loopback configuration, the inbox tokens): only
// their owner may read them. Internal to the store.

#include <QByteArray>
#include <QString>

#include <optional>

namespace merrowby {

namespace PrivateFile {

// The mode of every such file.
inline constexpr unsigned mode = 0600;

// The bytes of the regular file `file` inside `root`, never through a symbolic link below the
// root; none for anything else. A file that others may read or write is tightened to `mode`
// first.
std::optional<QByteArray> read(const QString& root, const QString& file);

// Replaces `file` inside `root` atomically with a file created with `mode`, so the bytes are
// never readable by others, not even for a moment. Missing folders are made (the root with
// its own mode); a symbolic link at `file` is replaced, never written through. False on any
// failure, which leaves the previous file in place.
bool write(const QString& root, const QString& file, const QByteArray& bytes);

} // namespace PrivateFile
} // namespace merrowby
