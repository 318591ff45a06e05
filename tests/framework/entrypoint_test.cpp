// The plug-in exports EntryPoint and nothing else of ours: the dynamic symbol
// table of an ELF library (read with nm), the export table of a PE library
// (read from the file itself, so the check also runs where no binutils are).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include "testing/file_support.h"

namespace {

using kortest::readFile;

uint32_t le(const std::string& bytes, size_t at, int width) {
    uint32_t value = 0;
    if (at + static_cast<size_t>(width) > bytes.size()) return 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

/// The names in the export directory of a PE32+ image; `ok` false when the
/// file is not one or its tables do not add up.
std::set<std::string> peExports(const std::string& bytes, bool* ok) {
    std::set<std::string> names;
    *ok = false;
    const uint32_t pe = le(bytes, 0x3C, 4);
    if (bytes.compare(pe, 4, std::string("PE\0\0", 4)) != 0) return names;
    const size_t coff = pe + 4;
    const uint32_t sections = le(bytes, coff + 2, 2);
    const uint32_t optionalSize = le(bytes, coff + 16, 2);
    const size_t optional = coff + 20;
    if (le(bytes, optional, 2) != 0x20B) return names;  // PE32+
    const uint32_t exportRva = le(bytes, optional + 112, 4);
    const size_t table = optional + optionalSize;
    // File offset of a relative virtual address, through the section table.
    auto offsetOf = [&](uint32_t rva) -> size_t {
        for (uint32_t i = 0; i < sections; ++i) {
            const size_t s = table + 40 * i;
            const uint32_t va = le(bytes, s + 12, 4), size = le(bytes, s + 16, 4), raw = le(bytes, s + 20, 4);
            if (rva >= va && rva < va + size) return raw + (rva - va);
        }
        return 0;
    };
    *ok = true;
    if (exportRva == 0) return names;  // no export table at all
    const size_t directory = offsetOf(exportRva);
    if (directory == 0) {
        *ok = false;
        return names;
    }
    const uint32_t count = le(bytes, directory + 24, 4);
    const size_t namePointers = offsetOf(le(bytes, directory + 32, 4));
    for (uint32_t i = 0; i < count; ++i) {
        const size_t name = offsetOf(le(bytes, namePointers + 4 * i, 4));
        if (name == 0 || name >= bytes.size()) {
            *ok = false;
            break;
        }
        names.insert(std::string(bytes.c_str() + name, strnlen(bytes.c_str() + name, bytes.size() - name)));
    }
    return names;
}

std::set<std::string> elfDynamicSymbols(const std::string& library) {
    std::set<std::string> symbols;
    const std::string command = "nm -D --defined-only '" + library + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return symbols;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        const size_t space = text.rfind(' ');
        if (space != std::string::npos) symbols.insert(text.substr(space + 1));
    }
    pclose(pipe);
    return symbols;
}

TEST(PluginExports, OnlyEntryPoint) {
    const std::string bytes = readFile(KOR_PLUGIN_PATH);
    ASSERT_GE(bytes.size(), 64u) << "cannot read " << KOR_PLUGIN_PATH;
    std::set<std::string> symbols;
    if (bytes.compare(0, 2, "MZ") == 0) {
        bool ok = false;
        symbols = peExports(bytes, &ok);
        ASSERT_TRUE(ok) << KOR_PLUGIN_PATH << " has a broken export table";
    } else {
        ASSERT_EQ(bytes.compare(0, 4,
                                "\x7F"
                                "ELF"),
                  0)
            << KOR_PLUGIN_PATH << " is neither PE nor ELF";
        symbols = elfDynamicSymbols(KOR_PLUGIN_PATH);
        ASSERT_FALSE(symbols.empty()) << "nm found no symbols in " << KOR_PLUGIN_PATH;
    }
    EXPECT_EQ(symbols, (std::set<std::string>{"EntryPoint"}));
}

}  // namespace
