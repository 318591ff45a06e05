// A growth that realloc cannot serve: the shrinking sequence with the memory
// manager's help, the move through a swap file, and every way that move can
// fail.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "system/process.h"
#include "testing/program_output.h"
#include "kor/plxalloc.h"
#include "kor/services/ikordirservice.h"
#include "memory_report/memory_fixture.h"
#include "testing/stderr_capture.h"

namespace kortest {
namespace {

// Heap calls that fail every realloc above a byte limit (and, when asked,
// every malloc of kLarge bytes or more, leaving the small blocks of the
// report), and note the sizes asked, a releaseMemory() call as 0.
struct PressureHeap {
    static constexpr size_t kLarge = 2000;
    static size_t limit;
    static bool mallocFails;
    static std::vector<size_t> asked;
    static void* realloc(void* block, size_t bytes) {
        asked.push_back(bytes);
        return bytes > limit ? nullptr : std::realloc(block, bytes);
    }
    static void* malloc(size_t bytes) { return mallocFails && bytes >= kLarge ? nullptr : std::malloc(bytes); }
    static void install(size_t byteLimit) {
        limit = byteLimit;
        mallocFails = false;
        asked.clear();
        plxHeap().realloc = realloc;
        plxHeap().malloc = malloc;
    }
};
size_t PressureHeap::limit = 0;
bool PressureHeap::mallocFails = false;
std::vector<size_t> PressureHeap::asked;

// The swap file's path as the file calls saw it, and whether it was open.
struct SwapWatch {
    static std::string openedPath;
    static int openFlags;
    static int open(const char* path, int flags, int mode) {
        openedPath = path;
        openFlags = flags;
        return platformSystemFileCalls().open(path, flags, mode);
    }
};
std::string SwapWatch::openedPath;
int SwapWatch::openFlags = 0;

class GrowthUnderPressure : public MemoryFixture {
protected:
    void SetUp() override {
        MemoryFixture::SetUp();
        offerCheckerKiB(1, 2, 3, 4);
        platformSystemCalls().processId = [] { return uint32_t(0xabcd); };
        platformSystemCalls().performanceCounter = [] { return int64_t(0x123456789abcdef0); };
        SwapWatch::openedPath.clear();
    }

    // A block of `count` bytes reading 1, 2, 3, ...
    static char* patternBlock(int32_t count) {
        char* block = nullptr;
        plxMalloc(&block, count);
        for (int32_t i = 0; i < count; ++i) block[i] = static_cast<char>(i + 1);
        return block;
    }
};

TEST_F(GrowthUnderPressure, ShrinkingSequenceWithTheManagersHelp) {
    manager->setReleases(2);
    manager->setReleaseHook([] { PressureHeap::asked.push_back(0); });
    offerManager();
    char* block = patternBlock(10);
    PressureHeap::install(100);  // only the minimum fits
    EXPECT_EQ(plxRealloc(&block, 10, 100, 1000), 100);
    // From the third halving on, each failed size is retried after every
    // release; the manager that declines (the third call) is asked no more.
    const std::vector<size_t> expected = {1000, 550, 325, 212, 0, 212, 0, 212, 156, 0, 156, 128, 114, 107, 100};
    EXPECT_EQ(PressureHeap::asked, expected);
    EXPECT_EQ(manager->releaseCalls(), 3);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(block[i], i + 1) << i;
    for (int i = 10; i < 100; ++i) ASSERT_EQ(block[i], 0) << i;
    plxHeap() = plxDefaultHeap();
    std::free(block);
}

TEST_F(GrowthUnderPressure, HalvingFromTheLargestCountStaysInRange) {
    // The sum of the two bounds does not fit 32 bits: the halving must not
    // wrap into a negative count, which would end the process.
    char* block = patternBlock(10);
    PressureHeap::install(100);
    EXPECT_EQ(plxRealloc(&block, 10, 100, INT32_MAX), 100);
    const std::vector<size_t> expected = {2147483647, 1073741873, 536870986, 268435543, 134217821,
                                          67108960,   33554530,   16777315,  100};
    EXPECT_EQ(PressureHeap::asked, expected);
    for (int i = 10; i < 100; ++i) ASSERT_EQ(block[i], 0) << i;
    plxHeap() = plxDefaultHeap();
    std::free(block);
}

TEST_F(GrowthUnderPressure, ManagerIsAskedOncePer24KiBMissingAndOnceMore) {
    manager->setReleases(1000);
    offerManager();
    char* block = patternBlock(10);
    PressureHeap::install(0);
    plxHeap().malloc = std::malloc;
    // Halving from 61000 towards 60000: 60500 and 60250 without the manager,
    // then 60125, 60062, 60031, 60015, 60007 and 60000 with it, each missing
    // over 48 KiB: (missing / 24 KiB) + 1 = 3, so four passes each.
    EXPECT_EQ(plxRealloc(&block, 10, 60000, 61000), 60000);
    EXPECT_EQ(manager->releaseCalls(), 6 * 4);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(block[i], i + 1) << i;
    for (int i = 10; i < 60000; ++i) ASSERT_EQ(block[i], 0) << i;
    plxHeap() = plxDefaultHeap();
    std::free(block);
}

TEST_F(GrowthUnderPressure, EqualBoundsGoStraightToTheSwapFile) {
    manager->setReleases(1000);
    offerManager();
    char* block = patternBlock(10);
    PressureHeap::install(0);
    plxHeap().malloc = std::malloc;
    EXPECT_EQ(plxRealloc(&block, 10, 60000), 60000);
    EXPECT_EQ(PressureHeap::asked, std::vector<size_t>{60000});
    EXPECT_EQ(manager->releaseCalls(), 0);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(block[i], i + 1) << i;
    plxHeap() = plxDefaultHeap();
    std::free(block);
}

TEST_F(GrowthUnderPressure, SwapFileMoveKeepsTheBytesAndLeavesNoFile) {
    char* block = patternBlock(1000);
    PressureHeap::install(999);  // realloc can no longer grow it; malloc can
    platformFileCalls().open = SwapWatch::open;
    EXPECT_EQ(plxRealloc(&block, 1000, 5000), 5000);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(block[i], static_cast<char>(i + 1)) << i;
    for (int i = 1000; i < 5000; ++i) ASSERT_EQ(block[i], 0) << i;
    // The name is appended in the system's own form.
    EXPECT_EQ(SwapWatch::openedPath, temp() + platformPathSeparator() + "kor-0000abcd-9abcdef0-temp");
    EXPECT_EQ(SwapWatch::openFlags & (O_CREAT | O_EXCL | O_RDWR), O_CREAT | O_EXCL | O_RDWR);
    EXPECT_EQ(filesIn(temp()), std::vector<std::string>{});
    EXPECT_EQ(filesIn(logs()), std::vector<std::string>{}) << "no report on success";
    plxHeap() = plxDefaultHeap();
    std::free(block);
}

TEST_F(GrowthUnderPressure, SwapFileMoveAsksTheManagerForTheNewBlock) {
    manager->setReleases(5);
    offerManager();
    char* block = patternBlock(2000);
    PressureHeap::install(1999);
    PressureHeap::mallocFails = true;
    // The manager releases five times, the new block still cannot be had,
    // and its sixth answer, false, ends the process.
    EXPECT_EXIT(plxRealloc(&block, 2000, 3000), ::testing::ExitedWithCode(kortest::exitCodeSeen(-1)), "Out of Memory");
    EXPECT_EQ(memoryLog().substr(0, 27), "attempted:           3000b\n");

    // A manager whose release makes room lets the move finish.
    manager->setReleases(1000);
    manager->setReleaseHook([] { PressureHeap::mallocFails = false; });
    PressureHeap::mallocFails = true;
    EXPECT_EQ(plxRealloc(&block, 2000, 2001), 2001);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(block[i], static_cast<char>(i + 1)) << i;
    EXPECT_EQ(block[2000], 0);
    plxHeap() = plxDefaultHeap();
    std::free(block);
}

// The swap file's name from the data store, or the host's temp folder with
// the drive-root fix.
class FixedDirService final : public virtual IKorDirService {
public:
    explicit FixedDirService(const char* temp) : temp_(temp) {}
    const KorWString& getDirectory(const KorCString& key) override {
        return std::strcmp(key.c_str(), "temp") == 0 ? temp_ : other_;
    }
    void queryInterface(const char* name, void** out, bool) override {
        *out = nullptr;
        if (name && (korNameIs(name, "IKorDirService") || korNameIs(name, "IKorUnknown")))
            *out = static_cast<IKorDirService*>(this);
    }
    const char* className() const override { return "FixedDirService"; }

private:
    KorWString temp_;
    KorWString other_;
};

TEST_F(GrowthUnderPressure, SwapFileNames) {
    struct Row {
        const char* dataStoreTemp;  // null: no such state
        const char* hostTemp;
        const char* expected;
    } rows[] = {
        {"D:\\swap", "C:\\Temp", "D:\\swap\\kor-0000abcd-9abcdef0-temp"},
        {"", "C:\\Temp", "C:\\Temp\\kor-0000abcd-9abcdef0-temp"},
        // The root fix gives "C:\", and the name brings its own separator.
        {nullptr, "C:", "C:\\\\kor-0000abcd-9abcdef0-temp"},
        {nullptr, "", "\\kor-0000abcd-9abcdef0-temp"},
    };
    for (const Row& row : rows) {
        IPtr<KorKitDataStore> fresh(new KorKitDataStore());
        if (row.dataStoreTemp)
            fresh->setStringState(KorCString("Directories/Temp Directory"), KorWString(row.dataStoreTemp));
        ScopedService storeService("IDataStore", fresh.get());
        IPtr<FixedDirService> dirs(new FixedDirService(row.hostTemp));
        ScopedService dirService("IKorDirService", dirs.get());
        korReleasePathStatics();
        KorWString name(u8"stale");
        EXPECT_TRUE(plxSwapFileName(name));
        EXPECT_STREQ(name.narrow(), row.expected);
    }
    korReleasePathStatics();
}

TEST_F(GrowthUnderPressure, SwapFileNamesChangeWithTheCounter) {
    platformSystemCalls() = platformDefaultSystemCalls();
    KorWString first, second;
    plxSwapFileName(first);
    plxSwapFileName(second);
    EXPECT_NE(first, second);
    char pid[16];
    std::snprintf(pid, sizeof pid, "%08x", static_cast<unsigned>(getpid()));
    EXPECT_NE(std::string(first.narrow()).find(std::string("\\kor-") + pid + "-"), std::string::npos) << first.narrow();
}

// Each failure of the move ends the process with the report written and the
// user told; the block's size in the report is the new one.
// File calls that fail on the swap file only (memory.log must still be
// written): the swap file is the one whose name ends in "-temp".
struct SwapFault {
    static int fd;
    static bool refuseOpen;
    static int writeLimit;  // bytes the swap file takes in all
    static bool refuseSeek;
    static int readLimit;  // bytes the swap file gives back in all, -1: all

    static void reset() {
        fd = -1;
        refuseOpen = refuseSeek = false;
        writeLimit = readLimit = -1;
        PlatformFileCalls& calls = platformFileCalls();
        calls.open = open;
        calls.write = write;
        calls.seek = seek;
        calls.read = read;
        calls.close = close;
    }
    static bool isSwap(const char* path) {
        const size_t n = std::strlen(path);
        return n > 5 && std::strcmp(path + n - 5, "-temp") == 0;
    }
    static int open(const char* path, int flags, int mode) {
        if (isSwap(path) && refuseOpen) return errno = EACCES, -1;
        const int opened = platformSystemFileCalls().open(path, flags, mode);
        if (isSwap(path)) fd = opened;
        return opened;
    }
    static size_t allowed(int* limit, size_t count) {
        if (*limit < 0) return count;
        const size_t n = std::min(count, static_cast<size_t>(*limit));
        *limit -= static_cast<int>(n);
        return n;
    }
    static int64_t write(int to, const void* buffer, size_t count) {
        if (to == fd) count = allowed(&writeLimit, count);
        return count ? platformSystemFileCalls().write(to, buffer, count) : 0;
    }
    static int64_t read(int from, void* buffer, size_t count) {
        if (from == fd) count = allowed(&readLimit, count);
        return count ? platformSystemFileCalls().read(from, buffer, count) : 0;
    }
    // A closed swap descriptor may come back for memory.log.
    static int close(int which) {
        if (which == fd) fd = -1;
        return platformSystemFileCalls().close(which);
    }
    static int64_t seek(int on, int64_t offset, int whence) {
        if (on == fd && refuseSeek) return errno = EIO, -1;
        return platformSystemFileCalls().seek(on, offset, whence);
    }
};
int SwapFault::fd = -1;
bool SwapFault::refuseOpen = false;
int SwapFault::writeLimit = -1;
bool SwapFault::refuseSeek = false;
int SwapFault::readLimit = -1;

using SwapFileDeath = GrowthUnderPressure;

TEST_F(SwapFileDeath, EveryFailureReportsTellsAndExits) {
    struct Row {
        const char* why;
        void (*inject)();
    } rows[] = {
        {"-1: the file cannot be created", [] { SwapFault::refuseOpen = true; }},
        {"-2: the file takes nothing", [] { SwapFault::writeLimit = 0; }},
        {"-2: the file takes only a part", [] { SwapFault::writeLimit = 100; }},
        {"-4: no block after the old one is freed", [] { PressureHeap::mallocFails = true; }},
        {"-3: the file cannot be rewound", [] { SwapFault::refuseSeek = true; }},
        {"-3: the file gives back nothing", [] { SwapFault::readLimit = 0; }},
        {"-3: the file gives back only a part", [] { SwapFault::readLimit = 999; }},
    };
    for (const Row& row : rows) {
        std::filesystem::remove(logs() + "/memory.log");
        EXPECT_EXIT(
            {
                char* block = patternBlock(1000);
                PressureHeap::install(999);
                SwapFault::reset();
                row.inject();
                plxRealloc(&block, 1000, 4000);
            },
            ::testing::ExitedWithCode(kortest::exitCodeSeen(-1)), "Out of Memory\nWhile running this function")
            << row.why;
        EXPECT_EQ(memoryLog().substr(0, 27), "attempted:           4000b\n") << row.why;
        EXPECT_EQ(filesIn(temp()), std::vector<std::string>{}) << row.why;
    }
}

TEST_F(SwapFileDeath, ErrorServiceHearsTheFailureOnce) {
    setInt("Memory/UseErrorService", 1);
    errors->setListener(
        [](const KorKitErrorReport& report) { std::fprintf(stderr, "reported at level %d\n", report.level); });
    offerErrorService();
    EXPECT_EXIT(
        {
            char* block = patternBlock(1000);
            PressureHeap::install(999);
            SwapFault::reset();
            SwapFault::refuseOpen = true;
            plxRealloc(&block, 1000, 4000);
        },
        ::testing::ExitedWithCode(kortest::exitCodeSeen(-1)), "^reported at level 1\n$");
}

}  // namespace
}  // namespace kortest
