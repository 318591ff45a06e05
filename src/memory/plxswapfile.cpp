// plxswapfile.cpp - the swap file that carries a block's contents while the
// block is given back and taken again at its new size.
//
// The file is opened temporary: on this platform it loses its name at once,
// so nothing is left behind even when the process ends on the way.
#include "memory/plxswapfile.h"

#include <cstdint>
#include <cstring>

#include "memory/plxheap.h"
#include "memory/plxpressure.h"
#include "kor/platform/fileio.h"

namespace {

// Longest swap-file path, in UTF-16 units.
constexpr int32_t kPathCapacity = 4096;

// Writes or reads all `bytes`, resuming after a partial transfer; false when
// the descriptor takes or gives fewer.
template <typename Transfer, typename Pointer>
bool transferAll(Transfer transfer, int32_t fd, Pointer data, size_t bytes) {
    size_t done = 0;
    while (done < bytes) {
        const int32_t n = transfer(fd, data + done, static_cast<uint32_t>(bytes - done));
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

class SwapFile {
public:
    SwapFile() {
        if (!plxPressureHandlers().swapFileName(path_, kPathCapacity)) return;
        // Exclusive: the name is guessable and the temp folder shared, so a
        // file or link planted under it must not receive the block.
        fd_ = platformWOpen(path_, kOpenBinary | kOpenReadWrite | kOpenCreate | kOpenExclusive | kOpenTemporary,
                            kPermissionRead | kPermissionWrite);
    }
    bool isOpen() const { return fd_ != -1; }
    int32_t fd() const { return fd_; }
    // Closes and deletes the file.
    void discard() {
        platformClose(fd_);
        platformWUnlink(path_);
    }

private:
    KorWChar path_[kPathCapacity] = {};
    int32_t fd_ = -1;
};

}  // namespace

void plxGrowThroughSwapFile(void** ptr, size_t curBytes, size_t newBytes, void* manager) {
    PlxHeapCalls& heap = plxHeap();
    const PlxPressureHandlers& pressure = plxPressureHandlers();

    SwapFile file;
    if (!file.isOpen()) plxExhausted(newBytes, kPlxSwapFileNotCreated);
    if (!transferAll(platformWrite, file.fd(), static_cast<const char*>(*ptr), curBytes)) {
        file.discard();
        plxExhausted(newBytes, kPlxSwapFileNotWritten);
    }

    heap.free(*ptr);
    *ptr = nullptr;
    void* block = heap.malloc(newBytes);
    while (!block && manager && pressure.releaseMemory(manager)) block = heap.malloc(newBytes);
    if (!block) {
        file.discard();
        plxExhausted(newBytes, kPlxMemoryExhausted);
    }

    if (platformLseek(file.fd(), 0, kSeekBegin) != 0 ||
        !transferAll(platformRead, file.fd(), static_cast<char*>(block), curBytes)) {
        file.discard();
        heap.free(block);
        plxExhausted(newBytes, kPlxSwapFileNotReadBack);
    }
    file.discard();
    if (newBytes > curBytes) std::memset(static_cast<char*>(block) + curBytes, 0, newBytes - curBytes);
    *ptr = block;
}
