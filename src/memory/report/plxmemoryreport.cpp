// plxmemoryreport.cpp - memory.log: what was asked for, what the system has,
// and what the host's memory manager holds.
//
// Every line is an 18-character label, the figure right-aligned in 7
// characters (longer figures are not cut) and a unit letter.
#include <cinttypes>
#include <cstdio>

#include "kor/korfdstreambuf.h"
#include "kor/korpath.h"
#include "kor/korptr.h"
#include "kor/korwstring.h"
#include "kor/services/idatastore.h"
#include "memory/report/plxmemory.h"

namespace {

void writeLine(KorOfstream& out, const char* label, int64_t figure, char unit) {
    char line[64];
    const int n = std::snprintf(line, sizeof line, "%s%7" PRId64 "%c\n", label, figure, unit);
    out.write(line, n);
}

// The manager's counts are 24 KiB units; the product is taken in 32 bits.
int32_t managerKiB(int32_t units) {
    return static_cast<int32_t>(static_cast<uint32_t>(units) * 24u);
}

KorWString memoryLogPath() {
    KorWString folder;
    SPtr<IDataStore> store;
    store.acquire();
    if (store) folder = store->getString(KorCString(KorCString::Borrow, "Directories/Logs Directory"), 0);
    normalizePath(folder);
    joinPath(folder, "memory.log");
    return rootFix(folder);
}

}  // namespace

void plxMemoryReport(uint64_t attemptedBytes) {
    KorOfstream out(memoryLogPath());
    if (!out) return;

    int64_t free = 0, total = 0, swapFree = 0, swapTotal = 0;
    plxSystemMemory(&free, &total, &swapFree, &swapTotal);

    if (attemptedBytes != 0) {
        char line[64];
        const int n = std::snprintf(line, sizeof line, "attempted:        %7" PRIu64 "b\n\n",
                                    attemptedBytes);
        out.write(line, n);
    }
    writeLine(out, "system free:      ", free, 'k');
    writeLine(out, "system total:     ", total, 'k');
    writeLine(out, "swap free:        ", swapFree, 'k');
    writeLine(out, "swap total:       ", swapTotal, 'k');
    out << '\n';
    if (KorMM::IKorMManager* manager = plxMemoryManager()) {
        writeLine(out, "kormm core now:   ", managerKiB(manager->coreNow()), 'k');
        writeLine(out, "kormm core limit: ", managerKiB(manager->coreLimit()), 'k');
        writeLine(out, "kormm swap now:   ", managerKiB(manager->swapNow()), 'k');
        writeLine(out, "kormm swap limit: ", managerKiB(manager->swapLimit()), 'k');
    } else {
        out << "kormm not available\n";
    }
    out << '\n';
    out.flush();
    out.fdbuf()->close();
}
