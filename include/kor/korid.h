// korid.h - 16-byte identifiers and the 1-based identifier list.
#pragma once

#include <cstdint>

/// A 16-byte identifier, compared for equality only. It is polymorphic (a
/// virtual destructor and nothing else), as every identifier object is.
class KorID {
public:
    struct HashFunc {
        uint32_t operator()(const KorID& id) const { return id.data1; }
    };

    KorID() = default;
    KorID(uint32_t d1, uint16_t d2, uint16_t d3, const uint8_t (&d4)[8]);
    KorID(uint32_t d1, uint16_t d2, uint16_t d3, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t b5,
          uint8_t b6, uint8_t b7);
    KorID(const KorID& other) = default;
    KorID& operator=(const KorID& other) = default;
    virtual ~KorID() = default;

    bool operator==(const KorID& other) const;
    bool operator!=(const KorID& other) const { return !(*this == other); }

    /// The binary form: data1, data2, data3 most significant byte first, then data4.
    void toBytes(uint8_t out[16]) const;
    static KorID fromBytes(const uint8_t in[16]);

    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};

/// An owning list of identifiers at positions 1 to count; slot 0 is allocated
/// but never used, so count stays below capacity.
class KorIDList {
public:
    /// Capacity n + 1, count 0.
    explicit KorIDList(int32_t n = 0);
    /// Copies slots 0 to capacity - 1 of `other`; the capacity is `requested`
    /// when 1 <= requested < other's capacity, else other's. Count is 0.
    KorIDList(const KorIDList& other, int32_t requested);
    KorIDList(const KorIDList& other) = delete;
    KorIDList& operator=(const KorIDList& other) = delete;
    ~KorIDList();

    int32_t capacity() const { return capacity_; }
    int32_t count() const { return count_; }
    void setCount(int32_t count) { count_ = count; }
    /// The slot array itself, for readers that walk slots 1 to count.
    const KorID* slots() const { return slots_; }

    /// New capacity `proposed`, or `needed` when `proposed` is all ones.
    void resize(int32_t needed, int32_t proposed);
    void append(const KorID& id);
    KorID at(int32_t i) const { return slots_[i]; }
    void assign(const KorIDList& other);

    /// `current` when it is at least `needed`, else max(current, 1) doubled
    /// until it reaches `needed`.
    static int32_t grow(int32_t current, int32_t needed);

private:
    int32_t capacity_ = 0;
    KorID* slots_ = nullptr;
    int32_t count_ = 0;
};
