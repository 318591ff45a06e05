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
#include "system/process.h"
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
        command += "TMPDIR=" + shellQuoted(dir + "/temp") + " XDG_CACHE_HOME=" + shellQuoted(dir + "/cache") +
                   " exec " + shellQuoted(KOR_BIN_DIR "/korhost") + " --macros " + shellQuoted(dir + "/macros");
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
    const Result result =
        korhost({"--set-text", "Directories/Logs Directory=" + dir + "/logs", "exec", kHugeArgument}, kLimitKiB);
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
                                   "Directories/Logs Directory=" + dir + "/logs", "exec", kHugeArgument},
                                  kLimitKiB);
    EXPECT_EQ(result.exitCode, 255) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(readFile(dir + "/logs/memory.log").substr(0, 10), "attempted:");
}

TEST_F(KorhostMemory, SameScriptRunsWhereMemorySuffices) {
    const Result result = korhost({"--set-text", "Directories/Logs Directory=" + dir + "/logs", "exec",
                                   "import kor\ns = 'x' * (6 << 20)\nprint len(kor.echo(s))\n"},
                                  0);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "6291456\n");
    EXPECT_FALSE(std::filesystem::exists(dir + "/logs/memory.log"));
}

// How a run under a limit ended. Each way but "other" is one a user can act
// on: the whole output, the notice with memory.log beside it, or the
// script's own MemoryError.
enum class Ending { kCompleted, kReported, kMemoryError, kOther };

const char* nameOf(Ending ending) {
    switch (ending) {
        case Ending::kCompleted:
            return "completed";
        case Ending::kReported:
            return "reported";
        case Ending::kMemoryError:
            return "MemoryError";
        case Ending::kOther:
            break;
    }
    return "other";
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

Ending endingOf(const Result& result, const std::string& log, const std::string& wholeOutput) {
    if (result.exitCode == 0 && result.err.empty() && result.out == wholeOutput) return Ending::kCompleted;
    // The report is whole: the system's figures and the end of the manager's part.
    const bool logWhole =
        log.find("system free:      ") != std::string::npos && endsWith(log, "\nkormm not available\n\n");
    if (result.exitCode == 255 && endsWith(result.err, kNotice) && logWhole) return Ending::kReported;
    // The traceback's last line names the error (the engine's message ends
    // with a blank line of its own).
    const std::string err = result.err.substr(0, result.err.find_last_not_of('\n') + 1);
    if (result.exitCode == 1 && log.empty() && err.find("Traceback (most recent call last):\n") != std::string::npos &&
        endsWith(err, "\nMemoryError"))
        return Ending::kMemoryError;
    return Ending::kOther;
}

// What this system says of the process's address space, in KiB, at the
// lines "VmSize:" and "VmPeak:" of /proc/self/status; the script prints
// nothing where there is no such file.
const char* kAddressSpaceProbe =
    "def addressSpace(key):\n"
    "    try:\n"
    "        for line in open('/proc/self/status'):\n"
    "            if line.startswith(key): return line.split()[1]\n"
    "    except IOError:\n"
    "        pass\n"
    "    return ''\n";

// Boxes enough that their names, the scene and the list that objects()
// gives Python need several times the address space korhost starts with.
const char* kManyBoxes =
    "import kor\n"
    "for i in range(33000):\n"
    "    kor.createBox('b%d' % i, 1, 1, 1)\n"
    "print len(kor.objects())\n";

class KorhostMemoryLimits : public KorhostMemory {
protected:
    /// Runs `body` without a limit and gives the address space (KiB) at its
    /// start and at most during it; false where the system does not say.
    bool measure(const std::string& body, long* start, long* peak) {
        const std::string probe = std::string(kAddressSpaceProbe) + "print 'start', addressSpace('VmSize:')\n" + body +
                                  "print 'peak', addressSpace('VmPeak:')\n";
        writeScript("probe.py", probe);
        const Result result = korhost({"run", "probe.py"}, 0);
        *start = *peak = 0;
        std::sscanf(result.out.c_str(), "start %ld", start);
        const size_t at = result.out.rfind("peak ");
        if (at != std::string::npos) std::sscanf(result.out.c_str() + at, "peak %ld", peak);
        return result.exitCode == 0 && *start > 0 && *peak >= *start;
    }

    void writeScript(const std::string& name, const std::string& text) {
        std::ofstream(dir + "/" + name, std::ios::binary) << text;
    }

    /// Runs `name` under `limitKiB` with memory.log in a fresh folder.
    Ending runUnder(const std::string& name, long limitKiB, const std::string& wholeOutput, Result* result) {
        std::filesystem::remove_all(dir + "/logs");
        std::filesystem::create_directory(dir + "/logs");
        *result = korhost({"--set-text", "Directories/Logs Directory=" + dir + "/logs", "run", name}, limitKiB);
        return endingOf(*result, readFile(dir + "/logs/memory.log"), wholeOutput);
    }
};

TEST_F(KorhostMemoryLimits, RunningOutAnywhereEndsWithTheNoticeOrAMemoryError) {
    if (sanitized()) GTEST_SKIP() << "the address sanitizer needs an unlimited address space";
    long start = 0, peak = 0;
    if (!measure(kManyBoxes, &start, &peak)) GTEST_SKIP() << "this system does not tell a process's address space";
    writeScript("boxes.py", kManyBoxes);
    // Limits spread between what the script starts with and what it needs at
    // most: memory runs out in the host's scene, in the plug-in's values, in
    // Python's objects and in the conversion of the result, by turns.
    int reported = 0;
    for (int eighth = 1; eighth <= 7; ++eighth) {
        const long limit = start + (peak - start) * eighth / 8;
        Result result;
        const Ending ending = runUnder("boxes.py", limit, "33000\n", &result);
        EXPECT_NE(ending, Ending::kOther) << "limit " << limit << " KiB: exit " << result.exitCode << ", stderr:\n"
                                          << result.err.substr(0, 2000);
        if (ending == Ending::kReported) ++reported;
        EXPECT_EQ(filesIn(dir + "/temp"), std::vector<std::string>{}) << "a swap file was left";
    }
    EXPECT_GT(reported, 0) << "no limit between " << start << " and " << peak
                           << " KiB reached the report: the limits miss what they are for";
    Result result;
    EXPECT_EQ(runUnder("boxes.py", peak + peak / 4, "33000\n", &result), Ending::kCompleted)
        << "with room to spare the script runs to its end: " << result.err.substr(0, 2000);
}

TEST_F(KorhostMemoryLimits, ResultListThatCannotBeConvertedIsAMemoryError) {
    if (sanitized()) GTEST_SKIP() << "the address sanitizer needs an unlimited address space";
    // The same list, converted again and again and kept, until Python has no
    // room for the next copy.
    const std::string body =
        "import kor\n"
        "for i in range(2000):\n"
        "    kor.createBox('b%d' % i, 1, 1, 1)\n"
        "keep = []\n"
        "while True:\n"
        "    keep.append(kor.objects())\n";
    long start = 0, peak = 0;
    if (!measure("print 'measured'\n", &start, &peak))
        GTEST_SKIP() << "this system does not tell a process's address space";
    writeScript("lists.py", body);
    for (const long room : {4096L, 8192L, 16384L}) {
        Result result;
        const Ending ending = runUnder("lists.py", start + room, "", &result);
        EXPECT_EQ(nameOf(ending), std::string(nameOf(Ending::kMemoryError)))
            << room << " KiB of room: exit " << result.exitCode << ", stderr:\n"
            << result.err;
        EXPECT_NE(result.err.find("    keep.append(kor.objects())\n"), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("TypeError"), std::string::npos) << result.err;
    }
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
