#include "app/memory/SmallBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include <malloc.h>

namespace merrowby {
namespace {

// Bytes the C library has handed out and not had back.
std::size_t heldByTheLibrary()
{
    return mallinfo2().uordblks;
}

// A block handed out again has room for what is asked, whatever size it was freed at and whether
// it was freed with its size, as a single block or an array.
TEST(SmallBlocks, BlocksHandedOutAgainHoldWhatIsAsked)
{
    for (std::size_t bytes = 0; bytes <= SmallBlocks::largestKept + 40; ++bytes) {
        for (std::size_t freedAt = bytes > 16 ? bytes - 16 : 0; freedAt <= bytes + 16; ++freedAt) {
            switch (freedAt % 4) {
            case 0: ::operator delete(::operator new(freedAt)); break;
            case 1: ::operator delete(::operator new(freedAt), freedAt); break;
            case 2: ::operator delete[](::operator new[](freedAt)); break;
            default: ::operator delete[](::operator new[](freedAt), freedAt); break;
            }
        }
        std::vector<void*> blocks;
        for (int i = 0; i < 40; ++i) {
            void* block = ::operator new(bytes);
            ASSERT_GE(malloc_usable_size(block), bytes) << bytes;
            std::memset(block, 0xab, bytes);
            blocks.push_back(block);
        }
        for (void* block : blocks)
            ::operator delete(block);
    }
}

// Freed blocks stay with the thread, are the ones the next allocations of their size get, and
// never add up past the limit.
TEST(SmallBlocks, KeepsFreedBlocksUpToTheLimit)
{
    // A size nothing else here allocates, and lists whose room is made first.
    constexpr std::size_t size = 200;
    std::vector<void*> blocks;
    std::vector<void*> again;
    blocks.reserve(SmallBlocks::keptLimit / 256 + 100);
    again.reserve(1000);
    for (int i = 0; i < 1000; ++i)
        blocks.push_back(::operator new(size));
    // The library may hand out more than was asked; a block is kept by the room it has.
    std::size_t room = 0;
    for (void* block : blocks)
        room += malloc_usable_size(block);
    const std::size_t before = SmallBlocks::keptBytes();
    for (void* block : blocks)
        ::operator delete(block);
    EXPECT_EQ(SmallBlocks::keptBytes(), before + room);

    // The last freed comes first, asked with the room it has.
    for (auto block = blocks.rbegin(); block != blocks.rend(); ++block)
        again.push_back(::operator new(malloc_usable_size(*block)));
    EXPECT_EQ(SmallBlocks::keptBytes(), before);
    EXPECT_TRUE(std::equal(again.begin(), again.end(), blocks.rbegin()));
    for (void* block : again)
        ::operator delete(block);

    blocks.clear();
    for (std::size_t i = 0; i < SmallBlocks::keptLimit / 256 + 100; ++i)
        blocks.push_back(::operator new(SmallBlocks::largestKept));
    for (void* block : blocks)
        ::operator delete(block);
    EXPECT_LE(SmallBlocks::keptBytes(), SmallBlocks::keptLimit);
    EXPECT_GT(SmallBlocks::keptBytes(), SmallBlocks::keptLimit - 2 * SmallBlocks::largestKept);

    // Larger blocks go straight back.
    const std::size_t kept = SmallBlocks::keptBytes();
    ::operator delete(::operator new(SmallBlocks::largestKept + 1));
    ::operator delete(::operator new(1 << 20));
    EXPECT_EQ(SmallBlocks::keptBytes(), kept);
}

// A thread that frees blocks another thread made keeps them until it ends, and then gives them
// all back, also those its own objects free while they are destroyed.
TEST(SmallBlocks, AThreadGivesBackWhatItKeptWhenItEnds)
{
    std::vector<std::vector<int>*> made;
    for (int i = 0; i < 20000; ++i)
        made.push_back(new std::vector<int>(i % 50 + 1, i));
    const std::size_t held = heldByTheLibrary();

    std::size_t keptThere = 0;
    std::thread([&] {
        // Built before the thread keeps anything, so destroyed after it gave its blocks back.
        thread_local std::vector<std::vector<int>> early(300, std::vector<int>(10));
        for (std::vector<int>* vector : made) {
            EXPECT_EQ(vector->front(), vector->back());
            delete vector;
        }
        thread_local std::vector<std::vector<int>> late(300, std::vector<int>(10));
        keptThere = SmallBlocks::keptBytes();
    }).join();

    EXPECT_GT(keptThere, 20000u * sizeof(std::vector<int>));
    EXPECT_LT(heldByTheLibrary() + keptThere / 2, held);
}

} // namespace
} // namespace merrowby
