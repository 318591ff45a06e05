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
        for (const Entry& entry : entries_)
            if (entry.live) visit(entry.name, entry.box);
    }

private:
    struct Entry {
        std::string name;
        HostSceneBox box;
        uint32_t hash;
        bool live;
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

    std::vector<Entry> entries_;
    std::vector<Slot> slots_;  // a power of two in size
    size_t live_ = 0;
    size_t slotsUsed_ = 0;  // live and deleted slots
};
