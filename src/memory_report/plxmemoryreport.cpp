// plxmemoryreport.cpp - memory.log: what was asked for, what the system has,
// and what the host's memory manager holds.
//
// Every line is an 18-character label, the figure right-aligned in 7
// characters (longer figures are not cut) and a unit letter.
//
// The report is written when the heap has nothing left: its text is made in
// a buffer of its own and written through the platform's descriptor calls
// in one go, without a stream (whose buffer and locale would want memory).
// Only the log's path is taken from the heap, out of the reserve that the
// end of the process gives back first.
#include <cinttypes>
#include <cstdio>

#include "kor/korpath.h"
#include "kor/korptr.h"
#include "kor/korwstring.h"
#include "kor/services/idatastore.h"
#include "kor/services/kordatakeys.h"
#include "memory_report/plxmemory.h"
#include "kor/platform/fileio.h"

namespace {

// The report's text; a line that would not fit is left out whole.
class ReportText {
public:
    void line(const char* label, int64_t figure, char unit) { add("%s%7" PRId64 "%c\n", label, figure, unit); }
    void attempted(uint64_t bytes) { add("attempted:        %7" PRIu64 "b\n\n", bytes); }
    void text(const char* text) { add("%s", text); }

    const char* data() const { return text_; }
    size_t size() const { return size_; }

private:
    template <typename... Args>
    void add(const char* format, Args... args) {
        const size_t room = sizeof text_ - size_;
        const int n = std::snprintf(text_ + size_, room, format, args...);
        if (n > 0 && static_cast<size_t>(n) < room) size_ += static_cast<size_t>(n);
        text_[size_] = '\0';
    }

    // Nine lines of at most 18 + 20 + 2 characters, and the blank ones.
    char text_[1024] = {};
    size_t size_ = 0;
};

// The manager's counts are 24 KiB units; the product is taken in 32 bits.
int32_t managerKiB(int32_t units) { return static_cast<int32_t>(static_cast<uint32_t>(units) * 24u); }

KorWString memoryLogPath() {
    KorWString folder;
    SPtr<IDataStore> store;
    store.acquire();
    if (store) folder = store->getString(KorCString(KorCString::Borrow, korkey::kLogsDirectory), 0);
    normalizePath(folder);
    joinPath(folder, korfile::kMemoryLog);
    return rootFix(folder);
}

bool writeAll(int32_t fd, const char* data, size_t size) {
    while (size > 0) {
        const int32_t n = platformWrite(fd, data, static_cast<uint32_t>(size));
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

void plxMemoryReport(uint64_t attemptedBytes) {
    // A text file, created or emptied, as an output stream opens it.
    const int32_t fd = platformWOpen(memoryLogPath().wide(), kOpenWriteOnly | kOpenCreate | kOpenTruncate | kOpenText,
                                     kPermissionRead | kPermissionWrite);
    if (fd == -1) return;

    int64_t free = 0, total = 0, swapFree = 0, swapTotal = 0;
    plxSystemMemory(&free, &total, &swapFree, &swapTotal);

    ReportText report;
    if (attemptedBytes != 0) report.attempted(attemptedBytes);
    report.line("system free:      ", free, 'k');
    report.line("system total:     ", total, 'k');
    report.line("swap free:        ", swapFree, 'k');
    report.line("swap total:       ", swapTotal, 'k');
    report.text("\n");
    if (KorMM::IKorMManager* manager = plxMemoryManager()) {
        report.line("kormm core now:   ", managerKiB(manager->coreNow()), 'k');
        report.line("kormm core limit: ", managerKiB(manager->coreLimit()), 'k');
        report.line("kormm swap now:   ", managerKiB(manager->swapNow()), 'k');
        report.line("kormm swap limit: ", managerKiB(manager->swapLimit()), 'k');
    } else {
        report.text("kormm not available\n");
    }
    report.text("\n");
    writeAll(fd, report.data(), report.size());
    platformClose(fd);
}
