#include "app/memory/SmallBlocks.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include <malloc.h>
#include <pthread.h>
#include <sys/random.h>
#include <unistd.h>

// GCC names the sanitizers with macros, Clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MERROWBY_SMALL_BLOCKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MERROWBY_SMALL_BLOCKS 0
#endif
#endif
#ifndef MERROWBY_SMALL_BLOCKS
#define MERROWBY_SMALL_BLOCKS 1
#endif

namespace merrowby::SmallBlocks {

#if MERROWBY_SMALL_BLOCKS
namespace {

// Class c holds blocks of at least 16c + 8 usable bytes, the sizes the C library hands out
// (24, 40, 56, ...), so a block found in class c serves any request of up to 16c + 8 bytes.
static_assert(largestKept % 16 == 8 && largestKept >= 24);
constexpr std::size_t classes = (largestKept - 8) / 16;

constexpr std::size_t classOfRequest(std::size_t bytes)
{
    return bytes <= 24 ? 1 : (bytes + 7) / 16;
}

constexpr std::size_t bytesOfClass(std::size_t c)
{
    return 16 * c + 8;
}

enum class State : unsigned char { Unused, Live, Gone };

// Trivially destructible, so reaching it costs no guard on every allocation. A kept block holds,
// in its first word, the next block of its class, hidden with its own address and the process's
// secret, and in its second word the mark of a kept block.
struct Kept {
    void* first[classes + 1];
    std::size_t bytes;
    State state;
};
thread_local Kept kept{};

// The thread-end release goes through a pthread key rather than a thread_local destructor:
// setting a key takes no loader lock, and its destructors run after the thread_local ones, and
// again for a thread whose first delete came in another key's destructor (for as many rounds as
// the C library runs them).
struct Process {
    pthread_key_t key;
    std::uintptr_t secret;
    std::uintptr_t mark;
    std::atomic<bool> ready;
};
constinit Process process{};

[[noreturn]] void corrupted(const char* what, std::size_t length)
{
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, what, length);
    std::abort();
}

std::uintptr_t& word(void* block, int i)
{
    return static_cast<std::uintptr_t*>(block)[i];
}

void* next(void* block)
{
    const std::uintptr_t link = word(block, 0) ^ (reinterpret_cast<std::uintptr_t>(block) >> 12) ^ process.secret;
    if (link % alignof(std::max_align_t) != 0) {
        static constexpr char message[] = "merrowby: a freed block was written to after its delete\n";
        corrupted(message, sizeof message - 1);
    }
    return reinterpret_cast<void*>(link);
}

void link(void* block, void* following)
{
    word(block, 0) =
        reinterpret_cast<std::uintptr_t>(following) ^ (reinterpret_cast<std::uintptr_t>(block) >> 12) ^ process.secret;
    word(block, 1) = process.mark;
}

void releaseAll()
{
    for (void*& first : kept.first)
        while (void* block = first) {
            first = next(block);
            // The C library may hand the block out again with its second word as it stands: the
            // mark goes, or every delete of it would search the list. Volatile, since a store
            // just before free() is otherwise dropped.
            static_cast<volatile std::uintptr_t*>(block)[1] = 0;
            std::free(block);
        }
    kept.bytes = 0;
}

void releaseAtThreadEnd(void*)
{
    kept.state = State::Gone;
    releaseAll();
}

const bool made = [] {
    if (pthread_key_create(&process.key, releaseAtThreadEnd) != 0)
        return false;
    std::uintptr_t random[2] = {};
    if (getrandom(random, sizeof random, GRND_NONBLOCK) != ssize_t(sizeof random)) {
        random[0] = reinterpret_cast<std::uintptr_t>(&random) * 0x9E3779B97F4A7C15u;
        random[1] = reinterpret_cast<std::uintptr_t>(&process) * 0xC2B2AE3D27D4EB4Fu;
    }
    process.secret = random[0] & ~std::uintptr_t(15);
    process.mark = random[1] | 1;
    process.ready.store(true, std::memory_order_release);
    return true;
}();

void* take(std::size_t bytes)
{
    if (bytes > largestKept)
        return nullptr;
    const std::size_t c = classOfRequest(bytes);
    void* block = kept.first[c];
    if (!block)
        return nullptr;
    kept.first[c] = next(block);
    word(block, 1) = 0;
    kept.bytes -= bytesOfClass(c);
    return block;
}

bool keep(void* block)
{
    if (kept.state != State::Live) [[unlikely]] {
        // Blocks freed after the thread's release, or before the key exists, go straight back.
        if (kept.state == State::Gone || !process.ready.load(std::memory_order_acquire)
            || pthread_setspecific(process.key, &kept) != 0)
            return false;
        kept.state = State::Live;
    }
    const std::size_t usable = malloc_usable_size(block);
    if (usable < bytesOfClass(1) || usable > largestKept)
        return false;
    const std::size_t c = (usable - 8) / 16;
    // The mark may stand in a live block's data by chance: only a block found on its list is
    // freed twice.
    if (word(block, 1) == process.mark)
        for (void* other = kept.first[c]; other; other = next(other))
            if (other == block) {
                static constexpr char message[] = "merrowby: a block was deleted twice\n";
                corrupted(message, sizeof message - 1);
            }
    if (kept.bytes + bytesOfClass(c) > keptLimit)
        return false;
    link(block, kept.first[c]);
    kept.first[c] = block;
    kept.bytes += bytesOfClass(c);
    return true;
}

} // namespace

std::size_t keptBytes()
{
    return kept.bytes;
}

bool active()
{
    return true;
}

} // namespace merrowby::SmallBlocks

// The replaceable forms; the aligned ones stay the library's. The nothrow forms of the library
// call these.
void* operator new(std::size_t bytes)
{
    if (void* block = merrowby::SmallBlocks::take(bytes))
        return block;
    for (bool released = false;;) {
        if (void* block = std::malloc(bytes ? bytes : 1))
            return block;
        // Short of memory: what this thread keeps goes back before anything else is tried.
        if (!released) {
            merrowby::SmallBlocks::releaseAll();
            released = true;
            continue;
        }
        const std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
        if (void* block = merrowby::SmallBlocks::take(bytes))
            return block;
    }
}

void* operator new[](std::size_t bytes)
{
    return ::operator new(bytes);
}

void operator delete(void* block) noexcept
{
    if (block && !merrowby::SmallBlocks::keep(block))
        std::free(block);
}

void operator delete[](void* block) noexcept
{
    ::operator delete(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    ::operator delete(block);
}

void operator delete[](void* block, std::size_t) noexcept
{
    ::operator delete(block);
}

#else
// Under a sanitizer the C library's allocation stays, so that its checks see every block.
std::size_t keptBytes()
{
    return 0;
}

bool active()
{
    return false;
}

} // namespace merrowby::SmallBlocks
#endif
