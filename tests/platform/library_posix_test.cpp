// Finding a library the process has loaded already, on POSIX: by the name
// it was loaded under, never by loading it.
#include <gtest/gtest.h>

#include "kor/platform/library.h"

namespace {

struct LoadedCase {
    const char* name;
    const char* symbol;  // an export of the library; null: the library must not be found
};

const LoadedCase kLoadedCases[] = {
    {"libc.so.6", "getpid"},
    {"kor-no-such-library.so", nullptr},
};

TEST(PlatformLibrary, LoadedLibrariesAreFoundAndOthersAreNotLoaded) {
    for (const LoadedCase& row : kLoadedCases) {
        SCOPED_TRACE(row.name);
        void* library = platformLoadedLibrary(row.name);
        if (!row.symbol) {
            EXPECT_EQ(library, nullptr);
            continue;
        }
        ASSERT_NE(library, nullptr);
        EXPECT_NE(platformLibrarySymbol(library, row.symbol), nullptr);
    }
}

}  // namespace
