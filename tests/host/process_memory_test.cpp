// The process's resident size and its peak, on either side.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "testing/platform_traits.h"
#include "system/process.h"

namespace {

// Counted in KiB, as the platform's readings are; the allocations multiply by 1024 again to get
// bytes.
constexpr long kTouchedKiB = 64 * 1024;

// 64 MiB written to, so that every page of it is resident.
void touchAndFree() {
    std::unique_ptr<char[]> block(new char[kTouchedKiB * 1024]);
    std::memset(block.get(), 0x5A, kTouchedKiB * 1024);
    volatile char sink = block[kTouchedKiB * 1024 - 1];
    (void)sink;
}

TEST(PlatformPeakResident, IsAtLeastThePresentSizeAndFollowsGrowth) {
    const long resident = platformResidentKiB();
    ASSERT_GT(resident, 0);
    // The peak is read after the resident size, so growth between the two calls cannot make it the
    // smaller one.
    EXPECT_GE(platformPeakResidentKiB(), resident);

    std::unique_ptr<char[]> block(new char[kTouchedKiB * 1024]);
    std::memset(block.get(), 0x5A, kTouchedKiB * 1024);
    const long grown = platformResidentKiB();
    // Half the block, 32768 KiB, is enough, which leaves room for other pages to be given back
    // meanwhile.
    EXPECT_GE(grown, resident + kTouchedKiB / 2) << "the touched block is resident";
    EXPECT_GE(platformPeakResidentKiB(), grown);
}

TEST(PlatformPeakResident, ResetStartsANewPeakWhereTheSystemOffersIt) {
    // Lifts the peak above the present size first; without that gap a reset would change nothing
    // measurable.
    touchAndFree();
    const long peak = platformPeakResidentKiB();
    ASSERT_GT(peak, 0);
    const bool reset = platformResetPeakResident();
    // Fails both ways: when a promised reset is refused and when an unexpected one succeeds.
    ASSERT_EQ(reset, kortest::platformTraits().peakResidentResets);
    const long after = platformPeakResidentKiB();
    if (!reset) {
        EXPECT_EQ(after, peak) << "without a reset the peak stays";
        return;
    }
    const long resident = platformResidentKiB();
    // With a peak of 100000 KiB and 90000 still resident, the gap of 10000 is below 32768 and the
    // test skips.
    if (peak - resident < kTouchedKiB / 2)
        GTEST_SKIP() << "the allocator kept the freed block resident (" << resident << " KiB of a peak of " << peak
                     << " KiB), so a reset cannot be told from none";
    EXPECT_LT(after, peak - kTouchedKiB / 2) << "the old peak is gone";
    EXPECT_LE(after, resident + kTouchedKiB / 4) << "the new peak is the present size";
}

}  // namespace
