// korhost's time limit on the Windows side: a run that ends in time is left
// alone, a busy loop, a sleep and a pipe read are interrupted with status
// 124, and the limit must be a positive number of seconds. (The interrupt key and the terminal console
// are the POSIX side's tests: there the key is a signal sent to the process.)
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "testing/korhost_process.h"
#include "testing/scratch_folder.h"

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class KorhostControl : public ::testing::Test {
protected:
    void SetUp() override {
        dir = kortest::makeScratchFolder("korhost-control");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { kortest::removeScratchFolder(dir); }

    KorhostProcess korhost(const std::vector<std::string>& args) { return runKorhost(args, dir + "/stderr"); }

    std::string dir;
};

TEST_F(KorhostControl, TimeoutInterruptsALoopASleepAndAPipeReadWithStatus124) {
    for (const char* code : {"while True:\n    pass\n", "import time\ntime.sleep(30)\n",
                             "from time import sleep\nsleep(30)\n",
                             "import os\nr, w = os.pipe()\nos.read(r, 1)\n"}) {
        const auto start = std::chrono::steady_clock::now();
        const KorhostProcess run = korhost({"--timeout", "1", "exec", std::string(code) + "print 'not interrupted'\n"});
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(run.exitCode, 124) << code << run.err;
        EXPECT_GE(seconds, 0.9) << code;
        // Within the limit and korhost's grace of 5 s, which ends a run that
        // was not woken.
        EXPECT_LT(seconds, 6.0) << code;
        EXPECT_FALSE(contains(run.out, "not interrupted")) << code;
        // The report's own last line, not merely a mention.
        EXPECT_TRUE(contains(run.err, "\nKeyboardInterrupt\n")) << code << run.err;
        const std::string line = "korhost: time limit of 1 s reached; the script was interrupted\n";
        ASSERT_TRUE(contains(run.err, line)) << code << run.err;
        EXPECT_EQ(run.err.find(line), run.err.size() - line.size()) << "the line comes last: " << run.err;
    }
}

TEST_F(KorhostControl, ARunThatEndsInTimeIsUnaffectedByTheLimit) {
    const KorhostProcess run = korhost({"--timeout", "30", "exec", "import time\ntime.sleep(0.2)\nprint 6 * 7\n"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "42\n");
    EXPECT_EQ(run.err, "");
    const KorhostProcess failing = korhost({"--timeout", "30", "exec", "1/0\n"});
    EXPECT_EQ(failing.exitCode, 1) << failing.err;
    EXPECT_FALSE(contains(failing.err, "time limit")) << failing.err;
}

TEST_F(KorhostControl, TimeoutWantsAPositiveNumberOfSeconds) {
    for (const char* value : {"0", "-1", "abc", "1x", "", " 1", "inf", "nan"}) {
        const KorhostProcess run = korhost({"--timeout", value, "exec", "print 1\n"});
        EXPECT_EQ(run.exitCode, 2) << "'" << value << "'";
        EXPECT_TRUE(contains(run.err, "--timeout")) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
