// korid.cpp - identifier value and identifier list.
#include "kor/korid.h"

#include <cstring>

KorID::KorID(uint32_t d1, uint16_t d2, uint16_t d3, const uint8_t (&d4)[8]) : data1(d1), data2(d2), data3(d3) {
    std::memcpy(data4, d4, sizeof data4);
}

KorID::KorID(uint32_t d1, uint16_t d2, uint16_t d3, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4,
             uint8_t b5, uint8_t b6, uint8_t b7)
    : data1(d1), data2(d2), data3(d3), data4{b0, b1, b2, b3, b4, b5, b6, b7} {}

bool KorID::operator==(const KorID& other) const {
    return data1 == other.data1 && data2 == other.data2 && data3 == other.data3 &&
           std::memcmp(data4, other.data4, sizeof data4) == 0;
}

void KorID::toBytes(uint8_t out[16]) const {
    // Most significant byte first on any machine: data1 0xF79633B9 gives F7 96 33 B9. fromBytes
    // has to mirror this order.
    out[0] = static_cast<uint8_t>(data1 >> 24);
    out[1] = static_cast<uint8_t>(data1 >> 16);
    out[2] = static_cast<uint8_t>(data1 >> 8);
    out[3] = static_cast<uint8_t>(data1);
    out[4] = static_cast<uint8_t>(data2 >> 8);
    out[5] = static_cast<uint8_t>(data2);
    out[6] = static_cast<uint8_t>(data3 >> 8);
    out[7] = static_cast<uint8_t>(data3);
    std::memcpy(out + 8, data4, sizeof data4);
}

KorID KorID::fromBytes(const uint8_t in[16]) {
    KorID id;
    id.data1 = static_cast<uint32_t>(in[0]) << 24 | static_cast<uint32_t>(in[1]) << 16 |
               static_cast<uint32_t>(in[2]) << 8 | in[3];
    id.data2 = static_cast<uint16_t>(in[4] << 8 | in[5]);
    id.data3 = static_cast<uint16_t>(in[6] << 8 | in[7]);
    std::memcpy(id.data4, in + 8, sizeof id.data4);
    return id;
}

KorIDList::KorIDList(int32_t n) : capacity_(n + 1), slots_(new KorID[n + 1]) {}

// A request outside 1 to the source's capacity falls back to that capacity, so the loop stays
// within the source's slots. Only slots are copied, not count_, which the caller has to set.
// capacity_ must be initialised before slots_, which reads it.
KorIDList::KorIDList(const KorIDList& other, int32_t requested)
    : capacity_(requested < 1 || requested >= other.capacity_ ? other.capacity_ : requested),
      slots_(new KorID[capacity_]) {
    for (int32_t i = 0; i < capacity_; ++i) slots_[i] = other.slots_[i];
}

KorIDList::~KorIDList() { delete[] slots_; }

void KorIDList::resize(int32_t needed, int32_t proposed) {
    // A proposal of -1 means exactly `needed`; any other value is used as it is.
    const int32_t fresh = proposed == -1 ? needed : proposed;
    KorID* slots = new KorID[fresh];
    const int32_t keep = capacity_ < fresh ? capacity_ : fresh;
    for (int32_t i = 0; i < keep; ++i) slots[i] = slots_[i];
    delete[] slots_;
    slots_ = slots;
    capacity_ = fresh;
}

void KorIDList::append(const KorID& id) {
    const KorID copy = id;  // `id` may live in the slots that the growth frees
    ++count_;
    // With capacity 21 and 20 elements, the next append makes the count 21, asks for 22 slots and
    // gets 42.
    if (count_ >= capacity_) resize(count_ + 1, grow(capacity_, count_ + 1));
    slots_[count_] = copy;
}

void KorIDList::assign(const KorIDList& other) {
    if (this == &other) return;
    count_ = 0;
    // One slot more than the count, for the spare slot 0, so the appends below never have to grow.
    resize(other.count_ + 1, -1);
    for (int32_t i = 1; i <= other.count_; ++i) append(other.slots_[i]);
}

int32_t KorIDList::grow(int32_t current, int32_t needed) {
    if (current >= needed) return current;
    // Starts from at least 1, since doubling 0 would loop forever.
    int32_t value = current < 1 ? 1 : current;
    while (value < needed) value *= 2;
    return value;
}
