#include "app/memory/SmallBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include <malloc.h>
#include <pthread.h>

namespace merrowby {
namespace {

// Bytes the C library has handed out and not had back.
std::size_t heldByTheLibrary()
{
    return mallinfo2().uordblks;
}

// Runs on a thread of its own, whose lists start empty whatever ran before in this process.
void onFreshThread(const std::function<void()>& body)
{
    std::thread(body).join();
}

class SmallBlocksTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!SmallBlocks::active())
            GTEST_SKIP() << "blocks are not kept under a sanitizer";
    }
};

// A block handed out again has room for what is asked, whatever size it was freed at and whether
// it was freed with its size, as a single block or an array.
TEST_F(SmallBlocksTest, BlocksHandedOutAgainHoldWhatIsAsked)
{
    onFreshThread([] {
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
    });
}

// Freed blocks stay with the thread, are the ones the next allocations of their size get, and
// never add up past the limit.
TEST_F(SmallBlocksTest, KeepsFreedBlocksUpToTheLimit)
{
    onFreshThread([] {
        std::vector<void*> blocks;
        std::vector<void*> again;
        blocks.reserve(SmallBlocks::keptLimit / 256 + 100);
        again.reserve(1000);
        for (int i = 0; i < 1000; ++i)
            blocks.push_back(::operator new(200));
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
    });
}

// Blocks made here, freed by a thread through `delete` of what this list holds.
struct Made {
    std::vector<std::vector<int>*> vectors;

    explicit Made(int count)
    {
        for (int i = 0; i < count; ++i)
            vectors.push_back(new std::vector<int>(i % 50 + 1, i));
    }

    void free()
    {
        for (std::vector<int>* vector : vectors) {
            EXPECT_EQ(vector->front(), vector->back());
            delete vector;
        }
        vectors.clear();
    }
};

// Its destructor runs after the lists' own, made before: it frees its thread's `Made`.
pthread_key_t lastKey;

void* freesOnlyAsItEnds(void* made)
{
    pthread_setspecific(lastKey, made);
    return nullptr;
}

// A thread gives back everything it kept when it ends: what it freed, what its own objects free
// while they are destroyed, what is freed after its lists were given back, and what it frees
// only in a key's destructor as it ends, its first delete.
TEST_F(SmallBlocksTest, AThreadGivesBackWhatItKeptWhenItEnds)
{
    static const bool keyMade =
        pthread_key_create(&lastKey, [](void* made) { static_cast<Made*>(made)->free(); }) == 0;
    ASSERT_TRUE(keyMade);

    for (const bool inBody : {true, false}) {
        SCOPED_TRACE(inBody ? "freed by the thread" : "freed only as it ends");
        const std::size_t held = heldByTheLibrary();
        std::size_t keptInBody = 0;
        {
            Made atEnd(20000);
            if (inBody) {
                Made freedInBody(2000);
                Made freedByItsObject(5000);
                std::thread([&] {
                    // An object of the thread, built before it keeps anything: what it frees as
                    // it is destroyed is kept, with room left under the limit.
                    struct Frees {
                        Made* made;
                        ~Frees() { made->free(); }
                    };
                    thread_local Frees early{&freedByItsObject};
                    pthread_setspecific(lastKey, &atEnd);
                    freedInBody.free();
                    keptInBody = SmallBlocks::keptBytes();
                }).join();
                EXPECT_TRUE(freedByItsObject.vectors.empty());
            } else {
                pthread_t thread;
                ASSERT_EQ(pthread_create(&thread, nullptr, freesOnlyAsItEnds, &atEnd), 0);
                pthread_join(thread, nullptr);
            }
            EXPECT_TRUE(atEnd.vectors.empty());
        }
        if (inBody) {
            EXPECT_GT(keptInBody, 2000 * sizeof(std::vector<int>));
            EXPECT_LT(keptInBody * 4, SmallBlocks::keptLimit);
        }
        EXPECT_LT(heldByTheLibrary(), held + 64 * 1024);
    }
}

// Like the C library's, the lists stop the program on a block deleted twice and on a freed block
// written to.
TEST_F(SmallBlocksTest, ADoubleDeleteOrAWriteAfterDeleteStopsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    void* volatile block = nullptr;
    EXPECT_DEATH(
        {
            block = ::operator new(64);
            ::operator delete(block);
            ::operator delete(block);
        },
        "deleted twice");
    EXPECT_DEATH(
        {
            block = ::operator new(64);
            ::operator delete(block);
            static_cast<unsigned char*>(block)[0] ^= 1;
            ::operator delete(::operator new(64));
        },
        "written to after its delete");
}

} // namespace
} // namespace merrowby
