// host_scene.cpp - the boxes of korhost's scene.
#include "host_scene.h"

#include <functional>
#include <memory>
#include <new>
#include <utility>

uint32_t HostScene::hashOf(const std::string& name) { return static_cast<uint32_t>(std::hash<std::string>()(name)); }

size_t HostScene::slotOf(const std::string& name, uint32_t hash) const {
    // Before the first add there are no slots, and the mask would wrap around; 0 equals the slot
    // count, so callers read it as "not found".
    if (slots_.empty()) return 0;
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.entry == kEmpty) return slots_.size();
        // A deleted slot is stepped over, not taken as the end, because the name may lie further
        // along the probe. The loop ends since at least half the slots stay empty.
        if (slot.entry != kDeleted && slot.hash == hash && entries_[slot.entry - 1].name == name) return i;
    }
}

HostScene::Entries::~Entries() {
    shrink(0);
    std::allocator<Entry> storage;
    for (size_t k = 0; k < blocks_.size(); ++k) storage.deallocate(blocks_[k], kFirstBlock << k);
}

void HostScene::Entries::push_back(Entry&& entry) {
    const unsigned block = blockOf(size_);
    if (block == blocks_.size()) {
        // Reserving first means the push_back below cannot throw and lose the block just
        // allocated. For example, entry 16 opens block 1 at offset 0, with room for 32 entries.
        blocks_.reserve(blocks_.size() + 1);
        blocks_.push_back(std::allocator<Entry>().allocate(kFirstBlock << block));
    }
    ::new (&blocks_[block][offsetOf(size_)]) Entry(std::move(entry));
    ++size_;
}

void HostScene::Entries::shrink(size_t count) {
    for (size_t i = count; i < size_; ++i) (*this)[i].~Entry();
    if (count < size_) size_ = count;
}

size_t HostScene::slotCountFor() const {
    // At most half the slots in use, so that probes stay short.
    size_t size = 16;
    while (size < (live_ + 1) * 2) size *= 2;
    // With 7 live boxes 16 slots are enough (8 * 2 = 16); with 8, 18 are needed and the size
    // doubles to 32.
    return size;
}

void HostScene::grow() {
    std::vector<Slot> old(slotCountFor(), Slot{0, kEmpty});
    old.swap(slots_);
    // Slot by slot: an entry's new home is its old one or that plus the old
    // size, so the writes run along two stretches of the new index.
    const size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.entry == kEmpty || slot.entry == kDeleted) continue;
        size_t i = slot.hash & mask;
        while (slots_[i].entry != kEmpty) i = (i + 1) & mask;
        // The stored hash and position are copied as they are, so no entry or name is read.
        slots_[i] = slot;
    }
    slotsUsed_ = live_;
}

void HostScene::rebuild() {
    if (live_ == entries_.size() && !slots_.empty()) {
        grow();
        return;
    }
    size_t kept = 0;
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (!entries_[i].live) continue;
        // Entries only move towards the front, which keeps creation order; skipping kept == i
        // avoids moving an entry onto itself.
        if (kept != i) entries_[kept] = std::move(entries_[i]);
        ++kept;
    }
    entries_.shrink(kept);
    const size_t size = slotCountFor();
    slots_.assign(size, Slot{0, kEmpty});
    const size_t mask = size - 1;
    for (size_t e = 0; e < entries_.size(); ++e) {
        size_t i = entries_[e].hash & mask;
        while (slots_[i].entry != kEmpty) i = (i + 1) & mask;
        slots_[i] = Slot{entries_[e].hash, static_cast<uint32_t>(e + 1)};
    }
    slotsUsed_ = entries_.size();
}

HostSceneBox* HostScene::add(const std::string& name, const double size[3], const KorID& id) {
    const uint32_t hash = hashOf(name);
    if (slotOf(name, hash) != slots_.size()) return nullptr;
    // Also true for an empty index (2 > 0), so the first add creates it. The mask is taken
    // afterwards because rebuild may change the size.
    if ((slotsUsed_ + 1) * 2 > slots_.size()) rebuild();
    const size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    while (slots_[i].entry != kEmpty && slots_[i].entry != kDeleted) i = (i + 1) & mask;
    // A reused deleted slot is already counted in slotsUsed_.
    if (slots_[i].entry == kEmpty) ++slotsUsed_;
    entries_.push_back(Entry{name, HostSceneBox{{size[0], size[1], size[2]}, {0, 0, 0}, id}, hash, true});
    slots_[i] = Slot{hash, static_cast<uint32_t>(entries_.size())};
    ++live_;
    return &entries_.back().box;
}

HostSceneBox* HostScene::find(const std::string& name) {
    const size_t i = slotOf(name, hashOf(name));
    return i == slots_.size() ? nullptr : &entries_[slots_[i].entry - 1].box;
}

bool HostScene::remove(const std::string& name) {
    const size_t i = slotOf(name, hashOf(name));
    if (i == slots_.size()) return false;
    Entry& entry = entries_[slots_[i].entry - 1];
    entry.live = false;
    std::string().swap(entry.name);
    // Marking it kEmpty would cut the probe for names placed beyond it. slotsUsed_ stays unchanged
    // until the next rebuild.
    slots_[i].entry = kDeleted;
    --live_;
    // Holes beyond half the array are closed, which also renumbers the slots.
    if (entries_.size() > 32 && live_ * 2 < entries_.size()) rebuild();
    return true;
}

void HostScene::swap(HostScene& other) {
    // Slots hold positions in entries_, so both must change hands together, along with their
    // counts.
    entries_.swap(other.entries_);
    slots_.swap(other.slots_);
    std::swap(live_, other.live_);
    std::swap(slotsUsed_, other.slotsUsed_);
}
