// Finding a library the process has loaded already, on Windows: by its
// file name in any case, never by loading it.
#include <gtest/gtest.h>

#include "kor/platform/library.h"

namespace {

struct LoadedCase {
    const char* name;
    const char* symbol;  // an export of the library; null: the library must not be found
};

const LoadedCase kLoadedCases[] = {
    {"kernel32.dll", "GetCurrentProcessId"},
    {"KERNEL32.DLL", "GetCurrentProcessId"},  // module names are matched without case
    {"kernel32", "GetCurrentProcessId"},      // ".dll" is implied
    {"kor-no-such-library.dll", nullptr},
    // On disk and loadable, but no program of ours loads it.
    {"msvcp60.dll", nullptr},
};

TEST(PlatformLibrary, LoadedLibrariesAreFoundAndOthersAreNotLoaded) {
    for (const LoadedCase& row : kLoadedCases) {
        SCOPED_TRACE(row.name);
        void* library = platformLoadedLibrary(row.name);
        if (!row.symbol) {
            EXPECT_EQ(library, nullptr);
            // Asking did not load it.
            EXPECT_EQ(platformLoadedLibrary(row.name), nullptr);
            continue;
        }
        ASSERT_NE(library, nullptr);
        EXPECT_NE(platformLibrarySymbol(library, row.symbol), nullptr);
    }
}

}  // namespace
