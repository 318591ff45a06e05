// fault_injector.cpp - the counting entries of the heap and file tables.
#include "faults/fault_injector.h"

#include <cerrno>
#include <cstdio>

namespace kortest {
namespace {

// Makes one chosen heap or file call fail, to test how its caller copes. attach saves a table of
// function pointers in a free slot and replaces its entries with counting ones; as plain functions
// carry no context, the slot number is a template argument. While armed, the counting entries ask
// failsNow, then either report failure or pass the call to the saved function. detach puts the
// saved tables back.
struct State {
    bool armed = false;
    FaultKind kind = FaultKind::kAllocation;
    int64_t failAt = 0;
    FaultCounters* counters = nullptr;
};

// Shared by all attached tables, so calls through two heap tables are numbered in one sequence.
// The counters pointer is only followed while armed.
State gState;

// The paths of the descriptors opened through an attached table, for the
// account of a failed call on a descriptor.
struct Opened {
    int fd = -1;
    char path[512] = {};
};
// Indexed by descriptor modulo 64: descriptor 70 takes the place of 6. pathOf compares the stored
// descriptor, so 6 then gives an empty path instead of the wrong one.
Opened gOpened[64];

void noteOpened(int fd, const char* path) {
    if (fd < 0) return;
    Opened& slot = gOpened[fd % 64];
    slot.fd = fd;
    std::snprintf(slot.path, sizeof slot.path, "%s", path);
}

const char* pathOf(int fd) {
    const Opened& slot = gOpened[(fd < 0 ? -fd : fd) % 64];
    return slot.fd == fd ? slot.path : "";
}

/// True when this call of `kind` is to fail; `subject` names its file.
bool failsNow(FaultKind kind, const char* subject = "") {
    if (!gState.armed || gState.kind != kind) return false;
    FaultCounters& counters = *gState.counters;
    const int64_t call = ++counters.calls;
    // With failAt 0 calls are only counted, which tells how many there are to fail.
    if (gState.failAt == 0) return false;
    // Numbering starts at 1 and only the exact call fails; later ones succeed again.
    const bool fails = call == gState.failAt;
    if (fails && counters.failedAt == 0) {
        counters.failedAt = call;
        std::snprintf(counters.failedOn, sizeof counters.failedOn, "%s", subject ? subject : "");
    }
    return fails;
}

constexpr int kSlots = 2;

struct HeapSlot {
    PlxHeapCalls* table = nullptr;
    PlxHeapCalls saved{};
};
struct FileSlot {
    PlatformFileCalls* table = nullptr;
    PlatformFileCalls saved{};
};
// Two tables of each type can be attached at once.
HeapSlot gHeaps[kSlots];
FileSlot gFiles[kSlots];

template <int S>
void* countedMalloc(size_t bytes) {
    if (failsNow(FaultKind::kAllocation)) return nullptr;
    return gHeaps[S].saved.malloc(bytes);
}

template <int S>
void* countedRealloc(void* block, size_t bytes) {
    // A resize to 0 bytes requests no memory, so it is neither counted nor failed.
    if (bytes > 0 && failsNow(FaultKind::kAllocation)) return nullptr;
    return gHeaps[S].saved.realloc(block, bytes);
}

template <int S>
void passedFree(void* block) {
    gHeaps[S].saved.free(block);
}

int failedCall() {
    // Failed file calls look like an I/O error: -1 with errno set.
    errno = EIO;
    return -1;
}

template <int S>
int countedOpen(const char* path, int flags, int mode) {
    if (failsNow(FaultKind::kFileCall, path)) return failedCall();
    const int fd = gFiles[S].saved.open(path, flags, mode);
    noteOpened(fd, path);
    return fd;
}
template <int S>
int64_t countedRead(int fd, void* buffer, size_t count) {
    return failsNow(FaultKind::kFileCall, pathOf(fd)) ? failedCall() : gFiles[S].saved.read(fd, buffer, count);
}
template <int S>
int64_t countedWrite(int fd, const void* buffer, size_t count) {
    return failsNow(FaultKind::kFileCall, pathOf(fd)) ? failedCall() : gFiles[S].saved.write(fd, buffer, count);
}
template <int S>
int64_t countedSeek(int fd, int64_t offset, int whence) {
    return failsNow(FaultKind::kFileCall, pathOf(fd)) ? failedCall() : gFiles[S].saved.seek(fd, offset, whence);
}
// A failed close still releases the descriptor, as close(2) does.
template <int S>
int countedClose(int fd) {
    // Decided before the real close but reported after it, so that the close cannot overwrite
    // errno.
    const bool fails = failsNow(FaultKind::kFileCall, pathOf(fd));
    const int result = gFiles[S].saved.close(fd);
    return fails ? failedCall() : result;
}
template <int S>
int countedUnlink(const char* path) {
    return failsNow(FaultKind::kFileCall, path) ? failedCall() : gFiles[S].saved.unlink(path);
}
template <int S>
int countedRename(const char* from, const char* to) {
    return failsNow(FaultKind::kFileCall, from) ? failedCall() : gFiles[S].saved.rename(from, to);
}

template <int S>
int countedDup(int fd) {
    return failsNow(FaultKind::kFileCall, pathOf(fd)) ? failedCall() : gFiles[S].saved.dup(fd);
}
template <int S>
int countedDup2(int fd, int target) {
    return failsNow(FaultKind::kFileCall, pathOf(fd)) ? failedCall() : gFiles[S].saved.dup2(fd, target);
}

template <int S>
void attachHeap(PlxHeapCalls* table) {
    gHeaps[S].table = table;
    // The originals must be saved before the table is overwritten, or the counting entries would
    // call themselves.
    gHeaps[S].saved = *table;
    *table = PlxHeapCalls{countedMalloc<S>, countedRealloc<S>, passedFree<S>};
}

template <int S>
void attachFiles(PlatformFileCalls* table) {
    gFiles[S].table = table;
    gFiles[S].saved = *table;
    *table = PlatformFileCalls{countedOpen<S>,   countedRead<S>,   countedWrite<S>, countedSeek<S>, countedClose<S>,
                               countedUnlink<S>, countedRename<S>, countedDup<S>,   countedDup2<S>};
}

}  // namespace

// A null table is skipped. False means both slots of a type were taken.
bool attach(const KorFaultTables& tables) {
    if (tables.heap) {
        if (!gHeaps[0].table)
            attachHeap<0>(tables.heap);
        else if (!gHeaps[1].table)
            attachHeap<1>(tables.heap);
        else
            return false;
    }
    if (tables.files) {
        if (!gFiles[0].table)
            attachFiles<0>(tables.files);
        else if (!gFiles[1].table)
            attachFiles<1>(tables.files);
        else
            return false;
    }
    return true;
}

// Writes to each attached table, so their memory must still be valid.
void detach() {
    for (HeapSlot& slot : gHeaps) {
        if (slot.table) *slot.table = slot.saved;
        slot.table = nullptr;
    }
    for (FileSlot& slot : gFiles) {
        if (slot.table) *slot.table = slot.saved;
        slot.table = nullptr;
    }
}

// Frees the slots without writing to the tables, unlike detach.
void forget(const KorFaultTables& tables) {
    for (HeapSlot& slot : gHeaps)
        if (slot.table && slot.table == tables.heap) slot.table = nullptr;
    for (FileSlot& slot : gFiles)
        if (slot.table && slot.table == tables.files) slot.table = nullptr;
}

// Resets the counters and keeps the pointer, so the object must live until disarm.
void arm(FaultKind kind, int64_t failAt, FaultCounters* counters) {
    *counters = FaultCounters{};
    gState.kind = kind;
    gState.failAt = failAt;
    gState.counters = counters;
    gState.armed = true;
}

// The tables stay attached and pass calls through uncounted; the counters keep their values for
// reading.
void disarm() { gState.armed = false; }

}  // namespace kortest
