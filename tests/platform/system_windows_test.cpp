// What only the Windows side of the platform's process ID can be asked: a
// death test's child is a process of its own there, so its ID differs from
// the parent's (which it finds in the environment).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "system/process.h"
#include "platform/system.h"

namespace {

TEST(PlatformProcess, IdIsTheProcesss) {
    const uint32_t id = platformGetCurrentProcessId();
    EXPECT_NE(id, 0u);
    EXPECT_EQ(platformGetCurrentProcessId(), id);
    if (platformEnvironment("KOR_TEST_PARENT_ID").empty())
        platformSetEnvironment("KOR_TEST_PARENT_ID", std::to_string(id).c_str(), true);
    EXPECT_EXIT(
        std::exit(std::to_string(platformGetCurrentProcessId()) != platformEnvironment("KOR_TEST_PARENT_ID") ? 0 : 1),
        ::testing::ExitedWithCode(0), "");
    platformUnsetEnvironment("KOR_TEST_PARENT_ID");
}

}  // namespace
