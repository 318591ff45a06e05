// Guarded allocation's violated preconditions, reported through the
// reporter the object model installs with a service provider.
#include <gtest/gtest.h>

#include <cstdlib>

#include "kor/korobject.h"
#include "kor/plxalloc.h"
#include "testing/test_services.h"

namespace {

TEST(GuardedAllocationReports, InvertedBoundsAreReported) {
    kortest::TestServices& services = kortest::TestServices::instance();
    services.asserts().clear();
    char* block = nullptr;
    plxMalloc(&block, 10);
    // max below min, both above the current count: reported twice, then grown.
    EXPECT_EQ(plxRealloc(&block, 10, 30, 20), 20);
    ASSERT_EQ(services.asserts().reports().size(), 2u);
    EXPECT_EQ(services.asserts().reports()[0].expression, "maxNewSize >= minNewSize");
    EXPECT_EQ(services.asserts().reports()[0].file, ".\\plxrealloc");
    EXPECT_EQ(services.asserts().reports()[0].line, 397);
    EXPECT_EQ(services.asserts().reports()[1].expression, "minNewSize > curSize && maxNewSize >= minNewSize");
    EXPECT_EQ(services.asserts().reports()[1].line, 430);
    EXPECT_EQ(services.asserts().reports()[1].file, ".\\plxrealloc");
    std::free(block);
}

// Below the object model, guarded allocation reports through the reporter
// the object model installs with a service provider; without one a violated
// precondition ends the process as korAssert does.
TEST(GuardedAllocationDeath, InvertedBoundsWithoutAProviderEndTheProcess) {
    EXPECT_EXIT(
        {
            kortest::TestServices::instance();
            korSetServiceProvider(nullptr);
            char* block = nullptr;
            plxMalloc(&block, 10);
            plxRealloc(&block, 10, 30, 20);
        },
        ::testing::ExitedWithCode(255),
        "failed check \"maxNewSize >= minNewSize\" \\(\\.\\\\plxrealloc, line 397\\) before the host "
        "offered its services");
}

}  // namespace
