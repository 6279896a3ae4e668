#include "app/memory/SmallBlocks.h"

#include <cstdlib>
#include <new>

#include <malloc.h>

namespace merrowby::SmallBlocks {
namespace {

// Class c holds blocks of at least 16c + 8 usable bytes, the sizes the C library hands out
// (24, 40, 56, ...), so a block found in class c serves any request of up to 16c + 8 bytes.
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

// Trivially destructible, so reaching it costs no guard on every allocation; `Release` hands the
// blocks back when the thread ends. Each kept block holds the next one of its class.
struct Kept {
    void* first[classes + 1];
    std::size_t bytes;
    State state;
};
thread_local Kept kept{};

struct Release {
    ~Release()
    {
        kept.state = State::Gone;
        for (void*& first : kept.first)
            while (void* block = first) {
                first = *static_cast<void**>(block);
                std::free(block);
            }
        kept.bytes = 0;
    }
};

void* take(std::size_t bytes)
{
    if (bytes > largestKept)
        return nullptr;
    const std::size_t c = classOfRequest(bytes);
    void* block = kept.first[c];
    if (!block)
        return nullptr;
    kept.first[c] = *static_cast<void**>(block);
    kept.bytes -= bytesOfClass(c);
    return block;
}

bool keep(void* block)
{
    if (kept.state != State::Live) [[unlikely]] {
        // Blocks freed while the thread's own objects are destroyed go straight back.
        if (kept.state == State::Gone)
            return false;
        static thread_local Release release;
        kept.state = State::Live;
    }
    const std::size_t usable = malloc_usable_size(block);
    if (usable < bytesOfClass(1) || usable > largestKept)
        return false;
    const std::size_t c = (usable - 8) / 16;
    if (kept.bytes + bytesOfClass(c) > keptLimit)
        return false;
    *static_cast<void**>(block) = kept.first[c];
    kept.first[c] = block;
    kept.bytes += bytesOfClass(c);
    return true;
}

} // namespace

std::size_t keptBytes()
{
    return kept.bytes;
}

} // namespace merrowby::SmallBlocks

// The replaceable forms; the aligned ones stay the library's. The nothrow forms of the library
// call these.
void* operator new(std::size_t bytes)
{
    if (void* block = merrowby::SmallBlocks::take(bytes))
        return block;
    for (;;) {
        if (void* block = std::malloc(bytes ? bytes : 1))
            return block;
        const std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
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
