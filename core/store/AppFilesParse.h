#pragma once

// Reading the `files` value an agent hands in beside an app document: path → text, or
// path → { "base64": … } for binary files, into a file set with a finding for every entry left
// out and for the limits of the whole set.

#include "core/catalogue/Issue.h"
#include "core/store/AppFiles.h"

#include <vector>

namespace merrowby {

namespace AppFiles {

// Entries in one `files` value.
inline constexpr int maxFiles = 50;
// Sum of the sizes of all accepted files (5 MiB).
inline constexpr qint64 maxTotal = 5242880;
// One file under "scripts/" (256 KiB); every other file is held to maxAsset.
inline constexpr qint64 maxScript = 262144;

struct Parsed {
    FileSet files;             // the accepted entries
    std::vector<Issue> issues; // too many entries, then per entry in path order, then the total
};

// `files` may be absent (nullptr) or JSON null: no files and no findings.
Parsed parse(const JSONValue* files);

} // namespace AppFiles
} // namespace merrowby
