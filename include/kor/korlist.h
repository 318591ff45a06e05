// korlist.h - the runtime layer's 1-based growable array.
//
// Elements live at indexes 1 to count; index 0 is allocated but never used,
// so a valid index is always below the capacity. Growth doubles the capacity,
// starting from max(capacity, 1), until the needed index fits. The storage
// comes from the general heap.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "kor/korcstring.h"

template <typename T>
class KorList {
public:
    explicit KorList(int32_t capacity = 0) { reserveExactly(capacity); }
    KorList(const KorList& other) { assign(other); }
    KorList& operator=(const KorList& other) {
        if (this != &other) assign(other);
        return *this;
    }
    ~KorList() { delete[] items_; }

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
        delete[] items_;
        items_ = capacity > 0 ? new T[capacity] : nullptr;
        capacity_ = capacity > 0 ? capacity : 0;
    }
    void resize(int32_t capacity) {
        T* fresh = new T[capacity];
        for (int32_t i = 0; i < capacity_ && i < capacity; ++i) fresh[i] = std::move(items_[i]);
        delete[] items_;
        items_ = fresh;
        capacity_ = capacity;
    }

    int32_t capacity_ = 0;
    T* items_ = nullptr;
    int32_t count_ = 0;
};

/// The list of byte strings that crosses the interpreter interfaces.
using KorCStringList = KorList<KorCString>;
