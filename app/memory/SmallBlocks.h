#pragma once

// The program's `operator new` and `operator delete` keep small freed blocks with the thread that
// freed them and hand them out again to the next allocation of their size. The C library keeps
// only seven blocks of a size per thread; an agent's request frees a tree of thousands of small
// blocks at once, and the rest went to its shared bins, which it merges again on the next large
// allocation. Like the C library's own cache, the lists hide their links and mark kept blocks, so
// that a kept block written to after its delete, or deleted again while this thread keeps it,
// stops the program (a block that went back to the C library is left to its checks). Linked into
// `merrowby` and its tests (target merrowby_blocks), not into the libraries.

#include <cstddef>

namespace merrowby::SmallBlocks {

// Bytes of freed blocks the calling thread keeps for reuse.
std::size_t keptBytes();

// Whether blocks are kept at all: not in a build under a sanitizer, whose checks need the C
// library's own allocation.
bool active();

// The most a thread keeps, in bytes; blocks freed past it go back to the C library, and a thread
// gives back what it keeps when it ends or when memory runs short.
inline constexpr std::size_t keptLimit = 2 * 1024 * 1024;

// The largest block, in usable bytes, that is kept.
inline constexpr std::size_t largestKept = 520;

} // namespace merrowby::SmallBlocks
