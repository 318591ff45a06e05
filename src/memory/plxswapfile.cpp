// plxswapfile.cpp - the swap file that carries a block's contents while the
// block is given back and taken again at its new size.
//
// The file is opened temporary: on this platform it loses its name at once,
// so nothing is left behind even when the process ends on the way.
#include <cstdio>
#include <cstring>

#include "kor/korpath.h"
#include "kor/korptr.h"
#include "kor/korwstring.h"
#include "kor/services/idatastore.h"
#include "memory/plxheap.h"
#include "memory/plxmemory.h"
#include "platform/fileio.h"
#include "platform/system.h"

namespace {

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
    explicit SwapFile(const KorWString& path) : path_(path) {
        // Exclusive: the name is guessable and the temp folder shared, so a
        // file or link planted under it must not receive the block.
        fd_ = platformWOpen(path_.wide(),
                            kOpenBinary | kOpenReadWrite | kOpenCreate | kOpenExclusive |
                                kOpenTemporary,
                            kPermissionRead | kPermissionWrite);
    }
    bool isOpen() const { return fd_ != -1; }
    int32_t fd() const { return fd_; }
    // Closes and deletes the file.
    void discard() {
        platformClose(fd_);
        platformWUnlink(path_.wide());
    }

private:
    KorWString path_;
    int32_t fd_ = -1;
};

}  // namespace

bool plxSwapFileName(KorWString& out) {
    const int64_t counter = platformQueryPerformanceCounter();
    const uint32_t process = platformGetCurrentProcessId();
    out.clear();
    SPtr<IDataStore> store;
    store.acquire();
    if (store) out = store->getString(KorCString(KorCString::Borrow, "Directories/Temp Directory"), 0);
    if (out.isEmpty()) out = rootFix(directoryFor("temp"));
    char name[40];
    std::snprintf(name, sizeof name, "\\kor-%08x-%08x-temp", process,
                  static_cast<uint32_t>(counter));
    out.append(KorWString(name));
    return true;
}

int32_t plxGrowThroughSwapFile(void** ptr, int32_t elemSize, int32_t curCount, int32_t count,
                               KorMM::IKorMManager* manager) {
    const size_t curBytes = static_cast<size_t>(static_cast<int32_t>(elemSize * curCount));
    const size_t newBytes = static_cast<size_t>(static_cast<int32_t>(elemSize * count));
    PlxHeapCalls& heap = plxHeap();

    KorWString path;
    plxSwapFileName(path);
    SwapFile file(path);
    if (!file.isOpen()) plxExhausted(newBytes, kPlxSwapFileNotCreated);
    if (!transferAll(platformWrite, file.fd(), static_cast<const char*>(*ptr), curBytes)) {
        file.discard();
        plxExhausted(newBytes, kPlxSwapFileNotWritten);
    }

    heap.free(*ptr);
    *ptr = nullptr;
    void* block = heap.malloc(newBytes);
    while (!block && manager && manager->releaseMemory()) block = heap.malloc(newBytes);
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
    return count;
}
