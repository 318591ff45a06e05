// The platform's memory figures, counter and message box, on either side
// (system_posix_test.cpp has what only the POSIX side can be asked).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "kor/platform/capabilities.h"
#include "platform/system.h"
#include "testing/stderr_capture.h"

namespace {

TEST(PlatformMemoryStatus, FiguresHangTogether) {
    PlatformMemoryStatus status;
    status.availExtendedVirtual = 77;
    ASSERT_TRUE(platformGlobalMemoryStatusEx(&status));
    EXPECT_GT(status.totalPhys, uint64_t(16) << 20);
    EXPECT_GT(status.availPhys, 0u);
    EXPECT_LE(status.availPhys, status.totalPhys);
    EXPECT_GE(status.totalPageFile, status.totalPhys) << "the commit limit includes physical memory";
    EXPECT_GE(status.availPageFile, status.availPhys);
    EXPECT_LE(status.availPageFile, status.totalPageFile);
    EXPECT_LE(status.availVirtual, status.totalVirtual);
    EXPECT_EQ(status.availExtendedVirtual, 0u);
    EXPECT_LE(status.memoryLoad, 100u);
}

TEST(PlatformMemoryStatus, TheLoadRisesWhenMemoryIsTaken) {
    // A tenth of the machine, touched so that it is really taken, should
    // raise the load by about ten points. Other processes on a shared
    // machine move it too, so two points are asked for, in one of three
    // tries.
    std::string seen;
    for (int attempt = 0; attempt < 3; ++attempt) {
        PlatformMemoryStatus before;
        ASSERT_TRUE(platformGlobalMemoryStatusEx(&before));
        const size_t size = static_cast<size_t>(std::min(before.totalPhys / 10, before.availPhys / 2));
        std::vector<char> taken(size, 1);
        PlatformMemoryStatus after;
        ASSERT_TRUE(platformGlobalMemoryStatusEx(&after));
        EXPECT_LE(after.memoryLoad, 100u);
        EXPECT_EQ(taken[size - 1], 1);
        if (after.memoryLoad >= before.memoryLoad + 2) return;
        seen += " " + std::to_string(before.memoryLoad) + "->" + std::to_string(after.memoryLoad);
    }
    ADD_FAILURE() << "taking a tenth of the memory did not raise the load:" << seen;
}

TEST(PlatformCounter, MovesOnWithTime) {
    const int64_t before = platformQueryPerformanceCounter();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int64_t after = platformQueryPerformanceCounter();
    // Asks just for progress, as the unit of the counter is not assumed here.
    EXPECT_GT(after, before);
}

TEST(PlatformMessageBox, WritesCaptionAndTextAsUtf8ToStandardError) {
    struct Row {
        const KorWChar* text;
        const KorWChar* caption;
        const char* expected;
    } rows[] = {
        {u"Plain text.", u"Caption", "Caption\nPlain text.\n"},
        {u"two\nlines", u"Out of Memory", "Out of Memory\ntwo\nlines\n"},
        {u"caf\u00e9 \u20ac \U0001F600", u"\u00c4", "\xc3\x84\ncaf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\n"},
        {u"lone \xd800 surrogate", u"x", "x\nlone \xef\xbf\xbd surrogate\n"},
        {nullptr, nullptr, "\n\n"},
    };
    for (const Row& row : rows) {
        StderrCapture capture;
        EXPECT_EQ(platformMessageBoxW(nullptr, row.text, row.caption, kMessageBoxOk), int32_t(kMessageBoxAnswerOk));
        EXPECT_EQ(capture.text(), row.expected);
    }
}

// The 5000 units become 10000 bytes of UTF-8, and 10003 with the caption and newlines. A fixed
// buffer would cut the text short, and output in pieces could split a two-byte character.
TEST(PlatformMessageBox, LongTextArrivesWhole) {
    std::u16string text(5000, u'\u00e9');
    std::string expected = "C\n";
    for (int i = 0; i < 5000; ++i) expected += "\xc3\xa9";
    expected += "\n";
    StderrCapture capture;
    platformMessageBoxW(nullptr, text.c_str(), u"C", kMessageBoxOk);
    EXPECT_EQ(capture.text(), expected);
}

}  // namespace
