// korhost when memory runs out: a script whose data cannot fit in a limited
// address space ends korhost with memory.log in the log folder, the notice
// on standard error, exit status 255 and no swap file left behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/platform_traits.h"
#include "platform/process.h"
#include "testing/scratch_folder.h"
#include "testing/file_support.h"

namespace {

struct Result {
    int exitCode = -1;
    bool signalled = false;
    std::string out;
    std::string err;
};

std::string shellQuoted(const std::string& arg) {
    std::string text = "'";
    for (char c : arg) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

using kortest::readFile;

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    return names;
}

const char* kNotice =
    "Out of Memory\n"
    "While running this function, you have run out of memory.\n"
    "The application will close. After restarting, please read\n"
    "the online help about \"Memory Optimization\".\n";

// 600 MiB of text, handed to a command: the plug-in's copy of it cannot fit
// beside Python's own under a 900 MiB address space.
const char* kHugeArgument = "import kor\ns = 'x' * (600 << 20)\nkor.echo(s)\nprint 'not reached'\n";
constexpr long kLimitKiB = 900L * 1024;

class KorhostMemory : public ::testing::Test {
protected:
    void SetUp() override {
        // The address-space limit is the POSIX shell's (ulimit -v).
        if (!kortest::platformTraits().shellLimitsAddressSpace)
            GTEST_SKIP() << "no address-space limit for a child process on this platform";
        dir = kortest::makeScratchFolder("korhost-memory");
        ASSERT_FALSE(dir.empty());
        for (const char* sub : {"/logs", "/temp", "/cache", "/macros"})
            ASSERT_TRUE(std::filesystem::create_directory(dir + sub));
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    /// Runs korhost with TMPDIR and the cache folder inside the test's
    /// folder, under an address-space limit when `limitKiB` is not 0.
    Result korhost(const std::vector<std::string>& args, long limitKiB) {
        std::string command = "cd " + shellQuoted(dir) + " && ";
        if (limitKiB) command += "ulimit -v " + std::to_string(limitKiB) + " && ";
        command += "TMPDIR=" + shellQuoted(dir + "/temp") + " XDG_CACHE_HOME=" +
                   shellQuoted(dir + "/cache") + " exec " + shellQuoted(KOR_BIN_DIR "/korhost") +
                   " --macros " + shellQuoted(dir + "/macros");
        for (const std::string& arg : args) command += " " + shellQuoted(arg);
        const std::string outPath = dir + "/.stdout", errPath = dir + "/.stderr";
        command += " >" + shellQuoted(outPath) + " 2>" + shellQuoted(errPath);
        Result result;
        const int status = platformRunProgram("/bin/sh", {"-c", command}, "", "", "");
        result.exitCode = status;
        result.signalled = status == -1 || (status > 128 && status != 255);
        result.out = readFile(outPath);
        result.err = readFile(errPath);
        std::filesystem::remove(outPath);
        std::filesystem::remove(errPath);
        return result;
    }

    std::string dir;
};

bool sanitized() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}

TEST_F(KorhostMemory, DataThatCannotFitEndsWithTheReport) {
    if (sanitized()) GTEST_SKIP() << "the address sanitizer needs an unlimited address space";
    const Result result = korhost(
        {"--set-text", "Directories/Logs Directory=" + dir + "/logs", "exec", kHugeArgument},
        kLimitKiB);
    EXPECT_EQ(result.exitCode, 255) << result.err;
    EXPECT_EQ(result.err, kNotice) << "no bad_alloc, abort or other word on the way";
    EXPECT_EQ(result.out, "");
    const std::string log = readFile(dir + "/logs/memory.log");
    // The plug-in's copy of the text: 600 MiB, its NUL and the block header.
    EXPECT_EQ(log.substr(0, 30), "attempted:        629145609b\n\n") << log;
    EXPECT_NE(log.find("\nsystem free:      "), std::string::npos) << log;
    EXPECT_NE(log.find("\nswap total:       "), std::string::npos) << log;
    EXPECT_EQ(log.substr(log.size() - 22), "\nkormm not available\n\n") << log;
    EXPECT_EQ(filesIn(dir + "/temp"), std::vector<std::string>{}) << "a swap file was left";
}

TEST_F(KorhostMemory, WithoutAChosenFolderTheReportGoesToKorhostsLogFolder) {
    if (sanitized()) GTEST_SKIP() << "the address sanitizer needs an unlimited address space";
    const Result result = korhost({"exec", kHugeArgument}, kLimitKiB);
    EXPECT_EQ(result.exitCode, 255) << result.err;
    EXPECT_EQ(readFile(dir + "/cache/korhost/logs/memory.log").substr(0, 10), "attempted:");
    EXPECT_FALSE(std::filesystem::exists(dir + "/memory.log")) << "nothing in the current folder";
}

TEST_F(KorhostMemory, ErrorServiceSwitchedOnWithoutOneEndsSilently) {
    if (sanitized()) GTEST_SKIP() << "the address sanitizer needs an unlimited address space";
    // korhost offers no error service: the switch says not to use a message
    // box, so the user learns of it from the exit status and the log only.
    const Result result = korhost({"--set", "Memory/UseErrorService=1", "--set-text",
                                   "Directories/Logs Directory=" + dir + "/logs", "exec",
                                   kHugeArgument},
                                  kLimitKiB);
    EXPECT_EQ(result.exitCode, 255) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(readFile(dir + "/logs/memory.log").substr(0, 10), "attempted:");
}

TEST_F(KorhostMemory, SameScriptRunsWhereMemorySuffices) {
    const Result result = korhost(
        {"--set-text", "Directories/Logs Directory=" + dir + "/logs", "exec",
         "import kor\ns = 'x' * (6 << 20)\nprint len(kor.echo(s))\n"},
        0);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "6291456\n");
    EXPECT_FALSE(std::filesystem::exists(dir + "/logs/memory.log"));
}

TEST_F(KorhostMemory, SetTextWantsKeyEqualsText) {
    struct Row {
        const char* value;
        int exitCode;
    } rows[] = {
        {"Directories/Logs Directory", 2},  // no '='
        {"=/var/tmp", 2},                   // no key
        {"Some/Key=", 0},                   // an empty text is a text
        {"Some/Key=a=b", 0},                // the text may hold '='
    };
    for (const Row& row : rows) {
        const Result result = korhost({"--set-text", row.value, "exec", "pass"}, 0);
        EXPECT_EQ(result.exitCode, row.exitCode) << row.value << ": " << result.err;
        if (row.exitCode == 2) {
            EXPECT_NE(result.err.find("--set-text"), std::string::npos);
        }
    }
}

}  // namespace
