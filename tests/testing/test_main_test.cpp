// The test programs' main: a case declared fresh runs alone in a child
// process, the others together in the program's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "testing/fresh_process.h"

namespace {

KOR_FRESH_TEST(FreshProcess, RunsAloneInAChildProcess) {
    EXPECT_NE(std::getenv("KOR_TEST_FRESH_CHILD"), nullptr);
    EXPECT_EQ(testing::UnitTest::GetInstance()->test_to_run_count(), 1);
}

KOR_FRESH_TEST(FreshProcess, EachInAProcessOfItsOwn) {
    EXPECT_EQ(testing::UnitTest::GetInstance()->test_to_run_count(), 1);
}

TEST(SharedProcess, RunsWithTheOtherSharedCasesAndNoFreshOne) {
    EXPECT_EQ(std::getenv("KOR_TEST_FRESH_CHILD"), nullptr);
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    // Run directly, this program holds two shared cases; ctest runs one.
    EXPECT_GE(unit.test_to_run_count(), 1);
    EXPECT_LE(unit.test_to_run_count(), 2);
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        if (std::string(unit.GetTestSuite(i)->name()) == "FreshProcess") {
            EXPECT_EQ(unit.GetTestSuite(i)->test_to_run_count(), 0);
        }
    }
}

TEST(SharedProcess, SecondSharedCase) { EXPECT_EQ(std::getenv("KOR_TEST_FRESH_CHILD"), nullptr); }

}  // namespace
