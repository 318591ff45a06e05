// The out-of-memory path takes nothing from operator new: when the heap has
// nothing left, a std::bad_alloc there would end the process by abort
// instead of the report, the notice and exit code -1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "testing/program_output.h"
#include "kor/kortranslate.h"
#include "kor/plxalloc.h"
#include "memory/memory_fixture.h"

namespace {
bool gRefuseNew = false;

// The refusal covers the path up to its exit. What exit runs then is the
// process's own teardown, the test framework's among it, which takes memory
// there on some systems (on Windows it makes its locks at their first use).
void allowNewAtExit() { gRefuseNew = false; }

// Refuses operator new from here to the exit.
void refuseNew() {
    std::atexit(allowNewAtExit);
    gRefuseNew = true;
}
}  // namespace

// Replaced for this test program: refuses every request while a case says so.
// The compiler cannot see that the replacement pairs malloc with free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t bytes) {
    if (gRefuseNew) throw std::bad_alloc();
    if (void* block = std::malloc(bytes ? bytes : 1)) return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }

namespace kortest {
namespace {

class WithoutOperatorNew : public MemoryFixture {};

void* failLarge(size_t n) { return n > 4096 ? nullptr : std::malloc(n); }

TEST_F(WithoutOperatorNew, ReportAndNoticeStillHappen) {
    offerCheckerKiB(1, 2, 3, 4);
    // What the path creates once (the pool, the translator) exists by now in
    // any process that has run for a while.
    translate("warm");
    EXPECT_EXIT(
        {
            plxHeap().malloc = failLarge;
            refuseNew();
            void* block = nullptr;
            plxMalloc(&block, 1, 100000);
        },
        ::testing::ExitedWithCode(kortest::exitCodeSeen(-1)), "Out of Memory\nWhile running this function");
    EXPECT_EQ(memoryLog().substr(0, 27), "attempted:         100000b\n");
}

TEST_F(WithoutOperatorNew, NothingLeftAtAllStillExits) {
    EXPECT_EXIT(
        {
            plxHeap().malloc = [](size_t) -> void* { return nullptr; };
            refuseNew();
            void* block = nullptr;
            plxMalloc(&block, 1, 64);
        },
        ::testing::ExitedWithCode(kortest::exitCodeSeen(-1)), "");
}

}  // namespace
}  // namespace kortest
