// test_main.cpp - main of every test program.
//
// All selected cases run in this process, except those declared with
// KOR_FRESH_TEST(_F): each of those runs in a child process of its own,
// started from this program with a filter naming just that case. The exit
// code is non-zero when any case failed, here or in a child.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "system/process.h"
#include "testing/fresh_process.h"

namespace {

constexpr const char* kChildVariable = "KOR_TEST_FRESH_CHILD";

std::vector<std::string>& freshList() {
    static std::vector<std::string> list;
    return list;
}

// gtest's pattern syntax: '*' and '?' wildcards, ':' between patterns.
bool matchesPattern(const char* pattern, const char* name) {
    for (;; ++pattern, ++name) {
        if (*pattern == '*') {
            for (const char* rest = name;; ++rest) {
                if (matchesPattern(pattern + 1, rest)) return true;
                if (!*rest) return false;
            }
        }
        if (*pattern == '\0' || *pattern == ':') return *name == '\0';
        if (*name == '\0' || (*pattern != '?' && *pattern != *name)) return false;
    }
}

bool matchesAny(const std::string& patterns, const std::string& name) {
    size_t start = 0;
    for (;;) {
        if (matchesPattern(patterns.c_str() + start, name.c_str())) return true;
        const size_t colon = patterns.find(':', start);
        if (colon == std::string::npos) return false;
        start = colon + 1;
    }
}

// A filter "POSITIVE[-NEGATIVE]" as gtest reads it.
bool selectedBy(const std::string& filter, const std::string& name) {
    const size_t dash = filter.find('-');
    const std::string positive = dash == std::string::npos ? filter : filter.substr(0, dash);
    if (!matchesAny(positive.empty() ? "*" : positive, name)) return false;
    return dash == std::string::npos || !matchesAny(filter.substr(dash + 1), name);
}

struct Plan {
    std::vector<std::string> fresh;  // selected cases that need their own process
    int shared = 0;                  // selected cases that run here
};

Plan plan(const std::string& filter) {
    const std::set<std::string> declared(freshList().begin(), freshList().end());
    const bool disabledToo = GTEST_FLAG_GET(also_run_disabled_tests);
    Plan result;
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const testing::TestSuite& suite = *unit.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j) {
            const testing::TestInfo& info = *suite.GetTestInfo(j);
            const std::string name = std::string(info.test_suite_name()) + "." + info.name();
            if (!selectedBy(filter, name)) continue;
            if (!disabledToo && (std::strncmp(info.name(), "DISABLED_", 9) == 0 ||
                                 std::strncmp(info.test_suite_name(), "DISABLED_", 9) == 0))
                continue;
            if (declared.count(name))
                result.fresh.push_back(name);
            else
                ++result.shared;
        }
    }
    return result;
}

// Runs this program again for `name` alone; true when it passed.
bool runInChild(const std::vector<std::string>& args, const std::string& name) {
    std::vector<std::string> childArgs(args.begin() + 1, args.end());
    childArgs.push_back("--gtest_filter=" + name);
    platformSetEnvironment(kChildVariable, "1", true);
    std::fflush(stdout);
    std::fflush(stderr);
    const std::string program = platformExecutablePath();
    const int status = program.empty() ? -1 : platformRunProgram(program, childArgs, "", "", "");
    platformUnsetEnvironment(kChildVariable);
    if (status == -1) {
        std::fprintf(stderr, "cannot start a process for %s\n", name.c_str());
        return false;
    }
    return status == 0;
}

}  // namespace

bool korDeclareFreshTest(const char* fullName) {
    freshList().push_back(fullName);
    return true;
}

const std::vector<std::string>& korFreshTests() { return freshList(); }

int main(int argc, char** argv) {
    // The arguments a child gets: everything but a filter of its own.
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i)
        if (std::strncmp(argv[i], "--gtest_filter=", 15) != 0) args.push_back(argv[i]);
    testing::InitGoogleTest(&argc, argv);
    // A death test's statement runs in a process that starts afresh, so that
    // it sees none of the state earlier cases left.
    GTEST_FLAG_SET(death_test_style, "threadsafe");

    if (!platformEnvironment(kChildVariable).empty() || GTEST_FLAG_GET(list_tests) ||
        !GTEST_FLAG_GET(internal_run_death_test).empty())
        return RUN_ALL_TESTS();

    const std::string filter = GTEST_FLAG_GET(filter);
    const Plan work = plan(filter);
    int failed = 0;
    if (work.shared > 0 || work.fresh.empty()) {
        std::string shared = filter;
        for (const std::string& name : work.fresh) shared += (shared.find('-') == std::string::npos ? "-" : ":") + name;
        GTEST_FLAG_SET(filter, shared);
        if (RUN_ALL_TESTS() != 0) ++failed;
    }
    std::vector<std::string> freshFailures;
    for (const std::string& name : work.fresh)
        if (!runInChild(args, name)) freshFailures.push_back(name);
    if (!work.fresh.empty()) {
        std::printf("[  FRESH   ] %zu case(s) in processes of their own, %zu failed\n", work.fresh.size(),
                    freshFailures.size());
        for (const std::string& name : freshFailures) std::printf("[  FAILED  ] %s\n", name.c_str());
    }
    return failed > 0 || !freshFailures.empty() ? 1 : 0;
}
