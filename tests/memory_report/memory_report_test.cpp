// memory.log byte for byte, and the memory figures behind it: from the host's
// memory checker, or from the operating system's figures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "memory_report/memory_fixture.h"

namespace kortest {
namespace {

// Drives plxMemoryReport and plxSystemMemory with figures chosen by the case and compares either
// the text of the log or the four outputs. A case first puts its figures in place, by offering a
// checker or manager or by replacing the memoryStatus call, and only then asks. A checker that has
// figures comes before the operating system's query. The manager that was looked up is kept
// between calls, so it has to be offered before the first use in a case; the fixture clears that
// state before and after each one.
class MemoryReport : public MemoryFixture {};

// A size of 0 leaves out the "attempted" line together with the blank line after it.
TEST_F(MemoryReport, WithoutManagerOrSize) {
    offerCheckerKiB(1000, 2000, 300, 400);
    plxMemoryReport(0);
    EXPECT_EQ(memoryLog(),
              "system free:         1000k\n"
              "system total:        2000k\n"
              "swap free:            300k\n"
              "swap total:           400k\n"
              "\n"
              "kormm not available\n"
              "\n");
    // The fixture hands the checker bytes (1000 * 1024), so the 1000k in the log depends on the
    // report asking for figures divided by 1024.
    EXPECT_EQ(checker->lastDivisor(), 1024);
}

TEST_F(MemoryReport, WithManagerAndSize) {
    offerCheckerKiB(1, 22, 333, 4444);
    // The manager counts in units of 24 KiB: 10 becomes 240k and 40 becomes 960k.
    manager->setFigures({10, 20, 30, 40});  // core now, core limit, swap now, swap limit
    offerManager();
    plxMemoryReport(123456);
    EXPECT_EQ(memoryLog(),
              "attempted:         123456b\n"
              "\n"
              "system free:            1k\n"
              "system total:          22k\n"
              "swap free:            333k\n"
              "swap total:          4444k\n"
              "\n"
              "kormm core now:       240k\n"
              "kormm core limit:     480k\n"
              "kormm swap now:       720k\n"
              "kormm swap limit:     960k\n"
              "\n");
}

// Labels are padded to 18 columns and figures are right-aligned in 7 more, so 1234567 just fits
// and longer figures push the unit to the right. The manager's product is 32-bit: 100000000 * 24 =
// 2400000000, less 2^32, gives -1894967296.
TEST_F(MemoryReport, SevenDigitsFillTheFieldAndLongerFiguresAreNotCut) {
    offerCheckerKiB(1234567, 123456789012LL, 0, 0);
    manager->setFigures({100000000, 0, 0, 0});  // 2,400,000,000 KiB wraps in 32 bits
    offerManager();
    plxMemoryReport(9876543210ULL);
    const std::string log = memoryLog();
    EXPECT_EQ(log.substr(0, 30), "attempted:        9876543210b\n");
    EXPECT_NE(log.find("\nsystem free:      1234567k\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\nsystem total:     123456789012k\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\nkormm core now:   -1894967296k\n"), std::string::npos) << log;
}

TEST_F(MemoryReport, RewritesAnEarlierLog) {
    // The old content must be longer than the new report, which is about 130 characters here;
    // otherwise a log opened without truncation would still pass.
    kortest::writeFile(logs() + "/memory.log", std::string(500, 'x'));
    offerCheckerKiB(1, 2, 3, 4);
    plxMemoryReport(0);
    EXPECT_EQ(memoryLog().substr(0, 18), "system free:      ");
    EXPECT_EQ(memoryLog().find('x'), std::string::npos);
}

TEST_F(MemoryReport, UnopenableFolderWritesNothing) {
    // Neither "missing" nor "deeper" exists. The report must not create them, nor fall back to the
    // usual logs folder.
    setText("Directories/Logs Directory", folder.native("missing/deeper"));
    offerCheckerKiB(1, 2, 3, 4);
    plxMemoryReport(10);
    EXPECT_FALSE(std::filesystem::exists(folder.native("missing")));
    EXPECT_EQ(filesIn(logs()), std::vector<std::string>{});
}

// No checker is offered, so the figures come from the refused system query. The 108 characters
// compared are four lines of 27.
TEST_F(MemoryReport, FailedQueryReportsZeros) {
    platformSystemCalls().memoryStatus = [](PlatformMemoryStatus*) { return false; };
    plxMemoryReport(0);
    EXPECT_EQ(memoryLog().substr(0, 108),
              "system free:            0k\n"
              "system total:           0k\n"
              "swap free:              0k\n"
              "swap total:             0k\n");
}

// The operating system's figures, in bytes, and the KiB the report shows.
struct SystemRow {
    const char* why;
    PlatformMemoryStatus status;
    // Expected outputs in KiB, free before total, which is the reverse of the order status() takes
    // its arguments in.
    int64_t free, total, swapFree, swapTotal;
};

constexpr uint64_t kKiB = 1024;
constexpr uint64_t kMiB = 1024 * kKiB;
constexpr uint64_t kGiB = 1024 * kMiB;
// 128 TiB, large enough that the address space does not limit swap in the rows that use it.
constexpr uint64_t kWholeSpace = uint64_t(1) << 47;

PlatformMemoryStatus status(uint64_t totalPhys, uint64_t availPhys, uint64_t totalPage, uint64_t availPage,
                            uint64_t totalVirtual, uint64_t availVirtual) {
    PlatformMemoryStatus s;
    s.totalPhys = totalPhys;
    s.availPhys = availPhys;
    s.totalPageFile = totalPage;
    s.availPageFile = availPage;
    s.totalVirtual = totalVirtual;
    s.availVirtual = availVirtual;
    return s;
}

// Kept at namespace scope because the replacement lambdas capture nothing; they read it when
// called, so it must be set before the query.
PlatformMemoryStatus gStatus;

TEST_F(MemoryReport, SystemFiguresFromTheOperatingSystem) {
    // Expected total swap is the smaller of the page file and the address space beyond physical
    // memory, or 0 if there is none. Free swap follows the same rule with the available figures,
    // then is capped at total swap. In the third row min(8, 3 - 0) = 3 GiB free is cut to the
    // total of 3 - 2 = 1 GiB.
    const SystemRow rows[] = {
        {"the page file bounds swap in a large address space",
         status(16 * kGiB, 8 * kGiB, 20 * kGiB, 10 * kGiB, kWholeSpace, kWholeSpace - kGiB), int64_t(8 * kMiB),
         int64_t(16 * kMiB), int64_t(10 * kMiB), int64_t(20 * kMiB)},
        {"the address space beyond physical memory bounds swap",
         status(2 * kGiB, kGiB, 8 * kGiB, 6 * kGiB, 3 * kGiB, 1536 * kMiB), int64_t(kMiB), int64_t(2 * kMiB),
         int64_t(512 * kKiB), int64_t(kMiB)},
        {"free swap never exceeds total swap", status(2 * kGiB, 0, 8 * kGiB, 8 * kGiB, 3 * kGiB, 3 * kGiB), 0,
         int64_t(2 * kMiB), int64_t(kMiB), int64_t(kMiB)},
        {"an address space below physical memory leaves no room for swap",
         status(16 * kGiB, 8 * kGiB, 20 * kGiB, 10 * kGiB, kGiB, 512 * kMiB), int64_t(8 * kMiB), int64_t(16 * kMiB), 0,
         0},
        {"figures are divided down to whole KiB", status(2047, 1023, 4096, 4095, kWholeSpace, kWholeSpace), 0, 1, 3, 4},
    };
    for (const SystemRow& row : rows) {
        gStatus = row.status;
        platformSystemCalls().memoryStatus = [](PlatformMemoryStatus* out) {
            *out = gStatus;
            return true;
        };
        // No row expects -7, so an output left unwritten shows up as a failure.
        int64_t free = -7, total = -7, swapFree = -7, swapTotal = -7;
        EXPECT_EQ(plxSystemMemory(&free, &total, &swapFree, &swapTotal), 0) << row.why;
        EXPECT_EQ(free, row.free) << row.why;
        EXPECT_EQ(total, row.total) << row.why;
        EXPECT_EQ(swapFree, row.swapFree) << row.why;
        EXPECT_EQ(swapTotal, row.swapTotal) << row.why;
    }
}

TEST_F(MemoryReport, FailedQueryLeavesTheOutputs) {
    platformSystemCalls().memoryStatus = [](PlatformMemoryStatus*) { return false; };
    int64_t free = 5, total = 6, swapFree = 7, swapTotal = 8;
    EXPECT_EQ(plxSystemMemory(&free, &total, &swapFree, &swapTotal), -1);
    // 5 + 6 + 7 + 8 = 26, so the sum stands for four untouched outputs.
    EXPECT_EQ(free + total + swapFree + swapTotal, 26);
}

TEST_F(MemoryReport, CheckerWithoutFiguresLeavesItToTheSystem) {
    checker->setAvailable(false);
    // These would read as 1024 KiB, clearly apart from the 4 GiB total expected from the system.
    checker->setFigures({1 << 20, 1 << 20, 1 << 20, 1 << 20});
    offerChecker();
    gStatus = status(4 * kGiB, 2 * kGiB, 6 * kGiB, 3 * kGiB, kWholeSpace, kWholeSpace);
    platformSystemCalls().memoryStatus = [](PlatformMemoryStatus* out) {
        *out = gStatus;
        return true;
    };
    int64_t free = 0, total = 0, swapFree = 0, swapTotal = 0;
    EXPECT_EQ(plxSystemMemory(&free, &total, &swapFree, &swapTotal), 0);
    EXPECT_EQ(total, int64_t(4 * kMiB));
    EXPECT_EQ(checker->lastDivisor(), 0) << "figures were asked of a checker without any";
}

// A nonzero status from the checker is returned as it is, and the figures are still filled in.
TEST_F(MemoryReport, CheckerStatusIsPassedOn) {
    checker->setStatus(3);
    offerCheckerKiB(1, 2, 3, 4);
    int64_t free = 0, total = 0, swapFree = 0, swapTotal = 0;
    EXPECT_EQ(plxSystemMemory(&free, &total, &swapFree, &swapTotal), 3);
    EXPECT_EQ(swapTotal, 4);
}

TEST_F(MemoryReport, CheckerOfferedLaterIsFound) {
    // With the system query refused, the later 0 can only come from the checker. A failed look for
    // the checker is therefore not remembered, unlike one for the manager.
    platformSystemCalls().memoryStatus = [](PlatformMemoryStatus*) { return false; };
    int64_t free = 0, total = 0, swapFree = 0, swapTotal = 0;
    EXPECT_EQ(plxSystemMemory(&free, &total, &swapFree, &swapTotal), -1);
    offerCheckerKiB(11, 22, 33, 44);
    EXPECT_EQ(plxSystemMemory(&free, &total, &swapFree, &swapTotal), 0);
    EXPECT_EQ(free, 11);
}

TEST_F(MemoryReport, ManagerIsLookedUpOnce) {
    EXPECT_EQ(plxMemoryManager(), nullptr);
    offerManager();
    EXPECT_EQ(plxMemoryManager(), nullptr) << "a manager offered after the first look is not seen";
    // Forgets the remembered miss, so the next call looks again.
    plxReleaseMemoryStatics();
    EXPECT_EQ(plxMemoryManager(), static_cast<KorMM::IKorMManager*>(manager.get()));
    // The count is taken after a successful look; it must stay the same, as a found manager is
    // remembered too.
    const int lookups = provider().getServiceCalls("IKorMManager");
    plxMemoryManager();
    EXPECT_EQ(provider().getServiceCalls("IKorMManager"), lookups);
}

}  // namespace
}  // namespace kortest
