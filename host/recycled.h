// recycled.h - storage for the host's small, short-lived objects (script
// values, argument lists, arguments) from a free list of their class.
//
// Every call from a script makes an argument list and a value per argument
// and destroys them when the call returns; taking their storage from a free
// list instead of the heap makes a call a handful of loads and stores
// cheaper per object. A class opts in by deriving from HostRecycled<Self>.
//
// The lists are plain, unlocked globals: the script model, like the plug-in
// that calls it, is used by one thread at a time. Each keeps at most
// kKeptPerClass blocks; the rest go back to the heap. The blocks kept stay
// reachable from the list until the process ends.
#pragma once

#include <cstddef>
#include <new>

template <typename Self>
class HostRecycled {
public:
    static constexpr size_t kKeptPerClass = 256;

    static void* operator new(size_t size) {
        FreeList& list = freeList();
        // A class derived from Self has another size: the heap serves it.
        if (size != sizeof(Self) || !list.head) return ::operator new(size);
        Node* node = list.head;
        list.head = node->next;
        --list.count;
        return node;
    }

    static void operator delete(void* block, size_t size) {
        if (!block) return;
        FreeList& list = freeList();
        if (size != sizeof(Self) || list.count >= kKeptPerClass) {
            ::operator delete(block);
            return;
        }
        Node* node = static_cast<Node*>(block);
        node->next = list.head;
        list.head = node;
        ++list.count;
    }

    /// Blocks waiting for reuse (for tests).
    static size_t blocksKept() { return freeList().count; }

private:
    struct Node {
        Node* next;
    };
    static_assert(sizeof(Node) <= sizeof(void*), "a block holds its link");

    struct FreeList {
        Node* head;
        size_t count;
    };
    // Zero-initialised before any code runs and never destroyed, so objects
    // may be made and freed during static construction and destruction.
    static FreeList& freeList() {
        static FreeList list;
        return list;
    }
};
