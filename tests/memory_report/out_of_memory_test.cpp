// The out-of-memory notice: through the host's error service or a message
// box, between the renderer's slots 7 and 8, and the end of the process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "testing/program_output.h"
#include "kor/plxalloc.h"
#include "memory_report/memory_fixture.h"
#include "testing/stderr_capture.h"

namespace kortest {
namespace {

// Calls plxOutOfMemory directly and also reaches it through plxMalloc on a heap hook that refuses
// memory. The direct tests set up services and settings, make the call, then look at what it left:
// message box text on stderr, reports recorded by the error service, and slot digits recorded by
// the renderer. The exhaustion tests let EXPECT_EXIT run plxMalloc in a child process, so hooks
// set inside its braces do not reach the parent. The parent judges the exit code, the child's
// stderr and memory.log on disk.
class OutOfMemory : public MemoryFixture {};

// Compared as a whole, so a second box or stray output on stderr fails the test too.
std::string messageBoxText() { return std::string("Out of Memory\n") + outOfMemoryMessage() + "\n"; }

TEST_F(OutOfMemory, MessageBoxWithoutErrorService) {
    offerRenderer();
    StderrCapture capture;
    EXPECT_FALSE(plxOutOfMemory(kPlxMemoryExhausted));
    EXPECT_EQ(capture.text(), messageBoxText());
    // Each digit is one recorded call in order, so this demands slot 7 once and slot 8 once after
    // it.
    EXPECT_EQ(renderer->calls(), "78");
}

TEST_F(OutOfMemory, ErrorServiceWhenSwitchedOn) {
    setInt("Memory/UseErrorService", 1);
    offerErrorService();
    offerRenderer();
    StderrCapture capture;
    EXPECT_FALSE(plxOutOfMemory(kPlxSwapFileNotCreated));
    EXPECT_EQ(capture.text(), "") << "no message box beside the error service";
    // Stops the test here if nothing was reported, since the lines below index the first report.
    ASSERT_EQ(errors->reports().size(), 1u);
    EXPECT_EQ(errors->reports()[0].message, outOfMemoryMessage());
    EXPECT_EQ(errors->reports()[0].level, 1);
    EXPECT_EQ(errors->reports()[0].detail, "");
    EXPECT_EQ(renderer->calls(), "78");
}

// An offered service is not enough: with the setting left unset the notice still goes to the
// message box.
TEST_F(OutOfMemory, ErrorServiceOfferedButSwitchedOff) {
    offerErrorService();
    StderrCapture capture;
    EXPECT_FALSE(plxOutOfMemory(kPlxMemoryExhausted));
    EXPECT_EQ(capture.text(), messageBoxText());
    EXPECT_TRUE(errors->reports().empty());
}

// The setting alone picks the route. With no service to take the report there is no fallback to
// the message box, and the renderer is not called either.
TEST_F(OutOfMemory, SwitchedOnWithoutErrorServiceShowsNothing) {
    setInt("Memory/UseErrorService", 1);
    offerRenderer();
    StderrCapture capture;
    EXPECT_FALSE(plxOutOfMemory(kPlxMemoryExhausted));
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(renderer->calls(), "");
}

// The switch is read from the data store, so without a store it counts as off and the offered
// service is passed over.
TEST_F(OutOfMemory, WithoutDataStoreTheSwitchIsOff) {
    provider().withdraw("IDataStore");
    offerErrorService();
    StderrCapture capture;
    EXPECT_FALSE(plxOutOfMemory(kPlxMemoryExhausted));
    EXPECT_EQ(capture.text(), messageBoxText());
}

TEST_F(OutOfMemory, RendererThatThrowsInSlot7StillGetsSlot8) {
    renderer->setBeginThrows(true);
    offerRenderer();
    setInt("Memory/UseErrorService", 1);
    offerErrorService();
    EXPECT_FALSE(plxOutOfMemory(kPlxMemoryExhausted));
    // Slot 7 is recorded even though it throws, and the exception must not leave plxOutOfMemory,
    // or slot 8 would be skipped.
    EXPECT_EQ(renderer->calls(), "78");
    EXPECT_EQ(errors->reports().size(), 1u) << "the user is told all the same";
}

TEST_F(OutOfMemory, RendererThatThrowsInSlot7StillLetsTheMessageBoxShow) {
    renderer->setBeginThrows(true);
    offerRenderer();
    StderrCapture capture;
    EXPECT_FALSE(plxOutOfMemory(kPlxSwapFileNotWritten));
    EXPECT_EQ(capture.text(), messageBoxText());
    EXPECT_EQ(renderer->calls(), "78");
}

TEST_F(OutOfMemory, ErrorServiceThatThrowsStillEndsTheModalMessage) {
    setInt("Memory/UseErrorService", 1);
    // Throws an int, which a handler for std::exception would not catch. The report is recorded
    // all the same, as the count below shows.
    errors->setListener([](const KorKitErrorReport&) { throw 1; });
    offerErrorService();
    offerRenderer();
    EXPECT_FALSE(plxOutOfMemory(kPlxMemoryExhausted));
    EXPECT_EQ(errors->reports().size(), 1u);
    EXPECT_EQ(renderer->calls(), "78");
}

TEST_F(OutOfMemory, OnlyCodesFromMinusFiveToMinusOneTellTheUser) {
    offerRenderer();
    for (int32_t code : {-6, 0, 1, -100}) {
        // A fresh capture for each code keeps one code's output out of the next comparison.
        StderrCapture capture;
        EXPECT_FALSE(plxOutOfMemory(code));
        EXPECT_EQ(capture.text(), "") << code;
    }
    EXPECT_EQ(renderer->calls(), "");
    for (int32_t code : {-5, -3, -1}) {
        StderrCapture capture;
        plxOutOfMemory(code);
        EXPECT_EQ(capture.text(), messageBoxText()) << code;
    }
    // Three accepted codes give "78" each; the four rejected ones above added nothing.
    EXPECT_EQ(renderer->calls(), "787878");
}

using OutOfMemoryDeath = OutOfMemory;

// Requests above 4 KiB fail; the small blocks of the report and the notice
// can still be had, as when one large request exhausts memory.
void* failLarge(size_t n) { return n > 4096 ? nullptr : std::malloc(n); }
// Refuses even the small blocks that the report and the notice would ask for.
void* failAll(size_t) { return nullptr; }

// 8 * 1000 = 8000 bytes is above the 4096 that failLarge grants, so plxMalloc fails, and the log
// must name the product, not the count.
TEST_F(OutOfMemoryDeath, ExhaustedMallocReportsTellsAndExits) {
    offerCheckerKiB(1, 2, 3, 4);
    EXPECT_EXIT(
        {
            plxHeap().malloc = failLarge;
            void* block = nullptr;
            plxMalloc(&block, 8, 1000);
        },
        ::testing::ExitedWithCode(kortest::exitCodeSeen(-1)), "Out of Memory\nWhile running this function");
    // Read in the parent: the file is the only way the child's report gets back here.
    EXPECT_EQ(memoryLog(),
              "attempted:           8000b\n"
              "\n"
              "system free:            1k\n"
              "system total:           2k\n"
              "swap free:              3k\n"
              "swap total:             4k\n"
              "\n"
              "kormm not available\n"
              "\n");
}

// The pattern "^$" demands an empty stderr. The user sees nothing, yet the log is still written,
// which its first line of 27 characters proves.
TEST_F(OutOfMemoryDeath, SwitchedOnWithoutErrorServiceExitsSilently) {
    setInt("Memory/UseErrorService", 1);
    EXPECT_EXIT(
        {
            plxHeap().malloc = failLarge;
            void* block = nullptr;
            plxMalloc(&block, 1, 6400);
        },
        ::testing::ExitedWithCode(kortest::exitCodeSeen(-1)), "^$");
    EXPECT_EQ(memoryLog().substr(0, 27), "attempted:           6400b\n");
}

TEST_F(OutOfMemoryDeath, UnopenableLogFolderStillExits) {
    setText("Directories/Logs Directory", folder.native("missing"));
    EXPECT_EXIT(
        {
            plxHeap().malloc = failLarge;
            void* block = nullptr;
            plxMalloc(&block, 1, 6400);
        },
        ::testing::ExitedWithCode(kortest::exitCodeSeen(-1)), "Out of Memory");
    // The missing folder must not be created just to hold the log.
    EXPECT_FALSE(std::filesystem::exists(folder.native("missing")));
}

// The empty pattern matches whatever is on stderr, so only the exit code is tested here.
TEST_F(OutOfMemoryDeath, NoMemoryEvenForTheReportStillEndsCleanly) {
    EXPECT_EXIT(
        {
            plxHeap().malloc = failAll;
            void* block = nullptr;
            plxMalloc(&block, 1, 64);
        },
        ::testing::ExitedWithCode(kortest::exitCodeSeen(-1)), "");
}

// Nothing can be had until the reserve is given back, as when many small
// requests have used up the heap: what the reserve frees is all the report
// and the notice have.
void* failWhileReserveHeld(size_t n) { return plxReserveHeld() ? nullptr : std::malloc(n); }

// However much is left, the user is told and memory.log is either whole or
// not there at all.
TEST_F(OutOfMemoryDeath, ExhaustedHeapStillTellsTheUser) {
    const std::string wholeLog =
        "attempted:           6400b\n"
        "\n"
        "system free:            1k\n"
        "system total:           2k\n"
        "swap free:              3k\n"
        "swap total:             4k\n"
        "\n"
        "kormm not available\n"
        "\n";
    struct Row {
        const char* what;
        void* (*malloc)(size_t);
        bool logWritten;
    } rows[] = {
        {"small blocks left", failLarge, true},
        {"only the reserve left", failWhileReserveHeld, true},
        // The log's path needs a block, so there is no log; the notice then
        // goes out as written, which needs none.
        {"nothing left", failAll, false},
    };
    offerCheckerKiB(1, 2, 3, 4);
    for (const Row& row : rows) {
        // All rows share one path, so a log left by an earlier row would otherwise be taken for
        // this row's.
        std::filesystem::remove(logs() + "/memory.log");
        // The second row depends on this: with no reserve held, failWhileReserveHeld would grant
        // the 6400 bytes at once and the process would not exit.
        plxHoldReserve();
        EXPECT_EXIT(
            {
                plxHeap().malloc = row.malloc;
                void* block = nullptr;
                plxMalloc(&block, 1, 6400);
            },
            ::testing::ExitedWithCode(kortest::exitCodeSeen(-1)), "Out of Memory\nWhile running this function")
            << row.what;
        if (row.logWritten)
            EXPECT_EQ(memoryLog(), wholeLog) << row.what;
        else
            EXPECT_FALSE(std::filesystem::exists(logs() + "/memory.log")) << row.what;
    }
}

TEST_F(OutOfMemoryDeath, MallocRetriesWhileTheManagerReleases) {
    manager->setReleases(3);
    offerManager();
    // Static, so that the lambda below needs no capture and still converts to a plain function
    // pointer. The separate assignment sets it anew on every run of the test.
    static int failures = 0;
    failures = 2;
    plxHeap().malloc = [](size_t n) -> void* { return failures-- > 0 ? nullptr : std::malloc(n); };
    void* block = nullptr;
    // The first two tries find failures at 2 and 1 and get null; the third finds 0 and succeeds.
    // The result is the element count, 25, not the 100 bytes.
    EXPECT_EQ(plxMalloc(&block, 4, 25), 25);
    EXPECT_NE(block, nullptr);
    EXPECT_EQ(manager->releaseCalls(), 2) << "asked once per failed try, and no more";
    // The hook was set in the test process itself, not in a child, so it has to be put back here.
    plxHeap() = plxDefaultHeap();
    std::free(block);

    // A manager that stops releasing ends the process.
    manager->setReleases(1);
    EXPECT_EXIT(
        {
            plxHeap().malloc = failLarge;
            plxMalloc(&block, 1, 10000);
        },
        ::testing::ExitedWithCode(kortest::exitCodeSeen(-1)), "Out of Memory");
    // With a manager offered the log carries its figures, where the tests without one expect
    // "kormm not available".
    EXPECT_NE(memoryLog().find("kormm core now:"), std::string::npos);
}

}  // namespace
}  // namespace kortest
