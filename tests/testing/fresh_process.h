// fresh_process.h - test cases that need a process of their own.
//
// Most cases share one process when a test program runs. A case that needs
// what only a new process has (a first load of the plug-in, an embedded
// interpreter started with its own options, a pool that has not served yet)
// is declared with KOR_FRESH_TEST or KOR_FRESH_TEST_F instead of TEST or
// TEST_F; the test programs' main (test_main.cpp) then runs it in a child
// process of its own, also when the program is run directly.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

/// Enters "Suite.Name" into the list of cases that need a fresh process.
bool korDeclareFreshTest(const char* fullName);
/// The cases declared so far.
const std::vector<std::string>& korFreshTests();

#define KOR_FRESH_NAME(suite, name) kor_fresh_##suite##_##name

#define KOR_FRESH_TEST(suite, name)                                                                         \
    [[maybe_unused]] static const bool KOR_FRESH_NAME(suite, name) = korDeclareFreshTest(#suite "." #name); \
    TEST(suite, name)

#define KOR_FRESH_TEST_F(suite, name)                                                                       \
    [[maybe_unused]] static const bool KOR_FRESH_NAME(suite, name) = korDeclareFreshTest(#suite "." #name); \
    TEST_F(suite, name)
