// korlist.h - the runtime layer's 1-based growable array.
//
// Elements live at indexes 1 to count; index 0 is allocated but never used,
// so a valid index is always below the capacity. Growth doubles the capacity,
// starting from max(capacity, 1), until the needed index fits. The storage
// comes from the general heap; on Windows from the process heap itself, so
// that lists cross modules built with different C runtimes (the host fills
// KorCStringList and KorInterfaceList storage the plug-in grew, and frees it).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <utility>

#include "kor/korcstring.h"

#if defined(_WIN32)
// The three calls of kernel32 the storage needs, as the system declares them.
extern "C" __declspec(dllimport) void* __stdcall GetProcessHeap();
extern "C" __declspec(dllimport) void* __stdcall HeapAlloc(void* heap, unsigned long flags, size_t bytes);
extern "C" __declspec(dllimport) int __stdcall HeapFree(void* heap, unsigned long flags, void* block);
#endif

/// The element storage of KorList: `count` default-constructed elements.
template <typename T>
struct KorListStorage {
    static T* make(int32_t count) {
#if defined(_WIN32)
        void* raw = HeapAlloc(GetProcessHeap(), 0, sizeof(T) * static_cast<size_t>(count));
        if (!raw) std::abort();
        T* items = static_cast<T*>(raw);
        for (int32_t i = 0; i < count; ++i) new (items + i) T();
        return items;
#else
        return new T[count];
#endif
    }
    static void free(T* items, int32_t count) {
        if (!items) return;
#if defined(_WIN32)
        for (int32_t i = 0; i < count; ++i) items[i].~T();
        HeapFree(GetProcessHeap(), 0, items);
#else
        (void)count;
        delete[] items;
#endif
    }
};

template <typename T>
class KorList {
public:
    explicit KorList(int32_t capacity = 0) { reserveExactly(capacity); }
    KorList(const KorList& other) { assign(other); }
    KorList& operator=(const KorList& other) {
        if (this != &other) assign(other);
        return *this;
    }
    ~KorList() { KorListStorage<T>::free(items_, capacity_); }

    int32_t count() const { return count_; }
    int32_t capacity() const { return capacity_; }
    /// Element i, 1 <= i <= count.
    T& at(int32_t i) { return items_[i]; }
    const T& at(int32_t i) const { return items_[i]; }
    T* data() { return items_; }

    /// Stores `value` at count + 1, growing first when that index does not fit.
    /// `value` may be an element of this list: it is then copied before the
    /// growth frees the storage it lives in.
    void append(const T& value) {
        ++count_;
        if (count_ >= capacity_ && holds(&value)) {
            T copy(value);
            ensureIndex(count_);
            items_[count_] = std::move(copy);
            return;
        }
        ensureIndex(count_);
        items_[count_] = value;
    }
    /// Removes the last element (its slot is reset to a default value).
    void pop() {
        if (count_ > 0) items_[count_--] = T();
    }
    T& last() { return items_[count_]; }
    void setCount(int32_t count) { count_ = count; }

    /// Makes index `i` valid, doubling from max(capacity, 1) until it exceeds `i`.
    void ensureIndex(int32_t i) {
        if (i < capacity_) return;
        int32_t cap = capacity_ < 1 ? 1 : capacity_;
        while (cap <= i) cap *= 2;
        resize(cap);
    }

    /// Copies another list: count 0, capacity exactly other.count + 1, then
    /// its elements 1 to count appended in order.
    void assign(const KorList& other) {
        count_ = 0;
        reserveExactly(other.count_ + 1);
        for (int32_t i = 1; i <= other.count_; ++i) append(other.items_[i]);
    }

private:
    bool holds(const T* item) const {
        std::less<const T*> before;
        return items_ && !before(item, items_) && before(item, items_ + capacity_);
    }
    void reserveExactly(int32_t capacity) {
        KorListStorage<T>::free(items_, capacity_);
        items_ = capacity > 0 ? KorListStorage<T>::make(capacity) : nullptr;
        capacity_ = capacity > 0 ? capacity : 0;
    }
    void resize(int32_t capacity) {
        T* fresh = KorListStorage<T>::make(capacity);
        for (int32_t i = 0; i < capacity_ && i < capacity; ++i) fresh[i] = std::move(items_[i]);
        KorListStorage<T>::free(items_, capacity_);
        items_ = fresh;
        capacity_ = capacity;
    }

    int32_t capacity_ = 0;
    T* items_ = nullptr;
    int32_t count_ = 0;
};

/// The list of byte strings that crosses the interpreter interfaces.
using KorCStringList = KorList<KorCString>;
