// host_scene.h - korhost's scene: named boxes, found by name and kept in
// creation order, every operation constant-time on average.
//
// The boxes lie in one array in creation order; a flat open-addressing
// index of (hash, position) pairs finds them by name. A lookup reads one or
// two neighbouring index slots and, only when a hash matches, the box
// itself, so a large scene costs little more per box than a small one.
// A deleted box leaves a hole that the next compaction closes; compaction
// and growth happen when the holes or the slots in use reach half, so their
// cost spreads evenly over the operations.
//
// The array lies in blocks that double in size, so growing it moves no box
// and touches no memory twice; the index grows by walking its slots in
// order, which writes the new one in two runs rather than at random.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kor/korid.h"

struct HostSceneBox {
    double size[3];
    double position[3];
    KorID id;
};

class HostScene {
public:
    HostScene() = default;
    HostScene(const HostScene&) = delete;
    HostScene& operator=(const HostScene&) = delete;

    /// The new box at the origin, or null when `name` is taken. Box
    /// pointers stay valid until the next add, remove or swap.
    HostSceneBox* add(const std::string& name, const double size[3], const KorID& id);
    /// The box called `name`, or null.
    HostSceneBox* find(const std::string& name);
    /// False when there is no box called `name`.
    bool remove(const std::string& name);
    size_t count() const { return live_; }
    void swap(HostScene& other);

    /// Calls `visit(name, box)` for every box, oldest first.
    template <typename Visit>
    void forEach(Visit visit) const {
        for (size_t i = 0; i < entries_.size(); ++i) {
            const Entry& entry = entries_[i];
            if (entry.live) visit(entry.name, entry.box);
        }
    }

private:
    struct Entry {
        std::string name;
        HostSceneBox box;
        uint32_t hash = 0;
        bool live = false;
    };
    /// The entries in blocks of kFirstBlock, 2 kFirstBlock, 4 kFirstBlock,
    /// ... entries: an entry stays where it was put while the array grows.
    class Entries {
    public:
        Entries() = default;
        Entries(const Entries&) = delete;
        Entries& operator=(const Entries&) = delete;
        ~Entries();

        size_t size() const { return size_; }
        bool empty() const { return size_ == 0; }
        Entry& operator[](size_t i) { return blocks_[blockOf(i)][offsetOf(i)]; }
        const Entry& operator[](size_t i) const { return blocks_[blockOf(i)][offsetOf(i)]; }
        Entry& back() { return (*this)[size_ - 1]; }
        void push_back(Entry&& entry);
        /// Ends the entries from `count` on (their blocks stay).
        void shrink(size_t count);
        void swap(Entries& other) {
            blocks_.swap(other.blocks_);
            std::swap(size_, other.size_);
        }

    private:
        static constexpr unsigned kFirstShift = 4;
        static constexpr size_t kFirstBlock = size_t(1) << kFirstShift;
        // Entry i is entry i + kFirstBlock of the doubling sequence that
        // block k starts at kFirstBlock << k.
        static unsigned blockOf(size_t i) {
            return static_cast<unsigned>(63 - __builtin_clzll(static_cast<unsigned long long>(i + kFirstBlock))) -
                   kFirstShift;
        }
        static size_t offsetOf(size_t i) { return i + kFirstBlock - (kFirstBlock << blockOf(i)); }

        // Storage only: an entry is made when it is pushed, so that a new
        // block's memory is written once, by the entries put there.
        std::vector<Entry*> blocks_;
        size_t size_ = 0;
    };
    struct Slot {
        uint32_t hash;
        uint32_t entry;  // position in entries_ + 1; kEmpty or kDeleted
    };
    static constexpr uint32_t kEmpty = 0;
    static constexpr uint32_t kDeleted = UINT32_MAX;

    static uint32_t hashOf(const std::string& name);
    /// The slot holding `name`, or the slot count when there is none.
    size_t slotOf(const std::string& name, uint32_t hash) const;
    /// Makes the index anew with room for `live_` + 1 boxes, after closing
    /// the holes in entries_.
    void rebuild();
    /// The same when entries_ has no holes: the index alone is made again.
    void grow();
    /// The smallest index for `live_` + 1 boxes with at most half of it in use.
    size_t slotCountFor() const;

    Entries entries_;
    std::vector<Slot> slots_;  // a power of two in size
    size_t live_ = 0;
    size_t slotsUsed_ = 0;  // live and deleted slots
};
