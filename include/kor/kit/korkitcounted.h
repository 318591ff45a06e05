// korkitcounted.h - the host kit's counting and storage for a host's own
// short-lived objects: script values, argument lists and arguments.
//
// Every call from a script makes an argument list and a value per argument
// and destroys them when the call returns, taking and giving back several
// references on the way. These objects are the host's alone, so they count
// in the object (KorKitCounted) instead of through the service provider, and
// take their storage from a free list of their class (KorKitRecycled)
// instead of the heap.
//
// Threads: the free lists are plain, unlocked globals of the module that
// includes this header; like the plug-in that calls them, they serve one
// thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "kor/korobject.h"
#include "kor/korpoison.h"

/// Reference counting in the object itself, never through the provider;
/// the object is destroyed when its count returns to zero.
class KorKitCounted : public virtual IKorUnknown {
public:
    void addRef() override { ++refCount_; }
    void release() override {
        if (--refCount_ == 0) delete this;
    }
    int32_t refCount() const override { return refCount_; }
};

/// Storage of `Self` objects from a free list of the class. A class opts in
/// by deriving from KorKitRecycled<Self>. At most kKeptPerClass blocks wait
/// for reuse; the rest go back to the heap. The blocks kept stay reachable
/// from the list until the process ends, so leak checkers see none lost,
/// and are poisoned for AddressSanitizer while they wait, so that a use of
/// a freed object is reported.
template <typename Self>
class KorKitRecycled {
public:
    static constexpr size_t kKeptPerClass = 256;

    static void* operator new(size_t size) {
        FreeList& list = freeList();
        // A class derived from Self has another size: the heap serves it.
        if (size != sizeof(Self) || !list.head) return ::operator new(size);
        Node* node = list.head;
        korUnpoison(node, sizeof(Self));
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
        korPoison(node, sizeof(Self));
        list.head = node;
        ++list.count;
    }

    /// Blocks waiting for reuse.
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
