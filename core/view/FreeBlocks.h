#pragma once

// Blocks of one size kept on a short free list of their thread, for the values a redraw makes
// and drops by the hundred (view nodes, environments, resolved elements): they go back there
// rather than to the general allocator, which spares most of that churn. A block freed once its
// thread's list is gone goes back as usual.
//
//   std::allocate_shared<const Node>(FreeBlockAllocator<Node>(), ...)
//   std::vector<Element, FreeBlockAllocator<Element>> children;

#include <cstddef>
#include <new>

namespace merrowby {

namespace view {

template <std::size_t Size>
class FreeBlocks {
public:
    static void* take()
    {
        List& list = blocks();
        if (!list.head)
            return ::operator new(Size);
        void* block = list.head;
        list.head = *static_cast<void**>(block);
        --list.count;
        return block;
    }

    static void give(void* block)
    {
        List& list = blocks();
        if (list.closed || list.count >= kKept) {
            ::operator delete(block);
            return;
        }
        *static_cast<void**>(block) = list.head;
        list.head = block;
        ++list.count;
    }

private:
    static constexpr int kKept = 4096;
    static_assert(Size >= sizeof(void*));

    // Trivially destructible, so still there for blocks freed after the closer has run.
    struct List {
        void* head = nullptr;
        int count = 0;
        bool closed = false;
    };
    // Empties the list as its thread ends.
    struct Closer {
        ~Closer()
        {
            List& list = blocks();
            list.closed = true;
            while (list.head) {
                void* block = list.head;
                list.head = *static_cast<void**>(block);
                ::operator delete(block);
            }
            list.count = 0;
        }
    };

    static List& blocks()
    {
        static thread_local List list;
        static thread_local Closer closer;
        return list;
    }
};

// An allocator that takes single blocks from FreeBlocks and longer runs from the general one.
// It holds nothing, so a container of a type not yet complete may name it.
template <class T>
struct FreeBlockAllocator {
    using value_type = T;

    FreeBlockAllocator() = default;
    template <class U>
    FreeBlockAllocator(const FreeBlockAllocator<U>&)
    {}

    T* allocate(std::size_t n)
    {
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
        return static_cast<T*>(n == 1 ? FreeBlocks<sizeof(T)>::take() : ::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n)
    {
        if (n == 1)
            FreeBlocks<sizeof(T)>::give(p);
        else
            ::operator delete(p);
    }
    template <class U>
    bool operator==(const FreeBlockAllocator<U>&) const
    {
        return true;
    }
};

} // namespace view
} // namespace merrowby
